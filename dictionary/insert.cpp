// Insertion: descent, placement, split and the new root.

#include "dictionary/insert.h"

#include <atomic>
#include <cstring>
#include <new>

#include "storage/block_cache.h"
#include "dictionary/node_index.h"
#include "words/words.h"
#include "language/language.h"

namespace {

// The work area holds a node as it would be after the placement, at the
// node's own offsets: the node up to the insertion point, the new entry, the
// successor re-compressed against the new key, the rest of the node. The
// successor can grow: it may have shared all but one byte with its old
// predecessor (ENTRY_MIN_SIZE) and share none with the new key, a key that
// differs from the predecessor only by a marker byte in front, and then be
// written whole (ENTRY_MAX_SIZE).
constexpr int WORK_AREA_SIZE = BLOCK_SIZE + ENTRY_MAX_SIZE + ENTRY_MAX_SIZE;
static_assert(WORK_AREA_SIZE >= BLOCK_SIZE + ENTRY_MAX_SIZE + (ENTRY_MAX_SIZE - ENTRY_MIN_SIZE),
              "a full node, the largest new entry and the successor's growth must fit");
static_assert(WORK_AREA_SIZE <= INT16_MAX, "offsets in the work area are moved as 16-bit counts");

constexpr int SPLIT_POINT = BLOCK_SIZE / 2;

}  // namespace

// The insertion state of one handle, made at its first insertion.
struct InsertState {
  uint8_t work[WORK_AREA_SIZE];
  int16_t path[MAX_TREE_LEVELS];   // blocks from the root (path[0] = 0) to the leaf
  uint8_t key[STORED_WORD_MAX + 1];       // insertion key of the level being placed
  uint8_t trial_key[STORED_WORD_MAX + 1]; // the same, for the trial run of a cascade
  uint8_t first[STORED_WORD_MAX + 1];     // first StoredWord of the root, kept from its split
  uint8_t stored[STORED_WORD_MAX + 1];    // StoredWord made by dict_insert
  int16_t highest_block = MAX_BLOCK;
  // Where the latest insertion went, so that a key following it in the same
  // leaf is placed without a descent and without walking the leaf's entries
  // before it again. Valid only right after a new entry went into a leaf
  // without a split, in the same handle (a new handle starts with no words
  // added, so the counts alone would not match either).
  bool finger;
  uint32_t finger_serial;  // the handle it belongs to
  int32_t finger_blocks;   // block count then (a split changes it)
  int32_t finger_words;    // word count then
  int finger_level;
  int16_t finger_path[MAX_TREE_LEVELS];
  int finger_next;         // offset of the entry after the inserted one
  int finger_position;     // its entry number, or -1 when the leaf was walked
  uint8_t finger_key[STORED_WORD_MAX + 1];
  bool fence_set;          // the leaf's keys are below `fence`
  uint8_t fence[STORED_WORD_MAX + 1];
  bool descent_fence_set;
  uint8_t descent_fence[STORED_WORD_MAX + 1];
};

namespace {

// Test seam, process-wide: the highest block a handle whose insertion
// state is made from now on may give a new node.
std::atomic<int16_t> highest_block_limit{MAX_BLOCK};

// Makes the handle's insertion state and node indexes at its first
// insertion. false (the handle's error 1025) when memory is short for the state; a
// set of indexes that cannot be had leaves the handle walking its nodes.
bool insertion_ready(CustomDictionary* dict) {
  if (dict->insert != nullptr) return true;
  void* memory = zero_alloc_bytes(sizeof(InsertState));
  if (memory == nullptr) {
    dict->error = DICT_ERR_NO_MEMORY;
    return false;
  }
  dict->insert = new (memory) InsertState{};
  dict->insert->highest_block = highest_block_limit.load(std::memory_order_relaxed);
  dict->indexes = node_index_set_new();
  return true;
}

// Where a key goes in the current node, and the node's content with it.
struct Placement {
  int position;    // entry number of the new entry (of the equal entry when `equal`)
  int insertion;   // offset of the new entry (of the equal entry when `equal`)
  int after;       // offset after the new entry
  int used;        // used length after the placement; above BLOCK_SIZE the node splits
  bool successor;  // an entry followed the insertion point
  bool equal;      // an entry comparing equal to the key is present
  // The entries after the successor, when they are not in the work area
  // yet: their offset in the node (-1: they are there) and the offset
  // they move to. A placement that fits moves them within the node; one
  // that splits copies them to the work area first (complete_work).
  int rest_at = -1;
  int rest_to = 0;
};

// Which entry of the work area's content crosses the split point.
struct Crossing {
  int start;       // offset of the crossing entry
  int end;         // offset after it
  uint16_t value;  // its value
};

// Scans the current node (just loaded) for `key` and, unless an equal entry
// is present, builds the node's new content in the work area from the
// insertion point on. 1, or 0 with the handle failed on a broken entry.
int place(CustomDictionary* dict, const uint8_t* key, uint16_t value, Placement* out, int start = FIRST_ENTRY) {
  const uint8_t* node = dict->node;
  NodeCursor& c = node_cursor(dict);
  const int used = c.used_length;
  int position = start;
  *out = Placement{0, used, used, used, false, false};
  for (;;) {
    int step = node_cursor_step(c, node, used, &position);
    if (step < 0) {
      dict_fail(dict, DICT_ERR_NOT_DICTIONARY);
      return 0;
    }
    if (step == 0) {
      std::memcpy(c.previous, c.word, static_cast<size_t>(c.word_end) + 1);
      break;
    }
    int order = stored_word_compare(key, c.word);
    if (order == 0) {
      out->insertion = c.entry_start;
      out->equal = true;
      return 1;
    }
    if (order < 0) {
      node_cursor_keep_previous(dict->walk);
      out->insertion = c.entry_start;
      out->successor = true;
      break;
    }
  }
  uint8_t* o = dict->insert->work + out->insertion;
  o = entry_write(o, value, c.previous, key);
  out->after = static_cast<int>(o - dict->insert->work);
  if (out->successor) {
    o = entry_write(o, static_cast<uint16_t>(c.value), key, c.word);
    int rest = used - position;
    std::memcpy(o, node + position, static_cast<size_t>(rest));
    o += rest;
  }
  out->used = static_cast<int>(o - dict->insert->work);
  return 1;
}

// The index of the current node (block `block`, just loaded), or nullptr
// when the node must be walked. A dictionary this handle created holds only
// nodes the engine wrote, in order; any other is checked as it is indexed.
NodeIndex* current_index(CustomDictionary* dict, int16_t block) {
  return node_index_get(dict->indexes, dict->serial, block, dict->node, (dict->state & DICT_CREATE) == 0);
}

// place(dict, ) over the node's index: the same placement, found by halving.
// With `after` (0 to count) the key is known to be greater than the entry
// before that position, as a key that follows the previous insertion is;
// then, when the entry at `after` (if any) is greater than the key, the
// place is `after` without halving. The entries ascend strictly, so the
// place is the same either way.
void place_indexed(CustomDictionary* dict, const NodeIndex* index, const uint8_t* key, int key_length, uint16_t value,
                   Placement* out, int after) {
  const int used = index->used_length;
  const bool next = after >= 0 && after <= index->count &&
                    (after == index->count || stored_word_compare(key, node_index_word(index, after)) < 0);
  const int upper = next ? after : node_index_upper(index, key);
  if (!next && upper > 0 && stored_word_compare(key, node_index_word(index, upper - 1)) == 0) {
    *out = Placement{upper - 1, node_index_offset(index, upper - 1), used, used, false, true};
    return;
  }
  static const uint8_t empty[1] = {0};
  const uint8_t* previous = upper > 0 ? node_index_word(index, upper - 1) : empty;
  *out = Placement{upper, node_index_offset(index, upper), used, used, upper < index->count, false};
  uint8_t* o = entry_write(dict->insert->work + out->insertion, value, previous, -1, key, key_length);
  out->after = static_cast<int>(o - dict->insert->work);
  if (out->successor) {
    o = entry_write(o, index->entries[upper].value, key, key_length, node_index_word(index, upper), -1);
    // The rest stays in the node until the placement is taken or split.
    const int rest_at = node_index_offset(index, upper + 1);
    out->rest_at = rest_at;
    out->rest_to = static_cast<int>(o - dict->insert->work);
    o += used - rest_at;
  }
  out->used = static_cast<int>(o - dict->insert->work);
}

// Places `key` in the current node, block `block`: by its index where it
// has one, else by walking it. A key that follows the previous insertion
// comes with the offset (`start`, the cursor resumed there) and the entry
// number (`after`) of the entry after that one. 1, or 0 with the handle
// failed.
int place_in(CustomDictionary* dict, int16_t block, const uint8_t* key, int key_length, uint16_t value, Placement* out,
             NodeIndex** index, int start = FIRST_ENTRY, int after = -1) {
  *index = current_index(dict, block);
  if (*index == nullptr) return place(dict, key, value, out, start);
  place_indexed(dict, *index, key, key_length, value, out, after);
  return 1;
}

// Completes the work area to the whole new node: the node before the
// insertion point and, when the placement left them there, the entries
// after the successor.
void complete_work(CustomDictionary* dict, const Placement& p) {
  uint8_t* work = dict->insert->work;
  std::memcpy(work, dict->node, static_cast<size_t>(p.insertion));
  if (p.rest_at >= 0) std::memcpy(work + p.rest_to, dict->node + p.rest_at, static_cast<size_t>(p.used - p.rest_to));
}

// Completes the work area to the whole new node and finds the entry that
// crosses the split point: the first entry, after the node's first, that
// ends beyond it. Its whole StoredWord goes to `separator`; at level 0 the
// node's first StoredWord goes to dict->insert->first. 1, or 0 with the handle
// failed when the content does not walk.
int find_crossing(CustomDictionary* dict, const Placement& p, int level, uint8_t* separator, Crossing* out) {
  uint8_t* work = dict->insert->work;
  complete_work(dict, p);
  int split_at = (!p.successor && (dict->state & DICT_APPEND)) ? BLOCK_SIZE : SPLIT_POINT;
  NodeCursor& c = node_cursor(dict);
  node_cursor_restart(dict->walk);
  int position = FIRST_ENTRY;
  if (node_cursor_step(c, work, p.used, &position) != 1) {
    dict_fail(dict, DICT_ERR_NOT_DICTIONARY);
    return 0;
  }
  if (level == 0) std::memcpy(dict->insert->first, c.word, static_cast<size_t>(c.word_end) + 1);
  do {
    if (node_cursor_step(c, work, p.used, &position) != 1) {
      dict_fail(dict, DICT_ERR_NOT_DICTIONARY);
      return 0;
    }
  } while (position <= split_at);
  *out = Crossing{c.entry_start, position, static_cast<uint16_t>(c.value)};
  std::memcpy(separator, c.word, static_cast<size_t>(c.word_end) + 1);
  return 1;
}

// find_crossing for a node placed by its index: the entries of the new
// content are the index's, the new entry (`key`, `value`) and the
// successor at the places the placement gives, and the rest moved by the
// growth, so the crossing entry is found by halving over their ends
// instead of walking them. `key` may be `separator` itself. 1.
int find_crossing_indexed(CustomDictionary* dict, const NodeIndex* index, const Placement& p, int level,
                          const uint8_t* key, uint16_t value, uint8_t* separator, Crossing* out) {
  complete_work(dict, p);
  const int split_at = (!p.successor && (dict->state & DICT_APPEND)) ? BLOCK_SIZE : SPLIT_POINT;
  const int upper = p.position;
  const int count = index->count;  // the new content holds count + 1 entries
  const int growth = p.used - index->used_length;
  auto start_of = [&](int k) {
    if (k < upper) return node_index_offset(index, k);
    if (k == upper) return p.insertion;
    if (k == upper + 1) return p.after;
    return node_index_offset(index, k - 1) + growth;
  };
  auto end_of = [&](int k) { return k < count ? start_of(k + 1) : p.used; };
  auto word_of = [&](int k) { return k == upper ? key : node_index_word(index, k < upper ? k : k - 1); };
  // The first entry after the node's first that ends beyond the split
  // point: the last one ends at p.used, past BLOCK_SIZE.
  int lo = 1;
  int hi = count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (end_of(mid) > split_at) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (level == 0) {
    const uint8_t* first = word_of(0);
    std::memmove(dict->insert->first, first, std::strlen(reinterpret_cast<const char*>(first)) + 1);
  }
  const uint16_t crossing_value = lo == upper ? value : index->entries[lo < upper ? lo : lo - 1].value;
  *out = Crossing{start_of(lo), end_of(lo), crossing_value};
  const uint8_t* word = word_of(lo);
  std::memmove(separator, word, std::strlen(reinterpret_cast<const char*>(word)) + 1);
  return 1;
}

// Splits the current node (path[level], its new content in the work area):
// the right half goes to a new block, the left half stays. On return `key`
// and `value` are the separator to insert one level up. 1, or 0 with the
// handle failed.
int split(CustomDictionary* dict, int level, const Placement& p, const NodeIndex* index, uint8_t* key,
          uint16_t* value) {
  uint8_t* node = dict->node;
  Crossing x;
  if (index != nullptr) {
    find_crossing_indexed(dict, index, p, level, key, *value, key, &x);
  } else if (!find_crossing(dict, p, level, key, &x)) {
    return 0;
  }
  const uint16_t leaf = node_leaf_flag(node) ? NODE_LEAF : 0;
  const uint16_t right_link = level == 0 ? static_cast<uint16_t>(NO_BLOCK) : get16(node + NODE_LINK);
  const int16_t right_block = static_cast<int16_t>(dict->block_count);

  // The new block is taken before the node is changed, so that a failure to
  // get its buffer leaves this node as it was. `node` stays valid: the
  // latest buffer survives the next request.
  if (!node_load(dict, right_block, CACHE_DIRTY)) return 0;
  uint8_t* right = dict->node;
  std::memset(right, 0, BLOCK_SIZE);
  put16(right + NODE_LINK, right_link);
  uint8_t* o = entry_write(right + FIRST_ENTRY, x.value, nullptr, key);
  int rest = p.used - x.end;
  std::memcpy(o, dict->insert->work + x.end, static_cast<size_t>(rest));
  o += rest;
  put16(right + NODE_LENGTH, static_cast<uint16_t>(leaf | (o - right)));

  if (x.start > p.insertion) {
    move_bytes(node + p.insertion, dict->insert->work + p.insertion, static_cast<int16_t>(x.start - p.insertion));
  }
  std::memset(node + x.start, 0, static_cast<size_t>(BLOCK_SIZE - x.start));
  put16(node + NODE_LENGTH, static_cast<uint16_t>(leaf | x.start));
  put16(node + NODE_LINK, static_cast<uint16_t>(right_block));

  dict->block_count++;
  node_index_forget(dict->indexes, dict->serial, dict->insert->path[level]);
  *value = static_cast<uint16_t>(right_block);
  return 1;
}

// Block 0 has split and still holds the left half: the left half moves to
// the next block number and block 0 becomes the root above both halves.
int new_root(CustomDictionary* dict, const uint8_t* separator, uint16_t right_block) {
  const int16_t left_block = static_cast<int16_t>(dict->block_count);
  dict->block_count++;
  // Block 0 was the latest block but one requested; it cannot have left the
  // cache. Should it have, the left half is lost and the handle must fail.
  node_index_forget(dict->indexes, dict->serial, 0);
  if (!cache_renumber_block(&dict->cache, dict->file, 0, left_block)) {
    dict_fail(dict, DICT_ERR_BLOCK);
    return 0;
  }
  // The relocated half still bears the root's priority 0, which would keep
  // an ordinary node in the cache for good and leave one slot fewer to the
  // path below the root. Asking for it again (a hit) gives it priority 1.
  if (!node_load(dict, left_block, CACHE_DIRTY)) return 0;
  if (!node_load(dict, 0, CACHE_DIRTY)) return 0;
  uint8_t* root = dict->node;
  std::memset(root, 0, BLOCK_SIZE);
  uint8_t* o = entry_write(root + FIRST_ENTRY, static_cast<uint16_t>(left_block), nullptr, dict->insert->first);
  o = entry_write(o, right_block, dict->insert->first, separator);
  root[HEADER_TYPE] = REV5_TYPE;
  root[HEADER_LANGUAGE] = dict->language;
  put16(root + NODE_LENGTH, static_cast<uint16_t>(o - root));
  return 1;
}

// Plays the cascade of splits that placing `key` at `level` would cause,
// changing nothing, and tells how many new blocks it takes and whether the
// root splits. 1, or 0 with the handle failed.
int trial_cascade(CustomDictionary* dict, int level, const uint8_t* key, uint16_t value, int32_t* blocks, bool* root_splits) {
  std::memcpy(dict->insert->trial_key, key, STORED_WORD_MAX + 1);
  *blocks = 0;
  *root_splits = false;
  for (; level >= 0; level--) {
    if (!node_load(dict, dict->insert->path[level], CACHE_LOAD)) return 0;
    Placement p;
    NodeIndex* index;
    const int trial_length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(dict->insert->trial_key)));
    if (!place_in(dict, dict->insert->path[level], dict->insert->trial_key, trial_length, value, &p, &index)) return 0;
    if (p.equal || p.used <= BLOCK_SIZE) return 1;
    Crossing x;
    if (index != nullptr) {
      find_crossing_indexed(dict, index, p, level, dict->insert->trial_key, value, dict->insert->trial_key, &x);
    } else if (!find_crossing(dict, p, level, dict->insert->trial_key, &x)) {
      return 0;
    }
    ++*blocks;
  }
  ++*blocks;
  *root_splits = true;
  return 1;
}

// Refuses, before anything changes, a cascade that would need a block
// number above the highest or a level more than the tree may have. Only
// run close to either limit. 1 when the cascade may go ahead.
int cascade_fits(CustomDictionary* dict, int leaf_level, const uint8_t* key, uint16_t value) {
  int32_t free_blocks = int32_t{dict->insert->highest_block} + 1 - dict->block_count;
  int levels = leaf_level + 1;
  if (levels < MAX_TREE_LEVELS && free_blocks >= levels + 1) return 1;
  int32_t blocks = 0;
  bool root_splits = false;
  if (!trial_cascade(dict, leaf_level, key, value, &blocks, &root_splits)) return 0;
  if (root_splits && levels >= MAX_TREE_LEVELS) {
    dict_fail(dict, DICT_ERR_LEVEL_LIMIT);
    return 0;
  }
  if (blocks > free_blocks) {
    dict_fail(dict, DICT_ERR_BLOCK_LIMIT);
    return 0;
  }
  return 1;
}

// Finds the leaf for `key`, filling dict->insert->path. The level of the leaf,
// or -1 with the handle failed.
int descend(CustomDictionary* dict, const uint8_t* key) {
  NodeCursor& c = node_cursor(dict);
  int level = 0;
  dict->insert->path[0] = 0;
  dict->insert->descent_fence_set = false;
  for (;;) {
    const int16_t block = dict->insert->path[level];
    // An interior node with an exact index is passed without the block.
    NodeIndex* index = node_index_find(dict->indexes, dict->serial, block);
    if (index == nullptr || index->leaf) {
      if (!node_load(dict, block, CACHE_LOAD)) return -1;
      if (node_is_leaf(dict)) return level;
      index = current_index(dict, block);
    }
    int32_t child = 0;
    if (index != nullptr) {
      // The child is named by the last entry not greater than the key; the
      // entry after it bounds the keys below that child.
      const int upper = node_index_upper(index, key);
      if (upper > 0) child = index->entries[upper - 1].value;
      if (upper < index->count) {
        const uint8_t* fence = node_index_word(index, upper);
        std::memcpy(dict->insert->descent_fence, fence, std::strlen(reinterpret_cast<const char*>(fence)) + 1);
        dict->insert->descent_fence_set = true;
      }
    } else {
      bool stopped = false;
      while ((stopped = node_next_entry(dict) != 0) && stored_word_compare(key, c.word) >= 0) {
        child = static_cast<uint16_t>(c.value);
      }
      if (stopped) {
        std::memcpy(dict->insert->descent_fence, c.word, static_cast<size_t>(c.word_end) + 1);
        dict->insert->descent_fence_set = true;
      }
    }
    if (dict->state & DICT_FAILED) return -1;
    // A file read from disk is not trusted: a child must be a block of the
    // file other than the root, and a leaf must come within the levels a
    // tree may have (which also ends a descent that loops).
    if (child < 1 || child >= dict->block_count || level + 1 >= MAX_TREE_LEVELS) {
      dict_fail(dict, DICT_ERR_NOT_DICTIONARY);
      return -1;
    }
    dict->insert->path[++level] = static_cast<int16_t>(child);
  }
}

}  // namespace

int dict_insert_stored(const uint8_t* stored, int16_t value, CustomDictionary* dict) {
  if (!dict_usable(dict)) return -1;
  if (!insertion_ready(dict)) return -1;
  if (dict->state & DICT_READ_ONLY) {
    dict->error = DICT_ERR_OPEN;
    return -1;
  }
  const size_t length = strnlen(reinterpret_cast<const char*>(stored), STORED_WORD_MAX + 1);
  // A word that does not sort after the sentinel would take its place.
  const uint8_t lowest = static_cast<uint8_t>(dict->lang.descriptor.lowest_code & 0xFF);
  const uint8_t sentinel[3] = {lowest, lowest, 0};
  if (length < 2 || length > STORED_WORD_MAX || value == 0 || stored_word_compare(stored, sentinel) <= 0) {
    dict->error = DICT_ERR_WORD;
    return -1;
  }
  std::memcpy(dict->insert->key, stored, length + 1);
  uint16_t insertion_value = static_cast<uint16_t>(value);

  // The key goes right after the previous insertion when it follows that
  // key and stays below the separator that bounds its leaf.
  const bool use_finger = dict->insert->finger && dict->insert->finger_serial == dict->serial &&
                          dict->insert->finger_blocks == dict->block_count && dict->insert->finger_words == dict->word_count &&
                          stored_word_compare(dict->insert->key, dict->insert->finger_key) > 0 &&
                          (!dict->insert->fence_set || stored_word_compare(dict->insert->key, dict->insert->fence) < 0);
  dict->insert->finger = false;
  int level;
  if (use_finger) {
    level = dict->insert->finger_level;
    std::memcpy(dict->insert->path, dict->insert->finger_path, sizeof dict->insert->path);
  } else {
    level = descend(dict, dict->insert->key);
    if (level < 0) return -1;
    dict->insert->fence_set = dict->insert->descent_fence_set;
    if (dict->insert->fence_set) std::memcpy(dict->insert->fence, dict->insert->descent_fence, sizeof dict->insert->fence);
  }
  const int leaf_level = level;
  bool limits_checked = false;
  while (level >= 0) {
    if (!node_load(dict, dict->insert->path[level], CACHE_LOAD | CACHE_DIRTY)) return -1;
    uint8_t* node = dict->node;
    // Bytes past the used length are kept zero in every block written,
    // whatever an existing file held there. A file this handle created
    // holds only blocks it wrote, which are zero there already.
    if ((dict->state & DICT_CREATE) == 0) {
      const int used = node_used_length(node);
      std::memset(node + used, 0, static_cast<size_t>(BLOCK_SIZE - used));
    }
    Placement p;
    int start = FIRST_ENTRY;
    int after = -1;
    if (use_finger && level == leaf_level && !limits_checked) {
      node_cursor_resume(dict->walk, dict->insert->finger_key);
      start = dict->insert->finger_next;
      if (dict->insert->finger_position >= 0) after = dict->insert->finger_position + 1;
    }
    NodeIndex* index;
    // The key's length is known at the leaf; above it the key is the
    // separator a split made.
    const int key_length = level == leaf_level
                               ? static_cast<int>(length)
                               : static_cast<int>(std::strlen(reinterpret_cast<const char*>(dict->insert->key)));
    if (!place_in(dict, dict->insert->path[level], dict->insert->key, key_length, insertion_value, &p, &index, start,
                  after)) {
      return -1;
    }
    if (p.equal) {
      // Only a leaf can hold the key itself; in an interior node the
      // separator of a split child is always new.
      if (level != leaf_level) {
        dict_fail(dict, DICT_ERR_NOT_DICTIONARY);
        return -1;
      }
      put16(node + p.insertion, insertion_value);
      if (index != nullptr) node_index_set_value(index, p.position, insertion_value);
      return 0;
    }
    if (p.used <= BLOCK_SIZE) {
      if (p.rest_at >= 0) {
        // The rest moves within the node first; then the new entry and the
        // successor come from the work area.
        std::memmove(node + p.rest_to, node + p.rest_at, static_cast<size_t>(p.used - p.rest_to));
        std::memcpy(node + p.insertion, dict->insert->work + p.insertion, static_cast<size_t>(p.rest_to - p.insertion));
      } else {
        move_bytes(node + p.insertion, dict->insert->work + p.insertion, static_cast<int16_t>(p.used - p.insertion));
      }
      put16(node + NODE_LENGTH, static_cast<uint16_t>((get16(node + NODE_LENGTH) & NODE_LEAF) | p.used));
      if (index != nullptr) {
        node_index_insert(dict->indexes, index, p.position, dict->insert->key, key_length, insertion_value, p.after, p.used);
      }
      dict->word_count++;
      if (level == leaf_level) {
        dict->insert->finger = true;
        dict->insert->finger_serial = dict->serial;
        dict->insert->finger_blocks = dict->block_count;
        dict->insert->finger_words = dict->word_count;
        dict->insert->finger_level = leaf_level;
        std::memcpy(dict->insert->finger_path, dict->insert->path, sizeof dict->insert->path);
        dict->insert->finger_next = p.after;
        dict->insert->finger_position = index != nullptr ? p.position : -1;
        std::memcpy(dict->insert->finger_key, dict->insert->key, length + 1);
      }
      return 0;
    }
    if (!limits_checked) {
      limits_checked = true;
      if (!cascade_fits(dict, leaf_level, dict->insert->key, insertion_value)) return -1;
      // The trial used the work area and the cursor: place again.
      continue;
    }
    if (!split(dict, level, p, index, dict->insert->key, &insertion_value)) return -1;
    level--;
  }
  if (!new_root(dict, dict->insert->key, insertion_value)) return -1;
  dict->word_count++;
  return 0;
}

int dict_insert(const uint8_t* word, int16_t value, CustomDictionary* dict) {
  if (!dict_usable(dict)) return -1;
  if (!insertion_ready(dict)) return -1;
  if (dict->state & DICT_READ_ONLY) {
    dict->error = DICT_ERR_OPEN;
    return -1;
  }
  const int made = stored_word_make(dict->lang, word, dict->insert->stored);
  if (made != 0) {
    dict->error = static_cast<int16_t>(made);
    return -1;
  }
  return dict_insert_stored(dict->insert->stored, value, dict);
}

void dict_insert_limit_blocks(int16_t highest_block) {
  highest_block_limit.store(highest_block, std::memory_order_relaxed);
}

int16_t dict_insert_block_limit() { return highest_block_limit.load(std::memory_order_relaxed); }
