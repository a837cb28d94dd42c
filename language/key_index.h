// The first-byte index of a language's key table: for every byte, where
// the keys that begin with it or a greater byte begin, so that the search
// for the greatest key not above a class string halves only over the keys
// that begin with the string's first byte.
//
// It is derived from a descriptor's key table when a Language is made
// (language.h) and is part of that Language. It answers exactly as the
// search over the whole table does:
//
//   PART   SIZE          CONTENT
//   from   257 x 2 bytes per byte b, the position of the first key whose
//                        first byte is b or more (key_count when there is
//                        none); from[256] is key_count
//
// A key table that is not strictly ascending (none of the built-in ones)
// gets no index; `ready` then says so and the search halves over the whole
// table.
#pragma once

#include <cstdint>

struct LanguageDescriptor;

struct KeyIndex {
  bool ready;
  int16_t from[257];
};

// Builds the index of `descriptor`'s key table into `out`, replacing what it
// held; a descriptor without keys, or with keys out of order, leaves `out`
// not ready.
void key_index_build(const LanguageDescriptor& descriptor, KeyIndex* out);
