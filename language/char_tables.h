// The shared character tables of the system's single-byte character set.
//
// Bytes 0x20 to 0x7E are ASCII. From 0x80 up the letters are those of code
// page 437 at the same positions, plus letters of the system's own at 0xB0
// to 0xBF (upper-case partners of accented letters), 0xC0 to 0xCB, 0xC5 and
// 0xED. Every table has 256 entries indexed by the byte as unsigned.
#pragma once

#include <cstdint>

// Upper-case letters to lower case; every other byte to itself.
extern const uint8_t CHAR_FOLD[256];
// The exact inverse of CHAR_FOLD on the 55 letter pairs; else identity.
extern const uint8_t CHAR_UPPER[256];
// Accented letters to their plain letter of the same case; else identity.
extern const uint8_t CHAR_BASE[256];
// Flag bits per character, below.
extern const uint8_t CHAR_FLAGS[256];

constexpr uint8_t CF_OTHER = 0x01;
constexpr uint8_t CF_INNER = 0x02;     // apostrophe, hyphen, period
constexpr uint8_t CF_LOWER = 0x04;     // small letter with an upper-case partner
constexpr uint8_t CF_UPPER = 0x08;     // capital letter with a lower-case partner
constexpr uint8_t CF_CASELESS = 0x10;  // letter without a case partner
constexpr uint8_t CF_DIGIT = 0x20;
constexpr uint8_t CF_A_TO_E = 0x40;

// Bit of a language's class table: the character belongs to words of it.
constexpr uint8_t CLASS_WORD = 0x01;

// Whether CHAR_FLAGS marks `c` as a letter (lower, upper or caseless).
inline bool char_is_letter(uint8_t c) { return (CHAR_FLAGS[c] & (CF_LOWER | CF_UPPER | CF_CASELESS)) != 0; }
