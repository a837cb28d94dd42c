// ISO-8859-1 text into the system's single-byte character set: ASCII as it
// is, the accented letters of code page 437 at their places and the
// system's own capitals at 0xB0 to 0xBF (for example Á 0xB5). UTF-8 lists
// go through utf8_to_system of tools/lib/word_lists.h.
#pragma once

#include <string>

// The system's byte for the ISO-8859-1 character `c`: `c` itself below
// 0x80, the system's letter from 0x80 up, or 0 when the set has none.
unsigned char latin1_to_system(unsigned char c);

// Converts ISO-8859-1 text. False (`out` then holds a part of it) when a
// character has no place in the system's set.
bool latin1_text_to_system(const std::string& text, std::string* out);
