// The format of a language's phonetic tables, and the compile-time builders
// that turn their readable source lists into the arrays a descriptor refers
// to. Each language's tables live in language/tables/, one file each.
//
// Byte vocabulary of the rewritten word, a sequence of (character, class)
// pairs:
//
//   BYTE     AS CHARACTER                         AS CLASS
//   8        LITERAL_MARK: exact spelling follows -
//   9        REPEAT_MARK: the letter before again -
//   11       first unit of a continuation pair    NO_CLASS: no sound class
//   16 + v   -                                    sound class v (0 to 9)
//
// Classes 2 to 9 (bytes 18 to 25) occur in the tables; 24 is the vowels'.
//
// Code table: code_count (character, class) pairs; a pair's index is its
// code. Every language begins with (0,0) (4,11) (5,11) (6,11) (8,11) (9,11)
// and has (11,11) at unknown_code. A pair (11, k) with k != 11 is a
// continuation pair: the second unit of one character.
//
// Rule trie: a double-array trie over the working text ('Y' START_MARK, the
// word's characters, 'Z' END_MARK). The label of byte b is (b - 88) mod 256.
// Cell 0 is the root. The child of cell s for byte b is g = base[s] +
// label(b) when base[s] != 0, g < trie_size and check[g] == label(b). The
// cell a rule's key reaches holds its value (0 to 126); NO_RULE (127) marks a
// cell on the way to longer keys, and the root.
//
// Rule values: below 10 a class rule (the first character gets class v +
// 16; keys are one character, 'Y' and one character, or a doubled letter);
// 10 or more a string rule, whose string is at rule_strings[v - 10] for a
// key of exactly two bytes (bank 1) and at rule_strings[bank2_offset + v -
// 10] otherwise (bank 2). A string whose first byte is 0x41 or more is a
// literal string of (character, class) pairs replacing the whole match;
// otherwise it is a class string with one class byte per non-marker key byte.
//
// Key table: key_count zero-terminated key strings, distinct and strictly
// ascending as unsigned bytes, the first one empty. A key string's position
// is its bucket index.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t LITERAL_MARK = 8;
constexpr uint8_t REPEAT_MARK = 9;
constexpr uint8_t NO_CLASS = 11;
constexpr uint8_t START_MARK = 'Y';
constexpr uint8_t END_MARK = 'Z';
constexpr uint8_t NO_RULE = 127;
constexpr int16_t FIRST_STRING_RULE = 10;  // rule values from here on are string rules

constexpr uint8_t trie_label(uint8_t b) { return static_cast<uint8_t>(b - 88); }

// One (character, class) pair of a code table.
struct CodePair {
  uint8_t character;
  uint8_t class_byte;
};

// One rule as the language defines it: its key (bytes of the working text,
// as a string literal, so "Ych", "tiousZ" or "\xA4\xA4") and its value.
struct RuleSource {
  const char* key;
  uint8_t value;
};

// ---- The rule trie ------------------------------------------------------

template <int Size>
struct RuleTrie {
  uint8_t base[Size];
  uint8_t check[Size];
  uint8_t value[Size];
};

namespace table_build {

constexpr int cstr_length(const char* s) {
  int n = 0;
  while (s[n] != 0) n++;
  return n;
}

constexpr bool same_prefix(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace table_build

// Builds the trie of `rules` into exactly Size cells. Every node of the
// trie of keys gets a base of its own (distinct bases are what makes a check
// array of bare labels unambiguous: a cell at position p with label l can
// only be the child of the node whose base is p - l), chosen first-fit,
// the nodes whose children have the largest labels first: an accented
// letter's label leaves such a node few bases below Size. Unused cells get check 0, the label of 'X', a byte
// that never occurs in the working text. Fails to compile (a throw in a
// constant expression) when the rules do not fit, a key is empty or doubled,
// or a value is out of range.
template <int Size, int Count>
constexpr RuleTrie<Size> build_rule_trie(const RuleSource (&rules)[Count]) {
  using table_build::cstr_length;
  using table_build::same_prefix;
  static_assert(Size > 0 && Size <= 256 + 256, "trie size out of range");
  constexpr int kMaxNodes = 1024;
  // A node is a distinct key prefix, named by (a rule that has it, length).
  int node_rule[kMaxNodes] = {};
  int node_length[kMaxNodes] = {};
  int node_cell[kMaxNodes] = {};
  int nodes = 1;  // node 0: the root, the empty prefix
  node_rule[0] = 0;
  node_length[0] = 0;
  int max_length = 0;
  for (int r = 0; r < Count; r++) {
    int len = cstr_length(rules[r].key);
    if (len == 0) throw "a rule key is empty";
    if (rules[r].value >= NO_RULE) throw "a rule value is out of range";
    for (int q = 0; q < r; q++) {
      if (cstr_length(rules[q].key) == len && same_prefix(rules[q].key, rules[r].key, len)) throw "doubled key";
    }
    if (len > max_length) max_length = len;
  }
  // Breadth-first: all prefixes of length 1, then 2, ...
  for (int len = 1; len <= max_length; len++) {
    for (int r = 0; r < Count; r++) {
      if (cstr_length(rules[r].key) < len) continue;
      bool seen = false;
      for (int n = 1; n < nodes && !seen; n++) {
        seen = node_length[n] == len && same_prefix(rules[node_rule[n]].key, rules[r].key, len);
      }
      if (seen) continue;
      if (nodes == kMaxNodes) throw "too many trie nodes";
      node_rule[nodes] = r;
      node_length[nodes] = len;
      nodes++;
    }
  }
  RuleTrie<Size> trie{};
  bool used[Size] = {};
  bool base_taken[Size + 256] = {};
  for (int i = 0; i < Size; i++) trie.value[i] = NO_RULE;
  used[0] = true;
  node_cell[0] = 0;
  // The largest label among each node's children (-1: no children).
  int widest[kMaxNodes] = {};
  for (int n = 0; n < nodes; n++) {
    widest[n] = -1;
    for (int c = 1; c < nodes; c++) {
      if (node_length[c] != node_length[n] + 1) continue;
      if (!same_prefix(rules[node_rule[c]].key, rules[node_rule[n]].key, node_length[n])) continue;
      int label = trie_label(static_cast<uint8_t>(rules[node_rule[c]].key[node_length[n]]));
      if (label > widest[n]) widest[n] = label;
    }
  }
  int node_base[kMaxNodes] = {};
  bool placed[kMaxNodes] = {};
  for (int round = 0; round < nodes; round++) {
    // Next: the node with the largest child label, which has the fewest
    // bases to choose from; among equals the first in breadth-first order.
    int n = -1;
    for (int m = 0; m < nodes; m++) {
      if (!placed[m] && widest[m] >= 0 && (n < 0 || widest[m] > widest[n])) n = m;
    }
    if (n < 0) break;
    placed[n] = true;
    // Children of node n: the nodes one byte longer with n's prefix.
    int children[256] = {};
    int child_count = 0;
    for (int c = 1; c < nodes; c++) {
      if (node_length[c] != node_length[n] + 1) continue;
      if (!same_prefix(rules[node_rule[c]].key, rules[node_rule[n]].key, node_length[n])) continue;
      children[child_count++] = c;
    }
    int chosen = 0;
    for (int b = 1; b < 256 && chosen == 0; b++) {
      if (base_taken[b]) continue;
      bool fits = true;
      for (int i = 0; i < child_count && fits; i++) {
        uint8_t byte = static_cast<uint8_t>(rules[node_rule[children[i]]].key[node_length[n]]);
        int g = b + trie_label(byte);
        fits = g < Size && !used[g];
      }
      if (fits) chosen = b;
    }
    if (chosen == 0) throw "the rules do not fit the trie size";
    base_taken[chosen] = true;
    node_base[n] = chosen;
    for (int i = 0; i < child_count; i++) {
      int c = children[i];
      uint8_t byte = static_cast<uint8_t>(rules[node_rule[c]].key[node_length[n]]);
      int g = chosen + trie_label(byte);
      used[g] = true;
      node_cell[c] = g;
      trie.check[g] = trie_label(byte);
    }
  }
  for (int n = 0; n < nodes; n++) trie.base[node_cell[n]] = static_cast<uint8_t>(node_base[n]);
  for (int n = 1; n < nodes; n++) {
    for (int r = 0; r < Count; r++) {
      if (cstr_length(rules[r].key) == node_length[n] &&
          same_prefix(rules[r].key, rules[node_rule[n]].key, node_length[n])) {
        trie.value[node_cell[n]] = rules[r].value;
      }
    }
  }
  return trie;
}

// The child of cell `cell` for byte `b` in a descriptor's trie arrays, or -1.
inline int trie_child(const uint8_t* base, const uint8_t* check, int size, int cell, uint8_t b) {
  if (base[cell] == 0) return -1;
  int g = base[cell] + trie_label(b);
  if (g >= size || check[g] != trie_label(b)) return -1;
  return g;
}

// ---- Code tables ------------------------------------------------------------

// The code_count * 2 bytes a descriptor's code_table refers to, built from a
// readable list of pairs.
template <int Count>
struct CodeTable {
  uint8_t bytes[2 * Count];
};

template <int Count>
constexpr CodeTable<Count> build_code_table(const CodePair (&pairs)[Count]) {
  CodeTable<Count> table{};
  for (int i = 0; i < Count; i++) {
    table.bytes[2 * i] = pairs[i].character;
    table.bytes[2 * i + 1] = pairs[i].class_byte;
  }
  return table;
}

// ---- Rule strings -----------------------------------------------------------

// One rule string as a readable row of bytes: {11, 18} or {'l', 11, 9, 11}.
// The row ends at its first 0 byte; at most RULE_STRING_MAX bytes.
constexpr int RULE_STRING_MAX = 15;
struct RuleBytes {
  uint8_t bytes[RULE_STRING_MAX + 1];
};

namespace table_build {

constexpr int row_length(const RuleBytes& row) {
  int n = 0;
  while (n <= RULE_STRING_MAX && row.bytes[n] != 0) n++;
  if (n > RULE_STRING_MAX) throw "a rule string has no room for its 0 byte";
  return n;
}

}  // namespace table_build

// Bytes the strings take back to back, each with its 0 byte.
template <int Count>
constexpr int rule_strings_size(const RuleBytes (&strings)[Count]) {
  int size = 0;
  for (int i = 0; i < Count; i++) size += table_build::row_length(strings[i]) + 1;
  return size;
}

// Where string `index` of the list begins once the strings are laid back to
// back (index Count: the size of the whole). Bank 2 begins at the offset of
// its first string.
template <int Count>
constexpr int rule_string_offset(const RuleBytes (&strings)[Count], int index) {
  int at = 0;
  for (int i = 0; i < index; i++) at += table_build::row_length(strings[i]) + 1;
  return at;
}

template <int Size>
struct RuleStrings {
  uint8_t bytes[Size];
};

// Lays `strings` back to back, in list order (bank 1 first, then bank 2).
template <int Size, int Count>
constexpr RuleStrings<Size> build_rule_strings(const RuleBytes (&strings)[Count]) {
  RuleStrings<Size> pool{};
  int at = 0;
  for (int i = 0; i < Count; i++) {
    int n = table_build::row_length(strings[i]);
    if (at + n + 1 > Size) throw "rule strings do not fit";
    for (int k = 0; k < n; k++) pool.bytes[at++] = strings[i].bytes[k];
    pool.bytes[at++] = 0;
  }
  if (at != Size) throw "rule string size mismatch";
  return pool;
}

// Whether the string rule (key, value) addresses exactly `expected` in
// `pool`: the offset its key length selects lies in the right bank, a string
// begins there, and its bytes up to the 0 byte are those of `expected`.
constexpr bool rule_string_matches(const uint8_t* pool, int size, int bank2_offset, const char* key,
                                   uint8_t value, const RuleBytes& expected) {
  if (value < FIRST_STRING_RULE || value >= NO_RULE) return false;
  bool bank1 = table_build::cstr_length(key) == 2;
  int offset = (bank1 ? 0 : bank2_offset) + value - FIRST_STRING_RULE;
  if (offset >= size) return false;
  if (bank1 && offset >= bank2_offset) return false;
  if (offset > 0 && pool[offset - 1] != 0) return false;
  int n = table_build::row_length(expected);
  if (offset + n >= size) return false;
  for (int k = 0; k < n; k++) {
    if (pool[offset + k] != expected.bytes[k]) return false;
  }
  return pool[offset + n] == 0;
}

// A string rule written with the string its value is meant to address, so
// that a language file can check its values against its rule strings as it
// compiles (see rule_string_matches).
struct StringRuleSource {
  const char* key;
  uint8_t value;
  RuleBytes string;
};

template <int Count>
constexpr bool string_rules_match(const uint8_t* pool, int size, int bank2_offset,
                                  const StringRuleSource (&rules)[Count]) {
  for (int i = 0; i < Count; i++) {
    if (!rule_string_matches(pool, size, bank2_offset, rules[i].key, rules[i].value, rules[i].string)) return false;
  }
  return true;
}

// The class rules followed by the string rules, as the one list the trie is
// built from.
template <int Count>
struct RuleList {
  RuleSource rules[Count];
};

template <int ClassCount, int StringCount>
constexpr RuleList<ClassCount + StringCount> rule_list(const RuleSource (&class_rules)[ClassCount],
                                                       const StringRuleSource (&string_rules)[StringCount]) {
  RuleList<ClassCount + StringCount> list{};
  for (int i = 0; i < ClassCount; i++) {
    if (class_rules[i].value >= FIRST_STRING_RULE) throw "a class rule has a string rule's value";
    list.rules[i] = class_rules[i];
  }
  for (int i = 0; i < StringCount; i++) {
    if (string_rules[i].value < FIRST_STRING_RULE) throw "a string rule has a class rule's value";
    list.rules[ClassCount + i] = RuleSource{string_rules[i].key, string_rules[i].value};
  }
  return list;
}

// ---- Key tables -----------------------------------------------------------

// A key table built from readable key strings: in the class-byte languages
// each digit d stands for the class byte 16 + d ("22" is 18 18); with
// Letters the strings are taken as they are (language 2). `pool` holds the
// strings back to back, each with its 0 byte; `offset[i]` is where string i
// begins.
template <int Count, int PoolSize>
struct KeyTable {
  uint8_t pool[PoolSize];
  int offset[Count];
};

template <int Count>
constexpr int key_pool_size(const char* const (&keys)[Count]) {
  int size = 0;
  for (int i = 0; i < Count; i++) size += table_build::cstr_length(keys[i]) + 1;
  return size;
}

template <int Count, int PoolSize>
constexpr KeyTable<Count, PoolSize> build_key_table(const char* const (&keys)[Count], bool digits) {
  KeyTable<Count, PoolSize> table{};
  int at = 0;
  for (int i = 0; i < Count; i++) {
    table.offset[i] = at;
    for (const char* p = keys[i]; *p != 0; p++) {
      uint8_t c = static_cast<uint8_t>(*p);
      if (digits) {
        if (c < '0' || c > '9') throw "a key string holds a character that is not a digit";
        c = static_cast<uint8_t>(16 + (c - '0'));
      }
      table.pool[at++] = c;
    }
    table.pool[at++] = 0;
  }
  if (at != PoolSize) throw "key pool size mismatch";
  return table;
}

// The key_count references a descriptor needs, pointing into a KeyTable of
// static storage.
template <int Count, int PoolSize>
struct KeyRefs {
  const uint8_t* ref[Count];
};

template <int Count, int PoolSize>
constexpr KeyRefs<Count, PoolSize> key_refs(const KeyTable<Count, PoolSize>& table) {
  KeyRefs<Count, PoolSize> refs{};
  for (int i = 0; i < Count; i++) refs.ref[i] = &table.pool[table.offset[i]];
  return refs;
}

// ---- Class tables ---------------------------------------------------------

// A run of characters that share one class-table value.
struct ClassRange {
  uint8_t first;
  uint8_t last;
  uint8_t value;
};

// A 256-byte class table: every byte 0 unless a range gives it a value
// (later ranges win).
struct ClassTable {
  uint8_t value[256];
};

template <int Count>
constexpr ClassTable build_class_table(const ClassRange (&ranges)[Count]) {
  ClassTable table{};
  for (int r = 0; r < Count; r++) {
    for (int c = ranges[r].first; c <= ranges[r].last; c++) table.value[c] = ranges[r].value;
  }
  return table;
}
