// Language layer (language/, language/tables/): built-in tables, descriptors and language contexts.
// Uses the format layer (status codes).
//
// Languages: the built-in language records and descriptors, the registry
// that lists them, and the language context (Language) every step that
// depends on a language is given explicitly.
//
// How a word is stored depends on its language: its class table, its
// phonetic rules, its code table and its key table, and the few rules its
// descriptor names beside them. A Language holds a copy of a record and a
// descriptor and the code lookup derived from the descriptor; nothing in
// the engine keeps a current language: a dictionary handle owns its
// Language, and the word functions take one as an argument. A Language is
// plain data: it may be copied, and any number of them may be used at once
// from any number of threads.
//
// Tables exist for the codes 1, 2, 3, 4, 5, 6, 7 and 10; a source header's
// codes 8, 9, 11 and 12 stand for language 1 (the registry says so).
// Language 6 carries tables whose content equals language 1's. A new
// language is one table file in language/tables/ and one registry row in
// language.cpp.
#pragma once

#include <cstdint>
#include <span>

// An entry point that a language record refers to. The built-in records
// refer only to language_inert_routine; nothing in a conversion calls one.
using LanguageRoutine = int (*)();

// Returns 0. The one routine every built-in record refers to.
int language_inert_routine();

// Thirteen words that every built-in record shares: 1, 3, 263, 9, 27, 319,
// 64, 192, 448, 512, 1536, 0, 0. Carried as data; nothing reads them.
struct LanguageParameters {
  int16_t words[13];
};

// Thirteen words: the language code, the parameters, eight routines, two
// zero words and a ninth routine.
struct LanguageRecord {
  int16_t language;
  const LanguageParameters* parameters;
  LanguageRoutine routines[8];
  int16_t reserved[2];  // always zero
  LanguageRoutine routine_9;
};

// What the engine needs of a language's tables (see language/tables/).
struct LanguageDescriptor {
  int16_t language;      // equal to the record's
  int16_t key_count;     // key strings in key_table
  int16_t code_count;    // pairs in code_table; codes are 0 .. code_count - 1
  int16_t lowest_code;   // added to both bucket-key bytes; only its low byte counts
  int16_t code_radix;    // splits a bucket index into the two key bytes
  int16_t unknown_code;  // code of a pair the table lacks: the index of (11, 11)
  const uint8_t* const* key_table;  // key_count zero-terminated strings, ascending
  const uint8_t* code_table;        // code_count (character, class) byte pairs
  const uint8_t* class_table;       // 256 bytes; bit CLASS_WORD marks word characters
  const uint8_t* aux_table_1;       // 256 bytes, never consulted
  const uint8_t* aux_table_2;       // 256 bytes, never consulted
  int16_t trie_size;     // cells in each of the three trie arrays
  int16_t bank2_offset;  // where bank 2 begins in rule_strings
  const uint8_t* trie_base;
  const uint8_t* trie_check;
  const uint8_t* trie_value;
  const uint8_t* rule_strings;  // banks 1 and 2, zero-terminated strings back to back
  // The language's rules beyond its tables:
  bool key_letters;  // the class string holds the consonants' letters instead of their class bytes
  bool second_pass;  // the class string comes from a second rewrite of the first form's plain letters
  bool leading_ij;   // a leading IJ counts as one capital (and ij is written IJ under WF_CAPITAL)
};

#include "language/code_lookup.h"
#include "language/key_index.h"
#include "language/rule_steps.h"

// A language context: what every language-dependent step reads.
struct Language {
  LanguageRecord record;
  LanguageDescriptor descriptor;
  CodeLookup lookup;  // derived from descriptor's code table
  RuleSteps rule_steps;  // derived from descriptor's rule trie
  KeyIndex key_index;    // derived from descriptor's key table
  bool encodable;        // derived: the descriptor holds every table and count the encoding reads
};

constexpr int16_t LANGUAGE_SLOTS = 13;  // language codes 1 .. 12 can be given; 0 never is

// Makes `out` the language of `record` with the tables of `descriptor`
// (copied; the tables themselves are referred to) and derives its code
// lookup, the steps of its rule trie, the index of its key table and whether
// it can encode words. 0; DICT_ERR_NO_DESCRIPTOR with `out` zeroed when either is
// nullptr, the two language codes differ or the code is below 1 or above 12.
int language_use(Language* out, const LanguageRecord* record, const LanguageDescriptor* descriptor);

// Makes `out` the built-in language `code` (a copy of language_builtin).
// 0; DICT_ERR_NO_DESCRIPTOR with `out` zeroed for a code without tables.
int language_load(Language* out, int16_t code);

// The built-in language `code`, made once for the whole process (at the
// first call for that code, safely under threads) and never changed after:
// a shared constant. nullptr for a code without tables.
const Language* language_builtin(int16_t code);

// The code with tables that a source header's language code stands for:
// the code itself when it has tables, the code the registry names for it
// (8, 9, 11 and 12 stand for 1), 0 for any other.
int16_t language_for_source(int16_t code);

// Whether `language` holds usable tables (its descriptor refers to its key,
// code and class tables, with a key count and radix and trie size above 0).
// A zeroed Language is not usable.
bool language_is_selected(const Language& language);

// The built-in record and descriptor of a code with tables, or nullptr.
const LanguageRecord* language_builtin_record(int16_t code);
const LanguageDescriptor* language_builtin_descriptor(int16_t code);

// The name ("english") and the tag, language and region ("en_US"), of a
// code with tables, from its registry row; nullptr for any other code.
const char* language_builtin_name(int16_t code);
const char* language_builtin_tag(int16_t code);

// The codes that have built-in tables, in ascending order: one per row of
// the registry, and made from it. Tests iterate over it.
extern const std::span<const int16_t> BUILTIN_LANGUAGES;
