// Language 6: the tables of language 1 under its own language code. The
// arrays are language 1's own objects, so the two descriptors differ only in
// their language word.

#include "language/tables/builtin_tables.h"
#include "language/tables/lang1_tables.h"

const LanguageDescriptor LANGUAGE_6_DESCRIPTOR = {
    6,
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
