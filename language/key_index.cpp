// The index of a key table by its keys' first bytes, derived from the table.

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

// The first two bytes of a key, the second 0 after a 0.
uint8_t second_byte(const uint8_t* key) { return key[0] == 0 ? 0 : key[1]; }

// The slots and the counts of keys below each pair of slots. The keys are
// ascending, so their pairs of slots are too, and one walk over them fills
// the table in order.
void build_pairs(const LanguageDescriptor& d, KeyIndex& x) {
  bool present[256] = {};
  for (int i = 0; i < d.key_count; i++) {
    present[d.key_table[i][0]] = true;
    present[second_byte(d.key_table[i])] = true;
  }
  int distinct = 0;
  for (int b = 0; b < 256; b++) {
    if (present[b]) {
      if (2 * distinct + 2 > KEY_PAIR_SLOTS - 1) return;
      x.slot[b] = static_cast<uint8_t>(2 * distinct + 1);
      distinct++;
    } else {
      x.slot[b] = static_cast<uint8_t>(2 * distinct);
    }
  }
  int key = 0;
  for (int s = 0; s < KEY_PAIR_SLOTS; s++) {
    for (int t = 0; t < KEY_PAIR_SLOTS; t++) {
      while (key < d.key_count) {
        const int ks = x.slot[d.key_table[key][0]];
        const int kt = x.slot[second_byte(d.key_table[key])];
        if (ks > s || (ks == s && kt >= t)) break;
        key++;
      }
      x.below[s][t] = static_cast<int16_t>(key);
    }
  }
  x.pairs_ready = true;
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
  build_pairs(d, x);
  if (d.key_count <= KEY_HEADS) {
    for (int i = 0; i < d.key_count; i++) x.head[i] = key_head(d.key_table[i]);
    x.heads_ready = true;
  }
  x.ready = true;
}
