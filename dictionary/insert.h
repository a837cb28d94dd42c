// Insertion into a revision 5 dictionary, with node splits.
//
// A word goes in as its StoredWord: the descent from the root in block 0
// finds the leaf where it belongs (in each interior node, the child named by
// the last entry not greater than the word), the new entry is laid in
// compressed against the entry before it, and the entry after it is
// re-compressed against the new word. A node that outgrows its block splits:
// the entries that end at or before the split point stay, the rest move to a
// new block taking the next block number, the first of them written whole;
// the new node's first StoredWord and block number go up into the parent,
// which may split in turn. When block 0 splits, its left half moves to a new
// block at the end of the file and block 0 becomes the root above both
// halves, so the root never moves. A word already present keeps its place
// and takes the new value.
//
// Split point: 512 in general, so that both halves are about half full; 1024
// when the dictionary was opened with DICT_APPEND and the entry overflowing
// the node was appended at its end, so that words arriving in ascending
// order fill every node.
//
// A key's place in a node is found by halving over the node's index
// (node_index.h), made by decoding the node once and kept exact as entries
// go in; a node that cannot be indexed is walked entry by entry. The descent
// passes an interior node it holds an index of without asking the cache for
// its block. The node content is rebuilt in one fixed work area, nothing is
// allocated. Every block written has zero bytes past its used length.
//
// A dictionary cannot grow beyond block 32767 nor beyond MAX_TREE_LEVELS
// levels. An insertion that would need either is refused before anything is
// changed: the file stays a valid tree holding every earlier word, the
// handle enters the failed state.
#pragma once

#include <cstdint>

#include "dictionary/dict.h"

// Inserts the classified word `word` (0-terminated, the form made by
// classify_word) with `value` (its WordFlags, not 0): stored_word_make, then
// dict_insert_stored. 0 when the word was inserted or its value replaced;
// -1 with the handle's error (dict_last_error) 1028 when the word has no StoredWord, else as
// dict_insert_stored.
int dict_insert(const uint8_t* word, int16_t value, CustomDictionary* dict);

// Inserts the StoredWord `stored` (0-terminated, 2 to STORED_WORD_MAX bytes,
// sorting after the sentinel) with `value`. Makes `dict` current first.
// 0 when inserted or when a word comparing equal was present (only its value
// is replaced); -1 with the handle's error (dict_last_error):
//   1027 the handle is in the failed state, or a node cannot be loaded or
//        given a buffer (the handle enters the failed state)
//   1026 the handle is read-only
//   1028 `stored` is shorter than 2 or longer than STORED_WORD_MAX bytes, does
//        not sort after the sentinel, or `value` is 0 (nothing changed)
//   1030 a node on the path is broken (the handle enters the failed state)
//   1034 a split would need a block number above 32767 (handle failed,
//        nothing changed)
//   1035 the root would split with the tree at MAX_TREE_LEVELS levels
//        (handle failed, nothing changed)
// A split that fails half-way, for want of a buffer, leaves the handle
// failed and the changes made so far in the cache.
int dict_insert_stored(const uint8_t* stored, int16_t value, CustomDictionary* dict);

// ---- Test support -----------------------------------------------------------

// Lowers the highest block number insertion may give a new node (normally
// MAX_BLOCK), so that the limit can be reached with small files: for every
// handle whose insertion state is made from now on (at its first
// insertion). A process-wide test seam (atomic); MAX_BLOCK restores it.
void dict_insert_limit_blocks(int16_t highest_block);

// The limit set by dict_insert_limit_blocks (MAX_BLOCK unless a test lowered
// it), for the other writers of new nodes (the bulk load's callers) to keep
// the same test seam.
int16_t dict_insert_block_limit();
