// Language 4: code table, class rules, key table and class table.
//
// Language 4 has class rules only: no string rules, so its rule strings
// are a single 0 byte and bank 2 begins at 0. Its bucket keys take a second
// pass over the plain letters of the first rewrite. Class bytes are decimal;
// bytes from 0x80 up are written in hexadecimal.

#include "language/char_tables.h"
#include "language/table_format.h"
#include "language/tables/builtin_tables.h"

namespace {

constexpr int16_t KEY_COUNT = 406;
constexpr int16_t CODE_COUNT = 43;
constexpr int16_t LOWEST_CODE = 10;
constexpr int16_t CODE_RADIX = 32;
constexpr int16_t UNKNOWN_CODE = 6;
constexpr int16_t TRIE_SIZE = 117;
constexpr int16_t BANK2_OFFSET = 0;

// ---- Code table -------------------------------------------------------------

// The comment on each pair is its code. Each accented vowel follows its
// plain vowel; 0xA4 comes last.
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
    {0xA0, 24},  // 11
    {'b', 19},  // 12
    {'c', 18},  // 13
    {'d', 20},  // 14
    {'e', 24},  // 15
    {0x82, 24},  // 16
    {'f', 19},  // 17
    {'g', 20},  // 18
    {'h', 11},  // 19
    {'i', 24},  // 20
    {0xA1, 24},  // 21
    {'j', 18},  // 22
    {'k', 18},  // 23
    {'l', 23},  // 24
    {'m', 21},  // 25
    {'n', 21},  // 26
    {'o', 24},  // 27
    {0xA2, 24},  // 28
    {'p', 19},  // 29
    {'q', 18},  // 30
    {'r', 22},  // 31
    {'s', 18},  // 32
    {'t', 20},  // 33
    {'u', 24},  // 34
    {0x81, 24},  // 35
    {0xA3, 24},  // 36
    {'v', 19},  // 37
    {'w', 24},  // 38
    {'x', 18},  // 39
    {'y', 24},  // 40
    {'z', 18},  // 41
    {0xA4, 21},  // 42
};
static_assert(sizeof(CODES) / sizeof(CODES[0]) == CODE_COUNT);
static_assert(CODES[UNKNOWN_CODE].character == 11 && CODES[UNKNOWN_CODE].class_byte == 11);

constexpr CodeTable<CODE_COUNT> CODE_TABLE = build_code_table(CODES);

// ---- Rules ------------------------------------------------------------------

// All class rules: the first character of the match gets class 16 + value.
// 'h' has none and keeps NO_CLASS.
constexpr RuleSource RULES[] = {
    {"a", 8}, {"b", 3}, {"bb", 3}, {"c", 2}, {"cc", 2}, {"d", 4}, {"dd", 4}, {"e", 8},
    {"f", 3}, {"ff", 3}, {"g", 4}, {"gg", 4}, {"i", 8}, {"j", 2}, {"jj", 2}, {"k", 2},
    {"kk", 2}, {"l", 7}, {"ll", 7}, {"m", 5}, {"mm", 5}, {"n", 5}, {"nn", 5}, {"o", 8},
    {"p", 3}, {"pp", 3}, {"q", 2}, {"qq", 2}, {"r", 6}, {"rr", 6}, {"s", 2}, {"ss", 2},
    {"t", 4}, {"tt", 4}, {"u", 8}, {"v", 3}, {"vv", 3}, {"w", 8}, {"x", 2}, {"xx", 2},
    {"y", 8}, {"z", 2}, {"zz", 2}, {"\x81", 8}, {"\x82", 8}, {"\xA0", 8}, {"\xA1", 8}, {"\xA2", 8},
    {"\xA3", 8}, {"\xA4", 5}, {"\xA4\xA4", 5},
};
static_assert(sizeof(RULES) / sizeof(RULES[0]) == 51);

constexpr bool all_class_rules() {
  for (const RuleSource& r : RULES) {
    if (r.value >= FIRST_STRING_RULE) return false;
  }
  return true;
}
static_assert(all_class_rules());

constexpr RuleTrie<TRIE_SIZE> TRIE = build_rule_trie<TRIE_SIZE>(RULES);

constexpr uint8_t RULE_STRINGS[1] = {0};

// ---- Key table ----------------------------------------------------------------

// Each digit d stands for the class byte 16 + d; the comment on each row is
// the bucket index of its first key string.
constexpr const char* KEY_DIGITS[] = {
    "", "22", "222", "2224", "2232", "22365", "2242", "22432", "22452", "2246",  // 0
    "22467", "2254", "226", "2262", "22636", "227", "232", "23224", "23245", "23262",  // 10
    "23376", "23435", "23462", "235", "23544", "2362", "23624", "23632", "23637", "23646",  // 20
    "23652", "23655", "23673", "23726", "2375", "23765", "242", "24222", "24252", "24352",  // 30
    "2442", "245", "24536", "24572", "2462", "24624", "24637", "24652", "24654", "24662",  // 40
    "2473", "252", "25222", "25236", "25245", "25246", "2525", "2526", "25265", "25274",  // 50
    "25322", "2534", "25346", "25353", "25362", "25364", "25365", "25366", "25372", "25374",  // 60
    "254", "25422", "25425", "25432", "2545", "25453", "25455", "25462", "25463", "25464",  // 70
    "25465", "25467", "25476", "25526", "25562", "25626", "25723", "26", "262", "2622",  // 80
    "2624", "26252", "2626", "263", "26352", "264", "26424", "2645", "26465", "26522",  // 90
    "26555", "2672", "2722", "2725", "2727", "2734", "27363", "2742", "27446", "275",  // 100
    "27536", "2756", "27626", "3", "322", "32225", "323", "32374", "3242", "32426",  // 110
    "32452", "32462", "32466", "3252", "32542", "326", "32622", "3266", "3276", "3352",  // 120
    "3365", "34", "3422", "34265", "3444", "34532", "3462", "3465", "3472", "352",  // 130
    "3525", "35324", "3542", "35426", "35454", "35462", "3547", "35552", "35744", "362",  // 140
    "3622", "36224", "36234", "3624", "36243", "36246", "36252", "36254", "36257", "36263",  // 150
    "36275", "36323", "36335", "36346", "36354", "36362", "36372", "3642", "36423", "36427",  // 160
    "36446", "36454", "36462", "36465", "365", "36522", "36526", "36542", "36545", "36552",  // 170
    "3657", "3665", "36754", "372", "37225", "37246", "37262", "37354", "3742", "3744",  // 180
    "37462", "375", "37526", "37546", "376", "3765", "42", "422", "42224", "42244",  // 190
    "42265", "42324", "42335", "42346", "42354", "42362", "42363", "42364", "42365", "42372",  // 200
    "42376", "4242", "42425", "42443", "42454", "4246", "42463", "42465", "42472", "42524",  // 210
    "4253", "42536", "42537", "42542", "42546", "42552", "4256", "42566", "4262", "42632",  // 220
    "42642", "42646", "42654", "4272", "42732", "42754", "42766", "43243", "43432", "43542",  // 230
    "43622", "43646", "43665", "44", "4432", "4462", "4472", "452", "45246", "45365",  // 240
    "4542", "45442", "45465", "45542", "45625", "46", "4622", "46236", "46246", "46255",  // 250
    "463", "46325", "46352", "46376", "46422", "4644", "46462", "465", "46522", "46523",  // 260
    "46524", "46526", "4654", "46554", "4662", "47", "4727", "4742", "47465", "476",  // 270
    "52", "5222", "52254", "52326", "52374", "52442", "52464", "5252", "5254", "52552",  // 280
    "526", "52624", "52642", "52652", "527", "52735", "52762", "53225", "53246", "53325",  // 290
    "5344", "53465", "53525", "53554", "53623", "53632", "53645", "53654", "53676", "53724",  // 300
    "53735", "53754", "54", "5422", "54242", "54262", "54354", "54452", "5452", "5454",  // 310
    "54562", "5462", "54622", "54625", "54632", "54637", "54646", "54652", "54654", "54665",  // 320
    "54723", "54765", "5523", "55252", "55324", "5542", "55452", "5552", "5566", "56225",  // 330
    "563", "56432", "56474", "56572", "57", "57265", "57425", "57465", "6", "622",  // 340
    "62246", "62343", "62365", "624", "6244", "62462", "62467", "62527", "6255", "6262",  // 350
    "62646", "62725", "63", "6324", "63262", "6342", "63464", "63544", "63625", "63646",  // 360
    "63655", "63725", "63746", "642", "64242", "64322", "645", "64542", "646", "64624",  // 370
    "6465", "64735", "652", "65255", "65364", "6543", "655", "6556", "662", "67232",  // 380
    "67524", "722", "72456", "7252", "7262", "732", "7354", "73642", "74", "744",  // 390
    "746", "7465", "752", "754", "75522", "76",  // 400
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
    {0x81, 0x82, CLASS_WORD},  // ü é
    {0x90, 0x90, CLASS_WORD},  // É
    {0x9A, 0x9A, CLASS_WORD},  // Ü
    {0xA0, 0xA5, CLASS_WORD},  // á í ó ú ñ Ñ
    {0xB5, 0xB8, CLASS_WORD},  // Á Í Ó Ú
};

constexpr ClassTable CLASS_TABLE = build_class_table(CLASS_RANGES);

// Never consulted; kept as zero bytes.
constexpr uint8_t AUX_TABLE[256] = {};

}  // namespace

const LanguageDescriptor LANGUAGE_4_DESCRIPTOR = {
    .language = 4,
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
    .rule_strings = RULE_STRINGS,
    .key_letters = false,
    .second_pass = true,
    .leading_ij = false,
};
