// The StoredWord of a classified word: its BucketKey and code string, with
// the classified word's marker bytes put back as marker codes.
//
// The bytes 4, 5 and 6 in the coded part of a classified word are markers.
// The key and codes are computed as if they were absent; each is then put
// back as 1, 2 or 3 directly in front of the code of the character that
// followed it, where comparison of StoredWords skips it. A character's
// continuation code (a code whose pair has the character byte 11) stays
// right behind that character's code. The literal tail, after LITERAL_CODE,
// is the word's exact spelling, marker bytes included.
//
//   POSITION   CONTENT
//   0, 1       BucketKey
//   2 ...      one code per character of the coded part (possibly followed
//              by its continuation code, possibly preceded by a marker 1-3);
//              then LITERAL_CODE and the exact spelling, for literal words
//   end        0
#pragma once

#include <cstdint>

#include "language/language.h"
#include "words/classify.h"
#include "format/rev5_layout.h"

// Builds the StoredWord of the classified word `word` into `out`
// (STORED_WORD_MAX + 1 bytes) by the tables of `language`. Returns 0.
// Returns a status code, with `out` untouched:
//   - DICT_ERR_LANGUAGE (1024) when the language is not usable;
//   - DICT_ERR_WORD (1028) when the word is empty or 64 bytes or longer, when its
//     coded part holds no character but markers (it would collide with the
//     sentinel), or when the StoredWord would be longer than STORED_WORD_MAX
//     bytes.
// A byte 7 is not a marker: it is coded like any other character.
int stored_word_make(const Language& language, const uint8_t* word, uint8_t* out);

// Room for the display form of any StoredWord: the characters of its code
// string or literal tail, each with a period, and one more.
constexpr int STORED_WORD_DISPLAY_SIZE = display_form_size(STORED_WORD_MAX - 2);

// The displayed word of the StoredWord `stored` (as an entry holds it,
// 0-terminated) with the WordFlags `flags`, decoded with the code
// table of `language`, into `out` (STORED_WORD_DISPLAY_SIZE bytes). Each
// code gives its pair's character; a repeat code the character before
// again; a continuation code nothing; the marker codes 1 to 3 the bytes 4
// to 6; a literal word is its exact spelling after LITERAL_CODE. The result
// is exact for every word stored_word_make builds whose coded characters
// the code table holds. Returns 0, or -1 with `out` emptied when the language
// is not usable, the StoredWord is shorter than its key or longer than
// STORED_WORD_MAX bytes, a code lies outside the table or is the unknown
// code of a coded character, a repeat or continuation code has no character
// before it, or a literal tail is there without WF_LITERAL or missing with
// it.
int stored_word_display(const Language& language, const uint8_t* stored, int16_t flags, uint8_t* out);
