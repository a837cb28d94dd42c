// The direct lookup of codes: for one language, the code of every
// (character, class) pair in one step instead of a scan of the code table.
//
// It is derived from a descriptor's code table when a Language is made
// (language.h), is part of that Language, and answers exactly as the scan
// does: the index of the first pair of the table equal to (character,
// class), taken as a byte, or unknown_code when the table has no such pair.
//
//   PART      SIZE                  CONTENT
//   column    256 bytes             per class byte: 0 when no pair has that
//                                   class, else 1 + its column
//   codes     1 + CODE_LOOKUP_CLASSES  row 0: unknown_code for every
//             x 256 bytes           character byte (a class no pair has);
//                                   then per column, the code of each of
//                                   the 256 character bytes with that class
//
// A code table with more distinct class bytes than CODE_LOOKUP_CLASSES (none
// of the built-in ones comes near) gets no lookup; `ready` then says so and
// the caller scans the table.
#pragma once

#include <cstdint>

struct LanguageDescriptor;

constexpr int CODE_LOOKUP_CLASSES = 16;

struct CodeLookup {
  bool ready;
  uint8_t column[256];                          // per class byte: 0, or 1 + its column
  uint8_t codes[1 + CODE_LOOKUP_CLASSES][256];  // row 0: all unknown; then per column and character byte
  uint8_t unknown;                          // for a class no pair has
};

// Builds the lookup of `descriptor`'s code table into `out`, replacing what
// it held. A descriptor without a code table, or with more distinct class
// bytes than CODE_LOOKUP_CLASSES, leaves `out` not ready.
void code_lookup_build(const LanguageDescriptor& descriptor, CodeLookup* out);

// The code of the pair (character, class_byte): the first matching index of
// the code table as a byte, or unknown_code as a byte. Needs `lookup.ready`.
inline uint8_t code_lookup_find(const CodeLookup& lookup, uint8_t character, uint8_t class_byte) {
  return lookup.codes[lookup.column[class_byte]][character];
}
