// Reader of revision 4 custom dictionaries, with its own language-1 table;
// each source has its own four-block cache and its own error code.
//
// The file is a sequence of 1024-byte blocks, block n at n x 1024, its
// length a whole number of blocks; block 0 holds the language code and the
// root of a tree of prefix-compressed words. Every node:
//
//   OFFSET  SIZE  FIELD
//   0       2     block 0: the language code (1 for this reader's table);
//                 other leaves: the next leaf in word order, FF FF after the
//                 last; other interior nodes: not read
//   2       2     bit 15: leaf; bits 0-14: used length, the offset just past
//                 the last entry (these four header bytes counted)
//   4       ...   entries (format/prefix_entry.h); in an interior node
//                 only the first entry's value, the leftmost child, is read
//
// A stored word is two key bytes (not interpreted) and one code per
// character, at most 64 bytes. The first entry of the leftmost leaf, the
// sentinel, only starts the prefix compression and is never handed out.
// Block 0 has no next leaf: when it is the only leaf, its last entry ends
// the words.
//
// Decoding takes the first byte of code-table entry `code`: a character
// whose class has 0x01 is written (a letter, class 0x02 or 0x04, becomes the
// last letter); 0x09 writes the last letter again; 0x0B ends the codes, and
// the bytes after it are the word's exact characters; anything else is
// dropped. The flag word means what the revision 3 one does (0x0010
// literal, case field 0x0003, 0x0008 a period after each character,
// 0x0004 one after the word), except that the marks 0x04-0x07 never get a
// period after them. Words are handed out with 0x0800 added to it.
//
// The offsets and bits are named in format/legacy_layout.h.
//
// Each source owns its table, its four-block cache, its iteration and its
// last error, so any number of sources may be read at once, interleaved in
// one thread or one source per thread. The reader never writes.
#pragma once

#include <cstdint>

#include "dictionary/source_reader.h"
#include "format/legacy_layout.h"
#include "format/status.h"
#include "storage/block_file.h"

constexpr int REV4_WORD_SIZE = REV4_STORED_MAX + 1;  // the out buffer of rev4_next_word
// Room for any display form: at most 62 characters, each may get a period,
// and one more may follow the word.
constexpr int REV4_DISPLAY_SIZE = 2 * (REV4_STORED_MAX - 2) + 2;

// Flags of a Rev4Source.
constexpr uint16_t REV4_READ_ONLY = 0x0040;    // the file opened only for reading
constexpr uint16_t REV4_READ_FAILED = 0x0080;  // a block fetch has failed

constexpr uint16_t REV4_FLAG_MARK = LEGACY_FLAG_MARK;  // added to every flag word handed out

// Modes of rev4_get_block: REV4_LOAD reads the block on a miss; the low four
// bits are the age the slot receives.
constexpr uint8_t REV4_LOAD = 0x20;
constexpr uint8_t REV4_AGE = 0x0F;

// Class bits of the table.
constexpr uint8_t REV4_WRITTEN = 0x01;  // written when decoded
constexpr uint8_t REV4_CAPITAL = 0x02;
constexpr uint8_t REV4_SMALL = 0x04;

constexpr int REV4_CODE_COUNT = 58;

struct Rev4Table {
  int16_t language;
  const uint8_t* class_table;  // 256 bytes indexed by character
  const uint8_t* code_table;   // REV4_CODE_COUNT pairs (character, sound class)
  int16_t code_count;
};

// The reader's built-in table (language 1).
extern const Rev4Table REV4_TABLE;

// A slot of a source's cache, paired with one 1024-byte buffer for good.
// Slots in use form a ring through the head record, most recently used
// first; free slots a list through their next links, ending at the head.
struct Rev4CacheSlot {
  BlockFile* file;
  uint8_t* buffer;
  int16_t block;
  uint8_t mode;  // of the fetch that read it; recorded only
  uint8_t age;
  Rev4CacheSlot* next;
  Rev4CacheSlot* previous;
};

constexpr int REV4_CACHE_SLOTS = 4;
constexpr int REV4_READ_AHEAD = 8;  // blocks one read of the file brings in

// A four-block cache. It points into itself: it stays where it was set up
// (inside its source) and is never copied. A block it must read comes with
// the blocks after it, up to REV4_READ_AHEAD in one read, which wait in
// `ahead` for the misses that follow: the leaves of a file lie one after
// the other, and the chain is walked in order. Which slot holds what, and
// their ages, are as they would be without.
struct Rev4Cache {
  Rev4CacheSlot slots[REV4_CACHE_SLOTS];
  Rev4CacheSlot head;  // head.next: most recently used; head.previous: least
  Rev4CacheSlot* free;
  uint8_t buffers[REV4_CACHE_SLOTS][BLOCK_SIZE];
  const BlockFile* ahead_file;  // the file of the blocks read ahead; nullptr: none
  int32_t ahead_first;          // the first of them
  int32_t ahead_count;
  uint8_t ahead[REV4_READ_AHEAD][BLOCK_SIZE];
};

// One source's walk along the leaf chain.
struct Rev4Iteration {
  bool started;  // a first call has been made
  bool failed;
  int16_t block;  // the current leaf; -1 once the words have ended
  int used;
  int position;  // offset of the next entry in the current leaf
  uint8_t word[REV4_WORD_SIZE];
  int length;
  uint8_t visited[LEGACY_MAX_BLOCKS / 8];  // blocks of this iteration: a second visit is a loop
};

struct Rev4Source {
  int16_t language;  // the first word of block 0
  BlockFile* stream;
  uint16_t flags;
  // File length / 1024, kept wider than a block number so that it bounds
  // every number found in the file.
  int32_t block_count;
  uint8_t* current_block;   // buffer of the block most recently fetched for it
  const Rev4Table* table;   // the table it was opened against
  int16_t error;            // the code of the last failure (0 before any)
  Rev4Iteration iteration;
  Rev4Cache cache;          // the source's own block buffers
};

// Opens `name` for reading and writing, or else for reading only (adding
// REV4_READ_ONLY), and checks that block 0 begins with the language code of
// REV4_TABLE, the source's table. Returns the source, or nullptr with the code in
// *error (when `error` is not nullptr):
//   1025  the source cannot be allocated;
//   1026  the file opens in neither mode;
//   1027  its length cannot be told, or block 0 cannot be read (an empty
//         file too);
//   1030  the length is not a multiple of 1024, or the language code is
//         none of 1, 2, 3;
//   1024  the language code is 1, 2 or 3 but not the table's.
// On every failure after the file opened it is closed and the source
// released.
Rev4Source* rev4_open(const char* name, uint16_t flags, int16_t* error = nullptr);

// As rev4_open, through the open descriptor `fd` instead of a name: the
// source reads a duplicate of it (block_file_from_descriptor), so the caller
// keeps `fd` and may close it at once. A descriptor open for reading and
// writing is used for update; one open for reading only gives a source with
// REV4_READ_ONLY added to `flags`. The same failures and codes as
// rev4_open; 1026 also when `fd` is not open for reading or is no regular
// file.
Rev4Source* rev4_open_descriptor(int fd, uint16_t flags, int16_t* error = nullptr);

// Delivers the next word of `source`, decoded, into `out` (REV4_WORD_SIZE
// bytes), terminated; `*flags_out` gets its flag word plus REV4_FLAG_MARK.
// With `first` nonzero the iteration starts afresh at the leftmost leaf of
// `source`; with `first` zero it continues the iteration of that source.
// Returns 0; -2 when there are no more words; or -1 with the code in the
// source's error (rev4_error), `out` and `*flags_out` untouched:
//   1033  a continuing call before any first call (nullptr too, which has
//         no error to set);
//   1027  a block cannot be read (REV4_READ_FAILED added to the source's
//         flags), a continuing call after -2, or after an earlier failure of
//         the same iteration;
//   1030  content no correctly written file holds: a used length outside
//         4..1024, an interior node without an entry, a child or next-leaf
//         number negative, at or past the block count, already visited (a
//         loop) or not a leaf where a leaf must be, a leftmost leaf without
//         its sentinel or a later leaf without entries, an entry that runs
//         past the used length, a drop count larger than the previous word,
//         a stored word over REV4_STORED_MAX bytes, or one rev4_decode refuses.
int16_t rev4_next_word(uint8_t* out, Rev4Source* source, uint16_t* flags_out, int first);

// Decodes the stored word in `word` in place (the key bytes are dropped).
// Returns 0, or -1 with `word` emptied when it is shorter than its key
// bytes, holds a code of REV4_CODE_COUNT or more, or repeats a letter before
// any letter.
int16_t rev4_decode(uint8_t* word);

// Writes the display form of the decoded `word` under `flags` into `out`,
// terminated; `out` needs 2 x length + 2 bytes. Capitals are made of a to z
// only: a first character outside them stays as it is. A mark (0x04-0x07)
// never gets the period of 0x0008, the first character included.
void rev4_apply_case(const uint8_t* word, uint16_t flags, uint8_t* out);

// The code of the source's last failure (0 before any); never cleared by
// success.
int16_t rev4_error(const Rev4Source* source);

// Closes the file and releases the source with its cache; an iteration of
// it ends. Returns the close's result (0, or -1; also for nullptr).
int rev4_close(Rev4Source* source);

// Sets `cache` up empty: every slot free.
void rev4_cache_init(Rev4Cache* cache);

// Fetches block `block` of `file` through `cache`, reading it when `mode`
// has REV4_LOAD and it is not cached; the slot's age becomes mode &
// REV4_AGE. On a miss a free slot is taken, or else a victim: the walk goes
// from the least recently used slot towards the most recent, adding 1 to
// each age as it passes; a slot whose age was 4 or more stops it, else the
// slot with the greatest new age (the earlier on a tie) is taken. A block
// read ahead is copied from there; else the block and the ones after it are
// read. Returns the buffer, or nullptr after a failed read (the slot goes
// back to the free list).
uint8_t* rev4_get_block(Rev4Cache* cache, int16_t block, BlockFile* file, uint8_t mode);

// The reader behind the SourceReader interface; error() is rev4_error.
extern const SourceReader REV4_READER;

// ---- Test support ----------------------------------------------------------

// Slot `index` (0 to 3) of `cache`, or nullptr.
const Rev4CacheSlot* rev4_cache_slot(const Rev4Cache* cache, int index);
// The number of the slot whose buffer is `buffer`, or -1.
int rev4_cache_slot_of(const Rev4Cache* cache, const uint8_t* buffer);
// The in-use slot `rank` places from the most recently used one (0), or
// nullptr past the last.
const Rev4CacheSlot* rev4_cache_in_use(const Rev4Cache* cache, int rank);
