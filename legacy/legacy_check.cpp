// The older revisions' structure check: a depth-first walk of the whole
// tree with one block buffer and one word buffer per level.

#include "legacy/legacy_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "storage/block_file.h"
#include "dictionary/dict.h"
#include "format/legacy_layout.h"
#include "format/prefix_entry.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"

namespace {

constexpr int BLOCK_BYTES = BLOCK_SIZE;
constexpr int32_t MAX_BLOCKS = LEGACY_MAX_BLOCKS;
constexpr uint16_t NO_LINK = LEGACY_NO_BLOCK;
constexpr int WORD_ROOM = REV3_WORD_SIZE > REV4_WORD_SIZE ? REV3_WORD_SIZE : REV4_WORD_SIZE;

struct Layout {
  int header;       // bytes before the first entry
  int length_at;    // leaf flag and used length
  int link_at;      // next leaf
  int stored_max;   // bytes of a stored word
  bool sentinel;    // the leftmost leaf begins with one
  bool root_link;   // block 0, as a leaf, has a link field
  bool markers;     // bytes 1-3 give way to the byte after them in the order
};

constexpr Layout REV3_LAYOUT = {REV3_NODE_HEADER, REV3_NODE_LENGTH, REV3_NEXT_LEAF, REV3_STORED_MAX, false, true, false};
constexpr Layout REV4_LAYOUT = {REV4_NODE_HEADER, REV4_NODE_LENGTH, REV4_NODE_LINK, REV4_STORED_MAX, true, false, true};

struct CheckState {
  const Layout* layout;
  LegacyRevision revision;
  BlockFile* file;
  int32_t block_count;
  uint8_t visited[MAX_BLOCKS / 8];
  uint8_t blocks[LEGACY_MAX_LEVELS][BLOCK_BYTES];
  uint8_t words[LEGACY_MAX_LEVELS][WORD_ROOM + 1];
  int leaf_depth;        // depth of the first leaf; -1 before it
  int32_t last_leaf;     // the leaf met last; -1 before the first
  uint16_t last_link;    // its link field
  uint8_t last_word[WORD_ROOM + 1];  // the last leaf word met (the sentinel too)
  bool any_word;         // last_word holds one
  int32_t words_found;
  // Per interior level: its current entry waits for the first word below
  // it, which must not sort before it; where that entry is.
  bool pending[LEGACY_MAX_LEVELS];
  int32_t entry_block[LEGACY_MAX_LEVELS];
  int32_t entry_offset[LEGACY_MAX_LEVELS];
  LegacyCheckResult result;
  bool unreadable;
};


// Records the first violation; false, so that callers can return it.
bool fail(CheckState& s, int32_t block, int32_t offset, const char* format, ...) {
  LegacyCheckResult& r = s.result;
  if (r.message[0] == 0) {
    r.block = block;
    r.offset = offset;
    va_list args;
    va_start(args, format);
    std::vsnprintf(r.message, sizeof r.message, format, args);
    va_end(args);
  }
  return false;
}

int compare(const CheckState& s, const uint8_t* a, const uint8_t* b) {
  if (s.layout->markers) return stored_word_compare(a, b);
  return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

bool decodes(const CheckState& s, const uint8_t* stored) {
  uint8_t copy[WORD_ROOM + 1];
  std::memcpy(copy, stored, std::strlen(reinterpret_cast<const char*>(stored)) + 1);
  if (s.revision == LegacyRevision::rev3) {
    uint8_t out[WORD_ROOM + 1];
    return rev3_decode(copy, out) == 0;
  }
  return rev4_decode(copy) == 0;
}

// Reads `block` into the buffer of `depth`; `parent` and `at` say where
// its number was found (-1: block 0 itself).
bool read_block(CheckState& s, int32_t block, int depth, int32_t parent, int32_t at) {
  if (block < 0 || block >= s.block_count) {
    return fail(s, parent, at, "names block %d, outside the file's %d blocks", block, s.block_count);
  }
  uint8_t& bits = s.visited[block / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (block % 8));
  if (bits & bit) return fail(s, parent, at, "names block %d, which the tree has reached before", block);
  bits |= bit;
  if (block_file_seek(block * BLOCK_BYTES, s.file) != 0 ||
      block_file_read(s.blocks[depth], BLOCK_BYTES, s.file) != static_cast<size_t>(BLOCK_BYTES)) {
    s.unreadable = true;
    return fail(s, block, -1, "the block cannot be read");
  }
  return true;
}

// Checks the leaf in the buffer of `depth`.
bool check_leaf(CheckState& s, int32_t block, int depth, int used) {
  const Layout& l = *s.layout;
  const uint8_t* node = s.blocks[depth];
  if (s.leaf_depth < 0) {
    s.leaf_depth = depth;
    s.result.levels = depth + 1;
  } else if (depth != s.leaf_depth) {
    return fail(s, block, -1, "leaf at level %d, the first leaf is at level %d", depth + 1, s.leaf_depth + 1);
  }
  if (s.last_leaf >= 0 && s.last_link != block) {
    return fail(s, s.last_leaf, l.link_at, "links to block %d, the next leaf of the tree is block %d",
                static_cast<int16_t>(s.last_link), block);
  }
  const bool leftmost = s.last_leaf < 0;
  if (used == l.header && !(block == 0 && l.header == REV3_NODE_HEADER)) {
    return fail(s, block, -1, "a leaf without entries");
  }
  uint8_t* word = s.words[depth];
  int length = 0;
  word[0] = 0;
  int position = l.header;
  bool first = true;
  while (position < used) {
    uint16_t value = 0;
    const int next = prefix_entry_take(node, position, used, word, &length, l.stored_max, &value);
    if (next < 0) return fail(s, block, position, "the entry runs past the used length, drops more than the word before holds or is too long");
    if (first && node[position + 2] != 0) return fail(s, block, position, "the first entry of a node drops bytes");
    const bool sentinel = l.sentinel && leftmost && first;
    if (first) {
      for (int d = 0; d < depth; d++) {
        if (s.pending[d] && compare(s, s.words[d], word) > 0) {
          return fail(s, s.entry_block[d], s.entry_offset[d], "the entry sorts after the first word below it");
        }
        s.pending[d] = false;
      }
    }
    if (length < 2) return fail(s, block, position, "a stored word shorter than its two key bytes");
    if (!sentinel && !decodes(s, word)) return fail(s, block, position, "a stored word that cannot be decoded");
    if (s.any_word && compare(s, s.last_word, word) >= 0) {
      return fail(s, block, position, "the word does not sort after the word before it");
    }
    std::memcpy(s.last_word, word, static_cast<size_t>(length) + 1);
    s.any_word = true;
    if (!sentinel) {
      s.words_found++;
      s.result.words = s.words_found;
    }
    first = false;
    position = next;
  }
  if (l.sentinel && leftmost && first) return fail(s, block, -1, "the leftmost leaf has no sentinel");
  s.last_leaf = block;
  s.last_link = (block == 0 && !l.root_link) ? NO_LINK : get16(node + l.link_at);
  return true;
}

// Checks the subtree of `block`, whose number stands at `at` in `parent`.
bool check_node(CheckState& s, int32_t block, int depth, int32_t parent, int32_t at) {
  const Layout& l = *s.layout;
  if (depth >= LEGACY_MAX_LEVELS) return fail(s, parent, at, "the tree has more than %d levels", LEGACY_MAX_LEVELS);
  if (!read_block(s, block, depth, parent, at)) return false;
  const uint8_t* node = s.blocks[depth];
  const uint16_t length_field = get16(node + l.length_at);
  const int used = legacy_used_length(length_field);
  if (used < l.header || used > BLOCK_BYTES) {
    return fail(s, block, l.length_at, "used length %d outside %d..%d", used, l.header, BLOCK_BYTES);
  }
  if (legacy_leaf_flag(length_field)) return check_leaf(s, block, depth, used);

  uint8_t* word = s.words[depth];
  int length = 0;
  word[0] = 0;
  int position = l.header;
  uint8_t previous[WORD_ROOM + 1];
  bool first = true;
  if (used == l.header) return fail(s, block, -1, "an interior node without entries");
  while (position < used) {
    uint16_t value = 0;
    const int next = prefix_entry_take(node, position, used, word, &length, l.stored_max, &value);
    if (next < 0) return fail(s, block, position, "the entry runs past the used length, drops more than the word before holds or is too long");
    if (first && node[position + 2] != 0) return fail(s, block, position, "the first entry of a node drops bytes");
    if (!first && compare(s, previous, word) >= 0) return fail(s, block, position, "the entry does not sort after the one before it");
    // Every word of the children before sorts before this entry.
    if (!first && s.any_word && compare(s, s.last_word, word) >= 0) {
      return fail(s, block, position, "a word of the child before sorts at or after this entry");
    }
    std::memcpy(previous, word, static_cast<size_t>(length) + 1);
    s.pending[depth] = true;
    s.entry_block[depth] = block;
    s.entry_offset[depth] = position;
    if (!check_node(s, static_cast<int16_t>(value), depth + 1, block, position)) return false;
    position = next;
    first = false;
  }
  return true;
}

// The check shared by a name and a descriptor: `open_file()` opens the
// file for reading.
template <typename OpenFile>
int32_t check_with(const OpenFile& open_file, LegacyRevision revision, LegacyCheckResult* out) {
  // About 22 KiB: each check has its own, so checks may run at once.
  auto* state = static_cast<CheckState*>(zero_alloc_bytes(sizeof(CheckState)));
  if (state == nullptr) {
    if (out != nullptr) {
      *out = LegacyCheckResult{0, 0, 0, -1, -1, "no memory for the check"};
    }
    return LEGACY_CHECK_UNREADABLE;
  }
  CheckState& s = *state;
  s.layout = revision == LegacyRevision::rev3 ? &REV3_LAYOUT : &REV4_LAYOUT;
  s.revision = revision;
  s.leaf_depth = -1;
  s.last_leaf = -1;
  s.result.block = -1;
  s.result.offset = -1;
  bool ok = false;
  s.file = open_file();
  if (s.file == nullptr) {
    s.unreadable = true;
    fail(s, -1, -1, "the file cannot be opened");
  } else {
    const int32_t length = block_file_length(s.file);
    if (length < 0) {
      s.unreadable = true;
      fail(s, -1, -1, "the file's length cannot be told");
    } else if (length == 0 || length % BLOCK_BYTES != 0) {
      fail(s, -1, -1, "length %d is not a whole number of 1024-byte blocks", length);
    } else if (length / BLOCK_BYTES > MAX_BLOCKS) {
      fail(s, -1, -1, "%d blocks, more than block numbers reach", length / BLOCK_BYTES);
    } else {
      s.block_count = length / BLOCK_BYTES;
      s.result.blocks = s.block_count;
      ok = check_node(s, 0, 0, -1, -1);
      if (ok && revision == LegacyRevision::rev4) {
        const uint16_t language = get16(s.blocks[0] + REV4_NODE_LANGUAGE);
        if (language < 1 || language > 3) ok = fail(s, 0, 0, "language code %d is none of 1, 2, 3", language);
      }
      if (ok && s.last_leaf >= 0 && s.last_link != NO_LINK) {
        ok = fail(s, s.last_leaf, s.layout->link_at, "the last leaf links to block %d instead of none",
                  static_cast<int16_t>(s.last_link));
      }
    }
    block_file_close(s.file);
  }
  if (out != nullptr) *out = s.result;
  const int32_t result = ok ? s.words_found : s.unreadable ? LEGACY_CHECK_UNREADABLE : LEGACY_CHECK_INVALID;
  release_memory(state);
  return result;
}

}  // namespace

int32_t legacy_check_file(const char* path, LegacyRevision revision, LegacyCheckResult* out) {
  return check_with([path] { return block_file_open(path, OPEN_READ); }, revision, out);
}

int32_t legacy_check_descriptor(int fd, LegacyRevision revision, LegacyCheckResult* out) {
  return check_with([fd] { return block_file_from_descriptor(fd, OPEN_READ); }, revision, out);
}
