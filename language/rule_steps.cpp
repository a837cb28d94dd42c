// The walk of a rule trie as one table, derived from its arrays.

#include "language/rule_steps.h"

#include "language/language.h"
#include "language/table_format.h"

void rule_steps_build(const LanguageDescriptor& d, RuleSteps* out) {
  RuleSteps& s = *out;
  s = RuleSteps{};
  if (d.trie_base == nullptr || d.trie_check == nullptr || d.trie_size <= 0 || d.trie_size > RULE_STEP_CELLS) {
    return;
  }
  int columns = 0;
  // Every child of every cell: the cells g from the cell's base on whose
  // check holds their distance from the base, that is their label.
  for (int cell = 0; cell < d.trie_size; cell++) {
    const int base = d.trie_base[cell];
    if (base == 0) continue;
    for (int g = base; g < d.trie_size && g - base < 256; g++) {
      const int label = g - base;
      if (d.trie_check[g] != label) continue;
      const uint8_t byte = static_cast<uint8_t>(label + 88);  // the inverse of trie_label
      if (s.column[byte] == 0) {
        if (columns == RULE_STEP_COLUMNS - 1) {
          s = RuleSteps{};
          return;
        }
        s.column[byte] = static_cast<uint8_t>(++columns);
      }
      s.child[cell][s.column[byte]] = static_cast<uint8_t>(g);
    }
  }
  // The first two steps from the root, as the walk takes them one by one.
  const auto value_of = [&d](int cell) { return d.trie_value != nullptr ? d.trie_value[cell] : NO_RULE; };
  for (int first = 0; first < RULE_STEP_COLUMNS; first++) {
    for (int second = 0; second < RULE_STEP_COLUMNS; second++) {
      RuleStart& r = s.start[first][second];
      r = RuleStart{0, 0, 0, NO_RULE};
      const int one = s.child[0][first];
      if (one == 0) continue;
      r = RuleStart{static_cast<uint8_t>(one), 1, 0, NO_RULE};
      if (value_of(one) != NO_RULE) {
        r.match_length = 1;
        r.value = value_of(one);
      }
      const int two = s.child[one][second];
      if (two == 0) continue;
      r.cell = static_cast<uint8_t>(two);
      r.steps = 2;
      if (value_of(two) != NO_RULE) {
        r.match_length = 2;
        r.value = value_of(two);
      }
    }
  }
  s.ready = true;
}
