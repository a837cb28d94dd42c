// Reader of revision 5 dictionaries of language 4 whose words were encoded
// with the earlier edition of the language-4 tables, which this reader
// carries, so that a conversion can encode them afresh with the current
// ones.
//
// The file layout is the one of format/rev5_layout.h: block 0 holds the type
// byte (5) and the language byte, every node its leaf flag and used length
// at offset 2 and its entries from offset 4; an interior node's first entry
// names its leftmost child; leaves other than block 0 link to the next one
// at offset 0 (-1 after the last); the first entry of the leftmost leaf is
// the sentinel, never handed out. A StoredWord is two key bytes (not
// interpreted here) and codes of REV5_SOURCE_TABLE:
//
//   CODES   DECODED
//   1-3     the marks 0x04-0x06, kept in the word
//   4       the literal mark: the bytes after it are the word's exact
//           characters, replacing what the codes before gave
//   5       the repeat mark: the last letter again
//   6, 7    nothing
//   8-50    hyphen, a to z and the accented letters á é í ó ú ü ñ
//
// Each source reads through a block cache of its own, inside the source;
// the current leaf may be pushed out of it between two calls, so the
// position is kept as an offset and the leaf fetched again on every call.
// Requests carry priority 1 for block 0 at opening, 3 on the way down and 0
// for leaves. Each source owns its table, its cache, its iteration and its
// last error, so any number may be read at once, interleaved in one thread
// or one per thread; nothing is ever written to the source.
#pragma once

#include <cstdint>

#include "storage/block_cache.h"
#include "storage/block_file.h"
#include "format/rev5_layout.h"
#include "dictionary/source_reader.h"
#include "format/status.h"

constexpr int REV5_SOURCE_OUT_SIZE = STORED_WORD_MAX + 1;  // the out buffer of rev5_source_next_word
// Room for any display form: at most STORED_WORD_MAX - 2 characters, each
// may get a period, and one more may follow the word.
constexpr int REV5_SOURCE_DISPLAY_SIZE = 2 * (STORED_WORD_MAX - 2) + 2;

// Flags of a Rev5Source.
constexpr uint16_t REV5_SOURCE_READ_ONLY = 0x0040;    // the file opened only for reading
constexpr uint16_t REV5_SOURCE_READ_FAILED = 0x0080;  // a block fetch has failed

constexpr uint16_t REV5_SOURCE_FLAG_MARK = 0x0800;  // added to every flag word handed out

constexpr int REV5_SOURCE_CODE_COUNT = 51;

struct Rev5SourceTable {
  int16_t language;            // 4
  const uint8_t* class_table;  // 256 bytes; only CLASS_WORD is consulted
  const uint8_t* code_table;   // REV5_SOURCE_CODE_COUNT pairs (character, sound class)
  int16_t code_count;
};

// The reader's built-in table: the earlier edition of language 4's.
extern const Rev5SourceTable REV5_SOURCE_TABLE;

// One source's walk along the leaf chain.
struct Rev5Iteration {
  bool started;  // a first call has been made
  bool failed;
  int16_t block;  // the current leaf; -1 once the words have ended
  int used;
  // Offset of the next entry in the current leaf, never a place in a
  // buffer: the leaf may come back in another one.
  int position;
  uint8_t word[STORED_WORD_MAX + 1];
  int length;
  uint8_t visited[MAX_BLOCK_COUNT / 8];  // blocks of this iteration: a second visit is a loop
};

struct Rev5Source {
  uint8_t type;      // byte 0 of block 0
  uint8_t language;  // byte 1 of block 0
  BlockFile* stream;
  uint16_t flags;
  // File length / 1024, kept wider than a block number so that it bounds
  // every number found in the file.
  int32_t block_count;
  uint8_t* current_block;  // buffer of the block most recently fetched for it
  const Rev5SourceTable* table;  // the table it was opened against
  int16_t error;                 // the code of the last failure (0 before any)
  Rev5Iteration iteration;
  BlockCache cache;              // the source's own block buffers
};

// Opens `name` for reading and writing, or else for reading only (adding
// REV5_SOURCE_READ_ONLY), and checks block 0: the language byte must be
// REV5_SOURCE_TABLE's (4), then the type byte 5. `flags` is stored without
// bit 0x0080. Returns the source, or nullptr with the code in *error (when
// `error` is not nullptr):
//   1025  the source cannot be allocated;
//   1026  the file opens in neither mode;
//   1030  the length cannot be told or is not a multiple of 1024; the
//         language byte is 0 (the older header form) or 7 or more; or it is
//         4 and the type byte is not 5;
//   1027  block 0 cannot be fetched (an empty file too);
//   1024  the language byte is 1 to 6 but not 4.
// On every failure after the file opened, its blocks are forgotten by the
// cache, the file is closed and the source released.
Rev5Source* rev5_source_open(const char* name, uint16_t flags, int16_t* error = nullptr);

// As rev5_source_open, through the open descriptor `fd` instead of a name:
// the source reads a duplicate of it (block_file_from_descriptor), so the
// caller keeps `fd` and may close it at once. A descriptor open for reading
// and writing is used for update; one open for reading only gives a source
// with REV5_SOURCE_READ_ONLY added to `flags`. The same failures and
// codes as rev5_source_open; 1026 also when `fd` is not open for
// reading or is no regular file.
Rev5Source* rev5_source_open_descriptor(int fd, uint16_t flags, int16_t* error = nullptr);

// Delivers the next word of `source`, decoded, into `out`
// (REV5_SOURCE_OUT_SIZE bytes), terminated; `*flags_out` gets its flag word
// plus REV5_SOURCE_FLAG_MARK. Entries of value 0 carry no word and are
// passed over. With `first` nonzero the iteration starts afresh at the
// leftmost leaf of `source`; with `first` zero it continues the iteration of
// that source. Returns 0; -2 when there are no more words; or -1 with the
// code in the source's error (rev5_source_error), `out` and `*flags_out`
// untouched:
//   1033  a continuing call before any first call (nullptr too, which has
//         no error to set);
//   1027  a block cannot be fetched (REV5_SOURCE_READ_FAILED added to the
//         source's flags), a continuing call after -2, or after an earlier
//         failure of the same iteration;
//   1030  content no correctly written file holds: a used length outside
//         4..1024, an interior node without an entry, a child or link number
//         negative, at or past the block count, already visited (a loop) or
//         not a leaf where a leaf must be, a leftmost leaf without its
//         sentinel or a later leaf without entries, an entry that runs past
//         the used length, a drop count larger than the previous word, a
//         StoredWord over STORED_WORD_MAX bytes, or one rev5_source_decode
//         refuses.
int16_t rev5_source_next_word(uint8_t* out, Rev5Source* source, uint16_t* flags_out, int first);

// Decodes the StoredWord in `word` in place (the key bytes are dropped). A
// character whose class has CLASS_WORD is written, and a letter (CHAR_FLAGS)
// becomes the last letter. Returns 0, or -1 with `word` emptied when it is
// shorter than its key bytes, holds a code of REV5_SOURCE_CODE_COUNT or
// more, or repeats a letter before any letter.
int16_t rev5_source_decode(uint8_t* word);

// Writes the display form of the decoded `word` under `flags` into `out`,
// terminated; `out` needs 2 x length + 2 bytes. 0x0010: the word as it is
// (and 0x0004); else case field 2 puts the first character through
// CHAR_UPPER, 3 every CF_LOWER character; 0x0008 a period after every
// character but the marks 0x04-0x07 (the first character included); 0x0004
// a period after the word.
void rev5_source_apply_case(const uint8_t* word, uint16_t flags, uint8_t* out);

// Flushes the source's file from the cache (its blocks are forgotten;
// nothing of it is ever changed), closes the file and releases the source;
// an iteration of it ends. Returns 0, or -1 when the flush fails (its
// blocks are forgotten all the same) or for nullptr.
int rev5_source_close(Rev5Source* source);

// The code of the source's last failure (0 before any); never cleared by
// success.
int16_t rev5_source_error(const Rev5Source* source);

// The reader behind the SourceReader interface; error() is rev5_source_error.
extern const SourceReader REV5_READER;
