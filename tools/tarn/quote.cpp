// File names quoted for people: see quote.h.

#include "tools/tarn/quote.h"

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The letter of C's escape for a control byte, or 0 when it has none.
char escape_letter(unsigned char c) {
  switch (c) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\v':
      return 'v';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    default:
      return 0;
  }
}

}  // namespace

bool name_needs_quoting(std::string_view name) {
  for (char c : name) {
    if (is_control(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

std::string quote_name(std::string_view name) {
  if (!name_needs_quoting(name)) return std::string(name);
  std::string out = "\"";
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (!is_control(c)) {
      out += ch;
    } else if (const char letter = escape_letter(c)) {
      out += '\\';
      out += letter;
    } else {
      out += '\\';
      out += static_cast<char>('0' + ((c >> 6) & 7));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    }
  }
  out += '"';
  return out;
}
