// Node indexes: the StoredWords of a node's entries, decoded once and kept
// with their offsets, so that insertion finds a key's place in a node by
// halving instead of rebuilding every entry before it.
//
// The indexes of a handle are a NodeIndexSet the handle owns (made at its
// first insertion). An index belongs to one block of that handle (its serial) and
// stays exact for as long as the engine keeps it so: insertion reports each
// entry it adds to an indexed node (node_index_insert) and forgets the index
// of every node it rewrites otherwise (node_index_forget), so the index
// stays right even while the block is out of the cache, since no one else
// writes the dictionary's blocks. So the descent can pass an interior node
// it holds an index of without asking the cache for the block at all, which
// leaves the cache's slots to the leaves. A few indexes are kept at once,
// for the root, the nodes below it and the leaves visited lately; the least
// recently used one gives way to a new one.
//
// Per index (fixed areas, allocated with the set, NODE_INDEX_SET_BYTES in all):
//   FIELD     SIZE                           CONTENT
//   head      NODE_INDEX_HEAD_BYTES          owner, block, counts
//   entries   NODE_INDEX_ENTRIES x 6 bytes   per entry, in node order: its
//                                            offset in the node, where its
//                                            word begins in the pool, its
//                                            value
//   pool      NODE_INDEX_POOL bytes          the decoded StoredWords, each
//                                            with its 0 byte, in the order
//                                            they were added
// An index takes NODE_INDEX_BYTES, one page: its pages are touched only as
// indexes are made, and an index of an ordinary node, whose words take a
// kilobyte or two, touches one. A node holds at most NODE_INDEX_ENTRIES
// entries (each takes at least ENTRY_MIN_SIZE bytes); one whose words do
// not fit the pool (a full node of long words sharing most of their bytes)
// is walked instead.
#pragma once

#include <cstdint>

#include "format/rev5_layout.h"
#include "storage/block_file.h"

constexpr int NODE_INDEX_ENTRIES = (BLOCK_SIZE - FIRST_ENTRY) / ENTRY_MIN_SIZE;
constexpr int NODE_INDEX_BYTES = 4096;
constexpr int NODE_INDEX_HEAD_BYTES = 4 + 2 + 1 + 1 + 4 + 4 + 4 + 4;  // serial .. last_use, with the byte after leaf
constexpr int NODE_INDEX_POOL = NODE_INDEX_BYTES - NODE_INDEX_HEAD_BYTES - NODE_INDEX_ENTRIES * 6;
constexpr int NODE_INDEX_SLOTS = 128;
static_assert(NODE_INDEX_POOL <= INT16_MAX, "pool positions fit 16 bits");
static_assert(NODE_INDEX_POOL >= BLOCK_SIZE * 2, "the words of an ordinary node fit the pool");

struct NodeIndexEntry {
  int16_t offset;  // of the entry in the node
  int16_t word;    // of its StoredWord in the pool
  uint16_t value;  // the entry's value (a child's block number in an interior node)
};

struct NodeIndex {
  uint32_t serial;  // the handle's; 0: the index is free
  int16_t block;
  bool leaf;        // the node's leaf flag
  int used_length;  // of the node when the index was last made exact
  int count;        // entries
  int pool_used;
  uint32_t last_use;
  NodeIndexEntry entries[NODE_INDEX_ENTRIES];
  uint8_t pool[NODE_INDEX_POOL];
};
static_assert(sizeof(NodeIndex) == NODE_INDEX_BYTES, "an index takes one page");

// The index of block `block` of the dictionary with serial `serial`, whose
// content is `node` (a node just loaded, as the engine wrote it): the index
// kept for it, or one made now by decoding every entry. nullptr when the
// node cannot be indexed: an entry is broken (the walk through the node
// reports that itself), its words do not fit the pool, or, with
// `check_order`, its entries do not ascend strictly; the caller then walks
// the node. An index kept for the block
// whose used length differs from the node's is not trusted and is made
// again.
// A handle's indexes. Opaque; node_index_set_new allocates one (zeroed:
// no index kept), release_memory releases it.
struct NodeIndexSet;

// A new, empty set, or nullptr when memory is short (the handle then keeps
// no index and walks every node). Every function below takes a nullptr set
// as one that holds nothing.
NodeIndexSet* node_index_set_new();

NodeIndex* node_index_get(NodeIndexSet* set, uint32_t serial, int16_t block, const uint8_t* node, bool check_order);

// The index kept for block `block` of the dictionary with serial `serial`,
// or nullptr; counts as a use.
NodeIndex* node_index_find(NodeIndexSet* set, uint32_t serial, int16_t block);

// The first position whose StoredWord is greater than `key`
// (stored_word_compare), from 0 to count: the entry before it, if any, is
// the last one not greater than the key.
int node_index_upper(const NodeIndex* index, const uint8_t* key);

// The StoredWord of entry `position` (0 to count - 1).
inline const uint8_t* node_index_word(const NodeIndex* index, int position) {
  return index->pool + index->entries[position].word;
}

// The offset of entry `position` in the node; for count, the used length.
inline int node_index_offset(const NodeIndex* index, int position) {
  return position < index->count ? index->entries[position].offset : index->used_length;
}

// Records that the entry at `position` now has the value `value`.
inline void node_index_set_value(NodeIndex* index, int position, uint16_t value) {
  index->entries[position].value = value;
}

// Records that `key` (`key_length` bytes before its 0) went into the node
// as a new entry with `value` at `position` (its offset the old offset of
// that position), that the entry after it, if any, now begins at `after`,
// and that the rest moved with the node's new used length `used`. Forgets
// the index instead when it cannot take the word.
void node_index_insert(NodeIndexSet* set, NodeIndex* index, int position, const uint8_t* key, int key_length,
                       uint16_t value, int after, int used);

// Forgets the index of block `block` of the dictionary with serial `serial`,
// if one is kept: the node was rewritten.
void node_index_forget(NodeIndexSet* set, uint32_t serial, int16_t block);

// ---- Test support -----------------------------------------------------------

// With false, no index is kept or made from now on, by any handle: every
// node is walked, as the straightforward path does, for comparison. A
// process-wide switch (atomic), for tests and benchmarks only.
void node_index_enable(bool on);

// Index slot `i` (0 to NODE_INDEX_SLOTS - 1) of `set`, free or not;
// nullptr for a nullptr set.
const NodeIndex* node_index_slot(const NodeIndexSet* set, int i);
