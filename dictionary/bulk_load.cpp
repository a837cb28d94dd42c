// The one-pass writer of a revision 5 dictionary: nodes filled left to
// right on every level at once, each written out when its successor
// starts, the root last.

#include "dictionary/bulk_load.h"

#include <cstring>

#include "dictionary/dict.h"
#include "words/stored_word.h"

BulkLoad::BulkLoad() : language_{} {}

int BulkLoad::fail(int status) {
  status_ = status;
  return status;
}

// A fresh node on `level`, zeroed past its header so that every byte past
// its used length stays 0, holding `word` whole as its first entry.
void BulkLoad::start_node(int level, uint16_t value, const uint8_t* word, int length) {
  Level& l = level_[level];
  std::memset(l.node, 0, BLOCK_SIZE);
  uint8_t* end = entry_write(l.node + FIRST_ENTRY, value, nullptr, word);
  l.used = static_cast<int>(end - l.node);
  std::memcpy(l.last, word, static_cast<size_t>(length) + 1);
}

int BulkLoad::begin(BlockFile* file, const Language& language) {
  if (file == nullptr || !language_is_selected(language)) return fail(BULK_LOAD_LANGUAGE);
  if (fill_limit_ > BLOCK_SIZE || fill_limit_ < MIN_USED_LENGTH + 2 * ENTRY_MAX_SIZE) fill_limit_ = BLOCK_SIZE;
  language_ = language;
  file_ = file;
  finished_ = false;
  words_ = 0;
  next_block_ = 1;
  run_count_ = 0;
  levels_ = 1;
  const uint8_t code = static_cast<uint8_t>(language_.descriptor.lowest_code & 0xFF);
  const uint8_t sentinel[3] = {code, code, 0};
  start_node(0, 0, sentinel, 2);
  level_[0].block = UNNUMBERED;
  status_ = BULK_LOAD_OK;
  return BULK_LOAD_OK;
}

int BulkLoad::add(const uint8_t* word, int16_t value) {
  if (status_ != BULK_LOAD_OK || finished_) return status_ != BULK_LOAD_OK ? status_ : BULK_LOAD_STATE;
  uint8_t stored[STORED_WORD_MAX + 1];
  if (stored_word_make(language_, word, stored) != 0) return fail(BULK_LOAD_WORD);
  return add_stored(stored, value);
}

int BulkLoad::add_stored(const uint8_t* stored, int16_t value) {
  if (status_ != BULK_LOAD_OK) return status_;
  if (finished_) return BULK_LOAD_STATE;
  int length = 0;
  while (length <= STORED_WORD_MAX && stored[length] != 0) length++;
  if (length < 2 || length > STORED_WORD_MAX || value == 0) return fail(BULK_LOAD_WORD);
  // The leaf level's last word is the word before, or the sentinel.
  if (stored_word_compare(level_[0].last, stored) >= 0) {
    return fail(words_ == 0 ? BULK_LOAD_WORD : BULK_LOAD_ORDER);
  }
  const int appended = append(0, static_cast<uint16_t>(value), stored, length);
  if (appended != BULK_LOAD_OK) return fail(appended);
  words_++;
  return BULK_LOAD_OK;
}

// Appends an entry to the rightmost node of `level`; when it does not fit,
// that node is done and a new one takes the entry, its first word going up.
int BulkLoad::append(int level, uint16_t value, const uint8_t* word, int length) {
  Level& l = level_[level];
  const int shared = common_prefix_length(l.last, word);
  const int size = entry_size(length - shared);
  if (l.used + size <= fill_limit_) {
    entry_write(l.node + l.used, value, l.last, word);
    l.used += size;
    std::memcpy(l.last + shared, word + shared, static_cast<size_t>(length - shared) + 1);
    return BULK_LOAD_OK;
  }
  // The node is done. The first node of the top level gets its number now,
  // and a level above is started with it: the tree grows by one level.
  const bool new_top = l.block == UNNUMBERED;
  if (new_top && levels_ == MAX_TREE_LEVELS) return BULK_LOAD_LEVEL_LIMIT;
  const int32_t needed = new_top ? 2 : 1;
  if (next_block_ + needed - 1 > highest_block_) return BULK_LOAD_BLOCK_LIMIT;
  if (new_top) {
    l.block = next_block_++;
    Level& up = level_[level + 1];
    // The level's first node starts with the sentinel's StoredWord (the
    // leftmost node of every level does), which the level above repeats.
    uint8_t first[STORED_WORD_MAX + 1];
    const uint8_t* whole = l.node + FIRST_ENTRY + ENTRY_HEADER_SIZE;
    const int first_length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(whole)));
    std::memcpy(first, whole, static_cast<size_t>(first_length) + 1);
    start_node(level + 1, static_cast<uint16_t>(l.block), first, first_length);
    up.block = UNNUMBERED;
    levels_++;
  }
  const int32_t done = l.block;
  const int32_t next = next_block_++;
  put16(l.node + NODE_LINK, static_cast<uint16_t>(next));
  put16(l.node + NODE_LENGTH, static_cast<uint16_t>(l.used | (level == 0 ? NODE_LEAF : 0)));
  const int written = emit(done, l.node);
  if (written != BULK_LOAD_OK) return written;
  start_node(level, value, word, length);
  l.block = next;
  return append(level + 1, static_cast<uint16_t>(next), word, length);
}

int BulkLoad::finish() {
  if (status_ != BULK_LOAD_OK) return status_;
  if (finished_) return BULK_LOAD_STATE;
  // Every level's rightmost node ends its level; the top one is the root.
  for (int level = 0; level < levels_; level++) {
    Level& l = level_[level];
    const uint16_t leaf = level == 0 ? NODE_LEAF : 0;
    put16(l.node + NODE_LENGTH, static_cast<uint16_t>(l.used | leaf));
    if (level == levels_ - 1) {
      l.node[HEADER_TYPE] = REV5_TYPE;
      l.node[HEADER_LANGUAGE] = static_cast<uint8_t>(language_.record.language);
      const int written = emit(0, l.node);
      if (written != BULK_LOAD_OK) return fail(written);
    } else {
      put16(l.node + NODE_LINK, static_cast<uint16_t>(NO_BLOCK));
      const int written = emit(l.block, l.node);
      if (written != BULK_LOAD_OK) return fail(written);
    }
  }
  const int written = write_run();
  if (written != BULK_LOAD_OK) return fail(written);
  finished_ = true;
  return BULK_LOAD_OK;
}

// Puts a done node into the run when it continues it; otherwise a node
// after the run's end starts a new run, and one elsewhere goes out alone.
int BulkLoad::emit(int32_t block, const uint8_t* node) {
  if (run_count_ > 0 && block == run_first_ + run_count_ && run_count_ < BULK_LOAD_RUN_BLOCKS) {
    std::memcpy(run_ + static_cast<size_t>(run_count_) * BLOCK_SIZE, node, BLOCK_SIZE);
    run_count_++;
    return BULK_LOAD_OK;
  }
  if (run_count_ > 0 && block < run_first_ + run_count_) {
    // Behind the run (an interior node numbered earlier): alone, the run kept.
    if (block_file_seek(block * BLOCK_SIZE, file_) != 0 || block_file_write(node, BLOCK_SIZE, file_) != BLOCK_SIZE) {
      return BULK_LOAD_WRITE;
    }
    return BULK_LOAD_OK;
  }
  const int written = write_run();
  if (written != BULK_LOAD_OK) return written;
  run_first_ = block;
  std::memcpy(run_, node, BLOCK_SIZE);
  run_count_ = 1;
  return BULK_LOAD_OK;
}

int BulkLoad::write_run() {
  if (run_count_ == 0) return BULK_LOAD_OK;
  const size_t bytes = static_cast<size_t>(run_count_) * BLOCK_SIZE;
  run_count_ = 0;
  if (block_file_seek(run_first_ * BLOCK_SIZE, file_) != 0 || block_file_write(run_, bytes, file_) != bytes) {
    return BULK_LOAD_WRITE;
  }
  return BULK_LOAD_OK;
}
