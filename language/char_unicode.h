// The system's single-byte character set against Unicode: the one table
// that says which code point each byte shows, and back.
//
//   BYTES              CODE POINTS
//   0x20 - 0x7E        ASCII, the same values
//   0x80 - 0xAF,       the letters and signs of code page 437 at the same
//   0xCC - 0xFE        places (0x80 U+00C7 C cedilla ... 0xE1 U+00DF sharp s,
//                      0xCD U+2550 a box line, 0xF8 U+00B0 degree)
//   0xB0 - 0xBF        the system's capitals of the accented small letters:
//                      A grave U+00C0, E grave, I grave, O grave, U grave,
//                      A acute U+00C1, I acute, O acute, U acute, E diaeresis,
//                      I diaeresis, A circumflex, E circumflex, I circumflex,
//                      O circumflex, U circumflex U+00DB
//   0xC0 - 0xCB        the system's further letters, in pairs capital/small:
//                      0xC0/0xC1 E/e ogonek U+0118/U+0119, 0xC3/0xC2 A/a
//                      tilde U+00C3/U+00E3, 0xC7/0xC6 O/o tilde
//                      U+00D5/U+00F5, 0xC9/0xC8 Y/y acute U+00DD/U+00FD,
//                      0xCB/0xCA L/l stroke U+0141/U+0142; 0xC5 n acute
//                      U+0144 (no capital in the set); 0xC4 the box line
//                      U+2500 of code page 437
//   0xED               o stroke U+00F8 (no capital in the set)
//   0x00 - 0x1F, 0x7F, no code point: control bytes, the engine's marks,
//   0x98, 0xFF         the byte 0x98 that is no letter here, and the
//                      no-break blank of code page 437
//
// The character set leaves the exact accent of 0xC0 - 0xCB, 0xC5 and 0xED
// open; the forms above are this system's choice and stay as they are.
// Every code point of the table is in Unicode normal form C on its own, so
// a text normalised to NFC finds its characters here.
#pragma once

#include <cstdint>

// No code point: the byte has no Unicode form.
constexpr uint32_t CHAR_NO_UNICODE = 0;

// The code point byte `c` shows, or CHAR_NO_UNICODE.
uint32_t char_to_unicode(uint8_t c);

// The byte that shows `code_point`, or -1 when the set has none. Exactly
// the inverse of char_to_unicode.
int char_from_unicode(uint32_t code_point);
