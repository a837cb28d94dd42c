// The (character, class) -> code lookup, derived from a code table.

#include "language/code_lookup.h"

#include "language/language.h"

void code_lookup_build(const LanguageDescriptor& d, CodeLookup* out) {
  CodeLookup& l = *out;
  l = CodeLookup{};
  if (d.code_table == nullptr || d.code_count <= 0) return;
  const uint8_t unknown = static_cast<uint8_t>(d.unknown_code);
  for (uint8_t& code : l.codes[0]) code = unknown;
  int columns = 0;
  for (int i = 0; i < d.code_count; i++) {
    const uint8_t k = d.code_table[2 * i + 1];
    if (l.column[k] != 0) continue;
    if (columns == CODE_LOOKUP_CLASSES) {
      l = CodeLookup{};
      return;
    }
    l.column[k] = static_cast<uint8_t>(++columns);
    for (uint8_t& code : l.codes[columns]) code = unknown;
  }
  // From the last pair to the first, so that the first of equal pairs wins.
  for (int i = d.code_count - 1; i >= 0; i--) {
    const uint8_t a = d.code_table[2 * i];
    const uint8_t k = d.code_table[2 * i + 1];
    l.codes[l.column[k]][a] = static_cast<uint8_t>(i);
  }
  l.unknown = unknown;
  l.ready = true;
}
