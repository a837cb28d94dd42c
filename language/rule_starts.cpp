// The root step of a rule trie, derived from its arrays.

#include "language/rule_starts.h"

#include "language/language.h"
#include "language/table_format.h"

void rule_starts_build(const LanguageDescriptor& d, RuleStarts* out) {
  RuleStarts& s = *out;
  s = RuleStarts{};
  if (d.trie_base == nullptr || d.trie_check == nullptr || d.trie_size <= 0) return;
  for (int b = 0; b < 256; b++) {
    const int child = trie_child(d.trie_base, d.trie_check, d.trie_size, 0, static_cast<uint8_t>(b));
    s.cell[b] = child < 0 ? 0 : static_cast<uint16_t>(child);
  }
  s.ready = true;
}
