// Storage layer (storage/): the block size and byte order every file of this system shares.
// Uses only the standard library; every layer above includes it.
//
// The small facts every dictionary format shares: the block size and the
// byte order of its 16-bit numbers. Each revision's layout, each reader and
// the block cache take them from here, so that there is one of each.
//
// This header includes nothing of the project; every layer may include it.
#pragma once

#include <cstdint>

// Every dictionary file is a sequence of blocks of this size, block n at
// byte offset n x BLOCK_SIZE.
constexpr int BLOCK_SIZE = 1024;

// The 16-bit little-endian number at `p`.
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Writes `v` at `p`, low byte first.
inline void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}
