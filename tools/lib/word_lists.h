// Helpers for tests of classification and bucket keys: word lists, the
// conversion of UTF-8 lists into the system's character set, readable
// renderings of byte strings, and selecting a built-in language.
#pragma once

#include "language/language.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* AMERICAN_WORDS = "/usr/share/dict/american-english";
constexpr const char* SPANISH_WORDS = "/usr/share/dict/spanish";

// The lines of a word list, without their line ends; empty when it cannot
// be read.
std::vector<std::string> read_word_list(const std::string& path);

// A UTF-8 word in the system's single-byte character set: ASCII as it is,
// the accented letters that the system has at their positions (ñ 0xA4,
// é 0x82, ...). False for a character the set does not have.
bool utf8_to_system(const std::string& utf8, std::string& out);

// `s` with every byte outside 0x21..0x7E written as \xNN, for messages.
std::string show_bytes(const std::string& s);
std::string show_bytes(const uint8_t* s);

// The bytes of a zero-terminated string as a std::string.
std::string as_string(const uint8_t* s);
inline const uint8_t* as_bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.c_str()); }

// The language the tools judge, encode and show words in: one for the
// process, chosen by the command from the file or option it works on (the
// engine itself keeps none; each of its handles holds its own). Zero (no
// usable tables) until one is chosen.
const Language& tool_language();

// Makes the built-in language `code` the tools' language. False when that
// language's tables are not built in (the tools' language is then zero).
bool select_builtin_language(int16_t code);

// Makes `language` (a copy) the tools' language.
void tool_language_use(const Language& language);

// Makes the language a source header's `code` stands for (8, 9, 11 and 12:
// language 1) the tools' language; a code without tables changes nothing.
void tool_language_select(int16_t code);
