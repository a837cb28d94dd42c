// ISO-8859-1 text into the system's single-byte character set, through the
// engine's table of code points (language/char_unicode.h): ASCII as it is,
// and the letters the set has at their places (for example Á 0xB5); other
// characters are refused. UTF-8 lists go through utf8_to_system of
// tools/lib/word_lists.h.
#pragma once

#include <string>

// The system's byte for the ISO-8859-1 character `c`: `c` itself below
// 0x80, the system's letter from 0x80 up, or 0 when the set has none.
unsigned char latin1_to_system(unsigned char c);

// Converts ISO-8859-1 text. False (`out` then holds a part of it) when a
// character has no place in the system's set.
bool latin1_text_to_system(const std::string& text, std::string* out);
