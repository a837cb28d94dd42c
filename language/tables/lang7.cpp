// Language 7: code table, rules, rule strings, key table and class table.
//
// The words of language 7 write the vowels 0x86, 0x84 and 0x94 (with their
// capitals 0x8F, 0x8E and 0x99) and 0x82 (capital 0x90); the space is a word
// character. How the table was laid out:
//   - Sound classes. The plosives c, d, g, k, q and t share class 2, b and p
//     class 3, s and z class 4, f, v and w class 5, m and n class 6, l and r
//     class 7. The vowels, the accented vowels, y and j have class 8; h has
//     none.
//   - Rules. Class rules only, apart from three string rules: hh and ll
//     repeat a letter without class, and x is k + s, written as ('x', 18)
//     and the continuation (11, 20). Every letter with a class has a class
//     rule, and so have the doubled consonants (the second letter repeats
//     the first) and the doubled e.
//   - Codes. The six marker pairs, (11, 11), the continuation (11, 20), the
//     space and hyphen, the letters in alphabetical order with 0x82 beside e
//     and l twice (with its class, and without inside ll), then 0x86, 0x84
//     and 0x94, which follow z in the alphabet of the language. The
//     apostrophe has no pair of its own and gets unknown_code.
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

constexpr int16_t KEY_COUNT = 336;
constexpr int16_t CODE_COUNT = 41;
constexpr int16_t LOWEST_CODE = 11;
constexpr int16_t CODE_RADIX = 30;
constexpr int16_t UNKNOWN_CODE = 6;
constexpr int16_t TRIE_SIZE = 106;
constexpr int16_t BANK2_OFFSET = 10;
constexpr int RULE_STRING_BYTES = 15;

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
    {11, 20},  // 7: the s of x
    {' ', 11},  // 8
    {'-', 11},  // 9
    {'a', 24},  // 10
    {'b', 19},  // 11
    {'c', 18},  // 12
    {'d', 18},  // 13
    {'e', 24},  // 14
    {0x82, 24},  // 15
    {'f', 21},  // 16
    {'g', 18},  // 17
    {'h', 11},  // 18
    {'i', 24},  // 19
    {'j', 24},  // 20
    {'k', 18},  // 21
    {'l', 23},  // 22
    {'l', 11},  // 23: inside ll
    {'m', 22},  // 24
    {'n', 22},  // 25
    {'o', 24},  // 26
    {'p', 19},  // 27
    {'q', 18},  // 28
    {'r', 23},  // 29
    {'s', 20},  // 30
    {'t', 18},  // 31
    {'u', 24},  // 32
    {'v', 21},  // 33
    {'w', 21},  // 34
    {'x', 18},  // 35
    {'y', 24},  // 36
    {'z', 20},  // 37
    {0x86, 24},  // 38
    {0x84, 24},  // 39
    {0x94, 24},  // 40
};
static_assert(sizeof(CODES) / sizeof(CODES[0]) == CODE_COUNT);
static_assert(CODES[UNKNOWN_CODE].character == 11 && CODES[UNKNOWN_CODE].class_byte == 11);

constexpr CodeTable<CODE_COUNT> CODE_TABLE = build_code_table(CODES);

// ---- Rules ------------------------------------------------------------------

// Class rules: the first character of the match gets class 16 + value.
constexpr RuleSource CLASS_RULES[] = {
    {"a", 8}, {"b", 3}, {"bb", 3}, {"c", 2}, {"cc", 2}, {"d", 2}, {"dd", 2}, {"e", 8},
    {"ee", 8}, {"f", 5}, {"ff", 5}, {"g", 2}, {"gg", 2}, {"i", 8}, {"j", 8}, {"k", 2},
    {"kk", 2}, {"l", 7}, {"m", 6}, {"mm", 6}, {"n", 6}, {"nn", 6}, {"o", 8}, {"p", 3},
    {"pp", 3}, {"q", 2}, {"r", 7}, {"rr", 7}, {"s", 4}, {"ss", 4}, {"t", 2}, {"tt", 2},
    {"u", 8}, {"v", 5}, {"vv", 5}, {"w", 5}, {"y", 8}, {"z", 4}, {"zz", 4}, {"\x82", 8},
    {"\x84", 8}, {"\x86", 8}, {"\x94", 8},
};
static_assert(sizeof(CLASS_RULES) / sizeof(CLASS_RULES[0]) == 43);

// Rule strings, bank 1 (keys of exactly two bytes) and then bank 2; the
// comment on each row is its offset.
constexpr RuleBytes RULE_STRING_ROWS[] = {
    // Bank 1.
    {{'h', 11, 9, 11}},  // 0
    {{'l', 11, 9, 11}},  // 5
    // Bank 2.
    {{'x', 18, 11, 20}},  // 10
};
constexpr int BANK1_STRINGS = 2;
static_assert(rule_string_offset(RULE_STRING_ROWS, BANK1_STRINGS) == BANK2_OFFSET);
static_assert(rule_strings_size(RULE_STRING_ROWS) == RULE_STRING_BYTES);

constexpr RuleStrings<RULE_STRING_BYTES> RULE_STRINGS = build_rule_strings<RULE_STRING_BYTES>(RULE_STRING_ROWS);

// String rules, each with the string its value selects.
constexpr StringRuleSource STRING_RULES[] = {
    {"hh", 10, {{'h', 11, 9, 11}}},
    {"ll", 15, {{'l', 11, 9, 11}}},
    {"x", 10, {{'x', 18, 11, 20}}},
};
static_assert(sizeof(STRING_RULES) / sizeof(STRING_RULES[0]) == 3);
static_assert(string_rules_match(RULE_STRINGS.bytes, RULE_STRING_BYTES, BANK2_OFFSET, STRING_RULES));

constexpr RuleList<46> RULES = rule_list(CLASS_RULES, STRING_RULES);
constexpr RuleTrie<TRIE_SIZE> TRIE = build_rule_trie<TRIE_SIZE>(RULES.rules);

// ---- Key table ----------------------------------------------------------------

// Each digit d stands for the class byte 16 + d; the comment on each row is
// the bucket index of its first key string.
constexpr const char* KEY_DIGITS[] = {
    "", "2", "22", "222", "22272", "224", "22462", "2256", "2262", "2265",  // 0
    "227", "2272", "22742", "23", "232", "2325", "234", "23562", "23654", "23726",  // 10
    "24", "242", "2422", "24252", "2427", "2432", "245", "246", "24622", "2467",  // 20
    "2472", "24742", "25", "252", "2523", "2527", "254", "25527", "2563", "2572",  // 30
    "25762", "26", "262", "2622", "26237", "26252", "26262", "2627", "26273", "2632",  // 40
    "264", "2642", "2646", "265", "2653", "266", "26643", "267", "2672", "26726",  // 50
    "26742", "26762", "27", "272", "2722", "27232", "27246", "2726", "27263", "2727",  // 60
    "27272", "27277", "2734", "274", "2742", "27447", "27472", "2752", "27563", "276",  // 70
    "2762", "27626", "27642", "2767", "27677", "27725", "27772", "3", "32", "322",  // 80
    "3225", "3232", "324", "32425", "32472", "3253", "326", "3262", "3263", "3267",  // 90
    "327", "3272", "32727", "32753", "32773", "33747", "342", "3425", "34327", "3462",  // 100
    "347", "34752", "352", "35272", "3562", "3573", "36", "362", "3622", "36255",  // 110
    "36272", "36372", "36462", "36564", "367", "36722", "3676", "37", "372", "3722",  // 120
    "3725", "3727", "3732", "3742", "37476", "37575", "3762", "37646", "377", "4",  // 130
    "42", "422", "42244", "423", "4237", "4242", "42462", "4252", "42575", "4262",  // 140
    "4263", "42666", "427", "4272", "42727", "42752", "4277", "432", "434", "43652",  // 150
    "44", "443", "44744", "452", "4527", "45532", "457", "46", "462", "4622",  // 160
    "46252", "4627", "4632", "46422", "4652", "46626", "4672", "46742", "47", "472",  // 170
    "4722", "47247", "47265", "47276", "474", "47443", "4752", "476", "4762", "47642",  // 180
    "47677", "47772", "5", "52", "522", "52243", "523", "5237", "5242", "52462",  // 190
    "5252", "52573", "5262", "52627", "52657", "52677", "5272", "52727", "52752", "5277",  // 200
    "532", "5333", "5364", "54", "542", "54242", "54276", "54552", "5464", "5472",  // 210
    "54772", "5562", "56", "562", "5622", "5625", "5627", "5632", "5642", "565",  // 220
    "566", "567", "5672", "56742", "56777", "57", "572", "5722", "57246", "57263",  // 230
    "57274", "57367", "57427", "575", "57572", "5762", "57642", "57676", "57762", "6",  // 240
    "62", "622", "62264", "62364", "62427", "6252", "626", "6262", "62642", "62677",  // 250
    "6272", "62737", "62766", "6323", "63623", "64", "642", "64263", "6456", "647",  // 260
    "64775", "6524", "65547", "65742", "66227", "66524", "67", "672", "6722", "6726",  // 270
    "67274", "6742", "6752", "6762", "67667", "67763", "7", "72", "722", "72245",  // 280
    "723", "7237", "7242", "72462", "7252", "72575", "7262", "7263", "72666", "727",  // 290
    "7272", "72727", "72752", "7277", "732", "73372", "73647", "74", "742", "74242",  // 300
    "74277", "7457", "7465", "74722", "75", "752", "7527", "75526", "757", "76",  // 310
    "762", "7622", "7625", "7627", "763", "7642", "76475", "76572", "767", "7672",  // 320
    "7674", "7677", "772", "77262", "77425", "7762",  // 330
};
static_assert(sizeof(KEY_DIGITS) / sizeof(KEY_DIGITS[0]) == KEY_COUNT);

constexpr KeyTable<KEY_COUNT, key_pool_size(KEY_DIGITS)> KEY_TABLE =
    build_key_table<KEY_COUNT, key_pool_size(KEY_DIGITS)>(KEY_DIGITS, true);
constexpr KeyRefs<KEY_COUNT, key_pool_size(KEY_DIGITS)> KEY_REFS = key_refs(KEY_TABLE);

// ---- Class table ----------------------------------------------------------------

// Only CLASS_WORD is stored. The word characters: the marks 4 to 6, the
// space, apostrophe, hyphen and period, the ASCII letters, and the accented
// letters of the language with their capitals.
constexpr ClassRange CLASS_RANGES[] = {
    {0x04, 0x06, CLASS_WORD},
    {' ', ' ', CLASS_WORD},
    {'\'', '\'', CLASS_WORD},
    {'-', '.', CLASS_WORD},
    {'A', 'Z', CLASS_WORD},
    {'a', 'z', CLASS_WORD},
    {0x82, 0x82, CLASS_WORD},  // é
    {0x84, 0x84, CLASS_WORD},  // ä
    {0x86, 0x86, CLASS_WORD},  // å
    {0x8E, 0x90, CLASS_WORD},  // Ä Å É
    {0x94, 0x94, CLASS_WORD},  // ö
    {0x99, 0x99, CLASS_WORD},  // Ö
};

constexpr ClassTable CLASS_TABLE = build_class_table(CLASS_RANGES);

// Never consulted; kept as zero bytes.
constexpr uint8_t AUX_TABLE[256] = {};

}  // namespace

const LanguageDescriptor LANGUAGE_7_DESCRIPTOR = {
    .language = 7,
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
