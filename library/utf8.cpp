#include "library/utf8.h"

#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>

#include "language/char_unicode.h"

namespace tarn {

std::string utf8_from_system(std::string_view word) {
  std::string out;
  out.reserve(word.size() * 2);
  for (char ch : word) {
    const uint8_t c = static_cast<uint8_t>(ch);
    const uint32_t cp = char_to_unicode(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (cp == CHAR_NO_UNICODE) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      uint8_t bytes[4];
      const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), bytes);
      out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    }
  }
  return out;
}

bool system_from_utf8(std::string_view text, std::string* out, std::string* why) {
  out->clear();
  utf8proc_uint8_t* normal = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                   &normal, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0) {
    *why = "not UTF-8";
    return false;
  }
  bool ok = true;
  utf8proc_ssize_t at = 0;
  while (at < n) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t step = utf8proc_iterate(normal + at, n - at, &cp);
    if (step <= 0) {
      *why = "not UTF-8";
      ok = false;
      break;
    }
    at += step;
    const int byte = cp == 0 ? -1 : char_from_unicode(static_cast<uint32_t>(cp));
    if (byte < 0) {
      char text_cp[64];
      std::snprintf(text_cp, sizeof text_cp, "a character no dictionary can hold (U+%04X)", static_cast<unsigned>(cp));
      *why = text_cp;
      ok = false;
      break;
    }
    out->push_back(static_cast<char>(byte));
  }
  std::free(normal);
  if (!ok) out->clear();
  return ok;
}

}  // namespace tarn
