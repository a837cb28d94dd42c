// UTF-8 conversion of words: the escapes out, NFC and validation in.

#include "tools/tarn/text.h"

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

}  // namespace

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
