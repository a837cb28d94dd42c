// Language 3: code table, rules, rule strings, key table and class table.
//
// The words of language 3 write 0x87 (capital 0x80) and the accented vowels
// 0x81 to 0x85, 0x88 to 0x8D and 0x93 to 0x97 (capitals as the class table
// lists); the space is not a word character. How the table was laid out:
//   - Sound classes. The plosives c, d, g, k, q and t share class 2 (and so
//     does 0x87, which is written like c), b and p class 3, the hissing
//     sounds s, z and j and the soft c and g class 4, f, v, w and ph class
//     5, m and n class 6, l and r class 7. The vowels and all their accented
//     forms and y have class 8; h has none.
//   - Rules. Every letter with a class has a class rule, and so have the
//     doubled letters (the second repeats the first). The string rules
//     follow how words are read: c, 0x87 and g are soft before e, i, y,
//     0x82, 0x88, 0x8A and 0x8C; ch and sh are one hissing sound, ph is f,
//     th, qu, gh, kh and gu before e are the plain consonant; gn, pt, ck, gt,
//     cqu, sce, sch, chl and chr drop or merge a letter; tion is s + vowels
//     + n; ill is a glide. Many endings are silent: a final b, d, p, s, t, x
//     or z, a final e, and the endings es, er, ers, ent, ment (which keeps
//     its m) and gs. x elsewhere is k + s, with the continuation (11, 20).
//   - Codes. The six marker pairs, (11, 11), the apostrophe and hyphen, then
//     the letters in alphabetical order, each letter's pairs together and
//     each accented letter's after its plain letter's, 0x87 after c.
//   - Bucket keys. The class string of a word is looked up after a second
//     pass over the plain letters. The boundaries divide an estimate of how
//     often each class string begins a word (from the frequencies of the
//     consonants through the classes above, silent endings discounted,
//     first letters apart, and with a class equal to the one before made
//     less likely) into key_count nearly equal parts; each boundary is the
//     shortest class string that separates its two neighbours.
//
// Class bytes and other bytes are decimal; bytes from 0x80 up are written
// in hexadecimal; the marker 'Z' appears in keys as Z. Each digit d of a key
// string stands for the class byte 16 + d.

#include "language/char_tables.h"
#include "language/table_format.h"
#include "language/tables/builtin_tables.h"

namespace {

constexpr int16_t KEY_COUNT = 260;
constexpr int16_t CODE_COUNT = 72;
constexpr int16_t LOWEST_CODE = 9;
constexpr int16_t CODE_RADIX = 63;
constexpr int16_t UNKNOWN_CODE = 6;
constexpr int16_t TRIE_SIZE = 172;
constexpr int16_t BANK2_OFFSET = 45;
constexpr int RULE_STRING_BYTES = 120;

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
    {0x83, 24},  // 10
    {0x84, 24},  // 11
    {0x85, 24},  // 12
    {'b', 19},  // 13
    {'b', 11},  // 14
    {'c', 18},  // 15
    {'c', 20},  // 16
    {'c', 11},  // 17
    {0x87, 18},  // 18
    {0x87, 20},  // 19
    {'d', 18},  // 20
    {'d', 11},  // 21
    {'e', 24},  // 22
    {'e', 11},  // 23
    {0x82, 24},  // 24
    {0x88, 24},  // 25
    {0x89, 24},  // 26
    {0x8A, 24},  // 27
    {'f', 21},  // 28
    {'g', 18},  // 29
    {'g', 20},  // 30
    {'g', 11},  // 31
    {'h', 11},  // 32
    {'i', 24},  // 33
    {0x8B, 24},  // 34
    {0x8C, 24},  // 35
    {0x8D, 24},  // 36
    {'j', 20},  // 37
    {'k', 18},  // 38
    {'l', 23},  // 39
    {'l', 11},  // 40
    {'m', 22},  // 41
    {'n', 22},  // 42
    {'n', 11},  // 43
    {'o', 24},  // 44
    {0x93, 24},  // 45
    {0x94, 24},  // 46
    {0x95, 24},  // 47
    {'p', 19},  // 48
    {'p', 11},  // 49
    {'p', 21},  // 50
    {'q', 18},  // 51
    {'r', 23},  // 52
    {'r', 11},  // 53
    {'s', 20},  // 54
    {'s', 11},  // 55
    {'t', 18},  // 56
    {'t', 11},  // 57
    {'t', 20},  // 58
    {'u', 24},  // 59
    {'u', 11},  // 60
    {0x81, 24},  // 61
    {0x96, 24},  // 62
    {0x97, 24},  // 63
    {'v', 21},  // 64
    {'w', 21},  // 65
    {'x', 18},  // 66
    {'x', 11},  // 67
    {11, 20},  // 68: the s of x
    {'y', 24},  // 69
    {'z', 20},  // 70
    {'z', 11},  // 71
};
static_assert(sizeof(CODES) / sizeof(CODES[0]) == CODE_COUNT);
static_assert(CODES[UNKNOWN_CODE].character == 11 && CODES[UNKNOWN_CODE].class_byte == 11);

constexpr CodeTable<CODE_COUNT> CODE_TABLE = build_code_table(CODES);

// ---- Rules ------------------------------------------------------------------

// Class rules: the first character of the match gets class 16 + value.
constexpr RuleSource CLASS_RULES[] = {
    {"a", 8}, {"b", 3}, {"bb", 3}, {"c", 2}, {"cc", 2}, {"d", 2}, {"dd", 2}, {"e", 8},
    {"ee", 8}, {"f", 5}, {"ff", 5}, {"g", 2}, {"gg", 2}, {"i", 8}, {"j", 4}, {"k", 2},
    {"l", 7}, {"ll", 7}, {"m", 6}, {"mm", 6}, {"n", 6}, {"nn", 6}, {"o", 8}, {"oo", 8},
    {"p", 3}, {"pp", 3}, {"q", 2}, {"r", 7}, {"rr", 7}, {"s", 4}, {"ss", 4}, {"t", 2},
    {"tt", 2}, {"u", 8}, {"v", 5}, {"w", 5}, {"y", 8}, {"z", 4}, {"zz", 4}, {"\x81", 8},
    {"\x82", 8}, {"\x83", 8}, {"\x84", 8}, {"\x85", 8}, {"\x87", 2}, {"\x87\x87", 2}, {"\x88", 8}, {"\x89", 8},
    {"\x8A", 8}, {"\x8B", 8}, {"\x8C", 8}, {"\x8D", 8}, {"\x93", 8}, {"\x94", 8}, {"\x95", 8}, {"\x96", 8},
    {"\x97", 8},
};
static_assert(sizeof(CLASS_RULES) / sizeof(CLASS_RULES[0]) == 57);

// Rule strings, bank 1 (keys of exactly two bytes) and then bank 2; the
// comment on each row is its offset.
constexpr RuleBytes RULE_STRING_ROWS[] = {
    // Bank 1.
    {{11, 11}},  // 0
    {{11, 18}},  // 3
    {{11, 22}},  // 6
    {{18, 11}},  // 9
    {{20, 11}},  // 12
    {{20, 24}},  // 15
    {{21, 11}},  // 18
    {{'b', 11}},  // 21
    {{'d', 11}},  // 24
    {{'e', 11}},  // 27
    {{'p', 11}},  // 30
    {{'s', 11}},  // 33
    {{'t', 11}},  // 36
    {{'x', 11}},  // 39
    {{'z', 11}},  // 42
    // Bank 2.
    {{11, 18, 11}},  // 45
    {{18, 11, 23}},  // 49
    {{18, 11, 24}},  // 53
    {{20, 11, 11}},  // 57
    {{20, 11, 24}},  // 61
    {{20, 24, 24, 22}},  // 65
    {{'e', 11, 'n', 11, 't', 11}},  // 70
    {{'e', 11, 's', 11}},  // 77
    {{'e', 24, 'r', 11}},  // 82
    {{'e', 24, 'r', 11, 's', 11}},  // 87
    {{'g', 11, 's', 11}},  // 94
    {{'i', 24, 'l', 11, 9, 11}},  // 99
    {{'m', 22, 'e', 24, 'n', 11, 't', 11}},  // 106
    {{'x', 18, 11, 20}},  // 115
};
constexpr int BANK1_STRINGS = 15;
static_assert(rule_string_offset(RULE_STRING_ROWS, BANK1_STRINGS) == BANK2_OFFSET);
static_assert(rule_strings_size(RULE_STRING_ROWS) == RULE_STRING_BYTES);

constexpr RuleStrings<RULE_STRING_BYTES> RULE_STRINGS = build_rule_strings<RULE_STRING_BYTES>(RULE_STRING_ROWS);

// String rules, each with the string its value selects.
constexpr StringRuleSource STRING_RULES[] = {
    {"bZ", 31, {{'b', 11}}},
    {"ce", 25, {{20, 24}}},
    {"ci", 25, {{20, 24}}},
    {"cy", 25, {{20, 24}}},
    {"c\x82", 25, {{20, 24}}},
    {"c\x88", 25, {{20, 24}}},
    {"c\x8A", 25, {{20, 24}}},
    {"c\x8C", 25, {{20, 24}}},
    {"ch", 22, {{20, 11}}},
    {"chl", 14, {{18, 11, 23}}},
    {"chr", 14, {{18, 11, 23}}},
    {"ck", 13, {{11, 18}}},
    {"cqu", 10, {{11, 18, 11}}},
    {"dZ", 34, {{'d', 11}}},
    {"eZ", 37, {{'e', 11}}},
    {"entZ", 35, {{'e', 11, 'n', 11, 't', 11}}},
    {"erZ", 47, {{'e', 24, 'r', 11}}},
    {"ersZ", 52, {{'e', 24, 'r', 11, 's', 11}}},
    {"esZ", 42, {{'e', 11, 's', 11}}},
    {"ge", 25, {{20, 24}}},
    {"gi", 25, {{20, 24}}},
    {"gy", 25, {{20, 24}}},
    {"g\x82", 25, {{20, 24}}},
    {"g\x88", 25, {{20, 24}}},
    {"g\x8A", 25, {{20, 24}}},
    {"g\x8C", 25, {{20, 24}}},
    {"gh", 19, {{18, 11}}},
    {"gn", 16, {{11, 22}}},
    {"gsZ", 59, {{'g', 11, 's', 11}}},
    {"gt", 10, {{11, 11}}},
    {"gue", 18, {{18, 11, 24}}},
    {"gui", 18, {{18, 11, 24}}},
    {"gu\x82", 18, {{18, 11, 24}}},
    {"gu\x88", 18, {{18, 11, 24}}},
    {"gu\x8A", 18, {{18, 11, 24}}},
    {"ill", 64, {{'i', 24, 'l', 11, 9, 11}}},
    {"kh", 19, {{18, 11}}},
    {"mentZ", 71, {{'m', 22, 'e', 24, 'n', 11, 't', 11}}},
    {"pZ", 40, {{'p', 11}}},
    {"ph", 28, {{21, 11}}},
    {"pt", 13, {{11, 18}}},
    {"qu", 19, {{18, 11}}},
    {"sZ", 43, {{'s', 11}}},
    {"sce", 26, {{20, 11, 24}}},
    {"sci", 26, {{20, 11, 24}}},
    {"sc\x82", 26, {{20, 11, 24}}},
    {"sc\x88", 26, {{20, 11, 24}}},
    {"sc\x8A", 26, {{20, 11, 24}}},
    {"sch", 22, {{20, 11, 11}}},
    {"sh", 22, {{20, 11}}},
    {"tZ", 46, {{'t', 11}}},
    {"th", 19, {{18, 11}}},
    {"tion", 30, {{20, 24, 24, 22}}},
    {"wh", 28, {{21, 11}}},
    {"x", 80, {{'x', 18, 11, 20}}},
    {"xZ", 49, {{'x', 11}}},
    {"zZ", 52, {{'z', 11}}},
    {"\x87" "e", 25, {{20, 24}}},
    {"\x87" "i", 25, {{20, 24}}},
    {"\x87" "y", 25, {{20, 24}}},
    {"\x87\x82", 25, {{20, 24}}},
    {"\x87\x88", 25, {{20, 24}}},
    {"\x87\x8A", 25, {{20, 24}}},
    {"\x87\x8C", 25, {{20, 24}}},
};
static_assert(sizeof(STRING_RULES) / sizeof(STRING_RULES[0]) == 64);
static_assert(string_rules_match(RULE_STRINGS.bytes, RULE_STRING_BYTES, BANK2_OFFSET, STRING_RULES));

constexpr RuleList<121> RULES = rule_list(CLASS_RULES, STRING_RULES);
constexpr RuleTrie<TRIE_SIZE> TRIE = build_rule_trie<TRIE_SIZE>(RULES.rules);

// ---- Key table ----------------------------------------------------------------

// Each digit d stands for the class byte 16 + d; the comment on each row is
// the bucket index of its first key string.
constexpr const char* KEY_DIGITS[] = {
    "", "2", "22", "222", "22364", "2247", "2262", "227", "22734", "23",  // 0
    "232", "2325", "234", "235", "23624", "2372", "237732", "24", "242", "2422",  // 10
    "2426", "24275", "2437", "2452", "2462", "246532", "247", "2472", "24742272", "25",  // 20
    "252", "25267", "25422", "256262", "25722", "26", "262", "2622", "262462", "262672",  // 30
    "263", "2636", "2642", "26462", "2652", "2662", "267", "2672", "26732", "2676",  // 40
    "27", "272", "2722", "27242", "27262", "27272", "2732", "27372", "2742", "27452",  // 50
    "27474", "2753476", "276", "2762", "27632", "276622", "277", "277372", "3", "32",  // 60
    "322", "3227422", "3237", "32422", "32472524", "325762", "3262", "326472", "327", "3272",  // 70
    "32742", "327722", "3362", "34", "342", "34242674", "3432", "3454532", "3463624", "3472",  // 80
    "34767", "3522", "35452", "3572", "36", "362", "3622522", "362653", "3632662", "36422",  // 90
    "3652", "36676", "36722", "36762", "37", "372", "3722", "3726", "372742", "37364",  // 100
    "37422", "3747472", "376", "37622", "3767", "37732", "4", "42", "422", "423",  // 110
    "42374", "424265", "425", "426", "42622", "4267", "4272", "42742", "42776", "432",  // 120
    "4337252", "4362", "4374", "442242", "44652", "452", "4542", "4572", "46", "462",  // 130
    "4623", "4627", "463522", "464276", "46536", "467", "467222", "46762722", "47", "472",  // 140
    "4722", "4726", "47276", "47372", "474272", "4752", "4762", "47656752", "47726", "5",  // 150
    "52", "522", "52362", "52466727", "5262", "527", "52732", "532", "536", "54",  // 160
    "542", "543", "5462", "5473", "56", "562", "562622", "5642", "566242", "56742",  // 170
    "57", "572", "572472", "57327472", "57462", "5762", "5772", "6", "62", "622",  // 180
    "62323", "62424", "625272", "62622", "627", "6272422", "6276767", "63232", "636", "6376232",  // 190
    "642", "6427", "64542", "64676", "647622", "6527", "657", "6622", "66672", "67",  // 200
    "672", "6724", "672742", "6742", "67522", "67622", "677", "7", "72", "722",  // 210
    "722756", "72372", "72424", "724742", "726", "7262", "726477", "727", "7272", "72742",  // 220
    "72773", "732", "73327", "7362", "73732", "74", "742", "742442", "7432", "745572",  // 230
    "7464", "7472", "747672", "7522", "754572", "7572", "76", "762", "76222", "76262732",  // 240
    "7632", "7642", "764762622", "76626", "7672", "767472", "77", "772", "7732", "776",  // 250
};
static_assert(sizeof(KEY_DIGITS) / sizeof(KEY_DIGITS[0]) == KEY_COUNT);

constexpr KeyTable<KEY_COUNT, key_pool_size(KEY_DIGITS)> KEY_TABLE =
    build_key_table<KEY_COUNT, key_pool_size(KEY_DIGITS)>(KEY_DIGITS, true);
constexpr KeyRefs<KEY_COUNT, key_pool_size(KEY_DIGITS)> KEY_REFS = key_refs(KEY_TABLE);

// ---- Class table ----------------------------------------------------------------

// Only CLASS_WORD is stored. The word characters: the marks 4 to 6, the
// apostrophe, hyphen and period, the ASCII letters, and the accented letters
// of the language with their capitals.
constexpr ClassRange CLASS_RANGES[] = {
    {0x04, 0x06, CLASS_WORD},
    {'\'', '\'', CLASS_WORD},
    {'-', '.', CLASS_WORD},
    {'A', 'Z', CLASS_WORD},
    {'a', 'z', CLASS_WORD},
    {0x80, 0x85, CLASS_WORD},  // Ç ü é â ä à
    {0x87, 0x8E, CLASS_WORD},  // ç ê ë è ï î ì Ä
    {0x90, 0x90, CLASS_WORD},  // É
    {0x93, 0x97, CLASS_WORD},  // ô ö ò û ù
    {0x99, 0x9A, CLASS_WORD},  // Ö Ü
    {0xB0, 0xB4, CLASS_WORD},  // À È Ì Ò Ù
    {0xB9, 0xBF, CLASS_WORD},  // Ë Ï Â Ê Î Ô Û
};

constexpr ClassTable CLASS_TABLE = build_class_table(CLASS_RANGES);

// Never consulted; kept as zero bytes.
constexpr uint8_t AUX_TABLE[256] = {};

}  // namespace

const LanguageDescriptor LANGUAGE_3_DESCRIPTOR = {
    .language = 3,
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
    .leading_ij = false,
};
