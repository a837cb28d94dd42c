// The dictionary handle, node loading and the entry walk.

#include "dictionary/dict.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "dictionary/memory.h"
#include "storage/block_cache.h"
#include "language/language.h"

namespace {

// Distinct serials for the handles of the process, so that a kept index or
// finger can never be taken for another handle's (atomic: handles may be
// opened in several threads at once).
std::atomic<uint32_t> last_serial{0};

uint8_t sentinel_code(const CustomDictionary* dict) {
  return static_cast<uint8_t>(dict->lang.descriptor.lowest_code & 0xFF);
}

uint8_t language_code(const CustomDictionary* dict) { return static_cast<uint8_t>(dict->lang.record.language & 0xFF); }

// Releases a handle that failed to open, keeping the failure's code unless
// the close has a worse one to tell.
CustomDictionary* open_failed(CustomDictionary* dict) {
  dict_close(dict);
  return nullptr;
}

// The file of dict_open: found by name, a new one made under it (emptied
// or, exclusively, only where the name is free).
struct FileByName {
  const char* name;

  BlockFile* open(int mode) const { return block_file_open(name, mode); }
  // The file an exclusive creation made is this open's own: nobody else
  // could have made it under a name that was free.
  void remove_created() const { file_remove(name); }
};

// The file of dict_open_descriptor: the one open as `fd`. Nothing is made
// or removed by name; a creation takes the descriptor's file as the new,
// empty file, and refuses one that holds anything.
struct FileByDescriptor {
  int fd;

  BlockFile* open(int mode) const {
    if (mode == OPEN_READ || mode == OPEN_UPDATE) return block_file_from_descriptor(fd, mode);
    BlockFile* file = block_file_from_descriptor(fd, OPEN_UPDATE);
    if (file != nullptr && block_file_length(file) != 0) {
      block_file_close(file);
      errno = ENOTEMPTY;
      return nullptr;
    }
    return file;
  }
  void remove_created() const {}
};

// dict_open over either kind of file.
template <typename File>
CustomDictionary* open_dictionary(const File& source, uint16_t flags, const Language& language, int16_t* error) {
  int16_t ignored = 0;
  int16_t& code = error != nullptr ? *error : ignored;
  auto* dict = static_cast<CustomDictionary*>(zero_alloc(sizeof(CustomDictionary)));
  if (dict != nullptr) dict->serial = last_serial.fetch_add(1, std::memory_order_relaxed) + 1;
  if (dict == nullptr) {
    code = DICT_ERR_NO_MEMORY;
    return nullptr;
  }
  // A refusal hands the handle's code to the caller before the handle goes.
  auto refuse = [&](int16_t why) -> CustomDictionary* {
    if (why != 0) dict->error = why;
    code = dict->error;
    return open_failed(dict);
  };
  dict->lang = language;
  // Without a language there is no sentinel to write and no language to
  // compare a file's with.
  if (!language_is_selected(dict->lang)) {
    return refuse(DICT_ERR_LANGUAGE);
  }

  if (flags & DICT_CREATE) {
    flags &= static_cast<uint16_t>(~DICT_READ_ONLY);
    dict->file = source.open((flags & DICT_EXCLUSIVE) ? OPEN_CREATE_NEW : OPEN_CREATE);
    if (dict->file == nullptr) {
      return refuse(DICT_ERR_OPEN);
    }
    if (!node_load(dict, 0, CACHE_DIRTY)) {
      refuse(0);
      if (flags & DICT_EXCLUSIVE) source.remove_created();
      return nullptr;
    }
    dict->type = REV5_TYPE;
    dict->language = language_code(dict);
    dict->block_count = 1;
    uint8_t* node = dict->node;
    // The buffer is fresh from the cache and may hold another block's bytes.
    std::memset(node, 0, BLOCK_SIZE);
    node[HEADER_TYPE] = REV5_TYPE;
    node[HEADER_LANGUAGE] = dict->language;
    const uint8_t sentinel[3] = {sentinel_code(dict), sentinel_code(dict), 0};
    uint8_t* end = entry_write(node + FIRST_ENTRY, 0, nullptr, sentinel);
    put16(node + NODE_LENGTH, static_cast<uint16_t>(NODE_LEAF | (end - node)));
  } else {
    if (!(flags & DICT_READ_ONLY)) dict->file = source.open(OPEN_UPDATE);
    if (dict->file == nullptr) {
      dict->file = source.open(OPEN_READ);
      if (dict->file == nullptr) {
        return refuse(DICT_ERR_OPEN);
      }
      flags |= DICT_READ_ONLY;
    }
    int32_t length = block_file_length(dict->file);
    if (length < 0) {
      return refuse(DICT_ERR_BLOCK);
    }
    // A length beyond the largest block number cannot be a dictionary, and
    // its block count would not fit the block numbers.
    if (length % BLOCK_SIZE != 0 || length / BLOCK_SIZE > MAX_BLOCK_COUNT) {
      return refuse(DICT_ERR_NOT_DICTIONARY);
    }
    dict->block_count = length / BLOCK_SIZE;
    if (!node_load(dict, 0, CACHE_LOAD)) return refuse(0);
    const uint8_t* node = dict->node;
    dict->type = node[HEADER_TYPE];
    dict->language = node[HEADER_LANGUAGE];
    if (node[HEADER_LANGUAGE] == 0) {
      if (flags & DICT_STRICT) {
        dict->type = 255;
      } else {
        dict->type = REV5_TYPE;
        dict->language = node[HEADER_TYPE];
      }
    }
    if (dict->type != REV5_TYPE) {
      return refuse(DICT_ERR_NOT_DICTIONARY);
    }
    if (dict->language != language_code(dict)) {
      return refuse(DICT_ERR_LANGUAGE);
    }
  }
  dict->state = static_cast<uint8_t>(flags & (DICT_CREATE | DICT_APPEND | DICT_READ_ONLY));
  code = 0;
  return dict;
}

}  // namespace

CustomDictionary* dict_open(const char* name, uint16_t flags, const Language& language, int16_t* error) {
  return open_dictionary(FileByName{name}, flags, language, error);
}

CustomDictionary* dict_open_descriptor(int fd, uint16_t flags, const Language& language, int16_t* error) {
  return open_dictionary(FileByDescriptor{fd}, static_cast<uint16_t>(flags & ~DICT_EXCLUSIVE), language, error);
}

int dict_close(CustomDictionary* dict) {
  if (dict == nullptr) return 0;
  int result = 0;
  if (dict->file != nullptr) {
    if (cache_flush(&dict->cache, dict->file) != 0) {
      result = -1;
      // The flush stops at the failed slot: the slots it did not empty must
      // not outlive the file, or a later file could be served their blocks.
      cache_forget_file(&dict->cache, dict->file);
    }
    // A close that reports an error may have lost written data.
    if (block_file_close(dict->file) != 0) result = -1;
  }
  release_memory(dict->insert);
  release_memory(dict->indexes);
  release_memory(dict);
  return result;
}

void dict_abandon(CustomDictionary* dict) {
  if (dict != nullptr && dict->file != nullptr) cache_forget_file(&dict->cache, dict->file);
  dict_close(dict);
}

int dict_flush(CustomDictionary* dict) { return cache_flush(&dict->cache, dict->file); }

int dict_usable(CustomDictionary* dict) {
  if (dict == nullptr) return 0;
  if (dict->state & DICT_FAILED) {
    dict->error = DICT_ERR_BLOCK;
    return 0;
  }
  return 1;
}

int16_t dict_last_error(const CustomDictionary* dict) { return dict != nullptr ? dict->error : int16_t{0}; }

void dict_set_last_error(CustomDictionary* dict, int16_t code) {
  if (dict != nullptr) dict->error = code;
}

int32_t dict_word_count(const CustomDictionary* dict) { return dict->word_count; }

void dict_fail(CustomDictionary* dict, int16_t code) {
  if (dict == nullptr) return;
  dict->error = code;
  dict->state |= DICT_FAILED;
}

int node_load(CustomDictionary* dict, int16_t block, uint16_t access) {
  uint16_t priority = block == 0 ? 0 : 1;
  dict->node = cache_get_block(&dict->cache, block, dict->file, static_cast<uint16_t>(access | priority));
  if (dict->node == nullptr) {
    dict_fail(dict, DICT_ERR_BLOCK);
    return 0;
  }
  dict->walk.used_length = node_used_length(dict->node);
  if ((access & CACHE_LOAD) != 0) {
    int used = dict->walk.used_length;
    if (used < MIN_USED_LENGTH || used > BLOCK_SIZE || used % 2 != 0) {
      dict_fail(dict, DICT_ERR_NOT_DICTIONARY);
      return 0;
    }
  }
  dict->cursor = FIRST_ENTRY;
  node_cursor_restart(dict->walk);
  return 1;
}

void node_cursor_restart(NodeCursor& c) {
  c.word[0] = 0;
  c.word_end = 0;
  c.kept_length = 0;
  c.dropped_length = 0;
}

void node_cursor_resume(NodeCursor& c, const uint8_t* word) {
  int n = 0;
  while (word[n] != 0) n++;
  std::memcpy(c.word, word, static_cast<size_t>(n) + 1);
  c.word_end = n;
  c.kept_length = 0;
  c.dropped_length = 0;
}

int node_cursor_step(NodeCursor& c, const uint8_t* bytes, int limit, int* position) {
  int at = *position;
  c.entry_start = at;
  if (at >= limit) {
    c.value = 0;
    c.entry_start = limit;
    return 0;
  }
  if (at + ENTRY_HEADER_SIZE >= limit) return -1;
  int drop = bytes[at + 2];
  if (drop > c.word_end) return -1;
  const uint8_t* suffix = bytes + at + ENTRY_HEADER_SIZE;
  const uint8_t* zero =
      static_cast<const uint8_t*>(std::memchr(suffix, 0, static_cast<size_t>(limit - at - ENTRY_HEADER_SIZE)));
  if (zero == nullptr) return -1;
  int suffix_length = static_cast<int>(zero - suffix);
  int kept = c.word_end - drop;
  if (kept + suffix_length > STORED_WORD_MAX) return -1;
  int next = at + entry_size(suffix_length);
  if (next > limit) return -1;
  std::memcpy(c.dropped, c.word + kept, static_cast<size_t>(drop));
  c.dropped_length = drop;
  c.kept_length = kept;
  std::memcpy(c.word + kept, suffix, static_cast<size_t>(suffix_length) + 1);
  c.word_end = kept + suffix_length;
  c.value = static_cast<int16_t>(get16(bytes + at));
  *position = next;
  return 1;
}

void node_cursor_keep_previous(NodeCursor& c) {
  std::memcpy(c.previous, c.word, static_cast<size_t>(c.kept_length));
  std::memcpy(c.previous + c.kept_length, c.dropped, static_cast<size_t>(c.dropped_length));
  c.previous[c.kept_length + c.dropped_length] = 0;
}

int node_next_entry(CustomDictionary* dict) {
  int result = node_cursor_step(dict->walk, dict->node, dict->walk.used_length, &dict->cursor);
  if (result < 0) {
    dict_fail(dict, DICT_ERR_NOT_DICTIONARY);
    dict->walk.value = 0;
    return 0;
  }
  return result;
}

int node_is_leaf(const CustomDictionary* dict) { return node_leaf_flag(dict->node) ? 1 : 0; }

int stored_word_compare_marked(const uint8_t* a, const uint8_t* b) {
  for (;;) {
    int x = *a++;
    if (x >= 1 && x <= 3) x = *a++;
    int y = *b++;
    if (y >= 1 && y <= 3) y = *b++;
    if (y == 0 || x != y) return x - y;
  }
}

int common_prefix_length(const uint8_t* a, const uint8_t* b) {
  int n = 0;
  while (a[n] != 0 && a[n] == b[n]) n++;
  return n;
}

uint8_t* entry_write(uint8_t* out, uint16_t value, const uint8_t* previous, const uint8_t* word) {
  return entry_write(out, value, previous, -1, word, -1);
}

uint8_t* entry_write(uint8_t* out, uint16_t value, const uint8_t* previous, int previous_length, const uint8_t* word,
                     int word_length) {
  put16(out, value);
  int drop = 0;
  int shared = 0;
  if (previous != nullptr) {
    // Past the shared prefix only what the previous word has left counts.
    shared = common_prefix_length(previous, word);
    drop = previous_length >= 0 ? previous_length - shared
                                : static_cast<int>(std::strlen(reinterpret_cast<const char*>(previous + shared)));
  }
  const uint8_t* suffix = word + shared;
  out[2] = static_cast<uint8_t>(drop);
  size_t length = word_length >= 0 ? static_cast<size_t>(word_length - shared)
                                   : std::strlen(reinterpret_cast<const char*>(suffix));
  std::memcpy(out + ENTRY_HEADER_SIZE, suffix, length + 1);
  uint8_t* end = out + ENTRY_HEADER_SIZE + length + 1;
  if (length % 2 != 0) *end++ = 0;
  return end;
}
