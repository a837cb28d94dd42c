// The first step of the phonetic rewrite: for one language, the trie cell
// every byte leads to from the root of its rule trie, so that a position of
// the working text where no rule begins is known in one look-up, and the
// walk of the others starts one cell down.
//
// It is derived from a descriptor's trie arrays when a Language is made
// (language.h) and is part of that Language. cell[b] is the root's child
// for b, as trie_child finds it, or 0 when the root has none: the root is
// cell 0 and is never anyone's child, since every child lies at a base of 1
// or more plus its label.
//
// A descriptor without trie arrays gets no table; `ready` then says so and
// the rewrite walks from the root.
#pragma once

#include <cstdint>

struct LanguageDescriptor;

struct RuleStarts {
  bool ready;
  uint16_t cell[256];  // per byte: the root's child cell, or 0
};

// Builds the table of `descriptor`'s rule trie into `out`, replacing what it
// held; a descriptor without trie arrays, or with a trie size below 1,
// leaves `out` not ready.
void rule_starts_build(const LanguageDescriptor& descriptor, RuleStarts* out);
