// Bucket keys and code strings: how a language's phonetic tables
// turn a classified word into the two BucketKey bytes and the code string
// of its StoredWord.
//
// The classified word (no bytes 4 to 7 here; the StoredWord builder takes
// them out first) is rewritten by the language's rules into (character,
// class) pairs. The classes of its consonant sounds form the class string;
// the greatest key string not above it, found in the sorted key table, is
// the bucket index i, and the BucketKey is
//   i / code_radix + lowest_code,  i % code_radix + lowest_code.
// Each pair, replaced by its index in the code table, gives one code.
//
// Fixed areas, sized for a classified word of CLASSIFIED_WORD_MAX bytes:
//   AREA              BYTES  CONTENT
//   working text      66     START_MARK, coded part (<= 63), END_MARK, 0
//   rewritten form    160    pairs, then 0, or the pair (8, 11), the literal
//                            tail and its 0
//   letter string     64     plain letters of the second pass, and 0
//   class string      64     class bytes (language 2: letters), and 0
//   bucket key        3      two key bytes and 0
// A coded part of WORD_LIMIT - 1 characters, each rewritten into at most
// four bytes, with the pair (8, 11) and a tail of as many characters, takes
// 158 bytes of the rewritten form. Longer inputs never overrun an area: the
// functions below report that they did not fit.
//
// A language whose descriptor asks for a second pass (second_pass: 3, 4, 5,
// 7 and 10) takes the class string from it: the letters of the first
// rewritten form, stripped of their accents, are rewritten again and the
// class string comes from that. The code string is always made from the
// first rewritten form. In a language with key_letters (2) the class string
// holds the consonants' letters instead of their class bytes.
//
// Every function here reads only the Language it is given; with one whose
// tables are not usable they return -1 (or nullptr) and touch no table.
#pragma once

#include <cstdint>

#include "language/language.h"
#include "words/classify.h"

constexpr int WORKING_TEXT_SIZE = 1 + CLASSIFIED_WORD_MAX + 1 + 1;  // START_MARK, coded part, END_MARK, 0
constexpr int REWRITE_UNIT_MAX = 4;  // bytes one character may become ('x' 18 11 20)
constexpr int REWRITTEN_SIZE = 160;
constexpr int LETTER_STRING_SIZE = CLASSIFIED_WORD_MAX + 1;
constexpr int CLASS_STRING_SIZE = CLASSIFIED_WORD_MAX + 1;
constexpr int BUCKET_KEY_SIZE = 2 + 1;
static_assert(REWRITE_UNIT_MAX * (WORD_LIMIT - 1) + 2 + (WORD_LIMIT - 1) + 1 <= REWRITTEN_SIZE,
              "the rewritten form of the longest classified word fits");

// Whether `language` holds usable tables (its descriptor refers to every table the key and code
// computation reads, with a radix above 0).
bool encode_language_ready(const Language& language);

// Writes the BucketKey, the code string and a 0 byte of the classified word
// `word` into `out` (STORED_WORD_MAX + 1 bytes) and returns the position of
// that 0 byte. Returns nullptr, with `out` untouched, when the language is
// not usable or when the result would be longer than STORED_WORD_MAX bytes
// (or its rewritten form longer than REWRITTEN_SIZE).
uint8_t* encode_word(const Language& language, const uint8_t* word, uint8_t* out);

// The steps of encode_word, each usable on its own.

// Step 1 of the rewrite: START_MARK, each character of the coded part (up to
// the first 0 or LITERAL_MARK) as it is if it is a word character of the
// language, else folded if that is one, else its plain letter; END_MARK and
// 0. `out` holds WORKING_TEXT_SIZE bytes. 0; -1 (out holds an empty string)
// when the coded part is longer than CLASSIFIED_WORD_MAX bytes or the
// language is not usable.
int phonetic_working_text(const Language& language, const uint8_t* text, uint8_t* out);

// Rewrites `text` (a classified word without bytes 4 to 7) into `out`
// (REWRITTEN_SIZE bytes): longest rule first at every position, then the
// pair (8, 11) and the literal tail when the text has one. 0; -1 when the
// form does not fit (out then holds the whole pairs that did, and a 0 byte)
// or the language is not usable (out holds an empty form).
int phonetic_rewrite(const Language& language, const uint8_t* text, uint8_t* out);

// The class string of a rewritten form (after the second pass in the
// languages that take it), into `out` (CLASS_STRING_SIZE bytes). 0, or -1
// when the language is not usable.
int bucket_class_string(const Language& language, const uint8_t* rewritten, uint8_t* out);

// The bucket index of a class string: the position of the greatest key
// string not greater than it (0 for the empty string). -1 when the language is not usable.
int bucket_index(const Language& language, const uint8_t* class_string);

// The two BucketKey bytes of a class string, and a 0 byte, into `out`
// (BUCKET_KEY_SIZE bytes). 0, or -1 (nothing written) when the language is not usable.
int lookup_bucket(const Language& language, const uint8_t* class_string, uint8_t* out);

// bucket_class_string, then lookup_bucket. 0, or -1 (nothing written) when
// the language is not usable.
int compute_bucket_key(const Language& language, const uint8_t* rewritten, uint8_t* out);

// Replaces the rewritten form in place by its code string: each pair by the
// index of the first equal pair of the code table (unknown_code when there
// is none); after the code of (8, 11) the literal tail as it is; then 0.
// 0, or -1 (form untouched) when the language is not usable.
int encode_codes(const Language& language, uint8_t* rewritten);
