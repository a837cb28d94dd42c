// The structure check of the older revisions: reads a revision 3.1-3.3 or
// revision 4 dictionary (layouts in rev3_reader.h and rev4_reader.h) and
// verifies every bound its reader enforces, and the rules of the tree that
// the reader takes on trust, so that a damaged file is named before anyone
// relies on it.
//
// The whole tree is walked depth first from block 0, each child in entry
// order. Checked, besides what the reader refuses (a length that is not a
// whole number of blocks, a used length outside the node, an entry past
// it, a drop count larger than the previous word, a stored word too long
// or one its decoder refuses, a block number outside the file, a block
// reached twice):
//   - every node holds at least one entry (only an empty revision 3 root
//     leaf may hold none), the first one with drop count 0;
//   - all leaves lie at the same depth, at most LEGACY_MAX_LEVELS levels;
//   - each leaf links to the next leaf of the tree, the last one to none
//     (a revision 4 root leaf has no link);
//   - the stored words ascend strictly within each node and along the
//     leaves (revision 3: unsigned bytes; revision 4: as a revision 5
//     StoredWord, a marker byte 1-3 giving way to the byte after it);
//   - each interior entry's word sorts at or before the first word below
//     it and after every word of the child before it;
//   - revision 4: block 0 begins with a language code 1, 2 or 3, and the
//     leftmost leaf begins with its sentinel (never counted as a word).
// Blocks the tree does not reach are allowed: the readers never see them.
//
// Each check keeps its state to itself, so any number may run at once, in
// one thread or several; the file is opened for reading only.
#pragma once

#include <cstdint>

constexpr int LEGACY_MAX_LEVELS = 16;

// Results of legacy_check_file besides the word count.
enum : int32_t {
  LEGACY_CHECK_UNREADABLE = -1,  // the file cannot be opened, its length told or a block read
  LEGACY_CHECK_INVALID = -2,     // a rule is broken
};

// Which layout to check.
enum class LegacyRevision { rev3, rev4 };

struct LegacyCheckResult {
  int32_t words;      // words found (a sentinel not counted), also on failure so far
  int32_t blocks;     // blocks in the file
  int32_t levels;     // levels of the tree, as far as checked
  int32_t block;      // block of the first violation, -1 if none (or none to name)
  int32_t offset;     // offset in that block of the entry or field at fault, -1 if none
  char message[160];  // the rule broken; empty if none
};

// Checks `path` as a dictionary of `revision`. `out` may be nullptr.
// Returns the number of words, or LEGACY_CHECK_UNREADABLE or
// LEGACY_CHECK_INVALID with `out` telling why.
int32_t legacy_check_file(const char* path, LegacyRevision revision, LegacyCheckResult* out);

// As legacy_check_file, reading a duplicate of the open descriptor `fd`
// (block_file_from_descriptor), which the caller keeps; `fd` must be open
// for reading (read-only is enough). The same results;
// LEGACY_CHECK_UNREADABLE ("the file cannot be opened") also when `fd` is
// not open for reading or is no regular file.
int32_t legacy_check_descriptor(int fd, LegacyRevision revision, LegacyCheckResult* out);
