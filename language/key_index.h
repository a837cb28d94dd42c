// The index of a language's key table, so that the search for the greatest
// key not above a class string halves over few keys or none.
//
// It is derived from a descriptor's key table when a Language is made
// (language.h) and is part of that Language. It answers exactly as the
// search over the whole table does. Two parts:
//
//   PART    SIZE                 CONTENT
//   from    257 x 2 bytes        per byte b, the position of the first key
//                                whose first byte is b or more (key_count
//                                when there is none); from[256] is key_count
//   slot    256 bytes            per byte, its place among the bytes that
//                                begin keys or follow their first byte (the
//                                0 that ends a short key counts): 2i + 1 for
//                                the i-th such byte, 2i for the bytes
//                                between the (i-1)-th and the i-th
//   below   KEY_PAIR_SLOTS       per slot of a first and of a second byte,
//           x KEY_PAIR_SLOTS     how many keys begin below them: whose first
//           x 2 bytes            two bytes (0-padded) are less in slot order
//   head    KEY_HEADS x 8 bytes  per key, its first 8 bytes (0-padded) as a
//                                big-endian number: the keys' order where
//                                they differ in those bytes
//
// A class string whose first two bytes (0-padded) have the slots s and t
// lies above the below[s][t] keys that begin below it and under every key
// from below[s][(t + 1) & ~1] on (an even slot holds no key's byte, so no
// key begins with the string's two bytes then): only the keys between
// need comparing.
//
// A key table that is not strictly ascending (none of the built-in ones)
// gets no index; `ready` then says so and the search halves over the whole
// table. One with more distinct bytes in its keys' first two places than
// the slots can tell (none of the built-in ones) gets only `from`, and
// `pairs_ready` is false; one of more than KEY_HEADS keys gets no heads, and
// `heads_ready` is false.
#pragma once

#include <cstdint>

struct LanguageDescriptor;

constexpr int KEY_PAIR_SLOTS = 64;  // 2 x 31 distinct bytes + 1: room for one alphabet
constexpr int KEY_HEADS = 512;

struct KeyIndex {
  bool ready;
  int16_t from[257];
  bool pairs_ready;
  uint8_t slot[256];
  int16_t below[KEY_PAIR_SLOTS][KEY_PAIR_SLOTS];
  bool heads_ready;
  uint64_t head[KEY_HEADS];
};

// The first 8 bytes of the string `s`, 0-padded after its end, as a
// big-endian number.
inline uint64_t key_head(const uint8_t* s) {
  uint64_t v = 0;
  int i = 0;
  for (; i < 8 && s[i] != 0; i++) v = v << 8 | s[i];
  return i == 0 ? 0 : v << (8 * (8 - i));
}

// Builds the index of `descriptor`'s key table into `out`, replacing what it
// held; a descriptor without keys, or with keys out of order, leaves `out`
// not ready.
void key_index_build(const LanguageDescriptor& descriptor, KeyIndex* out);
