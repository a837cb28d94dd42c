// The steps of the phonetic rewrite's walk through a language's rule trie,
// one look-up each: for every cell of the trie and every byte, the child
// cell the byte leads to, as trie_child finds it in the trie arrays.
//
// It is derived from a descriptor's trie arrays when a Language is made
// (language.h) and is part of that Language. Bytes are first turned into
// columns, since only the few bytes that some rule's key holds lead
// anywhere:
//
//   PART      SIZE               CONTENT
//   column    256 bytes          per byte: 0 when no cell has a child for
//                                it, else its column (1 or more)
//   child     RULE_STEP_CELLS    per cell and column: the child cell, or 0
//             x RULE_STEP_COLUMNS when there is none (column 0: always 0)
//   start     RULE_STEP_COLUMNS  per two columns: the first two steps of a
//             x RULE_STEP_COLUMNS walk from the root, one look-up for both
//             x 4 bytes          (most walks end within them)
//
// A child is never cell 0: that is the root, and every child lies at a base
// of 1 or more plus its label, so 0 can say "no child".
//
// A descriptor without trie arrays, with more cells than RULE_STEP_CELLS or
// with more distinct key bytes than RULE_STEP_COLUMNS - 1 (none of the
// built-in ones comes near) gets no table; `ready` then says so and the
// rewrite walks the trie arrays themselves.
#pragma once

#include <cstdint>

struct LanguageDescriptor;

constexpr int RULE_STEP_CELLS = 256;
constexpr int RULE_STEP_COLUMNS = 64;

// The first two steps from the root, for every two columns: where they
// lead and the longest rule they match.
struct RuleStart {
  uint8_t cell;          // the cell reached: after two steps, else after one, else 0
  uint8_t steps;         // 0, 1 or 2: the steps taken before the walk stopped (2: it may go on)
  uint8_t match_length;  // 0, 1 or 2: the longest key matched on the way
  uint8_t value;         // its value (NO_RULE with no match)
};

struct RuleSteps {
  bool ready;
  uint8_t column[256];                                 // per byte: 0, or its column
  uint8_t child[RULE_STEP_CELLS][RULE_STEP_COLUMNS];  // per cell and column: child cell, or 0
  RuleStart start[RULE_STEP_COLUMNS][RULE_STEP_COLUMNS];  // per two columns from the root
};

// Builds the table of `descriptor`'s rule trie into `out`, replacing what it
// held; a descriptor the table cannot describe leaves `out` not ready.
void rule_steps_build(const LanguageDescriptor& descriptor, RuleSteps* out);

// The child of `cell` for `byte`, or 0. Needs `steps.ready`.
inline int rule_step(const RuleSteps& steps, int cell, uint8_t byte) {
  return steps.child[cell][steps.column[byte]];
}
