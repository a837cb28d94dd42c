// The structure checker: a level-by-level walk of a revision 5 file.

#include "dictionary/rev5_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "storage/block_file.h"
#include "dictionary/dict.h"
#include "format/rev5_layout.h"
#include "language/language.h"

namespace {

// Blocks read ahead in one call (64 KiB).
constexpr int32_t CHECK_WINDOW_BLOCKS = 64;
static_assert(CHECK_WINDOW_BLOCKS <= 64, "the children close behind a block are one 64-bit mask");

// A read ahead stops where it would bring in more than this many blocks
// for each child it serves: a block more costs little next to a read, but
// the children of a tree filled in no order lie far apart, and a whole
// window for each of them copies the file many times over.
constexpr int32_t CHECK_BLOCKS_PER_CHILD = 4;

// A parent's entries, at most: each takes ENTRY_MIN_SIZE bytes or more.
constexpr int CHECK_MAX_CHILDREN = (BLOCK_SIZE - FIRST_ENTRY) / ENTRY_MIN_SIZE;

// One node as the checker sees it after validating it.
struct NodeFacts {
  bool leaf;
  int16_t link;
  uint8_t first[STORED_WORD_MAX + 1];
  uint8_t last[STORED_WORD_MAX + 1];
};

// A walk through the entries of one node buffer.
struct EntryWalk {
  const uint8_t* bytes;
  int used;
  int position;
  int entry_start;
  uint16_t value;
  int drop;
  uint8_t word[STORED_WORD_MAX + 1];
  int word_end;
  unsigned flags;  // the check's flags
  // With `ordered`, each entry after the node's first is compared with the
  // word before it as it is read: `order` is stored_word_compare(before,
  // word).
  bool ordered;
  bool first;  // no entry read yet
  int order;
};

struct CheckState {
  BlockFile* file;
  int32_t blocks;
  unsigned flags;
  int language;
  uint8_t lowest;
  Rev5CheckResult* out;
  Rev5WordVisitor visit;
  void* context;
  uint8_t parent[BLOCK_SIZE];
  uint8_t child[BLOCK_SIZE];
  uint8_t visited[MAX_BLOCK_COUNT / 8];
  uint8_t level_last[STORED_WORD_MAX + 1];  // last word of the level's previous node
  // The children of the parent being walked, in entry order, as far as its
  // entries could be told apart before the walk checks them.
  int16_t children[CHECK_MAX_CHILDREN];
  int children_count;
  // The children of a level mostly lie in consecutive blocks: they are read
  // ahead, a run of blocks in one call, and served from here.
  int32_t window_first;
  int32_t window_count;
  uint8_t window[CHECK_WINDOW_BLOCKS * BLOCK_SIZE];
};


int32_t refuse(CheckState& st, int32_t block, const char* format, ...) {
  Rev5CheckResult* out = st.out;
  out->block = block;
  va_list args;
  va_start(args, format);
  std::vsnprintf(out->message, sizeof out->message, format, args);
  va_end(args);
  return REV5_CHECK_INVALID;
}

bool visited(CheckState& st, int32_t block) { return (st.visited[block / 8] >> (block % 8)) & 1; }

void mark_visited(CheckState& st, int32_t block) { st.visited[block / 8] |= static_cast<uint8_t>(1u << (block % 8)); }

// Notes the children the entries of `parent` name, in order, for the
// read-ahead. Only a guide: it stops at the first entry that does not walk,
// and the walk of check_level judges every entry itself.
void note_children(CheckState& st, const uint8_t* parent) {
  const int used = std::min(static_cast<int>(node_used_length(parent)), static_cast<int>(BLOCK_SIZE));
  int count = 0;
  for (int at = FIRST_ENTRY; at + ENTRY_HEADER_SIZE < used && count < CHECK_MAX_CHILDREN;) {
    const uint8_t* suffix = parent + at + ENTRY_HEADER_SIZE;
    const void* zero = std::memchr(suffix, 0, static_cast<size_t>(used - at - ENTRY_HEADER_SIZE));
    if (zero == nullptr) break;
    st.children[count++] = static_cast<int16_t>(get16(parent + at));
    at += entry_size(static_cast<int>(static_cast<const uint8_t*>(zero) - suffix));
  }
  st.children_count = count;
}

// How many blocks to read from child `k` of the parent being walked on: as
// far as the children after it that lie within the window behind it are
// served at no more than CHECK_BLOCKS_PER_CHILD blocks each. When two or
// more children, from `k` to the parent's last, lie in consecutive blocks,
// the children of the next parent most likely follow them: the whole
// window.
int32_t blocks_ahead(const CheckState& st, int k) {
  if (k < 0 || k >= st.children_count) return 1;
  const int32_t first = st.children[k];
  uint64_t behind = 1;  // bit d: a child lies d blocks after `first`
  bool consecutive = true;
  for (int j = k + 1; j < st.children_count; j++) {
    const int32_t distance = int32_t{st.children[j]} - first;
    if (distance != j - k) consecutive = false;
    if (distance > 0 && distance < CHECK_WINDOW_BLOCKS) behind |= uint64_t{1} << distance;
  }
  if (consecutive && st.children_count - k >= 2) return CHECK_WINDOW_BLOCKS;
  int32_t span = 1;
  int32_t served = 0;
  for (int32_t d = 0; d < CHECK_WINDOW_BLOCKS; d++) {
    if ((behind >> d & 1) == 0) continue;
    served++;
    if (d + 1 <= CHECK_BLOCKS_PER_CHILD * served) span = d + 1;
  }
  return span;
}

// Reads block `block` into `buffer`: from the blocks read ahead when it is
// one of them; else, with `ahead` above 1, the run of up to that many
// blocks from it is read ahead first (as many as the window and the file
// hold); else it is read alone, leaving the run read ahead in place.
int32_t read_block(CheckState& st, int32_t block, uint8_t* buffer, int32_t ahead) {
  if (block >= st.window_first && block < st.window_first + st.window_count) {
    std::memcpy(buffer, st.window + static_cast<size_t>(block - st.window_first) * BLOCK_SIZE, BLOCK_SIZE);
    return 0;
  }
  bool read = block_file_seek(block * BLOCK_SIZE, st.file) == 0;
  if (read && ahead > 1) {
    const int32_t count = std::min(std::min(CHECK_WINDOW_BLOCKS, ahead), st.blocks - block);
    st.window_count = 0;
    const size_t got = block_file_read(st.window, static_cast<size_t>(count) * BLOCK_SIZE, st.file);
    read = got >= BLOCK_SIZE;
    if (read) {
      st.window_first = block;
      st.window_count = static_cast<int32_t>(got / BLOCK_SIZE);
      std::memcpy(buffer, st.window, BLOCK_SIZE);
    }
  } else if (read) {
    read = block_file_read(buffer, BLOCK_SIZE, st.file) == BLOCK_SIZE;
  }
  if (!read) {
    st.out->block = block;
    std::snprintf(st.out->message, sizeof st.out->message, "block %d cannot be read",
                  static_cast<int>(block));
    return REV5_CHECK_UNREADABLE;
  }
  return 0;
}

// stored_word_compare(before, word), where `word` is the first `kept`
// bytes of `before` followed by `suffix` (0-terminated, `suffix_length`
// bytes): the two differ first at or after `kept`, so only from there are
// they compared, unless a marker byte is met there and the whole words
// must be compared with the markers skipped.
int order_after(const uint8_t* before, int kept, const uint8_t* suffix, int suffix_length) {
  int i = kept;
  int j = 0;
  while (before[i] != 0 && before[i] == suffix[j]) {
    i++;
    j++;
  }
  const unsigned x = before[i];
  const unsigned y = suffix[j];
  if (x - 1 > 2 && y - 1 > 2) return static_cast<int>(x) - static_cast<int>(y);
  uint8_t word[STORED_WORD_MAX + 1];
  std::memcpy(word, before, static_cast<size_t>(kept));
  std::memcpy(word + kept, suffix, static_cast<size_t>(suffix_length) + 1);
  return stored_word_compare_marked(before, word);
}

void walk_start(EntryWalk* w, const uint8_t* bytes, unsigned flags, bool ordered = false) {
  w->flags = flags;
  w->ordered = ordered;
  w->first = true;
  w->order = 0;
  w->bytes = bytes;
  w->used = node_used_length(bytes);
  w->position = FIRST_ENTRY;
  w->word[0] = 0;
  w->word_end = 0;
}

// Reads the next entry. 1 for an entry, 0 at the used length, -1 when the
// entry is broken (`why` says how).
int walk_next(EntryWalk* w, const char** why) {
  int at = w->position;
  if (at >= w->used) return 0;
  if (at + ENTRY_HEADER_SIZE >= w->used) {
    *why = "entry runs past the used length";
    return -1;
  }
  w->entry_start = at;
  w->value = get16(w->bytes + at);
  w->drop = w->bytes[at + 2];
  if (w->drop > w->word_end) {
    *why = "drop count exceeds the previous word";
    return -1;
  }
  const uint8_t* suffix = w->bytes + at + ENTRY_HEADER_SIZE;
  const void* zero = std::memchr(suffix, 0, static_cast<size_t>(w->used - at - ENTRY_HEADER_SIZE));
  if (zero == nullptr) {
    *why = "entry runs past the used length";
    return -1;
  }
  int suffix_length = static_cast<int>(static_cast<const uint8_t*>(zero) - suffix);
  int kept = w->word_end - w->drop;
  if (kept + suffix_length > STORED_WORD_MAX) {
    *why = "word longer than 65 bytes";
    return -1;
  }
  int next = at + entry_size(suffix_length);
  if (next > w->used) {
    *why = "entry runs past the used length";
    return -1;
  }
  if (suffix_length % 2 != 0 && w->bytes[next - 1] != 0) {
    *why = "filler byte is not 0";
    return -1;
  }
  // Where bytes were dropped, the first byte written after what was kept
  // must differ from the dropped one, or it could have been kept as well.
  if ((w->flags & REV5_CHECK_MAXIMAL) && w->drop > 0 && suffix[0] == w->word[kept]) {
    *why = "entry not compressed against the one before as far as it could be";
    return -1;
  }
  if (w->ordered && !w->first) w->order = order_after(w->word, kept, suffix, suffix_length);
  std::memcpy(w->word + kept, suffix, static_cast<size_t>(suffix_length) + 1);
  w->word_end = kept + suffix_length;
  w->position = next;
  w->first = false;
  return 1;
}

// Validates the node in `bytes` (block `block`) on its own and, for a leaf,
// delivers its words. `leftmost`: the first node of its level. 0 or a
// failure result.
int32_t check_node(CheckState& st, int32_t block, const uint8_t* bytes, bool leftmost, NodeFacts* facts) {
  int used = node_used_length(bytes);
  if (used < MIN_USED_LENGTH || used > BLOCK_SIZE || used % 2 != 0) {
    return refuse(st, block, "block %d: used length %d out of range", static_cast<int>(block), used);
  }
  if (st.flags & REV5_CHECK_ZERO_TAIL) {
    static constexpr uint8_t ZEROS[BLOCK_SIZE] = {};
    if (std::memcmp(bytes + used, ZEROS, static_cast<size_t>(BLOCK_SIZE - used)) != 0) {
      int i = used;
      while (bytes[i] == 0) i++;
      return refuse(st, block, "block %d: byte %d past the used length is not 0", static_cast<int>(block), i);
    }
  }
  facts->leaf = node_leaf_flag(bytes);
  facts->link = static_cast<int16_t>(get16(bytes + NODE_LINK));
  EntryWalk w;
  walk_start(&w, bytes, st.flags, true);
  const char* why = "";
  int count = 0;
  for (;;) {
    int step = walk_next(&w, &why);
    if (step < 0) return refuse(st, block, "block %d, offset %d: %s", static_cast<int>(block), w.position, why);
    if (step == 0) break;
    if (w.word_end < 2 || w.word[0] < st.lowest || w.word[1] < st.lowest) {
      return refuse(st, block, "block %d, offset %d: not a StoredWord (bucket key)", static_cast<int>(block),
                    w.entry_start);
    }
    bool sentinel = w.word_end == 2 && w.word[0] == st.lowest && w.word[1] == st.lowest;
    if (count == 0) {
      std::memcpy(facts->first, w.word, static_cast<size_t>(w.word_end) + 1);
      if (leftmost && !sentinel) {
        return refuse(st, block, "block %d: leftmost node does not begin with the sentinel", static_cast<int>(block));
      }
    } else if (w.order >= 0) {
      return refuse(st, block, "block %d, offset %d: entries not in ascending order", static_cast<int>(block),
                    w.entry_start);
    }
    if (facts->leaf) {
      bool is_sentinel_entry = leftmost && count == 0;
      if (is_sentinel_entry != (w.value == 0)) {
        return refuse(st, block, is_sentinel_entry ? "block %d: sentinel value is not 0" : "block %d, offset %d: leaf entry of value 0",
                      static_cast<int>(block), w.entry_start);
      }
      if (!is_sentinel_entry) {
        st.out->words++;
        if (st.visit != nullptr) st.visit(st.context, w.word, w.word_end, static_cast<int16_t>(w.value));
      }
    }
    count++;
  }
  // A node has an entry at least (its used length is MIN_USED_LENGTH or
  // more, and the walk ended at it): the word read last is the node's last.
  std::memcpy(facts->last, w.word, static_cast<size_t>(w.word_end) + 1);
  return 0;
}

// Checks the level below the one whose leftmost node is `parent_leftmost`
// (block 0 for the level under the root). On success, `child_leftmost` is
// the leftmost node of the level checked and `leaves` tells whether it is
// the leaf level.
int32_t check_level(CheckState& st, int32_t parent_leftmost, int32_t* child_leftmost, bool* leaves) {
  int32_t parent = parent_leftmost;
  int32_t pending_link = -2;  // link of the previous child; -2 before the first
  int32_t children = 0;
  int32_t walked = 0;
  NodeFacts facts;
  for (;;) {
    if (++walked > st.blocks) return refuse(st, parent, "the chain of a level is longer than the file");
    int32_t r = read_block(st, parent, st.parent, 1);
    if (r != 0) return r;
    note_children(st, st.parent);
    int entry = 0;
    EntryWalk w;
    walk_start(&w, st.parent, st.flags);
    const char* why = "";
    for (;;) {
      int step = walk_next(&w, &why);
      if (step < 0) return refuse(st, parent, "block %d, offset %d: %s", static_cast<int>(parent), w.position, why);
      if (step == 0) break;
      int32_t child = w.value;
      if (child < 1 || child >= st.blocks) {
        return refuse(st, parent, "block %d, offset %d: child %d is not a block of the file", static_cast<int>(parent),
                      w.entry_start, static_cast<int>(child));
      }
      if (pending_link != -2 && pending_link != child) {
        return refuse(st, parent, "block %d: the link of the previous child is %d, not the next child %d",
                      static_cast<int>(parent), static_cast<int>(pending_link), static_cast<int>(child));
      }
      if (visited(st, child)) return refuse(st, child, "block %d is reached twice", static_cast<int>(child));
      mark_visited(st, child);
      r = read_block(st, child, st.child, blocks_ahead(st, entry++));
      if (r != 0) return r;
      r = check_node(st, child, st.child, children == 0, &facts);
      if (r != 0) return r;
      if (children == 0) {
        *leaves = facts.leaf;
        *child_leftmost = child;
      } else {
        if (facts.leaf != *leaves) return refuse(st, child, "block %d: leaves at different depths", static_cast<int>(child));
        if (stored_word_compare(st.level_last, facts.first) >= 0) {
          return refuse(st, child, "block %d: not in ascending order after the node before it", static_cast<int>(child));
        }
      }
      if (std::strcmp(reinterpret_cast<const char*>(facts.first), reinterpret_cast<const char*>(w.word)) != 0) {
        return refuse(st, child, "block %d: first word differs from its separator in block %d", static_cast<int>(child),
                      static_cast<int>(parent));
      }
      std::memcpy(st.level_last, facts.last, sizeof facts.last);
      pending_link = facts.link;
      children++;
    }
    if (parent == 0) break;
    int16_t link = static_cast<int16_t>(get16(st.parent + NODE_LINK));
    if (link == NO_BLOCK) break;
    if (link < 1 || link >= st.blocks) return refuse(st, parent, "block %d: link out of range", static_cast<int>(parent));
    parent = link;
  }
  if (pending_link != NO_BLOCK) {
    return refuse(st, *child_leftmost, "the last node of a level links to %d, not -1", static_cast<int>(pending_link));
  }
  return 0;
}

int32_t check_tree(CheckState& st) {
  int32_t length = block_file_length(st.file);
  if (length < 0) {
    std::snprintf(st.out->message, sizeof st.out->message, "the length cannot be told");
    return REV5_CHECK_UNREADABLE;
  }
  if (length == 0 || length % BLOCK_SIZE != 0 || length / BLOCK_SIZE > MAX_BLOCK_COUNT) {
    return refuse(st, -1, "length %ld is not a whole number of blocks (1 to 32768)", static_cast<long>(length));
  }
  st.blocks = length / BLOCK_SIZE;
  st.out->blocks = st.blocks;
  int32_t r = read_block(st, 0, st.child, CHECK_WINDOW_BLOCKS);
  if (r != 0) return r;
  if (st.child[HEADER_TYPE] != REV5_TYPE) return refuse(st, 0, "block 0: type %d, not 5", st.child[HEADER_TYPE]);
  if (st.child[HEADER_LANGUAGE] != st.language) {
    return refuse(st, 0, "block 0: language %d, not %d", st.child[HEADER_LANGUAGE], st.language);
  }
  NodeFacts facts;
  mark_visited(st, 0);
  r = check_node(st, 0, st.child, true, &facts);
  if (r != 0) return r;
  st.out->levels = 1;
  int32_t leftmost = 0;
  bool leaves = facts.leaf;
  while (!leaves) {
    if ((st.flags & REV5_CHECK_SHALLOW) && st.out->levels >= MAX_TREE_LEVELS) return refuse(st, leftmost, "more than %d levels", MAX_TREE_LEVELS);
    int32_t next = 0;
    r = check_level(st, leftmost, &next, &leaves);
    if (r != 0) return r;
    leftmost = next;
    st.out->levels++;
  }
  for (int32_t b = 0; b < st.blocks; b++) {
    if (!visited(st, b)) return refuse(st, b, "block %d is not part of the tree", static_cast<int>(b));
  }
  return st.out->words;
}

// The check shared by a name and a descriptor: `open_file()` opens the
// file for reading, once the language is known to have tables.
template <typename OpenFile>
int32_t check_with(const OpenFile& open_file, int16_t language, unsigned flags, Rev5CheckResult* out,
                   Rev5WordVisitor visit, void* context) {
  Rev5CheckResult local;
  if (out == nullptr) out = &local;
  *out = Rev5CheckResult{0, 0, 0, -1, {}};
  // The state of this check alone, on the stack: checks in other threads
  // share nothing with it.
  CheckState st{};
  st.out = out;
  st.flags = flags;
  st.visit = visit;
  st.context = context;
  const LanguageDescriptor* descriptor = language_builtin_descriptor(language);
  if (descriptor == nullptr) {
    std::snprintf(out->message, sizeof out->message, "language %d has no tables", language);
    return REV5_CHECK_INVALID;
  }
  st.language = language;
  st.lowest = static_cast<uint8_t>(descriptor->lowest_code & 0xFF);
  st.file = open_file();
  if (st.file == nullptr) {
    std::snprintf(out->message, sizeof out->message, "the file cannot be opened");
    return REV5_CHECK_UNREADABLE;
  }
  int32_t result = check_tree(st);
  block_file_close(st.file);
  st.file = nullptr;
  return result;
}

}  // namespace

int32_t rev5_check_file(const char* path, int16_t language, unsigned flags, Rev5CheckResult* out,
                        Rev5WordVisitor visit, void* context) {
  return check_with([path] { return block_file_open(path, OPEN_READ); }, language, flags, out, visit, context);
}

int32_t rev5_check_descriptor(int fd, int16_t language, unsigned flags, Rev5CheckResult* out,
                              Rev5WordVisitor visit, void* context) {
  return check_with([fd] { return block_file_from_descriptor(fd, OPEN_READ); }, language, flags, out, visit,
                    context);
}
