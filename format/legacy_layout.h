// The revision 3.1-3.3 and revision 4 custom dictionary files: one place
// for their layouts, shared by their readers (legacy/), their structure
// check, the dump command and the writers of sample files.
//
// Both are sequences of BLOCK_SIZE-byte blocks, block n at n x 1024, the
// length a whole number of blocks; block 0 is the root of a tree of
// prefix-compressed words (entries as format/prefix_entry.h reads them).
// Block numbers are signed 16-bit; FF FF is "none". All numbers are
// little-endian.
//
// Revision 3.1-3.3 node:
//   OFFSET  SIZE  FIELD
//   0       2     bit 15: leaf; bits 0-14: used length (the header counted)
//   2       2     not read (FF FF in block 0, which tells the revision apart)
//   4       2     leaf: next leaf in word order, FF FF after the last one
//                 (block 0 included); interior node: not read
//   6       ...   entries; in an interior node only the first entry's
//                 value, the leftmost child, is read
//
// Revision 4 node:
//   OFFSET  SIZE  FIELD
//   0       2     block 0: the language code (1, 2 or 3); other leaves: the
//                 next leaf in word order, FF FF after the last; other
//                 interior nodes: not read
//   2       2     bit 15: leaf; bits 0-14: used length (the header counted)
//   4       ...   entries, as in revision 3.1
//
// Flag word of a leaf entry (both revisions): LEGACY_FLAG_LITERAL the word
// as decoded, LEGACY_FLAG_ABBREV a period after every character,
// LEGACY_FLAG_PERIOD one after the word, LEGACY_FLAG_CASE the case field
// (3 all capitals, 2 an initial capital). Readers hand flag words out with
// LEGACY_FLAG_MARK added.
#pragma once

#include <cstdint>

#include "storage/coding.h"

// The leaf flag and the used length share one 16-bit field in both layouts.
constexpr uint16_t LEGACY_NODE_LEAF = 0x8000;
constexpr uint16_t LEGACY_NODE_USED_MASK = 0x7FFF;
constexpr uint16_t LEGACY_NO_BLOCK = 0xFFFF;  // "none" as the field holds it
constexpr int32_t LEGACY_MAX_BLOCKS = 32768;   // block numbers are signed 16-bit

// Revision 3.1-3.3.
constexpr int REV3_NODE_LENGTH = 0;    // leaf flag and used length
constexpr int REV3_NODE_UNREAD = 2;    // FF FF in block 0
constexpr int REV3_NEXT_LEAF = 4;      // next leaf
constexpr int REV3_NODE_HEADER = 2 + 2 + 2;
constexpr int REV3_STORED_MAX = 99;    // bytes of a stored word, key bytes included

// Revision 4.
constexpr int REV4_NODE_LINK = 0;      // next leaf; block 0: the language code
constexpr int REV4_NODE_LANGUAGE = 0;  // block 0
constexpr int REV4_NODE_LENGTH = 2;    // leaf flag and used length
constexpr int REV4_NODE_HEADER = 2 + 2;
constexpr int REV4_STORED_MAX = 64;    // bytes of a stored word, key bytes included

// The flag word.
constexpr uint16_t LEGACY_FLAG_CASE = 0x0003;
constexpr uint16_t LEGACY_FLAG_PERIOD = 0x0004;
constexpr uint16_t LEGACY_FLAG_ABBREV = 0x0008;
constexpr uint16_t LEGACY_FLAG_LITERAL = 0x0010;
constexpr uint16_t LEGACY_FLAG_MARK = 0x0800;

inline bool legacy_leaf_flag(uint16_t length_field) { return (length_field & LEGACY_NODE_LEAF) != 0; }
inline int legacy_used_length(uint16_t length_field) { return length_field & LEGACY_NODE_USED_MASK; }
