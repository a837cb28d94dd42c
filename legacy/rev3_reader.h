// Legacy layer (legacy/): the readers of revision 3.1-3.3 and revision 4 files, each a SourceReader.
// Uses the dictionary layer's SourceReader and everything below it.
//
// Reader of revision 3.1, 3.2 and 3.3 custom dictionaries (always language
// 1; the files carry no language code).
//
// The file is a sequence of 1024-byte blocks, block n at n x 1024, its
// length a whole number of blocks; block 0 is the root of a tree of
// prefix-compressed words. Every node:
//
//   OFFSET  SIZE  FIELD
//   0       2     bit 15: leaf; bits 0-14: used length, the offset just past
//                 the last entry (these six header bytes counted)
//   2       2     not read (FF FF in block 0, which tells the revision apart)
//   4       2     leaf: next leaf in word order, FF FF after the last one
//                 (block 0 included); interior node: not read
//   6       ...   entries (format/prefix_entry.h); in an interior node
//                 only the first entry's value, the leftmost child, is read
//
// A leaf entry's value is the word's flag word; its bytes rebuild the
// stored word: two key bytes (not interpreted), then one byte per character
// position. A byte 0x01-0x7F stands for itself, a byte from 0x80 up selects
// pair (byte - 0x80) of REV3_CODE_PAIRS. Decoding turns that into
// characters: code 0x80 is a period, a period (0x2E, 0x83, 0x84) writes the
// last character again, a colon (0x3A, 0x85) writes nothing, and '/', '<',
// '$' are written without becoming the last character. The first entry of
// each leaf starts from the empty word; words come out leaf by leaf along
// the chain, starting at the leftmost leaf.
//
// Flag word: 0x0010 literal (shown as decoded; only 0x0004 is honoured
// besides), case field 0x0003 (3 all capitals, 2 initial capital), 0x0008 a
// period after every character, 0x0004 a period after the word. Words are
// handed out with 0x0800 added to it.
//
// The offsets and bits are named in format/legacy_layout.h.
//
// Each source owns its block buffer, its iteration and its last error, so
// any number of sources may be read at once, interleaved in one thread or
// one source per thread. The reader never writes to the file.
#pragma once

#include <cstdint>

#include "dictionary/source_reader.h"
#include "format/legacy_layout.h"
#include "format/status.h"
#include "storage/block_file.h"

constexpr int REV3_WORD_SIZE = REV3_STORED_MAX + 1;  // the caller's word buffer: stored word and terminator
// Room for any display form: the decoded word has at most REV3_STORED_MAX - 2
// characters, each may get a period, and one more may follow the word.
constexpr int REV3_DISPLAY_SIZE = 2 * (REV3_STORED_MAX - 2) + 2;

// Flags of a Rev3Source.
constexpr uint16_t REV3_READ_ONLY = 0x0020;    // the file opened only for reading
constexpr uint16_t REV3_READ_FAILED = 0x0080;  // a block read has failed

// Added to every flag word handed out.
constexpr uint16_t REV3_FLAG_MARK = LEGACY_FLAG_MARK;

// 52 pairs (character, sound class) for the codes 0x80 to 0xB3, then the
// character of code 0xB4 and the terminator. Only the first byte of a pair
// is used here.
constexpr int REV3_CODE_COUNT = 53;  // codes 0x80 .. 0xB4
extern const char REV3_CODE_PAIRS[106];

// One source's walk along the leaf chain.
struct Rev3Iteration {
  bool started;   // a first call has been made
  bool failed;    // the iteration has failed; it goes no further
  bool ended;     // -2 has been returned
  int used;       // used length of the leaf in the block buffer
  int position;   // offset of the next entry in it
  uint8_t word[REV3_WORD_SIZE];  // the stored word, rebuilt entry by entry
  int length;
  // Blocks visited by this iteration: a second visit means a loop.
  uint8_t visited[LEGACY_MAX_BLOCKS / 8];
};

constexpr int REV3_READ_AHEAD = 8;  // blocks one read of the file brings in

struct Rev3Source {
  BlockFile* stream;
  uint16_t flags;
  // File length / 1024. Kept wider than a block number so that a file too
  // long for 16-bit block numbers still bounds every number found in it.
  int32_t block_count;
  int16_t error;                 // the code of the last failure (0 before any)
  uint8_t block[BLOCK_SIZE];     // the current leaf between calls
  Rev3Iteration iteration;
  uint8_t delivered[REV3_WORD_SIZE];  // the stored word the SourceReader hands on
  // A block read comes with the blocks after it, up to REV3_READ_AHEAD in
  // one read, which wait here for the nodes read next: the leaves of a
  // file lie one after the other, and the chain is walked in order.
  int32_t ahead_first;
  int32_t ahead_count;  // 0: none
  uint8_t ahead[REV3_READ_AHEAD][BLOCK_SIZE];
};

// Opens the file `name` for reading and writing, or else for reading only
// (adding REV3_READ_ONLY to `flags`), and stores `flags`. Reads nothing of
// the contents. Returns the source, or nullptr with *error (when `error` is
// not nullptr):
//   1025  the source cannot be allocated;
//   1026  the file opens in neither mode;
//   1027  its length cannot be told (seek to the end or tell fails);
//   1030  the length is not a multiple of 1024.
// The file is closed and the source released on every failure.
Rev3Source* rev3_open(const char* name, uint16_t flags, int16_t* error = nullptr);

// As rev3_open, through the open descriptor `fd` instead of a name: the
// source reads a duplicate of it (block_file_from_descriptor), so the caller
// keeps `fd` and may close it at once. A descriptor open for reading and
// writing is used for update; one open for reading only gives a source with
// REV3_READ_ONLY added to `flags`. nullptr also when `fd` is not open for
// reading or is no regular file, besides every failure of rev3_open.
Rev3Source* rev3_open_descriptor(int fd, uint16_t flags, int16_t* error = nullptr);

// Delivers the next word of `source` into `word` (REV3_WORD_SIZE bytes):
// its stored form, terminated, still encoded; `*flags_out` gets its flag
// word plus REV3_FLAG_MARK. With `first` nonzero the iteration starts afresh
// at the leftmost leaf of `source`; with `first` zero it continues the
// iteration of the same source. The stored word is rebuilt in the reader's
// own buffer, so a caller that changes `word` between calls does no harm.
// Returns:
//    0  a word was delivered;
//   -2  no more words (again on every further continuing call);
//   -1  failure, `word` and `*flags_out` untouched, the code in the
//       source's error: 1033 a continuing call before any first call
//       (nullptr too, which has no error to set); 1027 a block that cannot
//       be read (REV3_READ_FAILED added to the source's flags), or a
//       continuing call after a failure; 1030 content no correctly written
//       file holds: a used
//       length outside 6..1024, an interior node without an entry, a child
//       or next-leaf number that is negative, at or past the block count, a
//       block already visited (a loop) or not a leaf where a leaf must be, a
//       leaf without entries (other than an empty root, which has no words),
//       an entry that runs past the used length, a drop count larger than the
//       previous word, a stored word longer than REV3_STORED_MAX bytes, or one
//       that rev3_decode refuses. After a failure every continuing call of
//       the same iteration fails again.
int16_t rev3_next_word(uint8_t* word, Rev3Source* source, uint16_t* flags_out, int first);

// Writes the characters of the stored word `stored` (key bytes first) into
// `out`, terminated; `out` needs the stored word's length - 1 bytes, and at
// least 1. Returns 0, or -1 with `out` emptied when the word is shorter
// than its two key bytes, holds a code from 0xB5 up, or has a period code
// before any character that can be repeated.
int16_t rev3_decode(const uint8_t* stored, uint8_t* out);

// Writes the display form of the decoded word `decoded` under `flags` into
// `out`, terminated; `out` needs 2 x length + 2 bytes. Only a to z are
// upper-cased. With 0x0008 a period follows every character, any byte
// included: these files know no marker bytes.
void rev3_apply_case(const uint8_t* decoded, uint16_t flags, uint8_t* out);

// Closes the source's file and releases the source; an iteration of it
// ends. Returns the close's result (0, or -1; also for nullptr).
int rev3_close(Rev3Source* source);

// The code of the source's last failure (0 before any); never cleared by
// success.
int16_t rev3_error(const Rev3Source* source);

// The reader behind the SourceReader interface. The stored word it
// delivers stays in the source's own buffer between calls, as the reader
// requires; error() is rev3_error.
extern const SourceReader REV3_READER;
