// Language 5: code table, rules, rule strings, key table and class table.
//
// The words of language 5 write the accented vowels 0x85, 0x82, 0x8A, 0x8D,
// 0x95 and 0x97 (capitals 0x90 and 0xB0 to 0xB4); the space is a word
// character. How the table was laid out:
//   - Sound classes. c, k, q, s, x and z share class 2, the labials b, f, p,
//     v and w class 3, d and t class 4, m and n class 5, g class 6, l and r
//     class 7. The vowels, their accented forms, j and y have class 8; h has
//     none.
//   - Rules. Every letter with a class has a class rule, and so have the
//     doubled letters that the language writes (the second letter repeats
//     the first). The string rules make the i after c or g silent (ci, gi,
//     cci, ggi: the i only softens the consonant, so it must not separate
//     it from what follows), the same for 0x8D, and hh repeats an h
//     without class.
//   - Codes. The six marker pairs, (11, 11), the space, apostrophe and
//     hyphen, then the vowels with their accented forms, each after its
//     plain vowel (i and 0x8D also silent), then one pair per consonant.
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

constexpr int16_t KEY_COUNT = 373;
constexpr int16_t CODE_COUNT = 44;
constexpr int16_t LOWEST_CODE = 10;
constexpr int16_t CODE_RADIX = 34;
constexpr int16_t UNKNOWN_CODE = 6;
constexpr int16_t TRIE_SIZE = 122;
constexpr int16_t BANK2_OFFSET = 11;
constexpr int RULE_STRING_BYTES = 39;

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
    {' ', 11},  // 7
    {'\'', 11},  // 8
    {'-', 11},  // 9
    {'a', 24},  // 10
    {0x85, 24},  // 11
    {'e', 24},  // 12
    {0x82, 24},  // 13
    {0x8A, 24},  // 14
    {'i', 24},  // 15
    {'i', 11},  // 16: silent after c or g
    {0x8D, 24},  // 17
    {0x8D, 11},  // 18: silent after c or g
    {'o', 24},  // 19
    {0x95, 24},  // 20
    {'u', 24},  // 21
    {0x97, 24},  // 22
    {'b', 19},  // 23
    {'c', 18},  // 24
    {'d', 20},  // 25
    {'f', 19},  // 26
    {'g', 22},  // 27
    {'h', 11},  // 28
    {'j', 24},  // 29
    {'k', 18},  // 30
    {'l', 23},  // 31
    {'m', 21},  // 32
    {'n', 21},  // 33
    {'p', 19},  // 34
    {'q', 18},  // 35
    {'r', 23},  // 36
    {'s', 18},  // 37
    {'t', 20},  // 38
    {'v', 19},  // 39
    {'w', 19},  // 40
    {'x', 18},  // 41
    {'y', 24},  // 42
    {'z', 18},  // 43
};
static_assert(sizeof(CODES) / sizeof(CODES[0]) == CODE_COUNT);
static_assert(CODES[UNKNOWN_CODE].character == 11 && CODES[UNKNOWN_CODE].class_byte == 11);

constexpr CodeTable<CODE_COUNT> CODE_TABLE = build_code_table(CODES);

// ---- Rules ------------------------------------------------------------------

// Class rules: the first character of the match gets class 16 + value.
constexpr RuleSource CLASS_RULES[] = {
    {"a", 8}, {"b", 3}, {"bb", 3}, {"c", 2}, {"cc", 2}, {"d", 4}, {"dd", 4}, {"e", 8},
    {"ee", 8}, {"f", 3}, {"ff", 3}, {"g", 6}, {"gg", 6}, {"i", 8}, {"ii", 8}, {"j", 8},
    {"k", 2}, {"kk", 2}, {"l", 7}, {"ll", 7}, {"m", 5}, {"mm", 5}, {"n", 5}, {"nn", 5},
    {"o", 8}, {"oo", 8}, {"p", 3}, {"pp", 3}, {"q", 2}, {"qq", 2}, {"r", 7}, {"rr", 7},
    {"s", 2}, {"ss", 2}, {"t", 4}, {"tt", 4}, {"u", 8}, {"v", 3}, {"vv", 3}, {"w", 3},
    {"x", 2}, {"y", 8}, {"z", 2}, {"zz", 2}, {"\x82", 8}, {"\x85", 8}, {"\x8A", 8}, {"\x8D", 8},
    {"\x95", 8}, {"\x97", 8},
};
static_assert(sizeof(CLASS_RULES) / sizeof(CLASS_RULES[0]) == 50);

// Rule strings, bank 1 (keys of exactly two bytes) and then bank 2; the
// comment on each row is its offset.
constexpr RuleBytes RULE_STRING_ROWS[] = {
    // Bank 1.
    {{18, 11}},  // 0
    {{22, 11}},  // 3
    {{'h', 11, 9, 11}},  // 6
    // Bank 2.
    {{'c', 18, 9, 11, 'i', 11}},  // 11
    {{'c', 18, 9, 11, 0x8D, 11}},  // 18
    {{'g', 22, 9, 11, 'i', 11}},  // 25
    {{'g', 22, 9, 11, 0x8D, 11}},  // 32
};
constexpr int BANK1_STRINGS = 3;
static_assert(rule_string_offset(RULE_STRING_ROWS, BANK1_STRINGS) == BANK2_OFFSET);
static_assert(rule_strings_size(RULE_STRING_ROWS) == RULE_STRING_BYTES);

constexpr RuleStrings<RULE_STRING_BYTES> RULE_STRINGS = build_rule_strings<RULE_STRING_BYTES>(RULE_STRING_ROWS);

// String rules, each with the string its value selects.
constexpr StringRuleSource STRING_RULES[] = {
    {"cci", 10, {{'c', 18, 9, 11, 'i', 11}}},
    {"cc\x8D", 17, {{'c', 18, 9, 11, 0x8D, 11}}},
    {"ci", 10, {{18, 11}}},
    {"c\x8D", 10, {{18, 11}}},
    {"ggi", 24, {{'g', 22, 9, 11, 'i', 11}}},
    {"gg\x8D", 31, {{'g', 22, 9, 11, 0x8D, 11}}},
    {"gi", 13, {{22, 11}}},
    {"g\x8D", 13, {{22, 11}}},
    {"hh", 16, {{'h', 11, 9, 11}}},
};
static_assert(sizeof(STRING_RULES) / sizeof(STRING_RULES[0]) == 9);
static_assert(string_rules_match(RULE_STRINGS.bytes, RULE_STRING_BYTES, BANK2_OFFSET, STRING_RULES));

constexpr RuleList<59> RULES = rule_list(CLASS_RULES, STRING_RULES);
constexpr RuleTrie<TRIE_SIZE> TRIE = build_rule_trie<TRIE_SIZE>(RULES.rules);

// ---- Key table ----------------------------------------------------------------

// Each digit d stands for the class byte 16 + d; the comment on each row is
// the bucket index of its first key string.
constexpr const char* KEY_DIGITS[] = {
    "", "2", "22", "222", "2234", "22422", "2252", "2267", "2273", "23",  // 0
    "232", "2322", "2325", "23275", "234", "2342", "23452", "235", "2352", "23545",  // 10
    "2362", "237", "2372", "23737", "23754", "24", "242", "2422", "24243", "2427",  // 20
    "243", "2432", "24352", "244", "24472", "2452", "2454", "24572", "24675", "247",  // 30
    "2472", "24732", "2475", "24772", "25", "252", "2522", "25243", "2527", "253",  // 40
    "2532", "2535", "254", "2542", "2544", "25472", "2553", "25642", "257", "2572",  // 50
    "25732", "25747", "2577", "262", "2635", "26522", "26747", "27", "272", "2722",  // 60
    "2724", "2725", "27265", "27275", "273", "2732", "27342", "2737", "274", "2742",  // 70
    "2743", "2745", "2747", "27476", "275", "2752", "2753", "27542", "2757", "27576",  // 80
    "27672", "2772", "2775", "3", "32", "322", "32252", "3232", "3235", "32376",  // 90
    "3242", "3244", "32472", "325", "3252", "3254", "32572", "32672", "327", "3272",  // 100
    "3273", "32742", "32755", "33", "332", "33324", "335", "337", "33756", "34",  // 110
    "342", "3422", "34245", "34272", "3432", "34352", "3442", "345", "3452", "3454",  // 120
    "34572", "347", "3472", "34732", "3475", "34773", "35", "352", "3522", "35244",  // 130
    "3527", "353", "3532", "35352", "354", "3542", "35442", "35472", "35532", "35655",  // 140
    "357", "3572", "35732", "3575", "35772", "362", "36363", "36537", "3677", "37",  // 150
    "372", "3722", "3724", "3725", "3727", "37275", "373", "3732", "37342", "3737",  // 160
    "374", "3742", "37432", "37454", "37473", "375", "3752", "37532", "3755", "37573",  // 170
    "3764", "3772", "3775", "4", "42", "422", "423", "42334", "424", "42422",  // 180
    "42472", "4252", "4256", "427", "4272", "42742", "43", "432", "43242", "43352",  // 190
    "43432", "4352", "436", "4372", "43752", "442", "44342", "44576", "45", "452",  // 200
    "45226", "4527", "4532", "45375", "45422", "45472", "45622", "4572", "45742", "46",  // 210
    "4632", "4672", "47", "472", "4722", "4725", "47274", "4732", "47355", "474",  // 220
    "4742", "4745", "47476", "4752", "47542", "476", "4772", "5", "52", "522",  // 230
    "5232", "524", "5243", "525", "5253", "5262", "5272", "52747", "53", "532",  // 240
    "53252", "5342", "535", "53557", "5372", "5377", "54", "542", "5424", "543",  // 250
    "54355", "545", "54535", "547", "54722", "54755", "552", "554", "5572", "56235",  // 260
    "5672", "57", "572", "5722", "57253", "573", "5733", "574", "5742", "57457",  // 270
    "575", "5752", "57554", "577", "57774", "6", "62", "622", "624", "625",  // 280
    "62672", "62752", "632", "6342", "63653", "64", "642", "6432", "64532", "6473",  // 290
    "65", "652", "6532", "6547", "65725", "67", "672", "67265", "67372", "6747",  // 300
    "67545", "7", "72", "722", "723", "72326", "72376", "7242", "72455", "725",  // 310
    "7252", "7255", "7267", "7272", "7274", "7276", "73", "732", "73236", "733",  // 320
    "7342", "73474", "7353", "73632", "7372", "7375", "74", "742", "7422", "74253",  // 330
    "743", "74332", "744", "745", "74522", "74572", "747", "7472", "74742", "75",  // 340
    "752", "7522", "75252", "753", "75324", "75373", "7542", "75453", "7552", "757",  // 350
    "7572", "75737", "75754", "762", "7642", "7672", "77", "772", "7725", "77324",  // 360
    "7742", "775", "77557",  // 370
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
    {0x82, 0x82, CLASS_WORD},  // é
    {0x85, 0x85, CLASS_WORD},  // à
    {0x8A, 0x8A, CLASS_WORD},  // è
    {0x8D, 0x8D, CLASS_WORD},  // ì
    {0x90, 0x90, CLASS_WORD},  // É
    {0x95, 0x95, CLASS_WORD},  // ò
    {0x97, 0x97, CLASS_WORD},  // ù
    {0xB0, 0xB4, CLASS_WORD},  // À È Ì Ò Ù
};

constexpr ClassTable CLASS_TABLE = build_class_table(CLASS_RANGES);

// Never consulted; kept as zero bytes.
constexpr uint8_t AUX_TABLE[256] = {};

}  // namespace

const LanguageDescriptor LANGUAGE_5_DESCRIPTOR = {
    .language = 5,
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
