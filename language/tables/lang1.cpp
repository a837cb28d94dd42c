// Language 1: its descriptor over the tables of lang1_tables.h.

#include "language/tables/builtin_tables.h"
#include "language/tables/lang1_tables.h"

const LanguageDescriptor LANGUAGE_1_DESCRIPTOR = {
    1,
    language_1::KEY_COUNT,
    language_1::CODE_COUNT,
    language_1::LOWEST_CODE,
    language_1::CODE_RADIX,
    language_1::UNKNOWN_CODE,
    language_1::KEY_REFS.ref,
    language_1::CODE_TABLE.bytes,
    language_1::CLASS_TABLE.value,
    language_1::AUX_TABLE,
    language_1::AUX_TABLE,
    language_1::TRIE_SIZE,
    language_1::BANK2_OFFSET,
    language_1::TRIE.base,
    language_1::TRIE.check,
    language_1::TRIE.value,
    language_1::RULE_STRINGS.bytes,
};
