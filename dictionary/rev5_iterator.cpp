// The pull iterator over a current revision 5 file: one block per level,
// the path from the root, decoded without trusting the file.

#include "dictionary/rev5_iterator.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "dictionary/dict.h"
#include "dictionary/word_codec.h"
#include "format/status.h"
#include "storage/block_file.h"

static_assert(sizeof(Rev5Level) <= 0xFFFF, "a level is one zero_alloc");

namespace {

// The current entry of a level, kept to go back to it.
struct EntryMark {
  int position;
  int slot;
  uint16_t value;
  int word_end;
  uint8_t word[STORED_WORD_MAX + 1];
};

void mark(const Rev5Level& l, EntryMark* m) {
  m->position = l.position;
  m->slot = l.slot;
  m->value = l.value;
  m->word_end = l.word_end;
  std::memcpy(m->word, l.word, static_cast<size_t>(l.word_end) + 1);
}

void back_to(const EntryMark& m, Rev5Level* l) {
  l->position = m.position;
  l->slot = m.slot;
  l->value = m.value;
  l->word_end = m.word_end;
  std::memcpy(l->word, m.word, static_cast<size_t>(m.word_end) + 1);
}

}  // namespace

Rev5Iterator* Rev5Iterator::open_descriptor(int fd) {
  auto* it = new (std::nothrow) Rev5Iterator();
  if (it == nullptr) return nullptr;
  BlockFile* file = block_file_from_descriptor(fd, OPEN_READ);
  if (file == nullptr) {
    it->fail(DICT_ERR_OPEN, "the file cannot be read");
    return it;
  }
  it->open_file(file);
  return it;
}

Rev5Iterator* Rev5Iterator::open(const char* path) {
  auto* it = new (std::nothrow) Rev5Iterator();
  if (it == nullptr) return nullptr;
  BlockFile* file = block_file_open(path, OPEN_READ);
  if (file == nullptr) {
    it->fail(DICT_ERR_OPEN, "the file cannot be opened");
    return it;
  }
  it->open_file(file);
  return it;
}

Rev5Iterator::~Rev5Iterator() {
  for (Rev5Level* l : levels_) release_memory(l);
  if (file_ != nullptr) block_file_close(file_);
}

void Rev5Iterator::open_file(BlockFile* file) {
  file_ = file;
  const int32_t length = block_file_length(file);
  if (length < 0) {
    fail(DICT_ERR_BLOCK, "the length cannot be told");
    return;
  }
  if (length == 0 || length % BLOCK_SIZE != 0 || length / BLOCK_SIZE > MAX_BLOCK_COUNT) {
    fail(DICT_ERR_NOT_DICTIONARY, "length %ld is not a whole number of blocks (1 to 32768)",
         static_cast<long>(length));
    return;
  }
  blocks_ = length / BLOCK_SIZE;
  uint8_t header[2];
  if (block_file_seek(0, file) != 0 || block_file_read(header, sizeof header, file) != sizeof header) {
    fail(DICT_ERR_BLOCK, "block 0 cannot be read");
    return;
  }
  if (header[HEADER_TYPE] != REV5_TYPE) {
    fail(DICT_ERR_NOT_DICTIONARY, "block 0: type %d, not 5", header[HEADER_TYPE]);
    return;
  }
  if (!word_codec_has_tables(header[HEADER_LANGUAGE])) {
    fail(DICT_ERR_LANGUAGE, "block 0: language %d, which has no tables", header[HEADER_LANGUAGE]);
    return;
  }
  language_ = header[HEADER_LANGUAGE];
  lowest_ = word_codec_lowest(language_);
  if (!load(0, 0)) language_ = 0;
}

bool Rev5Iterator::fail(int16_t code, const char* format, ...) {
  code_ = code;
  va_list args;
  va_start(args, format);
  std::vsnprintf(reason_, sizeof reason_, format, args);
  va_end(args);
  valid_ = false;
  return false;
}

// Holds block `block` at `level`, its walk restarted before its first
// entry. A block already held there is not read again.
bool Rev5Iterator::load(int level, int32_t block) {
  if (level >= REV5_ITERATOR_LEVELS) {
    return fail(DICT_ERR_NOT_DICTIONARY, "block %d: the tree has more than %d levels", static_cast<int>(block),
                REV5_ITERATOR_LEVELS);
  }
  if (levels_[level] == nullptr) {
    levels_[level] = static_cast<Rev5Level*>(zero_alloc(sizeof(Rev5Level)));
    if (levels_[level] == nullptr) return fail(DICT_ERR_NO_MEMORY, "no memory for a block buffer");
    levels_[level]->block = -1;
  }
  Rev5Level* l = levels_[level];
  if (l->block != block) {
    for (int above = 0; above < level; above++) {
      if (levels_[above]->block == block) {
        return fail(DICT_ERR_NOT_DICTIONARY, "block %d is its own descendant", static_cast<int>(block));
      }
    }
    // A valid file is walked reading each block once; more reads since
    // the last seek than blocks on a path plus blocks in the file mean one
    // is reached twice.
    if (++reads_since_seek_ > blocks_ + REV5_ITERATOR_LEVELS) {
      return fail(DICT_ERR_NOT_DICTIONARY, "block %d is reached twice", static_cast<int>(block));
    }
    reads_total_++;
    l->block = -1;
    if (block_file_seek(block * BLOCK_SIZE, file_) != 0 ||
        block_file_read(l->bytes, BLOCK_SIZE, file_) != BLOCK_SIZE) {
      return fail(DICT_ERR_BLOCK, "block %d cannot be read", static_cast<int>(block));
    }
    const int used = node_used_length(l->bytes);
    if (used < MIN_USED_LENGTH || used > BLOCK_SIZE || used % 2 != 0) {
      return fail(DICT_ERR_NOT_DICTIONARY, "block %d: used length %d out of range", static_cast<int>(block), used);
    }
    l->block = block;
    l->used = used;
    l->leaf = node_leaf_flag(l->bytes);
  }
  l->position = FIRST_ENTRY;
  l->slot = -1;
  l->value = 0;
  l->word[0] = 0;
  l->word_end = 0;
  l->bounded = false;
  return true;
}

// Decodes the next entry of `level`. 1 for an entry; 0 at the used length;
// -1 (status set) when the entry is broken or out of order.
int Rev5Iterator::step(Rev5Level* l) {
  const int at = l->position;
  if (at >= l->used) return 0;
  const int block = l->block;
  const int slot = l->slot + 1;
  if (at + ENTRY_HEADER_SIZE >= l->used) {
    fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: runs past the used length", block, slot);
    return -1;
  }
  const uint16_t value = get16(l->bytes + at);
  const int drop = l->bytes[at + 2];
  if (drop > l->word_end || (slot == 0 && drop != 0)) {
    fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: drop count exceeds the previous word", block, slot);
    return -1;
  }
  const uint8_t* suffix = l->bytes + at + ENTRY_HEADER_SIZE;
  const void* zero = std::memchr(suffix, 0, static_cast<size_t>(l->used - at - ENTRY_HEADER_SIZE));
  if (zero == nullptr) {
    fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: runs past the used length", block, slot);
    return -1;
  }
  const int suffix_length = static_cast<int>(static_cast<const uint8_t*>(zero) - suffix);
  const int kept = l->word_end - drop;
  if (kept + suffix_length > STORED_WORD_MAX) {
    fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: word longer than %d bytes", block, slot, STORED_WORD_MAX);
    return -1;
  }
  const int next = at + entry_size(suffix_length);
  if (next > l->used) {
    fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: runs past the used length", block, slot);
    return -1;
  }
  uint8_t before[STORED_WORD_MAX + 1];
  std::memcpy(before, l->word, static_cast<size_t>(l->word_end) + 1);
  std::memcpy(l->word + kept, suffix, static_cast<size_t>(suffix_length) + 1);
  l->word_end = kept + suffix_length;
  if (l->word_end < 2 || l->word[0] < lowest_ || l->word[1] < lowest_) {
    fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: not a StoredWord (bucket key)", block, slot);
    return -1;
  }
  if (slot > 0 && stored_word_compare(before, l->word) >= 0) {
    fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: entries not in ascending order", block, slot);
    return -1;
  }
  l->value = value;
  l->slot = slot;
  l->position = next;
  return 1;
}

// Whether the current entry of `l` lies below its node's bound; false with
// the status set when it does not.
bool Rev5Iterator::within_bound(const Rev5Level& l) {
  if (!l.bounded || stored_word_compare(l.word, l.bound) < 0) return true;
  return fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: not below the entry after its own in the level above",
              static_cast<int>(l.block), l.slot);
}

// Loads the child named by the current entry of interior `level` at the
// level below, at its first entry, which must repeat the entry's
// StoredWord. The parent's next entry (read ahead, the parent left where it
// stands), or the parent's own bound when there is none, bounds the child.
// Held to its bound are each entry that leads to a child (here) and each
// word a walk gives (in deliver); the entries a descent only passes over on
// its way are compared with the word sought and nothing more, which keeps
// a lookup's cost what it was.
bool Rev5Iterator::enter_child(int level) {
  Rev5Level& parent = *levels_[level];
  EntryMark standing;
  mark(parent, &standing);
  const int ahead = step(&parent);
  if (ahead < 0) return false;
  uint8_t next[STORED_WORD_MAX + 1];
  if (ahead == 1) std::memcpy(next, parent.word, static_cast<size_t>(parent.word_end) + 1);
  back_to(standing, &parent);
  return enter_child(level, ahead == 1 ? next : nullptr);
}

// The same, given the parent's next entry's StoredWord (`next`; nullptr
// when the parent has none), which a descent has read already.
bool Rev5Iterator::enter_child(int level, const uint8_t* next) {
  Rev5Level& parent = *levels_[level];
  if (!within_bound(parent)) return false;
  const int32_t child = static_cast<int16_t>(parent.value);
  if (child < 1 || child >= blocks_) {
    return fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: child %d is not a block of the file",
                static_cast<int>(parent.block), parent.slot, static_cast<int>(child));
  }
  if (!load(level + 1, child)) return false;
  Rev5Level* l = levels_[level + 1];
  if (next != nullptr) {
    std::memcpy(l->bound, next, std::strlen(reinterpret_cast<const char*>(next)) + 1);
    l->bounded = true;
  } else if (parent.bounded) {
    std::memcpy(l->bound, parent.bound, sizeof l->bound);
    l->bounded = true;
  }
  if (step(l) != 1) {
    return code_ != 0 ? false : fail(DICT_ERR_NOT_DICTIONARY, "block %d: no entry", static_cast<int>(child));
  }
  if (std::strcmp(reinterpret_cast<const char*>(l->word), reinterpret_cast<const char*>(parent.word)) != 0) {
    return fail(DICT_ERR_NOT_DICTIONARY, "block %d: first word differs from its entry %d in block %d",
                static_cast<int>(child), parent.slot, static_cast<int>(parent.block));
  }
  const int here = level + 2;  // levels down to the child
  if (l->leaf) {
    if (depth_ == 0) depth_ = here;
    if (depth_ != here) {
      return fail(DICT_ERR_NOT_DICTIONARY, "block %d: leaves at different depths", static_cast<int>(child));
    }
  } else if (depth_ != 0 && here >= depth_) {
    return fail(DICT_ERR_NOT_DICTIONARY, "block %d: leaves at different depths", static_cast<int>(child));
  }
  return true;
}

// From the current entry of `level` down to the first entry of the first
// leaf under it.
bool Rev5Iterator::descend_first(int level) {
  while (!levels_[level]->leaf) {
    if (!enter_child(level)) return false;
    level++;
  }
  return true;
}

// The leaf entry after the current one, climbing to the nearest level with
// an entry left and descending from it. false at the end (status 0) or on a
// failure.
bool Rev5Iterator::next_entry() {
  const int r = step(levels_[depth_ - 1]);
  if (r != 0) return r == 1;
  for (int level = depth_ - 2; level >= 0; level--) {
    const int up = step(levels_[level]);
    if (up < 0) return false;
    if (up == 1) return descend_first(level);
  }
  valid_ = false;
  return false;
}

bool Rev5Iterator::at_leftmost() const {
  for (int level = 0; level < depth_; level++) {
    if (levels_[level]->slot != 0) return false;
  }
  return true;
}

// Whether a lookup of the word just spelled out into display_ comes back to
// the entry holding `stored`: the word's StoredWord in the file's language
// must equal `stored` in the order lookups compare by. The structure alone
// cannot tell: the bucket key is made from the whole word and two codes may
// spell one character, so an entry whose bytes no writer makes for its word
// can sit in order among the others and still spell a word whose own
// StoredWord lies elsewhere, where a lookup of it finds nothing.
bool Rev5Iterator::leads_back(const uint8_t* stored) const {
  uint8_t again[STORED_WORD_MAX + 1];
  int16_t flags = 0;
  return word_codec_stored(language_, display_, again, &flags) == 0 && stored_word_compare(again, stored) == 0;
}

// Makes the current leaf entry the iterator's word: the sentinel is passed
// over, the order against the word before checked, the display form made.
// `walking` (every seek and step but a lookup's): the entry must lie below
// its leaf's bound, an entry that cannot be spelled out is passed over and
// counted, and one whose word does not lead back to it stops the walk. A
// lookup found its entry by descending to the StoredWord it was given.
void Rev5Iterator::deliver(bool walking) {
  for (;;) {
    const Rev5Level& l = leaf_level();
    const bool sentinel = l.word_end == 2 && l.word[0] == lowest_ && l.word[1] == lowest_;
    if (at_leftmost()) {
      if (!sentinel || l.value != 0) {
        fail(DICT_ERR_NOT_DICTIONARY, "block %d: the leftmost leaf does not begin with the sentinel",
             static_cast<int>(l.block));
        return;
      }
      if (!next_entry()) return;
      continue;
    }
    if (l.value == 0) {
      fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: leaf entry of value 0", static_cast<int>(l.block), l.slot);
      return;
    }
    if (walking && !within_bound(l)) return;
    if (have_previous_ && stored_word_compare(previous_, l.word) >= 0) {
      fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: not in ascending order after the word before it",
           static_cast<int>(l.block), l.slot);
      return;
    }
    std::memcpy(previous_, l.word, static_cast<size_t>(l.word_end) + 1);
    have_previous_ = true;
    if (word_codec_display(language_, l.word, static_cast<int16_t>(l.value), display_) != 0) {
      display_[0] = 0;
      if (walking) {
        unspelled_++;
        if (!next_entry()) return;
        continue;
      }
    } else if (walking && word_check_ && !leads_back(l.word)) {
      fail(DICT_ERR_NOT_DICTIONARY, "block %d, entry %d: not the StoredWord of its own word",
           static_cast<int>(l.block), l.slot);
      return;
    }
    valid_ = true;
    return;
  }
}

// A seek starts afresh: the failure of an earlier walk is forgotten, unless
// the file itself could not be opened.
void Rev5Iterator::restart() {
  valid_ = false;
  have_previous_ = false;
  reads_since_seek_ = 0;
  unspelled_ = 0;
  if (language_ != 0) {
    code_ = 0;
    reason_[0] = 0;
  }
}

void Rev5Iterator::seek_first() {
  restart();
  if (language_ == 0) return;
  if (!load(0, 0) || step(levels_[0]) != 1) {
    if (code_ == 0) fail(DICT_ERR_NOT_DICTIONARY, "block 0: no entry");
    return;
  }
  if (levels_[0]->leaf) depth_ = 1;
  if (!descend_first(0)) return;
  deliver(true);
}

// The descent by `stored`: in each interior node the last entry not above
// it, in the leaf the first entry not below it. 1 at that entry; 0 when
// every entry of the leaf is below it; -1 on a failure.
int Rev5Iterator::descend(const uint8_t* stored) {
  if (!load(0, 0)) return -1;
  if (levels_[0]->leaf) depth_ = 1;
  int level = 0;
  EntryMark candidate;
  for (;;) {
    Rev5Level* l = levels_[level];
    if (l->slot < 0) {
      const int r = step(l);
      if (r != 1) {
        if (code_ == 0) fail(DICT_ERR_NOT_DICTIONARY, "block %d: no entry", static_cast<int>(l->block));
        return -1;
      }
    }
    if (l->leaf) {
      while (stored_word_compare(l->word, stored) < 0) {
        const int r = step(l);
        if (r <= 0) return r;
      }
      return 1;
    }
    mark(*l, &candidate);
    int r;
    for (;;) {
      r = step(l);
      if (r < 0) return -1;
      if (r == 0 || stored_word_compare(l->word, stored) > 0) break;
      mark(*l, &candidate);
    }
    // The entry the scan stopped at follows the candidate: the child's bound.
    uint8_t next[STORED_WORD_MAX + 1];
    if (r == 1) std::memcpy(next, l->word, static_cast<size_t>(l->word_end) + 1);
    back_to(candidate, l);
    if (!enter_child(level, r == 1 ? next : nullptr)) return -1;
    level++;
  }
}

void Rev5Iterator::seek_stored(const uint8_t* stored) {
  restart();
  if (language_ == 0) return;
  const int r = descend(stored);
  if (r < 0) return;
  if (r == 0 && !next_entry()) return;
  deliver(true);
}

void Rev5Iterator::seek(const char* word) {
  restart();
  if (language_ == 0) return;
  uint8_t stored[STORED_WORD_MAX + 1];
  int16_t flags = 0;
  if (word_codec_stored(language_, word, stored, &flags) != 0) {
    fail(DICT_ERR_WORD, "not a word the tables of language %d can store", static_cast<int>(language_));
    return;
  }
  seek_stored(stored);
}

void Rev5Iterator::next() {
  if (!valid_) return;
  valid_ = false;
  if (!next_entry()) return;
  deliver(true);
}

int Rev5Iterator::find_stored(const uint8_t* target, uint8_t* stored_out, uint16_t* flags) {
  restart();
  if (language_ == 0) return REV5_LOOKUP_FAILED;
  const int r = descend(target);
  if (r < 0) return REV5_LOOKUP_FAILED;
  if (r == 0 || stored_word_compare(leaf_level().word, target) != 0 || leaf_level().value == 0) return REV5_ABSENT;
  deliver(false);
  if (!valid_) return REV5_LOOKUP_FAILED;
  if (stored_out != nullptr) std::memcpy(stored_out, stored(), static_cast<size_t>(stored_length()) + 1);
  *flags = this->flags();
  return REV5_FOUND;
}

int Rev5Iterator::find(const char* word, uint8_t* stored_out, uint16_t* flags) {
  if (language_ == 0) return REV5_LOOKUP_FAILED;
  uint8_t stored[STORED_WORD_MAX + 1];
  int16_t word_flags = 0;
  if (word_codec_stored(language_, word, stored, &word_flags) != 0) {
    valid_ = false;
    return REV5_ABSENT;
  }
  return find_stored(stored, stored_out, flags);
}

void Rev5Iterator::seek_bucket(const uint8_t key[2]) {
  const uint8_t first[3] = {key[0], key[1], 0};
  seek_stored(first);
}

int Rev5Iterator::bucket_key_of(const char* word, uint8_t key[2]) const {
  uint8_t stored[STORED_WORD_MAX + 1];
  int16_t flags = 0;
  if (language_ == 0 || word_codec_stored(language_, word, stored, &flags) != 0) return -1;
  key[0] = stored[0];
  key[1] = stored[1];
  return 0;
}
