// Language 10: code table, rules, rule strings, key table and class table.
//
// The words of language 10 may carry an accent or a diaeresis on any vowel
// (0x81, 0x82, 0x85, 0x89 to 0x8B, 0x8D, 0x94, 0x95, 0x97, 0xA0 to 0xA3 and
// the accented y 0xC8, with the capitals the class table lists); the space
// is a word character. How the table was laid out:
//   - Sound classes. c (hard), g, k, q and x share class 2, the hissing
//     sounds s, z and the soft c class 3, d and t class 4, the labials b, f,
//     p, v and w class 5, m and n class 6, l and r class 7. The vowels,
//     every accented form, j and y have class 8; h has none.
//   - Rules. Every letter with a class has a class rule, and so have the
//     doubled consonants and the doubled vowels the language writes (aa,
//     ee, oo, uu and the stressed 0x82 0x82 and 0xA2 0xA2; the second letter
//     repeats the first). The accented y 0xC8 has no rule of its own: its
//     label, the largest of all, leaves only bases below 43 for a cell that
//     has it as a child, and the 155 cells cannot give such bases to the
//     root as well as to c and cc. Alone it keeps NO_CLASS, like h.
//     Before e, i or y, or an accented form of them, c is soft: c and that
//     vowel take the classes 19 24, and cc there keeps its first c soft and
//     repeats it without class (literal strings, one per vowel, so that the
//     vowel stays as written). hh repeats an h without class.
//   - Codes. The six marker pairs, (11, 11), the apostrophe and hyphen, one
//     pair per letter in alphabetical order (c hard and soft), then the
//     accented vowels in the order of their bytes; the accented y, alone
//     and after c, is the last. The space has no pair of its own and gets
//     unknown_code, which sorts before every letter just as a pair of its
//     own would.
//   - Bucket keys. The class string of a word is looked up after a second
//     pass over the plain letters. The boundaries divide an estimate of how
//     often each class string begins a word (from the frequencies of the
//     consonants through the classes above, first letters apart, and with a
//     class equal to the one before made less likely) into key_count nearly
//     equal parts; each boundary is the shortest class string that
//     separates its two neighbours.
//
// Class bytes and other bytes are decimal; bytes from 0x80 up are written
// in hexadecimal. Each digit d of a key string stands for the class byte
// 16 + d.

#include "language/char_tables.h"
#include "language/table_format.h"
#include "language/tables/builtin_tables.h"

namespace {

constexpr int16_t KEY_COUNT = 263;
constexpr int16_t CODE_COUNT = 52;
constexpr int16_t LOWEST_CODE = 10;
constexpr int16_t CODE_RADIX = 41;
constexpr int16_t UNKNOWN_CODE = 6;
constexpr int16_t TRIE_SIZE = 155;
constexpr int16_t BANK2_OFFSET = 8;
constexpr int RULE_STRING_BYTES = 78;

// ---- Code table -------------------------------------------------------------

// The comment on each pair is its code.
constexpr CodePair CODES[] = {
    {0, 0},  // 0
    {4, 11},  // 1
    {5, 11},  // 2
    {6, 11},  // 3
    {LITERAL_MARK, 11},  // 4
    {REPEAT_MARK, 11},  // 5
    {11, 11},  // 6
    {'\'', 11},  // 7
    {'-', 11},  // 8
    {'a', 24},  // 9
    {'b', 21},  // 10
    {'c', 18},  // 11
    {'c', 19},  // 12: soft, before e, i or y
    {'d', 20},  // 13
    {'e', 24},  // 14
    {'f', 21},  // 15
    {'g', 18},  // 16
    {'h', 11},  // 17
    {'i', 24},  // 18
    {'j', 24},  // 19
    {'k', 18},  // 20
    {'l', 23},  // 21
    {'m', 22},  // 22
    {'n', 22},  // 23
    {'o', 24},  // 24
    {'p', 21},  // 25
    {'q', 18},  // 26
    {'r', 23},  // 27
    {'s', 19},  // 28
    {'t', 20},  // 29
    {'u', 24},  // 30
    {'v', 21},  // 31
    {'w', 21},  // 32
    {'x', 18},  // 33
    {'y', 24},  // 34
    {'z', 19},  // 35
    {0x81, 24},  // 36
    {0x82, 24},  // 37
    {0x85, 24},  // 38
    {0x89, 24},  // 39
    {0x8A, 24},  // 40
    {0x8B, 24},  // 41
    {0x8D, 24},  // 42
    {0x94, 24},  // 43
    {0x95, 24},  // 44
    {0x97, 24},  // 45
    {0xA0, 24},  // 46
    {0xA1, 24},  // 47
    {0xA2, 24},  // 48
    {0xA3, 24},  // 49
    {0xC8, 11},  // 50: alone
    {0xC8, 24},  // 51: after c or cc
};
static_assert(sizeof(CODES) / sizeof(CODES[0]) == CODE_COUNT);
static_assert(CODES[UNKNOWN_CODE].character == 11 && CODES[UNKNOWN_CODE].class_byte == 11);

constexpr CodeTable<CODE_COUNT> CODE_TABLE = build_code_table(CODES);

// ---- Rules ------------------------------------------------------------------

// Class rules: the first character of the match gets class 16 + value.
constexpr RuleSource CLASS_RULES[] = {
    {"a", 8}, {"aa", 8}, {"b", 5}, {"bb", 5}, {"c", 2}, {"cc", 2}, {"d", 4}, {"dd", 4},
    {"e", 8}, {"ee", 8}, {"f", 5}, {"ff", 5}, {"g", 2}, {"gg", 2}, {"i", 8}, {"j", 8},
    {"k", 2}, {"kk", 2}, {"l", 7}, {"ll", 7}, {"m", 6}, {"mm", 6}, {"n", 6}, {"nn", 6},
    {"o", 8}, {"oo", 8}, {"p", 5}, {"pp", 5}, {"q", 2}, {"r", 7}, {"rr", 7}, {"s", 3},
    {"ss", 3}, {"t", 4}, {"tt", 4}, {"u", 8}, {"uu", 8}, {"v", 5}, {"w", 5}, {"x", 2},
    {"y", 8}, {"z", 3}, {"zz", 3}, {"\x81", 8}, {"\x82", 8}, {"\x82\x82", 8}, {"\x85", 8}, {"\x89", 8},
    {"\x8A", 8}, {"\x8B", 8}, {"\x8D", 8}, {"\x94", 8}, {"\x95", 8}, {"\x97", 8}, {"\xA0", 8}, {"\xA1", 8},
    {"\xA2", 8}, {"\xA2\xA2", 8}, {"\xA3", 8},
};
static_assert(sizeof(CLASS_RULES) / sizeof(CLASS_RULES[0]) == 59);

// Rule strings, bank 1 (keys of exactly two bytes) and then bank 2; the
// comment on each row is its offset.
constexpr RuleBytes RULE_STRING_ROWS[] = {
    // Bank 1.
    {{19, 24}},  // 0
    {{'h', 11, 9, 11}},  // 3
    // Bank 2.
    {{'c', 19, 9, 11, 'e', 24}},  // 8
    {{'c', 19, 9, 11, 'i', 24}},  // 15
    {{'c', 19, 9, 11, 'y', 24}},  // 22
    {{'c', 19, 9, 11, 0x82, 24}},  // 29
    {{'c', 19, 9, 11, 0x89, 24}},  // 36
    {{'c', 19, 9, 11, 0x8A, 24}},  // 43
    {{'c', 19, 9, 11, 0x8B, 24}},  // 50
    {{'c', 19, 9, 11, 0x8D, 24}},  // 57
    {{'c', 19, 9, 11, 0xA1, 24}},  // 64
    {{'c', 19, 9, 11, 0xC8, 24}},  // 71
};
constexpr int BANK1_STRINGS = 2;
static_assert(rule_string_offset(RULE_STRING_ROWS, BANK1_STRINGS) == BANK2_OFFSET);
static_assert(rule_strings_size(RULE_STRING_ROWS) == RULE_STRING_BYTES);

constexpr RuleStrings<RULE_STRING_BYTES> RULE_STRINGS = build_rule_strings<RULE_STRING_BYTES>(RULE_STRING_ROWS);

// String rules, each with the string its value selects.
constexpr StringRuleSource STRING_RULES[] = {
    {"cce", 10, {{'c', 19, 9, 11, 'e', 24}}},
    {"cci", 17, {{'c', 19, 9, 11, 'i', 24}}},
    {"ccy", 24, {{'c', 19, 9, 11, 'y', 24}}},
    {"cc\x82", 31, {{'c', 19, 9, 11, 0x82, 24}}},
    {"cc\x89", 38, {{'c', 19, 9, 11, 0x89, 24}}},
    {"cc\x8A", 45, {{'c', 19, 9, 11, 0x8A, 24}}},
    {"cc\x8B", 52, {{'c', 19, 9, 11, 0x8B, 24}}},
    {"cc\x8D", 59, {{'c', 19, 9, 11, 0x8D, 24}}},
    {"cc\xA1", 66, {{'c', 19, 9, 11, 0xA1, 24}}},
    {"cc\xC8", 73, {{'c', 19, 9, 11, 0xC8, 24}}},
    {"ce", 10, {{19, 24}}},
    {"ci", 10, {{19, 24}}},
    {"cy", 10, {{19, 24}}},
    {"c\x82", 10, {{19, 24}}},
    {"c\x89", 10, {{19, 24}}},
    {"c\x8A", 10, {{19, 24}}},
    {"c\x8B", 10, {{19, 24}}},
    {"c\x8D", 10, {{19, 24}}},
    {"c\xA1", 10, {{19, 24}}},
    {"c\xC8", 10, {{19, 24}}},
    {"hh", 13, {{'h', 11, 9, 11}}},
};
static_assert(sizeof(STRING_RULES) / sizeof(STRING_RULES[0]) == 21);
static_assert(string_rules_match(RULE_STRINGS.bytes, RULE_STRING_BYTES, BANK2_OFFSET, STRING_RULES));

constexpr RuleList<80> RULES = rule_list(CLASS_RULES, STRING_RULES);
constexpr RuleTrie<TRIE_SIZE> TRIE = build_rule_trie<TRIE_SIZE>(RULES.rules);

// ---- Key table ----------------------------------------------------------------

// Each digit d stands for the class byte 16 + d; the comment on each row is
// the bucket index of its first key string.
constexpr const char* KEY_DIGITS[] = {
    "", "2", "22", "22533", "23", "2325", "23462", "2362", "2374", "24",  // 0
    "242", "2426", "24346", "2446", "24535", "246", "24632", "24664", "2472", "2476",  // 10
    "25", "252", "2532", "25424", "25475", "2563", "257", "2576", "26", "262",  // 20
    "26262", "26357", "2642", "2646", "265", "26547", "26642", "26725", "26763", "272",  // 30
    "27274", "274", "27446", "275", "27564", "27627", "27672", "3", "32", "323",  // 40
    "3245", "3256", "32655", "32764", "33662", "342", "3427", "34376", "3452", "34577",  // 50
    "3464", "34675", "34742", "35", "352", "35346", "35452", "356", "3566", "35752",  // 60
    "36", "362", "36272", "364", "36442", "36476", "3656", "36675", "36746", "37",  // 70
    "372", "3732", "37424", "37475", "3757", "37642", "37757", "42", "423", "42447",  // 80
    "42554", "42653", "42762", "43254", "43475", "43645", "44", "44363", "4464", "45",  // 90
    "452", "45344", "4545", "456", "45657", "4575", "46", "462", "46272", "464",  // 100
    "46442", "46476", "4656", "46674", "46746", "47", "472", "4732", "47422", "47474",  // 110
    "47566", "47642", "47754", "5", "52", "522", "5235", "5242", "5246", "525",  // 120
    "52547", "5262", "52652", "5272", "5276", "53", "532", "533", "53435", "53477",  // 130
    "53567", "5364", "537", "53753", "54", "542", "54236", "54262", "5432", "54363",  // 140
    "54425", "545", "5452", "54546", "5457", "546", "5462", "5464", "5465", "5467",  // 150
    "547", "5472", "54742", "5476", "55", "55252", "55436", "55622", "55742", "56",  // 160
    "562", "56237", "56262", "5632", "56364", "564", "5642", "56442", "5646", "5647",  // 170
    "565", "56522", "5655", "56575", "56646", "567", "5672", "56742", "5676", "57",  // 180
    "572", "57243", "57274", "57347", "574", "5742", "5745", "57465", "575", "5753",  // 190
    "57563", "576", "5762", "57642", "57662", "57722", "6", "62", "6237", "62522",  // 200
    "62667", "632", "635", "6372", "642", "6432", "645", "64574", "64646", "64722",  // 210
    "65", "65246", "65424", "656", "657", "662", "66526", "67", "6722", "674",  // 220
    "67467", "67577", "6767", "7", "72", "7235", "72476", "7264", "7276", "7332",  // 230
    "73562", "73745", "742", "743", "7445", "7455", "74624", "74672", "74746", "752",  // 240
    "75366", "75466", "75642", "75743", "76", "762", "763", "7642", "7647", "76555",  // 250
    "767", "7676", "7742",  // 260
};
static_assert(sizeof(KEY_DIGITS) / sizeof(KEY_DIGITS[0]) == KEY_COUNT);

constexpr KeyTable<KEY_COUNT, key_pool_size(KEY_DIGITS)> KEY_TABLE =
    build_key_table<KEY_COUNT, key_pool_size(KEY_DIGITS)>(KEY_DIGITS, true);
constexpr KeyRefs<KEY_COUNT, key_pool_size(KEY_DIGITS)> KEY_REFS = key_refs(KEY_TABLE);

// ---- Class table ----------------------------------------------------------------

// Only CLASS_WORD is stored. The word characters: the marks 4 to 6, the
// space, apostrophe, hyphen and period, the ASCII letters, and the accented
// vowels of the language with their capitals.
constexpr ClassRange CLASS_RANGES[] = {
    {0x04, 0x06, CLASS_WORD},
    {' ', ' ', CLASS_WORD},
    {'\'', '\'', CLASS_WORD},
    {'-', '.', CLASS_WORD},
    {'A', 'Z', CLASS_WORD},
    {'a', 'z', CLASS_WORD},
    {0x81, 0x82, CLASS_WORD},  // ü é
    {0x85, 0x85, CLASS_WORD},  // à
    {0x89, 0x8B, CLASS_WORD},  // ë è ï
    {0x8D, 0x8D, CLASS_WORD},  // ì
    {0x90, 0x90, CLASS_WORD},  // É
    {0x94, 0x95, CLASS_WORD},  // ö ò
    {0x97, 0x97, CLASS_WORD},  // ù
    {0x99, 0x9A, CLASS_WORD},  // Ö Ü
    {0xA0, 0xA3, CLASS_WORD},  // á í ó ú
    {0xB0, 0xBA, CLASS_WORD},  // À È Ì Ò Ù Á Í Ó Ú Ë Ï
    {0xC8, 0xC9, CLASS_WORD},  // the accented y and its capital
};

constexpr ClassTable CLASS_TABLE = build_class_table(CLASS_RANGES);

// Never consulted; kept as zero bytes.
constexpr uint8_t AUX_TABLE[256] = {};

}  // namespace

const LanguageDescriptor LANGUAGE_10_DESCRIPTOR = {
    .language = 10,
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
    .second_pass = true,
    .leading_ij = true,
};
