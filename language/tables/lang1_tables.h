// The tables of language 1 and the descriptor over them. Language 6 carries
// the same tables, so they are defined here once (inline, one object in the
// whole program) and both descriptors are made by descriptor_for below.
//
// Class bytes and other bytes are decimal; the markers 'Y' (START_MARK) and
// 'Z' (END_MARK) appear in rule keys as the letters Y and Z.
#pragma once

#include "language/char_tables.h"
#include "language/language.h"
#include "language/table_format.h"

namespace language_1 {

constexpr int16_t KEY_COUNT = 170;
constexpr int16_t CODE_COUNT = 58;
constexpr int16_t LOWEST_CODE = 12;
constexpr int16_t CODE_RADIX = 46;
constexpr int16_t UNKNOWN_CODE = 7;
constexpr int16_t TRIE_SIZE = 159;
constexpr int16_t BANK2_OFFSET = 35;
constexpr int RULE_STRING_BYTES = 151;

// ---- Code table -------------------------------------------------------------

// The comment on each pair is its code. (11, 20) is the continuation pair
// that follows ('x', 18) for the sound of x; (9, 20) is the repeated c of
// cce and cci.
inline constexpr CodePair CODES[] = {
    {0, 0},  // 0
    {4, 11},  // 1
    {5, 11},  // 2
    {6, 11},  // 3
    {LITERAL_MARK, 11},  // 4
    {REPEAT_MARK, 11},  // 5
    {REPEAT_MARK, 20},  // 6
    {11, 11},  // 7
    {11, 20},  // 8
    {' ', 11},  // 9
    {'\'', 11},  // 10
    {'-', 11},  // 11
    {'a', 24},  // 12
    {'b', 18},  // 13
    {'b', 19},  // 14
    {'c', 11},  // 15
    {'c', 18},  // 16
    {'c', 20},  // 17
    {'c', 25},  // 18
    {'d', 18},  // 19
    {'e', 11},  // 20
    {'e', 24},  // 21
    {'f', 21},  // 22
    {'g', 11},  // 23
    {'g', 18},  // 24
    {'g', 20},  // 25
    {'h', 11},  // 26
    {'i', 11},  // 27
    {'i', 24},  // 28
    {'j', 18},  // 29
    {'k', 11},  // 30
    {'k', 18},  // 31
    {'k', 25},  // 32
    {'l', 11},  // 33
    {'l', 23},  // 34
    {'m', 22},  // 35
    {'n', 22},  // 36
    {'o', 24},  // 37
    {'p', 11},  // 38
    {'p', 19},  // 39
    {'p', 21},  // 40
    {'q', 18},  // 41
    {'r', 23},  // 42
    {'s', 20},  // 43
    {'s', 25},  // 44
    {'t', 11},  // 45
    {'t', 18},  // 46
    {'t', 20},  // 47
    {'u', 11},  // 48
    {'u', 23},  // 49
    {'u', 24},  // 50
    {'v', 21},  // 51
    {'w', 11},  // 52
    {'w', 23},  // 53
    {'x', 18},  // 54
    {'x', 20},  // 55
    {'y', 24},  // 56
    {'z', 20},  // 57
};
static_assert(sizeof(CODES) / sizeof(CODES[0]) == CODE_COUNT);
static_assert(CODES[UNKNOWN_CODE].character == 11 && CODES[UNKNOWN_CODE].class_byte == 11);

inline constexpr CodeTable<CODE_COUNT> CODE_TABLE = build_code_table(CODES);

// ---- Rules ------------------------------------------------------------------

// Class rules: the first character of the match gets class 16 + value.
// 'h' has none, and 'l' only at the start of a word, so there they keep
// NO_CLASS.
inline constexpr RuleSource CLASS_RULES[] = {
    {"Yc", 9}, {"Yk", 9}, {"Yl", 7}, {"Yx", 4}, {"a", 8}, {"b", 3}, {"bb", 3}, {"c", 2},
    {"cc", 2}, {"d", 2}, {"dd", 2}, {"e", 8}, {"f", 5}, {"ff", 5}, {"g", 2}, {"gg", 2},
    {"i", 8}, {"j", 2}, {"k", 2}, {"kk", 2}, {"m", 6}, {"mm", 6}, {"n", 6}, {"nn", 6},
    {"o", 8}, {"p", 3}, {"pp", 3}, {"q", 2}, {"r", 7}, {"rr", 7}, {"s", 4}, {"ss", 4},
    {"t", 2}, {"tt", 2}, {"u", 8}, {"v", 5}, {"vv", 5}, {"w", 7}, {"ww", 7}, {"y", 8},
    {"z", 4}, {"zz", 4},
};
static_assert(sizeof(CLASS_RULES) / sizeof(CLASS_RULES[0]) == 42);

// Rule strings, bank 1 (keys of exactly two bytes) and then bank 2; the
// comment on each row is its offset.
inline constexpr RuleBytes RULE_STRING_ROWS[] = {
    // Bank 1.
    {{11, 18}},                                     // 0
    {{11, 21}},                                     // 3
    {{18, 11}},                                     // 6
    {{18, 23}},                                     // 9
    {{20, 11}},                                     // 12
    {{20, 24}},                                     // 15
    {{21, 11}},                                     // 18
    {{22, 11}},                                     // 21
    {{24, 11}},                                     // 24
    {{'e', 11}},                                    // 27
    {{'l', 11, 9, 11}},                             // 30
    // Bank 2.
    {{11, 11, 18}},                                 // 35
    {{11, 18}},                                     // 39
    {{11, 20}},                                     // 42
    {{11, 22}},                                     // 45
    {{11, 23}},                                     // 48
    {{18, 11}},                                     // 51
    {{18, 11, 11}},                                 // 54
    {{20, 11, 24}},                                 // 58
    {{20, 11, 24, 22}},                             // 62
    {{20, 24}},                                     // 67
    {{20, 24, 24, 11}},                             // 70
    {{22, 11, 11, 11}},                             // 75
    {{24, 11, 11, 11}},                             // 80
    {{24, 11, 20, 11}},                             // 85
    {{25, 11}},                                     // 90
    {{'c', 18, 9, 20, 'e', 24}},                    // 93
    {{'c', 18, 9, 20, 'i', 24}},                    // 100
    {{'c', 20, 'e', 11}},                           // 107
    {{'g', 11, 'n', 22}},                           // 112
    {{'q', 18, 'u', 11, 'e', 11}},                  // 117
    {{'t', 20, 'i', 24, 'a', 24, 't', 18, 'e', 11}},  // 124
    {{'t', 20, 'i', 24, 'o', 24, 'u', 11, 's', 20}},  // 135
    {{'x', 18, 11, 20}},                            // 146
};
constexpr int BANK1_STRINGS = 11;
static_assert(rule_string_offset(RULE_STRING_ROWS, BANK1_STRINGS) == BANK2_OFFSET);
static_assert(rule_strings_size(RULE_STRING_ROWS) == RULE_STRING_BYTES);

inline constexpr RuleStrings<RULE_STRING_BYTES> RULE_STRINGS = build_rule_strings<RULE_STRING_BYTES>(RULE_STRING_ROWS);

// String rules, each with the string its value addresses: bank 1 for a key
// of two bytes, bank 2 otherwise. A class string gives one class per letter
// of the key; a literal string (a letter first) replaces the whole match.
inline constexpr StringRuleSource STRING_RULES[] = {
    {"Yce", 42, {{20, 24}}},
    {"Yci", 42, {{20, 24}}},
    {"Ycy", 42, {{20, 24}}},
    {"Ych", 65, {{25, 11}}},
    {"Ysh", 65, {{25, 11}}},
    {"Ygh", 26, {{18, 11}}},
    {"Ygn", 20, {{11, 22}}},
    {"Ykn", 20, {{11, 22}}},
    {"Ypn", 20, {{11, 22}}},
    {"Yps", 17, {{11, 20}}},
    {"Ypt", 14, {{11, 18}}},
    {"Ysce", 33, {{20, 11, 24}}},
    {"Ysci", 33, {{20, 11, 24}}},
    {"Yscy", 33, {{20, 11, 24}}},
    {"Ywr", 23, {{11, 23}}},
    {"ah", 34, {{24, 11}}},
    {"au", 34, {{24, 11}}},
    {"aw", 34, {{24, 11}}},
    {"ew", 34, {{24, 11}}},
    {"iw", 34, {{24, 11}}},
    {"ow", 34, {{24, 11}}},
    {"uw", 34, {{24, 11}}},
    {"augh", 55, {{24, 11, 11, 11}}},
    {"eigh", 55, {{24, 11, 11, 11}}},
    {"bt", 16, {{18, 11}}},
    {"cce", 68, {{'c', 18, 9, 20, 'e', 24}}},
    {"cci", 75, {{'c', 18, 9, 20, 'i', 24}}},
    {"ce", 25, {{20, 24}}},
    {"ci", 25, {{20, 24}}},
    {"cy", 25, {{20, 24}}},
    {"ceZ", 82, {{'c', 20, 'e', 11}}},
    {"cht", 29, {{18, 11, 11}}},
    {"eZ", 37, {{'e', 11}}},
    {"gh", 22, {{20, 11}}},
    {"th", 22, {{20, 11}}},
    {"ght", 10, {{11, 11, 18}}},
    {"gnZ", 87, {{'g', 11, 'n', 22}}},
    {"ld", 10, {{11, 18}}},
    {"lf", 13, {{11, 21}}},
    {"ll", 40, {{'l', 11, 9, 11}}},
    {"ng", 31, {{22, 11}}},
    {"ngue", 50, {{22, 11, 11, 11}}},
    {"ough", 60, {{24, 11, 20, 11}}},
    {"ph", 28, {{21, 11}}},
    {"qu", 19, {{18, 23}}},
    {"queZ", 92, {{'q', 18, 'u', 11, 'e', 11}}},
    {"tial", 45, {{20, 24, 24, 11}}},
    {"tiateZ", 99, {{'t', 20, 'i', 24, 'a', 24, 't', 18, 'e', 11}}},
    {"tion", 37, {{20, 11, 24, 22}}},
    {"tiousZ", 110, {{'t', 20, 'i', 24, 'o', 24, 'u', 11, 's', 20}}},
    {"x", 121, {{'x', 18, 11, 20}}},
};
static_assert(sizeof(STRING_RULES) / sizeof(STRING_RULES[0]) == 51);
static_assert(string_rules_match(RULE_STRINGS.bytes, RULE_STRING_BYTES, BANK2_OFFSET, STRING_RULES));

inline constexpr RuleList<93> RULES = rule_list(CLASS_RULES, STRING_RULES);
inline constexpr RuleTrie<TRIE_SIZE> TRIE = build_rule_trie<TRIE_SIZE>(RULES.rules);

// ---- Key table ----------------------------------------------------------------

// Each digit d stands for the class byte 16 + d; the comment on each row is
// the bucket index of its first key string.
inline constexpr const char* KEY_DIGITS[] = {
    "", "22", "222", "22322", "2244", "2262722", "22724", "23", "233464", "23724",  // 0
    "24", "242", "24242", "2426464", "2427464", "24346624", "2442", "2462622", "24727", "2526",  // 10
    "257", "26", "262", "262424", "2632", "2642", "266225", "26746", "272", "2724",  // 20
    "27264", "2732", "274", "27437", "2754", "27622", "2764", "2766", "3", "32",  // 30
    "322", "32274", "3242", "326", "3266", "3274", "332", "34", "3423", "343",  // 40
    "3464", "356", "3622", "3627", "364274", "37", "37224", "37244", "3726722", "37342",  // 50
    "37422", "3746", "375264", "3762", "3766", "42", "422", "42242", "423424", "4244234",  // 60
    "4262", "42662", "4272374", "4274", "42764", "4324", "4344264", "4372", "437627", "444",  // 70
    "454", "462", "46262", "46344", "4646272", "47", "4727", "47546", "52", "52275",  // 80
    "524646", "5274", "54", "54324", "5544", "562466", "5662", "5722", "57266242", "5742",  // 90
    "575644", "577", "62", "622", "6225", "62362", "6242724", "6256", "626274", "62664732",  // 100
    "62724", "6274", "627546", "63", "6342", "6372464", "64", "64223", "64272", "64424",  // 110
    "64644", "6524", "6563", "662", "662664", "66426", "66644", "67222", "674", "6764",  // 120
    "72", "722", "72254", "724", "7243274", "726", "7264", "727", "7274", "73",  // 130
    "73424", "7374", "742", "742727", "7454", "7474", "7542", "75762", "762224", "7627766",  // 140
    "7647", "76722", "774", "92", "924", "9264", "9324", "937464", "9454", "95754",  // 150
    "9624246", "96273724", "96364274", "9643", "96544", "96674", "972274", "973", "974266", "97624",  // 160
};
static_assert(sizeof(KEY_DIGITS) / sizeof(KEY_DIGITS[0]) == KEY_COUNT);

inline constexpr KeyTable<KEY_COUNT, key_pool_size(KEY_DIGITS)> KEY_TABLE =
    build_key_table<KEY_COUNT, key_pool_size(KEY_DIGITS)>(KEY_DIGITS, true);
inline constexpr KeyRefs<KEY_COUNT, key_pool_size(KEY_DIGITS)> KEY_REFS = key_refs(KEY_TABLE);

// ---- Class table ----------------------------------------------------------------

// Bit 0x01 (CLASS_WORD) marks the word characters; the other bits are kept
// as the table has always held them: 0x02 capitals, 0x04 small letters, 0x20
// vowels, 0x08 punctuation (0x09 the word-inner signs and the space).
inline constexpr ClassRange CLASS_RANGES[] = {
    {0x04, 0x06, 0x01},
    {'B', 'D', 0x03}, {'F', 'H', 0x03}, {'J', 'N', 0x03}, {'P', 'T', 0x03}, {'V', 'Z', 0x03},
    {'A', 'A', 0x23}, {'E', 'E', 0x23}, {'I', 'I', 0x23}, {'O', 'O', 0x23}, {'U', 'U', 0x23},
    {'b', 'd', 0x05}, {'f', 'h', 0x05}, {'j', 'n', 0x05}, {'p', 't', 0x05}, {'v', 'z', 0x05},
    {'a', 'a', 0x25}, {'e', 'e', 0x25}, {'i', 'i', 0x25}, {'o', 'o', 0x25}, {'u', 'u', 0x25},
    {' ', ' ', 0x09}, {'\'', '\'', 0x09}, {'-', '.', 0x09},
    {0x00, 0x00, 0x08}, {0x21, 0x22, 0x08}, {0x24, 0x24, 0x08}, {0x26, 0x26, 0x08},
    {0x29, 0x29, 0x08}, {0x2C, 0x2C, 0x08}, {0x3A, 0x3C, 0x08}, {0x3E, 0x3F, 0x08},
    {0x60, 0x60, 0x08},
};

inline constexpr ClassTable CLASS_TABLE = build_class_table(CLASS_RANGES);

// Never consulted; kept as zero bytes.
inline constexpr uint8_t AUX_TABLE[256] = {};

// ---- Descriptor -----------------------------------------------------------------

// Language 1's descriptor under the language code `code`: every count and
// every table reference is language 1's, only the language word is `code`.
constexpr LanguageDescriptor descriptor_for(int16_t code) {
  return LanguageDescriptor{
      .language = code,
      .key_count = KEY_COUNT,
      .code_count = CODE_COUNT,
      .lowest_code = LOWEST_CODE,
      .code_radix = CODE_RADIX,
      .unknown_code = UNKNOWN_CODE,
      .key_table = KEY_REFS.ref,
      .code_table = CODE_TABLE.bytes,
      .class_table = CLASS_TABLE.value,
      .aux_table_1 = AUX_TABLE,
      .aux_table_2 = AUX_TABLE,
      .trie_size = TRIE_SIZE,
      .bank2_offset = BANK2_OFFSET,
      .trie_base = TRIE.base,
      .trie_check = TRIE.check,
      .trie_value = TRIE.value,
      .rule_strings = RULE_STRINGS.bytes,
      .key_letters = false,
      .second_pass = false,
      .leading_ij = false,
  };
}

}  // namespace language_1
