// UTF-8 conversion of words: the escapes out, NFC and validation in.

#include "library/text.h"

#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>

#include "language/char_unicode.h"

namespace {

void append_utf8(std::string* out, uint32_t cp) {
  uint8_t bytes[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), bytes);
  out->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

// Below U+0300 every character is in NFC on its own, and none composes
// with another: the combining marks, the Hangul jamo and every other
// second half of a composition lie above. Text of those characters alone
// is its own normal form, and most word lists are such text.
constexpr uint32_t PLAIN_LIMIT = 0x300;

// The set's byte of each code point below PLAIN_LIMIT, or -1.
struct PlainBytes {
  int16_t byte[PLAIN_LIMIT];
  PlainBytes() {
    for (uint32_t cp = 0; cp < PLAIN_LIMIT; cp++) byte[cp] = static_cast<int16_t>(char_from_unicode(cp));
  }
};

const PlainBytes& plain_bytes() {
  static const PlainBytes table;
  return table;
}

// The next character of `text` from `*at` when it is one below
// PLAIN_LIMIT in well-formed UTF-8 (one byte, or a lead byte C2 to CB and
// a continuation byte); -1, `*at` unchanged, for any other.
int32_t plain_character(std::string_view text, size_t* at) {
  const auto c = static_cast<uint8_t>(text[*at]);
  if (c < 0x80) {
    ++*at;
    return c;
  }
  if (c < 0xC2 || c > 0xCB || *at + 1 >= text.size()) return -1;
  const auto d = static_cast<uint8_t>(text[*at + 1]);
  if ((d & 0xC0) != 0x80) return -1;
  *at += 2;
  return static_cast<int32_t>(((c & 0x1Fu) << 6) | (d & 0x3Fu));
}

}  // namespace

bool text_is_utf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && plain_character(text, &at) >= 0) {
  }
  if (at == text.size()) return true;
  utf8proc_uint8_t* normal = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                   &normal, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  std::free(normal);
  return n >= 0;
}

std::string text_to_utf8(std::string_view word, bool* escaped) {
  std::string out;
  out.reserve(word.size() * 2);
  bool any = false;
  for (char ch : word) {
    const uint8_t c = static_cast<uint8_t>(ch);
    const uint32_t cp = char_to_unicode(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (cp == CHAR_NO_UNICODE) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
      any = true;
    } else {
      append_utf8(&out, cp);
    }
  }
  if (escaped != nullptr) *escaped = any;
  return out;
}

bool text_has_unicode_form(std::string_view word) {
  for (char ch : word) {
    if (char_to_unicode(static_cast<uint8_t>(ch)) == CHAR_NO_UNICODE) return false;
  }
  return true;
}

TextError text_from_utf8(std::string_view text, std::string* out, uint32_t* bad) {
  out->clear();
  if (bad != nullptr) *bad = 0;
  {
    // Text of characters below PLAIN_LIMIT alone needs no normalising: each
    // character is looked up as it is. The first fault counts, as below,
    // once the whole text is known to be such text.
    const PlainBytes& table = plain_bytes();
    out->resize(text.size());
    char* o = out->data();
    size_t written = 0;
    TextError result = TextError::none;
    uint32_t first_bad = 0;
    size_t at = 0;
    while (at < text.size()) {
      const int32_t cp = plain_character(text, &at);
      if (cp < 0) break;
      if (result != TextError::none) continue;
      const int16_t byte = table.byte[cp];
      if (cp == 0) {
        result = TextError::nul;
      } else if (byte < 0) {
        result = TextError::not_in_set;
        first_bad = static_cast<uint32_t>(cp);
      } else {
        o[written++] = static_cast<char>(byte);
      }
    }
    if (at == text.size()) {
      if (result == TextError::none) {
        out->resize(written);
      } else {
        out->clear();
        if (bad != nullptr) *bad = first_bad;
      }
      return result;
    }
    out->clear();
  }
  utf8proc_uint8_t* normal = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                   &normal, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0) return TextError::invalid_utf8;
  TextError result = TextError::none;
  utf8proc_ssize_t at = 0;
  while (at < n) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t step = utf8proc_iterate(normal + at, n - at, &cp);
    if (step <= 0) {
      result = TextError::invalid_utf8;
      break;
    }
    at += step;
    if (cp == 0) {
      result = TextError::nul;
      break;
    }
    const int byte = char_from_unicode(static_cast<uint32_t>(cp));
    if (byte < 0) {
      if (bad != nullptr) *bad = static_cast<uint32_t>(cp);
      result = TextError::not_in_set;
      break;
    }
    out->push_back(static_cast<char>(byte));
  }
  std::free(normal);
  if (result != TextError::none) out->clear();
  return result;
}
