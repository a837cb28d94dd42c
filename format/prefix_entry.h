// One prefix-compressed entry of a tree node: the entry layout that every
// revision of the custom dictionary shares, decoded without trusting the
// file.
//
//   OFFSET  SIZE   FIELD
//   0       2      value, little-endian (flag word in a leaf, child above)
//   2       1      drop count: bytes taken off the end of the previous word
//   3       n + 1  the bytes appended to what is left, then 0
//   4 + n   0/1    pad byte, present when 4 + n is odd, so that the next
//                  entry begins at an even offset; its value is not read
//
// The readers differ in where a node's entries begin and end and in what a
// word means, not in how an entry is taken apart.
#pragma once

#include <cstdint>

// Takes the entry at `position` of `node`, whose entries end at `used`
// (at most BLOCK_SIZE; no byte at or past `used` is read).
// `word` holds the previous entry's word in its first `*length` bytes and
// has room for `capacity` bytes and a terminator. The drop count is taken
// off, the entry's bytes appended, `*length` updated, the word terminated
// and `*value` set.
// Returns the offset of the next entry (may equal or pass `used` by one),
// or -1 when the entry cannot be one: its header or terminator lies at or
// past `used`, its drop count exceeds `*length`, or the word would exceed
// `capacity`. On -1, `word` and `*length` may have changed; `*value` has not.
int prefix_entry_take(const uint8_t* node, int position, int used, uint8_t* word, int* length, int capacity,
                      uint16_t* value);
