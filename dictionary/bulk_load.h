// A revision 5 dictionary written in one pass from words that arrive in
// the dictionary's order: the bulk load behind making a new dictionary
// whose shape no earlier file decides.
//
// Insertion (insert.h) descends the tree for every word; here nothing is
// ever read back. The loader keeps one node per level of the tree being
// built, the rightmost of its level so far:
//
//   level 0 (leaves)   words are appended, prefix-compressed against the
//                      word before, as long as the node holds them;
//   level n + 1        one entry per node of level n: the child's first
//                      StoredWord, whole, and its block number.
//
// When the next entry does not fit a level's node, the node is done: a new
// node takes the next block number, the done node's link names it and the
// done node is written out; the new node's first StoredWord goes up into
// the level above, which may be done in turn. A level's first node has no
// number until a second node joins it (then the level above is started with
// the two), so that at the end the one node of the top level, the root, is
// written last as block 0 with the file header. Every node is filled as far
// as its 1024 bytes allow (or as far as the fill limit a test sets).
//
// The result keeps every rule of the files the engine writes (rev5_check.h
// with REV5_CHECK_WRITTEN): the sentinel first in the leftmost leaf, every
// entry compressed maximally, zeros past every used length, links left to
// right ending at -1, at most MAX_TREE_LEVELS levels, every block of the
// file in the tree.
//
// Blocks go out through the block file layer in runs of consecutive block
// numbers (the leaves mostly are), up to BULK_LOAD_RUN_BLOCKS in one write;
// a node out of the run's order is written by itself. Memory: the object
// itself, about BULK_LOAD_BYTES, whatever the number of words; no
// allocation, no state outside the object. Not copyable; one thread at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/rev5_layout.h"
#include "language/language.h"
#include "storage/block_file.h"

// Results; 0 is success. Any failure leaves the loader failed: every later
// call returns the first failure again, and the file is to be given up.
enum BulkLoadStatus : int {
  BULK_LOAD_OK = 0,
  BULK_LOAD_LANGUAGE,      // begin: the language is not usable
  BULK_LOAD_WORD,          // a StoredWord shorter than 2 or longer than STORED_WORD_MAX bytes,
                           // not after the sentinel, or a value of 0; a classified word
                           // without a StoredWord (add)
  BULK_LOAD_ORDER,         // a word not strictly after the one before (stored_word_compare)
  BULK_LOAD_BLOCK_LIMIT,   // a node would need a block number above the highest allowed
  BULK_LOAD_LEVEL_LIMIT,   // the tree would need more than MAX_TREE_LEVELS levels
  BULK_LOAD_WRITE,         // a write failed (errno as the block file layer left it)
  BULK_LOAD_STATE,         // add or finish without a successful begin, or after finish
};

constexpr int BULK_LOAD_RUN_BLOCKS = 64;

class BulkLoad {
 public:
  BulkLoad();
  BulkLoad(const BulkLoad&) = delete;
  BulkLoad& operator=(const BulkLoad&) = delete;

  // Starts a dictionary of `language` (copied) in `file`, which must be
  // open for writing (OPEN_UPDATE or a created file) and is expected to be
  // empty: blocks 0 .. blocks() - 1 are all written, nothing is truncated.
  // The caller keeps `file` and closes it. Nothing is written yet.
  int begin(BlockFile* file, const Language& language);

  // Appends the StoredWord `stored` (0-terminated) with `value` (its
  // WordFlags, not 0). Words must come strictly ascending in the
  // dictionary's order, the first after the sentinel.
  int add_stored(const uint8_t* stored, int16_t value);

  // As add_stored, for the classified word `word` (stored_word_make).
  int add(const uint8_t* word, int16_t value);

  // Writes the nodes still open, block 0 last. After it the file holds a
  // whole dictionary of words() words in blocks() blocks.
  int finish();

  int32_t words() const { return words_; }
  int32_t blocks() const { return next_block_; }
  int levels() const { return levels_; }

  // ---- Test support --------------------------------------------------------
  // Before begin: the highest block number a node may take (normally
  // MAX_BLOCK), and the bytes a node is filled to at most (normally
  // BLOCK_SIZE; at least MIN_USED_LENGTH + 2 * ENTRY_MAX_SIZE, so that a
  // node holds two entries of any size), so that the limits can be reached
  // with few words.
  void limit_blocks(int16_t highest_block) { highest_block_ = highest_block; }
  void limit_fill(int bytes) { fill_limit_ = bytes; }

 private:
  struct Level {
    uint8_t node[BLOCK_SIZE];
    int used;                              // used length of the node
    int32_t block;                         // its number; UNNUMBERED while the level has one node
    uint8_t last[STORED_WORD_MAX + 1];     // the node's last StoredWord, 0-terminated
  };
  static constexpr int32_t UNNUMBERED = -1;

  int fail(int status);
  void start_node(int level, uint16_t value, const uint8_t* word, int length);
  int append(int level, uint16_t value, const uint8_t* word, int length);
  int emit(int32_t block, const uint8_t* node);
  int write_run();

  Language language_;
  BlockFile* file_ = nullptr;
  int status_ = BULK_LOAD_STATE;
  bool finished_ = false;
  int levels_ = 0;
  int32_t words_ = 0;
  int32_t next_block_ = 1;  // block 0 is kept for the root
  int16_t highest_block_ = MAX_BLOCK;
  int fill_limit_ = BLOCK_SIZE;
  Level level_[MAX_TREE_LEVELS];
  int32_t run_first_ = 0;  // block number of the run's first block
  int run_count_ = 0;
  uint8_t run_[BULK_LOAD_RUN_BLOCKS * BLOCK_SIZE];
};

constexpr size_t BULK_LOAD_BYTES = sizeof(BulkLoad);
static_assert(BULK_LOAD_BYTES < 128 * 1024, "a bulk load stays within 128 KiB");
