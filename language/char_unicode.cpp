// The character set's table of code points and its inverse, both made as
// the file compiles; the inverse is checked to be one.

#include "language/char_unicode.h"

namespace {

// Code points of the bytes 0x80 to 0xFF (0: none).
constexpr uint32_t HIGH[128] = {
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90; 0x98 is no letter of the system
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x0000, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0: the system's capitals
    0x00C0, 0x00C8, 0x00CC, 0x00D2, 0x00D9, 0x00C1, 0x00CD, 0x00D3,
    0x00DA, 0x00CB, 0x00CF, 0x00C2, 0x00CA, 0x00CE, 0x00D4, 0x00DB,
    // 0xC0: the system's further letters; 0xC4 and 0xCC up as code page 437
    0x0118, 0x0119, 0x00E3, 0x00C3, 0x2500, 0x0144, 0x00F5, 0x00D5,
    0x00FD, 0x00DD, 0x0142, 0x0141, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0; 0xED is the system's o stroke
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x00F8, 0x03B5, 0x2229,
    // 0xF0; 0xFF, a blank that looks like none, has no form
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0000,
};

struct Table {
  uint32_t to[256];
  // Every byte with a form, ordered by code point, for the way back.
  struct Back {
    uint32_t code_point;
    uint8_t byte;
  } back[256];
  int back_count;
};

constexpr Table make_table() {
  Table t{};
  for (int c = 0x20; c < 0x7F; c++) t.to[c] = static_cast<uint32_t>(c);
  for (int c = 0x80; c < 0x100; c++) t.to[c] = HIGH[c - 0x80];
  for (int c = 0; c < 256; c++) {
    if (t.to[c] == CHAR_NO_UNICODE) continue;
    // Insertion into the ordered list; a code point met twice would make
    // the way back ambiguous.
    int i = t.back_count++;
    while (i > 0 && t.back[i - 1].code_point > t.to[c]) {
      t.back[i] = t.back[i - 1];
      i--;
    }
    if (i > 0 && t.back[i - 1].code_point == t.to[c]) throw "two bytes show the same code point";
    t.back[i] = {t.to[c], static_cast<uint8_t>(c)};
  }
  return t;
}

constexpr Table TABLE = make_table();
static_assert(TABLE.back_count == 95 + 126, "ASCII and every byte from 0x80 up but 0x98 and 0xFF");

}  // namespace

uint32_t char_to_unicode(uint8_t c) { return TABLE.to[c]; }

int char_from_unicode(uint32_t code_point) {
  int low = 0;
  int high = TABLE.back_count;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (TABLE.back[middle].code_point < code_point) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < TABLE.back_count && TABLE.back[low].code_point == code_point) return TABLE.back[low].byte;
  return -1;
}
