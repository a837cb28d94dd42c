// Word lists into the system's single-byte character set: ISO-8859-1 or
// UTF-8 text in, bytes of the system's set out (ASCII as it is; the
// accented letters of code page 437 at their places, and the system's own
// capitals at 0xB0 to 0xBF, for example Á 0xB5).
#pragma once

#include <string>
#include <vector>

// The system's byte for the ISO-8859-1 character `c`: `c` itself below
// 0x80, the system's letter from 0x80 up, or 0 when the set has none.
unsigned char latin1_to_system(unsigned char c);

// Converts ISO-8859-1 text. False (`out` then holds a part of it) when a character
// has no place in the system's set.
bool latin1_text_to_system(const std::string& text, std::string* out);

// Converts UTF-8 text. False when it is not UTF-8 or a character has no
// place in the system's set.
bool utf8_to_system(const std::string& text, std::string* out);

// The lines of the file `path` without their line ends (empty lines left
// out); an empty list when it cannot be read.
std::vector<std::string> read_lines(const std::string& path);
