// Word classification: a displayed word (capitals and periods as the user
// sees them) becomes its classified word and its WordFlags, which tell how
// to restore the displayed form.
//
// Classified word, a zero-terminated byte string:
//   - without WF_LITERAL: every character through CHAR_FOLD, periods left
//     out;
//   - with WF_LITERAL: every character through CHAR_FOLD, periods kept, then
//     LITERAL_MARK (8), then the word exactly as it came in. With WF_PERIOD
//     the final period is left out of both parts.
// A word is literal when no flags describe it: mixed capitals, an inner
// period that is not part of an abbreviation, or a character the
// language's class table does not mark with CLASS_WORD.
//
// WordFlags (signed 16-bit, never 0 for a word):
//   BITS   NAME        MEANING
//   0-1    WF_CASE     WF_LOWER 1: no capital; WF_CAPITAL 2: the first
//                      character is the only capital and a small letter
//                      follows (in a language with leading_ij a leading IJ
//                      is one capital);
//                      WF_UPPER 3: capitals and no small letter
//   2      WF_PERIOD   the word ends in a period, left out
//   3      WF_ABBREV   characters each followed by a period (e.g.); all its
//                      periods left out; only a WF_CASE value beside it
//   4      WF_LITERAL  the exact spelling follows LITERAL_MARK; only
//                      WF_PERIOD beside it
// So a result is one of 1, 2, 3, 5, 6, 7, 9, 10, 11, 16, 20.
#pragma once

#include <cstdint>

#include "language/language.h"

constexpr int16_t WF_CASE = 0x03;
constexpr int16_t WF_LOWER = 1;
constexpr int16_t WF_CAPITAL = 2;
constexpr int16_t WF_UPPER = 3;
constexpr int16_t WF_PERIOD = 0x04;
constexpr int16_t WF_ABBREV = 0x08;
constexpr int16_t WF_LITERAL = 0x10;

constexpr int16_t WORD_LIMIT = 32;       // a displayed word has fewer characters than this
constexpr int CLASSIFIED_WORD_MAX = 63;  // bytes of a classified word, without its 0
// Folded characters, the mark, the characters again and the 0 byte.
static_assert(2 * (WORD_LIMIT - 1) + 1 <= CLASSIFIED_WORD_MAX, "a classified word of WORD_LIMIT fits");

// Splits the displayed `word` into its classified form, written to `out`
// (at least 2 x limit bytes), and returns its WordFlags, by the class table
// and rules of `language`.
//
// Returns -1, with nothing written to `out`, for an empty word, a word that
// holds the byte 8, a word of `limit` characters or more, and when the
// language has no class table.
int16_t classify_word(const Language& language, const uint8_t* word, uint8_t* out, int16_t limit);

// Room word_display_form needs for a word of `length` bytes: every
// character may get a period, and one more may follow the word.
constexpr int display_form_size(int length) { return 2 * length + 2; }

// The displayed word of `word` under `flags`, the inverse of classify_word,
// into `out` (display_form_size of its length). `word` is the folded word
// without periods, or for WF_LITERAL the exact spelling. WF_LITERAL: the
// word as it is; WF_CAPITAL: the first character through CHAR_UPPER (in a
// language with leading_ij a leading ij becomes IJ); WF_UPPER: every small letter through
// CHAR_UPPER; WF_ABBREV: a period after every character but the marks 4 to
// 7; WF_PERIOD: a period after the word. `language` gives only the
// leading_ij rule.
void word_display_form(const Language& language, const uint8_t* word, int16_t flags, uint8_t* out);
