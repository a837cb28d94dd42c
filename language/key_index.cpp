// The first-byte index of a key table, derived from the table.

#include "language/key_index.h"

#include "language/language.h"

namespace {

int compare_unsigned(const uint8_t* a, const uint8_t* b) {
  while (*a != 0 && *a == *b) {
    a++;
    b++;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

}  // namespace

void key_index_build(const LanguageDescriptor& d, KeyIndex* out) {
  KeyIndex& x = *out;
  x = KeyIndex{};
  if (d.key_table == nullptr || d.key_count <= 0) return;
  for (int i = 1; i < d.key_count; i++) {
    if (compare_unsigned(d.key_table[i - 1], d.key_table[i]) >= 0) return;
  }
  // From the last key to the first, so that each byte ends with its first.
  for (int b = 0; b <= 256; b++) x.from[b] = d.key_count;
  for (int i = d.key_count - 1; i >= 0; i--) {
    for (int b = d.key_table[i][0]; b >= 0 && x.from[b] > i; b--) x.from[b] = static_cast<int16_t>(i);
  }
  x.ready = true;
}
