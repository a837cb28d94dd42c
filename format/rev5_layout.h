// The revision 5 custom dictionary file: one place for its layout, shared by
// the writer (dict.h, insert.h), the reader of older language-4 files and the
// structure checker.
//
// A file is a sequence of BLOCK_SIZE-byte blocks, block n at n x 1024, its
// length exactly blocks x 1024 (the block count is stored nowhere else).
// Block numbers are signed 16-bit, 0 to 32767; -1 (FF FF) is "none". Every
// block is one node of a B+-tree; all numbers are little-endian.
//
// Node:
//   OFFSET  SIZE  FIELD
//   0       2     link: next node to the right on this level, -1 for the last
//                 (block 0: the file header instead, below)
//   2       2     bit 15 leaf flag; bits 0-14 used length (the header counted)
//   4       ...   entries, ascending, up to the used length (10 to 1024)
//   used    ...   not significant (this writer leaves zeros there)
//
// Block 0 is always the root. Its bytes 0 and 1 are the header: type 5,
// then the language code. In the older header form byte 1 is 0 and bytes 0-1
// hold the language code as a 16-bit value.
//
// Entry (begins at an even offset):
//   OFFSET  SIZE   FIELD
//   0       2      value: WordFlags in a leaf (0: no word), child block above
//   2       1      drop count: bytes removed from the end of the previous
//                  entry's StoredWord before the suffix is appended
//   3       L + 1  suffix and its 0 byte
//   4 + L   0/1    filler 0 when L is odd
// So an entry takes L + 4 bytes rounded up to even. The first entry of a
// node has drop count 0 and carries its whole StoredWord.
//
// StoredWord: two BucketKey bytes (each >= the language's lowest_code), then
// one code per unit of the word. Codes 1, 2, 3 are markers standing before
// the code they mark; LITERAL_CODE 4 is followed by the exact spelling up to
// the 0 byte. Order: unsigned bytes, a proper prefix first, except that a
// marker byte 1-3 is not compared itself but the byte after it in its place.
//
// Invariants: entries strictly ascending in a node; all leaves at one depth,
// at most MAX_TREE_LEVELS levels; an interior entry's StoredWord equals the
// first StoredWord of its child; the first entry of the leftmost leaf is the
// sentinel (value 0, StoredWord = lowest_code twice); each level's links run
// left to right ending at -1.
#pragma once

#include <cstdint>

#include "storage/coding.h"

constexpr uint8_t REV5_TYPE = 5;
constexpr int HEADER_TYPE = 0;                     // block 0, 1 byte: REV5_TYPE
constexpr int HEADER_LANGUAGE = 1;                 // block 0, 1 byte: language code (0: older form)
constexpr int NODE_LINK = 0;                       // 2 bytes: link (block 0: type, language)
constexpr int NODE_LENGTH = 2;                     // 2 bytes: leaf flag and used length
constexpr int NODE_HEADER_SIZE = 2 + 2;            // link + leaf flag/used length
constexpr uint16_t NODE_LEAF = 0x8000;
constexpr uint16_t NODE_USED_MASK = 0x7FFF;
constexpr int ENTRY_HEADER_SIZE = 2 + 1;           // value + drop count
constexpr int STORED_WORD_MAX = 65;                // bytes of a StoredWord, without its 0
constexpr int MAX_TREE_LEVELS = 6;
constexpr int16_t MAX_BLOCK = 32767;
constexpr int32_t MAX_BLOCK_COUNT = int32_t{MAX_BLOCK} + 1;  // blocks 0 .. MAX_BLOCK
constexpr int16_t NO_BLOCK = -1;
constexpr uint8_t LITERAL_CODE = 4;
constexpr int SENTINEL_ENTRY_SIZE = ENTRY_HEADER_SIZE + 2 + 1;  // value, drop, two key bytes, 0
constexpr int MIN_USED_LENGTH = NODE_HEADER_SIZE + SENTINEL_ENTRY_SIZE;  // 10: the smallest node

// The largest entry: header, the longest StoredWord, its 0, one filler.
constexpr int ENTRY_MAX_SIZE = ENTRY_HEADER_SIZE + STORED_WORD_MAX + 1 + 1;
static_assert(ENTRY_MAX_SIZE % 2 == 0, "entries keep even offsets");

// The smallest entry after a node's first: a valid node is strictly
// ascending, so such an entry always carries at least one suffix byte.
constexpr int ENTRY_MIN_SIZE = ENTRY_HEADER_SIZE + 1 + 1 + 1;
static_assert(ENTRY_MIN_SIZE % 2 == 0, "entries keep even offsets");

// Size of an entry whose suffix has `suffix_length` bytes.
constexpr int entry_size(int suffix_length) { return (ENTRY_HEADER_SIZE + suffix_length + 1 + 1) & ~1; }

// The first entry of every node begins right after the node header.
constexpr int FIRST_ENTRY = NODE_HEADER_SIZE;

inline bool node_leaf_flag(const uint8_t* node) { return (get16(node + NODE_LENGTH) & NODE_LEAF) != 0; }
inline int node_used_length(const uint8_t* node) { return get16(node + NODE_LENGTH) & NODE_USED_MASK; }
