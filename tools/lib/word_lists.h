// Helpers for tests of classification and bucket keys: word lists, the
// conversion of UTF-8 lists into the system's character set, readable
// renderings of byte strings.
#pragma once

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
