// Words between the system's single-byte character set and UTF-8, through
// the engine's one table (language/char_unicode.h).
//
// Out: every byte becomes the UTF-8 form of its code point. A byte without
// one is written as the escape \xNN (two capital hex digits), and a
// backslash as \\, so that the text always tells the bytes back.
// In: the text must be valid UTF-8; it is normalised to NFC (a decomposed
// e and combining acute becomes the one character e acute), and every
// character must have a byte in the set.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 text of `word`; `*escaped` (may be nullptr) is set to whether
// any byte had to be escaped.
std::string text_to_utf8(std::string_view word, bool* escaped = nullptr);

// Whether every byte of `word` has a code point (no escape needed).
bool text_has_unicode_form(std::string_view word);

enum class TextError {
  none,
  invalid_utf8,   // not UTF-8 at all
  not_in_set,     // a character (after NFC) without a byte in the set
  nul,            // a NUL character, which cannot be part of a word
};

// Whether `text` is UTF-8 (what text_from_utf8 does not refuse as
// invalid_utf8), without converting it.
bool text_is_utf8(std::string_view text);

// The bytes of the UTF-8 `text`, normalised to NFC first. On failure `out`
// is left empty and `*bad` (may be nullptr) gets the offending code point
// (not_in_set) or 0.
TextError text_from_utf8(std::string_view text, std::string* out, uint32_t* bad = nullptr);
