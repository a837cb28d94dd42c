// The direct lookup of codes: for the current language, the code of every
// (character, class) pair in one step instead of a scan of the code table.
//
// It is derived from the code table of the descriptor being selected, when
// the language is selected, and answers exactly as the scan does: the index
// of the first pair of the table equal to (character, class), taken as a
// byte, or unknown_code when the table has no such pair.
//
//   PART      SIZE                  CONTENT
//   column    256 bytes             per class byte: 0 when no pair has that
//                                   class, else 1 + its column
//   codes     CODE_LOOKUP_CLASSES   per column, the code of each of the 256
//             x 256 bytes           character bytes with that class
//
// A code table with more distinct class bytes than CODE_LOOKUP_CLASSES (none
// of the built-in ones comes near) gets no lookup; code_lookup_ready then
// says so and the caller scans the table.
#pragma once

#include <cstdint>

#include "language/language.h"

constexpr int CODE_LOOKUP_CLASSES = 16;

// Builds the lookup from `descriptor`'s code table, replacing the one there
// was. A descriptor without a code table, or with more distinct class bytes
// than CODE_LOOKUP_CLASSES, leaves no lookup.
void code_lookup_build(const LanguageDescriptor& descriptor);

// Whether a lookup was built since the last reset.
bool code_lookup_ready();

// The code of the pair (character, class_byte): the first matching index of
// the code table as a byte, or unknown_code as a byte. Needs
// code_lookup_ready().
uint8_t code_lookup_find(uint8_t character, uint8_t class_byte);

// Test support: no lookup, as at process start.
void code_lookup_reset();
