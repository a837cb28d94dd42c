// The few calls through which the readers of current files (rev5_iterator.h)
// and the tools' facade reach the language tables: a display word to its
// StoredWord and back, and the sentinel's code. Each names the language it
// works in and uses that built-in language's shared tables, so iterators of
// different languages may be used in turn or at once.
#pragma once

#include <cstdint>

// Whether `language` (a code from a file's header) has built-in tables.
bool word_codec_has_tables(int16_t language);

// The low byte of the language's lowest_code (the sentinel's two bytes);
// 0 for a language without tables.
uint8_t word_codec_lowest(int16_t language);

// The StoredWord (STORED_WORD_MAX + 1 bytes) and WordFlags of the display
// word `word` in `language`. 0; -1 when the word cannot be stored (empty,
// too long, a byte 8, no StoredWord) or the language has no tables.
int word_codec_stored(int16_t language, const char* word, uint8_t* stored, int16_t* flags);

// The display form of the StoredWord `stored` under `flags` in `language`
// into `out` (STORED_WORD_DISPLAY_SIZE bytes). 0, or -1 (out emptied) as
// stored_word_display.
int word_codec_display(int16_t language, const uint8_t* stored, int16_t flags, char* out);
