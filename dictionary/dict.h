// Dictionary layer (dictionary/): the handle, insertion, the structure checker, the revision 5 reader, SourceReader.
// Uses the word, language, format and storage layers.
//
// The dictionary handle and node access: the engine's hold on one revision 5
// custom dictionary file (layout in format/rev5_layout.h) and the node operations that
// insertion is built on.
//
// dict_open creates a new, empty dictionary or opens an existing one;
// dict_close writes every changed block back and releases the handle. In
// between the engine works on nodes in place, in the buffers of the block
// cache: it loads a node, steps through its entries rebuilding each
// StoredWord from its prefix-compressed form, and compares StoredWords in
// the dictionary's order.
//
// Every operation names its handle; the walk through the current node (the
// NodeCursor) and the cache are the handle's own.
// Each handle owns a copy of the Language it was opened with; its lowest_code
// gives the sentinel.
//
// Nothing read from a file is trusted: a node whose used length is out of
// range, or an entry that runs past it, drops more than its predecessor
// holds or rebuilds a word longer than STORED_WORD_MAX, is broken content
// (the handle's error 1030); the handle then enters the failed state like after a
// failed load, and no byte outside the node or the word buffer is touched.
#pragma once

#include <cstdint>

#include "storage/block_cache.h"
#include "storage/block_file.h"
#include "format/status.h"
#include "format/rev5_layout.h"
#include "language/language.h"

// dict_open flags, and the handle's state bits.
constexpr uint16_t DICT_CREATE = 0x10;     // create a new, empty dictionary (an existing file is replaced)
constexpr uint16_t DICT_APPEND = 0x20;     // words arrive in ascending order: split appends at 1024
constexpr uint16_t DICT_READ_ONLY = 0x40;  // open for reading only; ignored with DICT_CREATE
constexpr uint16_t DICT_STRICT = 0x80;     // refuse the older header form; never kept in the handle
constexpr uint16_t DICT_EXCLUSIVE = 0x01;  // with DICT_CREATE: fail where the name exists; never kept
constexpr uint8_t DICT_FAILED = 0x80;      // state bit: a node could not be loaded or was broken

// A handle's walk through its current node.
struct NodeCursor {
  uint8_t word[STORED_WORD_MAX + 1];      // StoredWord of the entry last read, 0-terminated
  int word_end;                           // index of that word's 0 byte
  int16_t value;                          // value of the entry last read; 0 at the end of the node
  int used_length;                        // used length of the current node
  int entry_start;                        // offset of the entry last read; at the end, the used length
  uint8_t previous[STORED_WORD_MAX + 1];  // StoredWord before the entry last read (kept by insertion)
  // What the latest step dropped from the end of the word it started from,
  // so that the word before the entry last read can be rebuilt on demand
  // instead of being copied at every step.
  uint8_t dropped[STORED_WORD_MAX + 1];
  int dropped_length;
  int kept_length;  // bytes of the earlier word the latest step kept
};

struct InsertState;    // insertion's work area and finger (insert.cpp)
struct NodeIndexSet;   // the node indexes (node_index.cpp)

// One open dictionary and everything the engine keeps for it: nothing of
// it lives anywhere else, so any number of handles may be open at once, in
// one thread or in several (one thread per handle at a time). What it keeps
// in memory and how much: see dictionary/memory.h.
struct CustomDictionary {
  uint8_t type;         // REV5_TYPE for every usable handle
  uint8_t language;     // the dictionary's language code
  uint8_t state;        // DICT_CREATE, DICT_APPEND, DICT_READ_ONLY as opened; DICT_FAILED
  BlockFile* file;      // nullptr while the handle is being set up
  int32_t block_count;  // blocks, including new ones only cached so far; the next new node's
                        // number. 32 bits: a full file has 32768 blocks, one more than int16_t holds
  uint8_t* node;        // the current node: a cache buffer, valid until the next cache request
  int cursor;           // offset in the current node where the next entry begins
  int32_t word_count;   // words added as new entries through this handle (see dict_word_count)
  uint32_t serial;      // distinct for every handle dict_open makes in the process, so that
                        // state kept between insertions never outlives its handle
  Language lang;        // the dictionary's language, a copy of the one it was opened with
  NodeCursor walk;      // the walk through the current node
  BlockCache cache;     // the handle's own four block buffers
  InsertState* insert;  // made at the first insertion, released at close
  NodeIndexSet* indexes;  // made at the first insertion, released at close
  int16_t error;        // the code of the handle's last failure (dict_last_error)
};

// Creates (DICT_CREATE) or opens the dictionary `name` of `language` (the
// handle keeps a copy).
// A new dictionary: the file is created (emptied if it exists; with
// DICT_EXCLUSIVE the open fails instead and nothing there is touched), block 0 is
// set up in the cache only (type 5, the language, the sentinel whose
// StoredWord is the low byte of lowest_code twice); the file stays empty
// until block 0 is written back. DICT_READ_ONLY is dropped.
// An existing file: opened for update unless DICT_READ_ONLY is asked, for
// reading when that fails (DICT_READ_ONLY is then set). Block 0 in the older
// header form (byte 1 is 0) is taken as type 5 of the language in byte 0,
// unless DICT_STRICT is given.
// Returns the handle, or nullptr with the code in *error (when `error` is
// not nullptr; 0 there on success):
//   1024 `language` is not usable, or the file's language is another
//   1025 no memory for the handle
//   1026 the file cannot be created or opened
//   1027 the length cannot be told, or block 0 cannot be read (also in a
//        file of 0 bytes) or given a buffer
//   1030 the length is not a multiple of 1024 or exceeds 32768 blocks, the
//        type byte is not 5, or block 0 is broken
// Every failure after the handle exists releases it and closes the file; a
// file created here stays on disk, empty, except with DICT_EXCLUSIVE, which
// removes it again: a failed exclusive open leaves no file and touches none.
CustomDictionary* dict_open(const char* name, uint16_t flags, const Language& language, int16_t* error = nullptr);

// As dict_open, over the file open as `fd` instead of a name: the handle
// works on a duplicate of it (block_file_from_descriptor), so the caller
// keeps `fd` and may close it at once. Nothing is ever created, emptied or
// removed by name.
// With DICT_CREATE, `fd` must be an empty regular file open for reading
// and writing (not in append mode), which becomes the new dictionary as
// dict_open makes it; DICT_EXCLUSIVE means nothing here and is ignored. A
// failed open writes nothing to the file.
// Without DICT_CREATE, the file is used for update when `fd` is open for
// reading and writing and DICT_READ_ONLY is not asked; otherwise it is read
// only and DICT_READ_ONLY is set (`fd` open for reading only is enough).
// Returns the handle, or nullptr with the codes of dict_open in *error;
// 1026 also when `fd` is not open, not open for reading (with DICT_CREATE:
// for reading and writing), no regular file, or, with DICT_CREATE, not
// empty.
CustomDictionary* dict_open_descriptor(int fd, uint16_t flags, const Language& language,
                                       int16_t* error = nullptr);

// Writes every changed cached block of the dictionary back, forgets its
// cache slots, closes the file and releases the handle (also a failed one).
// Returns 0, or -1 (DICT_ERR_BLOCK's case; there is no handle left to hold
// the code) when a block could not be written or the file's close reported
// an error; the file is closed, no cache slot
// refers to it and the handle is released either way. nullptr: 0.
int dict_close(CustomDictionary* dict);

// Closes the dictionary without writing anything more of it: its cache
// slots are forgotten, changed ones included, then it is closed and
// released as dict_close does. For a run that gives its new file up.
void dict_abandon(CustomDictionary* dict);

// Writes every changed cached block of the dictionary back; the handle
// stays open. Returns 0, or -1 when a block could not be written
// (the handle's error is left as it was).
int dict_flush(CustomDictionary* dict);

// 1 when `dict` is usable; 0 when it is in the failed state (the handle's
// error becomes 1027) or nullptr.
int dict_usable(CustomDictionary* dict);

// The code of the handle's last failure (format/status.h; 0 before any,
// and for nullptr); never cleared by success.
int16_t dict_last_error(const CustomDictionary* dict);

// Sets the handle's last-error code (a caller that judged a failure itself;
// tests clear it with 0).
void dict_set_last_error(CustomDictionary* dict, int16_t code);

// Words added as new entries through this handle (a replaced value is not
// counted). For a dictionary the handle created, the number it holds.
int32_t dict_word_count(const CustomDictionary* dict);

// Loads block `block` of `dict` as its current node, with
// `access` CACHE_LOAD (read), CACHE_LOAD | CACHE_DIRTY (read to change) or
// CACHE_DIRTY (a new node, written from scratch); block 0 is requested with
// priority 0, every other block with priority 1. Resets the cursor to the
// first entry with an empty word. 1, or 0 with the handle failed and its
// error 1027 (no buffer, or not read) or 1030 (a loaded node whose used
// length is odd or outside 10..1024).
int node_load(CustomDictionary* dict, int16_t block, uint16_t access);

// Reads the next entry of the handle's current node into its NodeCursor. 1 when an
// entry was read; 0 at the end of the node (value 0, entry start = used
// length) and, with the handle failed and its error 1030, on a broken entry.
int node_next_entry(CustomDictionary* dict);

// Non-zero when the handle's current node is a leaf.
int node_is_leaf(const CustomDictionary* dict);

// The handle's NodeCursor.
inline NodeCursor& node_cursor(CustomDictionary* dict) { return dict->walk; }

// Compares two 0-terminated StoredWords in the dictionary's order: unsigned
// bytes, a proper prefix first, a marker byte 1-3 replaced by the byte after
// it. Negative, 0 or positive as a is less than, equal to or greater than b.
// Inline: insertion compares a key a few dozen times per word. Equal raw
// bytes compare equal whatever they are, markers included; where the first
// raw difference involves no marker byte it decides the order, otherwise
// stored_word_compare_marked does.
inline int stored_word_compare(const uint8_t* a, const uint8_t* b);

// The order of two StoredWords by the walk that skips marker bytes.
int stored_word_compare_marked(const uint8_t* a, const uint8_t* b);

inline int stored_word_compare(const uint8_t* a, const uint8_t* b) {
  int i = 0;
  while (a[i] == b[i] && a[i] != 0) i++;
  const unsigned x = a[i];
  const unsigned y = b[i];
  // x - 1 > 2 (unsigned) says that x is no marker byte 1, 2 or 3.
  if (x - 1 > 2 && y - 1 > 2) return static_cast<int>(x) - static_cast<int>(y);
  return stored_word_compare_marked(a, b);
}

// Writes an entry at `out`: `value`, then `word` compressed against
// `previous` (nullptr: not compressed, drop count 0), its 0 byte and a
// filler 0 after a suffix of odd length. Returns the position after it.
uint8_t* entry_write(uint8_t* out, uint16_t value, const uint8_t* previous, const uint8_t* word);

// The same with the lengths of `previous` and `word` given where the caller
// knows them (-1: measured here).
uint8_t* entry_write(uint8_t* out, uint16_t value, const uint8_t* previous, int previous_length, const uint8_t* word,
                     int word_length);

// The number of leading bytes two 0-terminated strings share.
int common_prefix_length(const uint8_t* a, const uint8_t* b);

// ---- Shared with insertion -------------------------------------------------

// Steps through entries laid out like a node, in `bytes` up to `limit`
// (which may exceed BLOCK_SIZE: insertion walks its work area this way).
// `position` is the offset of the next entry and moves past it. Fills the
// NodeCursor like node_next_entry. 1 for an entry, 0 at `limit`, -1 for a
// broken entry (nothing outside `bytes`..`limit` or the word buffer read or
// written). Needs the cursor's word emptied first (node_cursor_restart).
int node_cursor_step(NodeCursor& cursor, const uint8_t* bytes, int limit, int* position);

// Empties the cursor's word, for a walk from a node's first entry.
void node_cursor_restart(NodeCursor& cursor);

// Sets the cursor's word to `word`, for a walk that resumes after the entry
// holding it.
void node_cursor_resume(NodeCursor& cursor, const uint8_t* word);

// Copies into the cursor's previous buffer the StoredWord that stood before
// the entry last read (empty before a node's first entry).
void node_cursor_keep_previous(NodeCursor& cursor);

// Puts `dict` in the failed state with `code`.
void dict_fail(CustomDictionary* dict, int16_t code);
