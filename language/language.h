// Language layer (language/, language/tables/): built-in tables, descriptors and the current language.
// Uses the format layer (error codes) and the storage layer (setting the cache up).
//
// Languages: the built-in language records and descriptors, the registry of
// descriptors by language code, and the current language.
//
// How a word is stored depends on its language: its class table, its
// phonetic rules, its code table and its key table. Selecting a language
// copies its record and descriptor into the current-language area; every
// step that depends on the language (creating a dictionary, classifying a
// word, computing its bucket key) reads only that area. Selection is also
// where the dictionary engine starts: it sets up the block cache first.
//
// Tables exist for the codes 1, 2, 3, 4, 5, 6, 7 and 10; a source header's
// codes 8, 9, 11 and 12 select language 1. Language 6 carries tables whose
// content equals language 1's.
#pragma once

#include <cstdint>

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
};

constexpr int16_t LANGUAGE_SLOTS = 13;  // registry slots for codes 0 .. 12; 0 is never filled

// Stores `descriptor` in the registry slot of its language, replacing what
// the slot held. 0; -1 (nothing stored) when the code is below 1 or above 12.
// Does not touch dict_error.
int language_register(const LanguageDescriptor* descriptor);

// Makes `record`'s language current: sets up the block cache if it is not
// (failure: -1, nothing changed), then copies the record and the descriptor
// registered for its code into the current-language area, and derives the
// code lookup (code_lookup.h) from its code table. With no
// descriptor registered for the code (a code outside 1 to 12 has none, nor
// has a null record): dict_error 2306, -1, nothing changed.
int language_select(const LanguageRecord* record);

// One fixed entry per built-in record: language_select on that record.
// For a code whose tables are not built in: dict_error 2306, -1.
int language_select_1();
int language_select_2();
int language_select_3();
int language_select_4();
int language_select_5();
int language_select_6();
int language_select_7();
int language_select_10();

// For a language code from a source header: registers the built-in
// descriptor and selects the built-in record of the language the code
// stands for (8, 9, 11 and 12 stand for 1). Any other code without tables
// changes nothing. Results are not reported.
void language_select_for_source(int16_t code);

// The current-language area: all zero before the first selection.
const LanguageRecord& current_language();
const LanguageDescriptor& current_descriptor();

// Whether a language has been selected (its descriptor has tables).
bool language_is_selected();

// The built-in record and descriptor of a code with tables, or nullptr.
const LanguageRecord* language_builtin_record(int16_t code);
const LanguageDescriptor* language_builtin_descriptor(int16_t code);

// The codes that have built-in tables, in ascending order.
constexpr int16_t BUILTIN_LANGUAGES[] = {1, 2, 3, 4, 5, 6, 7, 10};

// Test support: empties the registry, zeroes the current-language area and
// forgets the code lookup.
void language_reset();
