// From a displayed word to its StoredWord: word classification, bucket
// keys and the merge of marker bytes. Depends on the current language.
#pragma once

#include <cstdint>

// ---- Classification -------------------------------------------------------

// WordFlags: how to restore a word's displayed form from its classified form.
constexpr int16_t WF_CASE = 0x03;
constexpr int16_t WF_LOWER = 1;    // no capital letter
constexpr int16_t WF_CAPITAL = 2;  // the first character is the only capital
constexpr int16_t WF_UPPER = 3;    // capitals and no small letter
constexpr int16_t WF_PERIOD = 0x04;
constexpr int16_t WF_ABBREV = 0x08;
constexpr int16_t WF_LITERAL = 0x10;

constexpr int16_t WORD_LIMIT = 32;           // a displayed word has fewer characters than this
constexpr int CLASSIFIED_WORD_MAX = 63;      // bytes of a classified word, without its 0

// Splits the displayed `word` into its classified form (written to `out`,
// which holds at least 2 x limit bytes) and its WordFlags (1 to 20), or
// returns -1 with nothing written: an empty word, a word holding the byte 8,
// or one of `limit` characters or more.
int16_t classify_word(const uint8_t* word, uint8_t* out, int16_t limit);

// ---- Bucket keys ----------------------------------------------------------

// Writes the BucketKey, the code string and a 0 byte of the classified word
// `word` (shorter than 64 bytes, no bytes 4 to 7) into `out` (room for 66
// bytes at least); returns the position of that 0 byte, or nullptr when no
// language is selected.
uint8_t* encode_word(const uint8_t* word, uint8_t* out);

// The steps of encode_word, for tests.
void phonetic_rewrite(const uint8_t* text, uint8_t* out);     // out: 160 bytes
void compute_bucket_key(const uint8_t* rewritten, uint8_t* out);  // out: 3 bytes
void lookup_bucket(const uint8_t* class_string, uint8_t* out);    // out: 3 bytes
void encode_codes(uint8_t* rewritten);                            // in place

// ---- StoredWord -----------------------------------------------------------

// Builds the StoredWord of a classified word into `out` (STORED_WORD_MAX + 1
// bytes): the bucket key and codes as if the marker bytes were absent, each
// marker (4, 5, 6) then put back as 1, 2, 3 in front of the code of the
// character after it. 1, or 0 with dict_error 1028 when the word cannot be
// stored (see words.cpp for the cases).
int stored_word_make(const uint8_t* word, uint8_t* out);
