// A checker of a language's built-in tables: given a descriptor and what the
// language is meant to hold, it lists every way in which the tables break
// their format or disagree with the expectation. An empty list means the
// tables are valid.
//
// What is checked:
//   descriptor  the numbers of the descriptor equal the expectation's, and
//               every table reference is set
//   code table  the six leading pairs (0,0) (4,11) (5,11) (6,11) (8,11)
//               (9,11); (11,11) at unknown_code; no pair twice
//   rules       class and string rules counted apart; keys over lower-case
//               word letters with START_MARK only first and END_MARK only
//               last; class-rule values 2 to 9 with keys of one letter,
//               START_MARK + letter, or a doubled letter; string-rule values
//               addressing the start of a string in the bank their key length
//               picks; literal strings of whole (character, class) pairs
//               whose continuation pairs (11, k) follow a letter's pair;
//               class strings one class byte per non-marker key byte and
//               never for a key ending in END_MARK
//   rule strings rule_string_bytes bytes ending in 0; bank 2 starts a
//               string; every non-empty string is addressed by some rule
//   key table   key_count strings, the first empty, strictly ascending as
//               unsigned bytes, bytes from the alphabet, at most
//               max_key_length bytes
//   trie        every path from the root over all 256 labels is followed;
//               the keys that end on a value other than NO_RULE are exactly
//               the expected rules, each with its value; the root is NO_RULE
//   codes       every pair a rule can emit is in the code table, so is
//               (c, 11) for every letter c the working text can hold that
//               has no rule of its own, and every letter's pair in the code
//               table is one that can be produced
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "language/language.h"
#include "language/table_format.h"

struct TableExpectation {
  // The numbers the descriptor must carry.
  int16_t language;
  int16_t key_count;
  int16_t code_count;
  int16_t lowest_code;
  int16_t code_radix;
  int16_t unknown_code;
  int16_t trie_size;
  int16_t bank2_offset;
  // The size of the rule tables.
  int class_rules;        // rules of value 0 to 9
  int string_rules;       // rules of value 10 and more
  int rule_string_bytes;  // bytes of the rule strings, every 0 byte counted
  // The key strings: which bytes they may hold and how many at most.
  std::vector<uint8_t> key_alphabet;
  int max_key_length;
  // Every rule the trie must hold, and no other; keys must outlive the call.
  std::vector<RuleSource> rules;
};

// The problems found, one readable line each; empty when the tables are valid.
std::vector<std::string> check_language_tables(const LanguageDescriptor& descriptor,
                                               const TableExpectation& expected);

// The class bytes 16 + d of the digits in `digits` ("234" gives 18 19 20),
// for key alphabets.
std::vector<uint8_t> class_byte_alphabet(const char* digits);

// Rules written as the languages list them: "Yc 9, Yk 9, ll 40, 0xA4 0xA4 5".
// Items are separated by commas; in each the last word is the value and the
// words before it make the key, where a word 0xHH stands for that byte and
// any other word for its characters. The keys live until the program ends.
// An item that cannot be read gives a rule with an empty key, which the
// checker reports.
std::vector<RuleSource> rules_from_text(const char* text);

// ---- Lookups that tests of the tables share ------------------------------------

// The cell that a walk from the root over the bytes of `key` reaches, or -1.
int table_walk(const LanguageDescriptor& descriptor, const char* key);

// The value a walk over `key` ends on, or -1 when the walk leaves the trie.
int table_rule_value(const LanguageDescriptor& descriptor, const char* key);

// The index of the first code-table pair equal to (character, class_byte),
// or -1 when the table has none.
int table_code_of(const LanguageDescriptor& descriptor, uint8_t character, uint8_t class_byte);

// The bytes of the rule string that a string rule with `key` and `value`
// addresses (bank by key length), up to its 0 byte.
std::vector<uint8_t> table_rule_string(const LanguageDescriptor& descriptor, const char* key, int value);
