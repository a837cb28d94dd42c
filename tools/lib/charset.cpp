// Conversion of word lists into the system's character set, by the
// engine's one table of code points.

#include "tools/lib/charset.h"

#include "language/char_tables.h"
#include "language/char_unicode.h"

unsigned char latin1_to_system(unsigned char c) {
  if (c < 0x80) return c;
  // ISO-8859-1 characters are the code points of the same value; only the
  // letters among them are taken.
  const int byte = char_from_unicode(c);
  return byte >= 0 && char_is_letter(static_cast<uint8_t>(byte)) ? static_cast<unsigned char>(byte) : 0;
}

bool latin1_text_to_system(const std::string& text, std::string* out) {
  out->clear();
  for (unsigned char c : text) {
    unsigned char s = latin1_to_system(c);
    if (s == 0) return false;
    out->push_back(static_cast<char>(s));
  }
  return true;
}
