// The (character, class) -> code lookup, derived from a code table.

#include "language/code_lookup.h"

namespace {

struct CodeLookup {
  bool ready;
  uint8_t column[256];                      // per class byte: 0, or 1 + its column
  uint8_t codes[CODE_LOOKUP_CLASSES][256];  // per column and character byte
  uint8_t unknown;                          // for a class no pair has
};

CodeLookup g_lookup = {};

}  // namespace

void code_lookup_build(const LanguageDescriptor& d) {
  g_lookup = CodeLookup{};
  if (d.code_table == nullptr || d.code_count <= 0) return;
  const uint8_t unknown = static_cast<uint8_t>(d.unknown_code);
  int columns = 0;
  for (int i = 0; i < d.code_count; i++) {
    const uint8_t k = d.code_table[2 * i + 1];
    if (g_lookup.column[k] != 0) continue;
    if (columns == CODE_LOOKUP_CLASSES) {
      g_lookup = CodeLookup{};
      return;
    }
    g_lookup.column[k] = static_cast<uint8_t>(++columns);
    for (uint8_t& code : g_lookup.codes[columns - 1]) code = unknown;
  }
  // From the last pair to the first, so that the first of equal pairs wins.
  for (int i = d.code_count - 1; i >= 0; i--) {
    const uint8_t a = d.code_table[2 * i];
    const uint8_t k = d.code_table[2 * i + 1];
    g_lookup.codes[g_lookup.column[k] - 1][a] = static_cast<uint8_t>(i);
  }
  g_lookup.unknown = unknown;
  g_lookup.ready = true;
}

bool code_lookup_ready() { return g_lookup.ready; }

uint8_t code_lookup_find(uint8_t character, uint8_t class_byte) {
  const uint8_t column = g_lookup.column[class_byte];
  return column == 0 ? g_lookup.unknown : g_lookup.codes[column - 1][character];
}

void code_lookup_reset() { g_lookup = CodeLookup{}; }
