// Word lists and byte-string helpers for tests.

#include "tools/lib/word_lists.h"

#include <cstdio>
#include <fstream>

#include "language/char_tables.h"
#include "language/char_unicode.h"

std::vector<std::string> read_word_list(const std::string& path) {
  std::vector<std::string> words;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    words.push_back(line);
  }
  return words;
}

bool utf8_to_system(const std::string& utf8, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size(); i++) {
    uint8_t c = static_cast<uint8_t>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if ((c & 0xE0) != 0xC0 || i + 1 >= utf8.size()) return false;
    uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu);
    i++;
    const int byte = char_from_unicode(cp);
    if (cp < 0x80 || byte < 0 || !char_is_letter(static_cast<uint8_t>(byte))) return false;
    out.push_back(static_cast<char>(byte));
  }
  return true;
}

std::string show_bytes(const std::string& s) {
  std::string text;
  for (char ch : s) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c > 0x20 && c < 0x7F) {
      text.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text;
}

std::string show_bytes(const uint8_t* s) { return show_bytes(as_string(s)); }

std::string as_string(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }
