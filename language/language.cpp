// The built-in language records, the registry of built-in languages and
// the making of language contexts.

#include "language/language.h"

#include <cstddef>
#include <mutex>

#include "format/status.h"
#include "language/tables/builtin_tables.h"

int language_inert_routine() { return 0; }

namespace {

constexpr LanguageParameters PARAMETERS = {.words = {1, 3, 263, 9, 27, 319, 64, 192, 448, 512, 1536, 0, 0}};

constexpr LanguageRecord builtin_record(int16_t code) {
  LanguageRoutine r = language_inert_routine;
  return LanguageRecord{
      .language = code,
      .parameters = &PARAMETERS,
      .routines = {r, r, r, r, r, r, r, r},
      .reserved = {0, 0},
      .routine_9 = r,
  };
}

// One row per language with tables: its record, its descriptor, the other
// codes a source header may give for it (0: no more), and the name and tag
// (language and region) users and other spelling checkers know it by.
struct BuiltinLanguage {
  LanguageRecord record;
  const LanguageDescriptor* descriptor;
  int16_t also_for[4];
  const char* name;
  const char* tag;
};

// The registry. A new language: its table file and one row here.
constexpr BuiltinLanguage BUILTINS[] = {
    {builtin_record(1), &LANGUAGE_1_DESCRIPTOR, {8, 9, 11, 12}, "english", "en_US"},
    {builtin_record(2), &LANGUAGE_2_DESCRIPTOR, {}, "german", "de_DE"},
    {builtin_record(3), &LANGUAGE_3_DESCRIPTOR, {}, "french", "fr_FR"},
    {builtin_record(4), &LANGUAGE_4_DESCRIPTOR, {}, "spanish", "es_ES"},
    {builtin_record(5), &LANGUAGE_5_DESCRIPTOR, {}, "italian", "it_IT"},
    {builtin_record(6), &LANGUAGE_6_DESCRIPTOR, {}, "british", "en_GB"},
    {builtin_record(7), &LANGUAGE_7_DESCRIPTOR, {}, "swedish", "sv_SE"},
    {builtin_record(10), &LANGUAGE_10_DESCRIPTOR, {}, "dutch", "nl_NL"},
};
constexpr size_t BUILTIN_COUNT = sizeof(BUILTINS) / sizeof(BUILTINS[0]);

struct BuiltinCodes {
  int16_t code[BUILTIN_COUNT];
};

constexpr BuiltinCodes builtin_codes() {
  BuiltinCodes c{};
  for (size_t i = 0; i < BUILTIN_COUNT; i++) {
    if (i > 0 && BUILTINS[i].record.language <= BUILTINS[i - 1].record.language) throw "rows out of order";
    c.code[i] = BUILTINS[i].record.language;
  }
  return c;
}

constexpr BuiltinCodes CODES = builtin_codes();

const BuiltinLanguage* builtin(int16_t code) {
  for (const BuiltinLanguage& b : BUILTINS) {
    if (b.record.language == code) return &b;
  }
  return nullptr;
}

bool registrable(int16_t code) { return code >= 1 && code < LANGUAGE_SLOTS; }

// Every built-in language, each made at the first call for it (once,
// safely under threads) and constant from then on. A conversion uses one
// or two of them; the derived lookups of the others are never made, and
// their pages never touched.
struct BuiltinContexts {
  std::once_flag made[BUILTIN_COUNT];
  Language language[BUILTIN_COUNT];
};

const Language* context(size_t i) {
  static BuiltinContexts contexts;  // constant-initialized: nothing runs before main
  std::call_once(contexts.made[i],
                 [i] { language_use(&contexts.language[i], &BUILTINS[i].record, BUILTINS[i].descriptor); });
  return &contexts.language[i];
}

}  // namespace

constinit const std::span<const int16_t> BUILTIN_LANGUAGES{CODES.code};

int language_use(Language* out, const LanguageRecord* record, const LanguageDescriptor* descriptor) {
  *out = Language{};
  if (record == nullptr || descriptor == nullptr || !registrable(record->language) ||
      descriptor->language != record->language) {
    return DICT_ERR_NO_DESCRIPTOR;
  }
  out->record = *record;
  out->descriptor = *descriptor;
  code_lookup_build(*descriptor, &out->lookup);
  rule_steps_build(*descriptor, &out->rule_steps);
  key_index_build(*descriptor, &out->key_index);
  // Checked once here, since every word the language encodes would ask.
  const LanguageDescriptor& d = *descriptor;
  out->encodable = language_is_selected(*out) && d.trie_base != nullptr && d.trie_check != nullptr &&
                   d.trie_value != nullptr && d.rule_strings != nullptr && d.code_count > 0 && d.unknown_code >= 0 &&
                   d.unknown_code < d.code_count;
  return 0;
}

const Language* language_builtin(int16_t code) {
  for (size_t i = 0; i < BUILTIN_COUNT; i++) {
    if (BUILTINS[i].record.language == code) return context(i);
  }
  return nullptr;
}

int language_load(Language* out, int16_t code) {
  const Language* l = language_builtin(code);
  if (l == nullptr) {
    *out = Language{};
    return DICT_ERR_NO_DESCRIPTOR;
  }
  *out = *l;
  return 0;
}

int16_t language_for_source(int16_t code) {
  for (const BuiltinLanguage& b : BUILTINS) {
    if (b.record.language == code) return code;
    for (int16_t other : b.also_for) {
      if (other != 0 && other == code) return b.record.language;
    }
  }
  return 0;
}

bool language_is_selected(const Language& language) {
  const LanguageDescriptor& d = language.descriptor;
  return d.key_table != nullptr && d.code_table != nullptr && d.class_table != nullptr && d.key_count > 0 &&
         d.code_radix > 0 && d.trie_size > 0;
}

const LanguageRecord* language_builtin_record(int16_t code) {
  const BuiltinLanguage* b = builtin(code);
  return b == nullptr ? nullptr : &b->record;
}

const LanguageDescriptor* language_builtin_descriptor(int16_t code) {
  const BuiltinLanguage* b = builtin(code);
  return b == nullptr ? nullptr : b->descriptor;
}

const char* language_builtin_name(int16_t code) {
  const BuiltinLanguage* b = builtin(code);
  return b == nullptr ? nullptr : b->name;
}

const char* language_builtin_tag(int16_t code) {
  const BuiltinLanguage* b = builtin(code);
  return b == nullptr ? nullptr : b->tag;
}
