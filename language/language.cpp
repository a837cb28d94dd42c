// The built-in language records, the registry of descriptors and the
// current-language area.

#include "language/language.h"

#include "storage/block_cache.h"
#include "format/dict_error.h"
#include "language/code_lookup.h"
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

// One row per language with tables: its record and its descriptor.
struct BuiltinLanguage {
  LanguageRecord record;
  const LanguageDescriptor* descriptor;
};

const BuiltinLanguage BUILTINS[] = {
    {builtin_record(1), &LANGUAGE_1_DESCRIPTOR},
    {builtin_record(2), &LANGUAGE_2_DESCRIPTOR},
    {builtin_record(3), &LANGUAGE_3_DESCRIPTOR},
    {builtin_record(4), &LANGUAGE_4_DESCRIPTOR},
    {builtin_record(5), &LANGUAGE_5_DESCRIPTOR},
    {builtin_record(6), &LANGUAGE_6_DESCRIPTOR},
    {builtin_record(7), &LANGUAGE_7_DESCRIPTOR},
    {builtin_record(10), &LANGUAGE_10_DESCRIPTOR},
};

const BuiltinLanguage* builtin(int16_t code) {
  for (const BuiltinLanguage& b : BUILTINS) {
    if (b.record.language == code) return &b;
  }
  return nullptr;
}

struct LanguageState {
  const LanguageDescriptor* registry[LANGUAGE_SLOTS];
  LanguageRecord current;
  LanguageDescriptor descriptor;
};

LanguageState state;

bool registrable(int16_t code) { return code >= 1 && code < LANGUAGE_SLOTS; }

int select_builtin(int16_t code) {
  const BuiltinLanguage* b = builtin(code);
  if (b == nullptr) {
    dict_set_error(DICT_ERR_NO_DESCRIPTOR);
    return -1;
  }
  return language_select(&b->record);
}

}  // namespace

int language_register(const LanguageDescriptor* descriptor) {
  if (descriptor == nullptr || !registrable(descriptor->language)) return -1;
  state.registry[descriptor->language] = descriptor;
  return 0;
}

int language_select(const LanguageRecord* record) {
  if (cache_init() != 0) return -1;
  // A code outside the registry has no slot, so it has no descriptor either.
  const LanguageDescriptor* d = nullptr;
  if (record != nullptr && registrable(record->language)) d = state.registry[record->language];
  if (d == nullptr) {
    dict_set_error(DICT_ERR_NO_DESCRIPTOR);
    return -1;
  }
  state.current = *record;
  state.descriptor = *d;
  code_lookup_build(*d);
  return 0;
}

int language_select_1() { return select_builtin(1); }
int language_select_2() { return select_builtin(2); }
int language_select_3() { return select_builtin(3); }
int language_select_4() { return select_builtin(4); }
int language_select_5() { return select_builtin(5); }
int language_select_6() { return select_builtin(6); }
int language_select_7() { return select_builtin(7); }
int language_select_10() { return select_builtin(10); }

void language_select_for_source(int16_t code) {
  if (code == 8 || code == 9 || code == 11 || code == 12) code = 1;
  const BuiltinLanguage* b = builtin(code);
  if (b == nullptr) return;
  language_register(b->descriptor);
  language_select(&b->record);
}

const LanguageRecord& current_language() { return state.current; }

const LanguageDescriptor& current_descriptor() { return state.descriptor; }

bool language_is_selected() {
  const LanguageDescriptor& d = state.descriptor;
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

void language_reset() {
  state = LanguageState{};
  code_lookup_reset();
}
