// A pull iterator and lookup over a current revision 5 dictionary
// (format/rev5_layout.h), of any language with built-in tables.
//
// The iterator reads the file through its own block file (a duplicate of
// the descriptor it is opened on) into its own buffers: one block per level
// of the tree, the path from the root to the current leaf. It never follows
// the leaf links: when a leaf is done it climbs to the nearest level with
// an entry left, steps to it and descends to that child's first leaf, so a
// walk from the first word reads every block of a valid file once. Each
// level remembers its block number; a seek that passes the same block again
// (the root, every time) reads nothing.
//
// Nothing in the file is trusted: every entry is decoded within its block's
// used length (10 to 1024, even) as the structure checker decodes it; a
// child must be a block of the file not already on the path, an interior
// child's first StoredWord must equal its entry's, all leaves must lie at
// one depth, the leftmost leaf must begin with the sentinel and no other
// leaf entry may have value 0; each entry a walk passes through must lie
// below the entry that follows the one leading to its node (at the nearest
// level above that has one), so that a lookup of it descends to it; words
// must come out strictly ascending; the blocks read since the last seek may
// not exceed the file's block count plus the depth (more means some block
// is reached twice); and each word a seek or step gives must make again, in
// the file's language, the StoredWord it was spelled from, so that a lookup
// of it finds it. The first violation stops the iterator with status 1030
// and its block and entry numbers in the reason; a block that cannot be
// read, 1027. The depth is at most REV5_ITERATOR_LEVELS.
//
// Time: each word a seek or step gives is classified and encoded once more
// (the work a lookup of it begins with), which is most of a walk's time.
// Lookups encode only the word asked for.
//
// Memory: the object itself (about 400 bytes) plus one block buffer of
// sizeof(Rev5Level) (about 1.2 KiB) per level of the tree, taken on the
// first descent to that level; nothing per word.
//
// Words come out in display form, decoded with the file's language's
// tables. A revision 5 file of language 4 written with the earlier edition
// of its tables must be read with REV5_READER instead (rev5_encoding.h
// tells which).
#pragma once

#include <cstdint>

#include "dictionary/word_iterator.h"
#include "format/rev5_layout.h"
#include "words/stored_word.h"

struct BlockFile;

// Deeper trees than any this engine writes are read (other writers make
// smaller nodes), up to this many levels.
constexpr int REV5_ITERATOR_LEVELS = 16;

// One level of the path: a node and the position in it.
struct Rev5Level {
  int32_t block;                       // the node's block number; -1: nothing held
  uint8_t bytes[BLOCK_SIZE];           // the node as read
  int used;                            // its used length
  bool leaf;                           // its leaf flag
  int position;                        // offset of the entry after the current one
  int slot;                            // index of the current entry in the node (0 the first)
  uint16_t value;                      // the current entry's value (child block or WordFlags)
  uint8_t word[STORED_WORD_MAX + 1];   // the current entry's StoredWord
  int word_end;                        // its length
  bool bounded;                        // false for the root and the right edge of the tree
  uint8_t bound[STORED_WORD_MAX + 1];  // every entry of the node lies below it: the entry
                                       // after the one above that leads here, or its bound
};

// Results of lookups.
enum : int {
  REV5_FOUND = 1,
  REV5_ABSENT = 0,
  REV5_LOOKUP_FAILED = -1,
};

class Rev5Iterator : public WordIterator {
 public:
  // Opens the revision 5 file open as `fd` (read access is enough; the
  // caller keeps `fd`). Checks the length (a whole number of blocks, 1 to
  // 32768), block 0's type byte (5) and its language byte, which must have
  // built-in tables. On a failure the iterator is made all the same, not
  // valid, with its status: 1026 `fd` cannot be read, 1027 the length cannot
  // be told or block 0 not read, 1030 a length, type or language that is
  // not one of a current file, 1025 no memory. nullptr only when the object
  // itself cannot be allocated.
  static Rev5Iterator* open_descriptor(int fd);

  // As open_descriptor, opening `path` for reading.
  static Rev5Iterator* open(const char* path);

  ~Rev5Iterator() override;
  Rev5Iterator(const Rev5Iterator&) = delete;
  Rev5Iterator& operator=(const Rev5Iterator&) = delete;

  bool valid() const override { return valid_; }
  void seek_first() override;
  // The display word's StoredWord (classified and encoded with the file's
  // language), then seek_stored. A word the language cannot store: not
  // valid, status 1028.
  void seek(const char* word) override;
  void next() override;
  const char* word() const override { return display_; }
  uint16_t flags() const override { return leaf_level().value; }
  IteratorStatus status() const override { return IteratorStatus{code_, reason_}; }

  // To the first entry whose StoredWord is not below `stored`
  // (0-terminated), by one descent: in each interior node the last entry
  // not above it (the first entry when all are above it), in the leaf the
  // first entry not below it, the next leaf when there is none. The
  // sentinel is never a position.
  void seek_stored(const uint8_t* stored);

  // The current entry's StoredWord, 0-terminated, and its length; valid()
  // must be true.
  const uint8_t* stored() const { return leaf_level().word; }
  int stored_length() const { return leaf_level().word_end; }

  // Looks up the entry whose StoredWord equals `stored` (in the engine's
  // order, marker bytes skipped), descending by one block per level and
  // never stepping to another leaf. REV5_FOUND with `*flags` its WordFlags
  // and `stored_out` (may be nullptr; STORED_WORD_MAX + 1 bytes) the
  // StoredWord as the file holds it; REV5_ABSENT; REV5_LOOKUP_FAILED with
  // the status set. The iterator is left at the entry found (valid), or
  // not valid.
  int find_stored(const uint8_t* stored, uint8_t* stored_out, uint16_t* flags);

  // The same for a display word: its StoredWord in the file's language,
  // then find_stored. A word the language cannot store is REV5_ABSENT
  // (status unchanged).
  int find(const char* word, uint8_t* stored_out, uint16_t* flags);

  // To the first word of the bucket `key` (two bytes): the bucket's words
  // follow while stored()'s first two bytes equal `key`. Not valid when
  // the file holds none at or after it.
  void seek_bucket(const uint8_t key[2]);

  // The BucketKey of a display word in the file's language into `key`
  // (two bytes). 0, or -1 when the language cannot store the word.
  int bucket_key_of(const char* word, uint8_t key[2]) const;

  // Whether each word a seek or step gives is held to the StoredWord it was
  // spelled from (see above); on unless turned off. A caller that passes
  // over most of the words it walks may turn it off for that walk and ask
  // word_leads_back() of each word it gives on; the other checks stay.
  void set_word_check(bool on) { word_check_ = on; }
  bool word_check() const { return word_check_; }
  // Whether the current word makes again, in the file's language, the
  // StoredWord it was spelled from; valid() must be true.
  bool word_leads_back() const { return leads_back(leaf_level().word); }

  // The file's language code (0 before a successful open).
  int16_t language() const { return language_; }
  // Blocks in the file.
  int32_t block_count() const { return blocks_; }
  // Levels of the tree, as far as a descent has found them (1 after open).
  int levels() const { return depth_ == 0 ? 1 : depth_; }
  // Where the current entry lies (for messages): its leaf's block number
  // and its index in that leaf; valid() must be true.
  int32_t leaf_block() const { return leaf_level().block; }
  int leaf_slot() const { return leaf_level().slot; }
  // Entries passed over since the last seek because their StoredWord
  // cannot be spelled out with the language's tables (a character its code
  // table lacks was stored under the unknown code): the walk gives the
  // other words, the caller tells how many were left out. A lookup finds
  // such an entry all the same, with an empty word().
  int32_t unspelled() const { return unspelled_; }
  // Blocks read from the file since the iterator was opened.
  long blocks_read() const { return reads_total_; }

 private:
  Rev5Iterator() = default;
  void open_file(BlockFile* file);
  bool fail(int16_t code, const char* format, ...);
  bool load(int level, int32_t block);
  int step(Rev5Level* level);
  bool within_bound(const Rev5Level& l);
  bool enter_child(int level);
  bool enter_child(int level, const uint8_t* next);
  bool descend_first(int level);
  int descend(const uint8_t* stored);
  bool next_entry();
  bool at_leftmost() const;
  bool leads_back(const uint8_t* stored) const;
  void deliver(bool walking);
  void restart();
  const Rev5Level& leaf_level() const { return *levels_[depth_ - 1]; }

  BlockFile* file_ = nullptr;
  int16_t language_ = 0;
  uint8_t lowest_ = 0;
  int32_t blocks_ = 0;
  int depth_ = 0;  // levels of the tree (all leaves at this depth); 0 before the first descent
  Rev5Level* levels_[REV5_ITERATOR_LEVELS] = {};
  long reads_since_seek_ = 0;
  long reads_total_ = 0;
  bool valid_ = false;
  bool word_check_ = true;
  bool have_previous_ = false;
  int32_t unspelled_ = 0;
  uint8_t previous_[STORED_WORD_MAX + 1] = {};
  char display_[STORED_WORD_DISPLAY_SIZE] = {};
  int16_t code_ = 0;
  char reason_[160] = {};
};
