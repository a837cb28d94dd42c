// Word lists and byte-string helpers for tests.

#include "support/word_lists.h"

#include <cstdio>
#include <fstream>

#include "language/language.h"

namespace {

struct SystemLetter {
  uint32_t code_point;
  uint8_t byte;
};

// The letters of the system's set above 0x7F that a word list may hold.
constexpr SystemLetter SYSTEM_LETTERS[] = {
    {0xC7, 0x80}, {0xFC, 0x81}, {0xE9, 0x82}, {0xE2, 0x83}, {0xE4, 0x84}, {0xE0, 0x85}, {0xE5, 0x86},
    {0xE7, 0x87}, {0xEA, 0x88}, {0xEB, 0x89}, {0xE8, 0x8A}, {0xEF, 0x8B}, {0xEE, 0x8C}, {0xEC, 0x8D},
    {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC9, 0x90}, {0xE6, 0x91}, {0xC6, 0x92}, {0xF4, 0x93}, {0xF6, 0x94},
    {0xF2, 0x95}, {0xFB, 0x96}, {0xF9, 0x97}, {0xD6, 0x99}, {0xDC, 0x9A}, {0xE1, 0xA0}, {0xED, 0xA1},
    {0xF3, 0xA2}, {0xFA, 0xA3}, {0xF1, 0xA4}, {0xD1, 0xA5}, {0xDF, 0xE1}, {0xC0, 0xB0}, {0xC8, 0xB1},
    {0xCC, 0xB2}, {0xD2, 0xB3}, {0xD9, 0xB4}, {0xC1, 0xB5}, {0xCD, 0xB6}, {0xD3, 0xB7}, {0xDA, 0xB8},
    {0xCB, 0xB9}, {0xCF, 0xBA}, {0xC2, 0xBB}, {0xCA, 0xBC}, {0xCE, 0xBD}, {0xD4, 0xBE}, {0xDB, 0xBF},
};

}  // namespace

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
    bool found = false;
    for (const SystemLetter& l : SYSTEM_LETTERS) {
      if (l.code_point == cp) {
        out.push_back(static_cast<char>(l.byte));
        found = true;
        break;
      }
    }
    if (!found) return false;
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

bool select_builtin_language(int16_t code) {
  language_reset();
  if (language_builtin_descriptor(code) == nullptr) return false;
  language_select_for_source(code);
  return language_is_selected() && current_language().language == code;
}
