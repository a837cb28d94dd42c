// The structure checker: reads a revision 5 dictionary back and verifies
// every rule of its layout (format/rev5_layout.h), delivering its words in order.
//
// The conversion runs it on the file it has just written before that file
// may take the place of the user's dictionary; tests run it on every file
// they make. It reads the file itself through the block file layer into its
// own two block buffers (not through the block cache, which it leaves
// alone), the children of each level in runs of up to 64 consecutive blocks
// per read (64 KiB, kept in the check's state; a run ends early where the
// children the parent names next lie too far apart for it to serve them),
// and trusts nothing in it: every read is bounded by the block and
// the used length, every walk by the block count, and a bitmap of the 32768
// possible blocks catches a block reached twice.
//
// What is checked, level by level from the root, each level's chain of
// nodes walked alongside the entries of the level above:
//   - the length is a positive multiple of 1024, at most 32768 blocks;
//   - block 0 begins with type 5 and the expected language;
//   - every used length is even and lies in 10..1024; entries lie within it
//     and end exactly at it; drop counts do not exceed the previous word
//     (0 in a node's first entry); filler bytes are 0; every StoredWord has
//     2 to 65 bytes, its two bucket-key bytes at least the language's
//     lowest_code;
//   - entries are strictly ascending within each node and across each level;
//   - every interior entry names a block of the file (not 0) not reached
//     before, and the children, in entry order, are exactly the chain of the
//     level below: each child's link names the next child, the last is -1;
//   - each child's first StoredWord equals its interior entry's, byte for
//     byte (with the order across the level, every word under an entry then
//     sorts at or after it and before the next entry);
//   - the nodes of one level are all leaves or all interior;
//   - the first entry of each level's leftmost node carries the sentinel's
//     StoredWord; in the leftmost leaf it is the sentinel (value 0), and no
//     other leaf entry has value 0;
//   - every block of the file belongs to the tree;
//   - with REV5_CHECK_ZERO_TAIL, every byte past a used length is 0; with
//     REV5_CHECK_MAXIMAL, every entry drops only the bytes its word does not
//     share with the word before; with REV5_CHECK_SHALLOW, the tree has at
//     most MAX_TREE_LEVELS levels (all three true of every file this engine
//     writes, none needed by a reader: other writers with smaller nodes make
//     deeper trees, which the readers walk as any other). Without it the
//     depth is bounded by the blocks: every level takes blocks not reached
//     before.
// Reads each block at most twice: O(blocks) time, constant memory.
#pragma once

#include <cstdint>

// Rules of the files this engine writes, beyond what a reader needs.
constexpr unsigned REV5_CHECK_ZERO_TAIL = 1;  // every byte past a used length is 0
constexpr unsigned REV5_CHECK_MAXIMAL = 2;    // every entry shares all it can with the one before
constexpr unsigned REV5_CHECK_SHALLOW = 4;    // the tree has at most MAX_TREE_LEVELS levels
constexpr unsigned REV5_CHECK_WRITTEN = REV5_CHECK_ZERO_TAIL | REV5_CHECK_MAXIMAL | REV5_CHECK_SHALLOW;

// Results of rev5_check_file besides the word count.
enum : int32_t {
  REV5_CHECK_UNREADABLE = -1,  // the file cannot be opened, its length told or a block read
  REV5_CHECK_INVALID = -2,     // a rule is broken
};

struct Rev5CheckResult {
  int32_t words;      // words found (the sentinel not counted), also on failure so far
  int32_t blocks;     // blocks in the file
  int32_t levels;     // levels of the tree, as far as checked
  int32_t block;      // block where the first violation was found; -1 if none
  char message[160];  // short description of the first violation; empty if none
};

// Called for each word in ascending order: its StoredWord (0-terminated,
// `length` bytes) and its value. The word is valid during the call only.
using Rev5WordVisitor = void (*)(void* context, const uint8_t* word, int length, int16_t value);

// Checks the file `path` as a revision 5 dictionary of `language` (a code
// with built-in tables: its lowest_code makes the sentinel). `visit` (may be
// nullptr) receives the words; when the file is refused, the words delivered
// before the violation was found are not a complete set. `out` may be
// nullptr. Returns the number of words, or REV5_CHECK_UNREADABLE or
// REV5_CHECK_INVALID with `out` telling why. Not reentrant: `visit` must
// not start another check.
int32_t rev5_check_file(const char* path, int16_t language, unsigned flags, Rev5CheckResult* out,
                        Rev5WordVisitor visit, void* context);

// As rev5_check_file, reading a duplicate of the open descriptor `fd`
// (block_file_from_descriptor), which the caller keeps: the file checked is
// the one `fd` leads to, whatever its name leads to now. `fd` must be open
// for reading (read-only is enough; nothing is written). The same results;
// REV5_CHECK_UNREADABLE ("the file cannot be opened") also when `fd` is not
// open for reading or is no regular file.
int32_t rev5_check_descriptor(int fd, int16_t language, unsigned flags, Rev5CheckResult* out,
                              Rev5WordVisitor visit, void* context);
