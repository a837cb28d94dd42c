// Conversion of word lists into the system's character set.

#include "support/charset.h"

#include <cstdio>

namespace {

struct Mapping {
  unsigned char latin1;
  unsigned char system;
};

// Every ISO-8859-1 letter that the system's set holds.
constexpr Mapping LATIN1_LETTERS[] = {
    {0xC7, 0x80}, {0xFC, 0x81}, {0xE9, 0x82}, {0xE2, 0x83}, {0xE4, 0x84}, {0xE0, 0x85}, {0xE5, 0x86},
    {0xE7, 0x87}, {0xEA, 0x88}, {0xEB, 0x89}, {0xE8, 0x8A}, {0xEF, 0x8B}, {0xEE, 0x8C}, {0xEC, 0x8D},
    {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC9, 0x90}, {0xE6, 0x91}, {0xC6, 0x92}, {0xF4, 0x93}, {0xF6, 0x94},
    {0xF2, 0x95}, {0xFB, 0x96}, {0xF9, 0x97}, {0xD6, 0x99}, {0xDC, 0x9A}, {0xE1, 0xA0}, {0xED, 0xA1},
    {0xF3, 0xA2}, {0xFA, 0xA3}, {0xF1, 0xA4}, {0xD1, 0xA5}, {0xDF, 0xE1}, {0xC0, 0xB0}, {0xC8, 0xB1},
    {0xCC, 0xB2}, {0xD2, 0xB3}, {0xD9, 0xB4}, {0xC1, 0xB5}, {0xCD, 0xB6}, {0xD3, 0xB7}, {0xDA, 0xB8},
    {0xCB, 0xB9}, {0xCF, 0xBA}, {0xC2, 0xBB}, {0xCA, 0xBC}, {0xCE, 0xBD}, {0xD4, 0xBE}, {0xDB, 0xBF},
};

}  // namespace

unsigned char latin1_to_system(unsigned char c) {
  if (c < 0x80) return c;
  for (const Mapping& m : LATIN1_LETTERS) {
    if (m.latin1 == c) return m.system;
  }
  return 0;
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

bool utf8_to_system(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned int point = c;
    if (c >= 0x80) {
      // Only two-byte sequences reach ISO-8859-1; anything longer has no
      // place in the system's set.
      if ((c & 0xE0) != 0xC0 || i + 1 >= text.size()) return false;
      unsigned char d = static_cast<unsigned char>(text[++i]);
      if ((d & 0xC0) != 0x80) return false;
      point = ((c & 0x1Fu) << 6) | (d & 0x3Fu);
      if (point < 0x80 || point > 0xFF) return false;
    }
    unsigned char s = latin1_to_system(static_cast<unsigned char>(point));
    if (s == 0) return false;
    out->push_back(static_cast<char>(s));
  }
  return true;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return lines;
  std::string line;
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) lines.push_back(line);
  std::fclose(f);
  return lines;
}
