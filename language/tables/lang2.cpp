// Language 2: code table, rules, rule strings, key table and class table.
//
// The words of language 2 write the umlauts 0x84, 0x94 and 0x81 (with their
// capitals 0x8E, 0x99 and 0x9A) and the sharp s 0xE1; the space is not a word
// character. How the table was laid out:
//   - Sound classes. Plosives c, d, g, k, q and t share class 2, b and p
//     class 3, the hissing sounds s and 0xE1 class 4, f, v and w class 5, the
//     nasals m and n class 6, r class 7. The vowels, the umlauts, j and y
//     have class 8. h and l have no class: h is silent or a breath, and l is
//     left out of the bucket letters so that the buckets spread over the
//     more telling consonants.
//   - Rules. One class rule for each letter that has a class, one for each
//     doubled consonant and for the doubled vowels aa, ee and oo (the second
//     letter repeats the first). Four string rules: ll repeats an l without
//     class, sch is one hissing sound, and x and z each add a continuation
//     unit of class 20 for the s they end in (x is k + s, z is t + s).
//   - Codes. The six marker pairs, (11, 11), the continuation (11, 20), the
//     apostrophe and hyphen, one pair per letter in alphabetical order (c
//     twice: it is silent inside sch), then the umlauts and the sharp s.
//   - Bucket keys. Language 2 keys a word by the letters, not the classes,
//     of its first three consonant sounds. The boundaries were placed so
//     that an estimate of how often words begin with each such letter string
//     (from the frequencies of the consonants, first letters apart, and with
//     a letter of the class just before made less likely) falls into
//     key_count nearly equal parts; each boundary is a three-letter string.
//
// Class bytes and other bytes are decimal; bytes from 0x80 up are written
// in hexadecimal; the markers 'Y' and 'Z' appear in keys as Y and Z.

#include "language/char_tables.h"
#include "language/table_format.h"
#include "language/tables/builtin_tables.h"

namespace {

constexpr int16_t KEY_COUNT = 295;
constexpr int16_t CODE_COUNT = 41;
constexpr int16_t LOWEST_CODE = 10;
constexpr int16_t CODE_RADIX = 27;
constexpr int16_t UNKNOWN_CODE = 6;
constexpr int16_t TRIE_SIZE = 190;
constexpr int16_t BANK2_OFFSET = 5;
constexpr int RULE_STRING_BYTES = 19;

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
    {11, 20},  // 7: the s that ends x and z
    {'\'', 11},  // 8
    {'-', 11},  // 9
    {'a', 24},  // 10
    {'b', 19},  // 11
    {'c', 18},  // 12
    {'c', 11},  // 13: inside sch
    {'d', 18},  // 14
    {'e', 24},  // 15
    {'f', 21},  // 16
    {'g', 18},  // 17
    {'h', 11},  // 18
    {'i', 24},  // 19
    {'j', 24},  // 20
    {'k', 18},  // 21
    {'l', 11},  // 22
    {'m', 22},  // 23
    {'n', 22},  // 24
    {'o', 24},  // 25
    {'p', 19},  // 26
    {'q', 18},  // 27
    {'r', 23},  // 28
    {'s', 20},  // 29
    {'t', 18},  // 30
    {'u', 24},  // 31
    {'v', 21},  // 32
    {'w', 21},  // 33
    {'x', 18},  // 34
    {'y', 24},  // 35
    {'z', 18},  // 36
    {0x81, 24},  // 37
    {0x84, 24},  // 38
    {0x94, 24},  // 39
    {0xE1, 20},  // 40
};
static_assert(sizeof(CODES) / sizeof(CODES[0]) == CODE_COUNT);
static_assert(CODES[UNKNOWN_CODE].character == 11 && CODES[UNKNOWN_CODE].class_byte == 11);

constexpr CodeTable<CODE_COUNT> CODE_TABLE = build_code_table(CODES);

// ---- Rules ------------------------------------------------------------------

// Class rules: the first character of the match gets class 16 + value.
constexpr RuleSource CLASS_RULES[] = {
    {"a", 8}, {"aa", 8}, {"b", 3}, {"bb", 3}, {"c", 2}, {"d", 2}, {"dd", 2}, {"e", 8},
    {"ee", 8}, {"f", 5}, {"ff", 5}, {"g", 2}, {"gg", 2}, {"i", 8}, {"j", 8}, {"k", 2},
    {"kk", 2}, {"m", 6}, {"mm", 6}, {"n", 6}, {"nn", 6}, {"o", 8}, {"oo", 8}, {"p", 3},
    {"pp", 3}, {"q", 2}, {"r", 7}, {"rr", 7}, {"s", 4}, {"ss", 4}, {"t", 2}, {"tt", 2},
    {"u", 8}, {"v", 5}, {"w", 5}, {"y", 8}, {"\x81", 8}, {"\x84", 8}, {"\x94", 8}, {"\xE1", 4},
};
static_assert(sizeof(CLASS_RULES) / sizeof(CLASS_RULES[0]) == 40);

// Rule strings, bank 1 (keys of exactly two bytes) and then bank 2; the
// comment on each row is its offset.
constexpr RuleBytes RULE_STRING_ROWS[] = {
    // Bank 1.
    {{'l', 11, 9, 11}},  // 0
    // Bank 2.
    {{20, 11, 11}},  // 5
    {{'x', 18, 11, 20}},  // 9
    {{'z', 18, 11, 20}},  // 14
};
constexpr int BANK1_STRINGS = 1;
static_assert(rule_string_offset(RULE_STRING_ROWS, BANK1_STRINGS) == BANK2_OFFSET);
static_assert(rule_strings_size(RULE_STRING_ROWS) == RULE_STRING_BYTES);

constexpr RuleStrings<RULE_STRING_BYTES> RULE_STRINGS = build_rule_strings<RULE_STRING_BYTES>(RULE_STRING_ROWS);

// String rules, each with the string its value selects.
constexpr StringRuleSource STRING_RULES[] = {
    {"ll", 10, {{'l', 11, 9, 11}}},
    {"sch", 10, {{20, 11, 11}}},
    {"x", 14, {{'x', 18, 11, 20}}},
    {"z", 19, {{'z', 18, 11, 20}}},
};
static_assert(sizeof(STRING_RULES) / sizeof(STRING_RULES[0]) == 4);
static_assert(string_rules_match(RULE_STRINGS.bytes, RULE_STRING_BYTES, BANK2_OFFSET, STRING_RULES));

constexpr RuleList<44> RULES = rule_list(CLASS_RULES, STRING_RULES);
constexpr RuleTrie<TRIE_SIZE> TRIE = build_rule_trie<TRIE_SIZE>(RULES.rules);

// ---- Key table ----------------------------------------------------------------

// Key strings of consonant letters, taken as they are; the comment on each
// row is the bucket index of its first key string.
constexpr const char* KEY_LETTERS[] = {
    "", "bcd", "bdc", "bdr", "bff", "bfr", "bgp", "bkw", "bmw", "bnc",  // 0
    "bnk", "bns", "bnv", "brc", "brn", "brt", "bsb", "bsn", "bst", "btb",  // 10
    "btr", "btw", "bwr", "b\xE1n", "cmt", "cnt", "crt", "csw", "cwt", "dbc",  // 20
    "dfb", "dmb", "dmv", "dnb", "dnf", "dnr", "dns", "dnt", "dnz", "dpt",  // 30
    "drc", "drm", "drs", "drv", "dsb", "dsk", "dsp", "dsv", "dwb", "dzn",  // 40
    "fbg", "fcw", "fdr", "fgn", "fks", "fmw", "fnd", "fns", "fnz", "frd",  // 50
    "frs", "fsb", "fsp", "ftb", "fts", "fzz", "gbc", "gbz", "gft", "gmr",  // 60
    "gmz", "gnb", "gnf", "gnr", "gns", "gnt", "gnz", "gpt", "grb", "grk",  // 70
    "grp", "grv", "gsb", "gsg", "gsp", "gsv", "gwb", "gwz", "g\xE1t", "kbc",  // 80
    "kfd", "kmd", "kmz", "knb", "kng", "kns", "knv", "kpt", "krd", "krn",  // 90
    "krt", "ksb", "ksm", "ksr", "ksz", "kwr", "k\xE1n", "mbc", "mcn", "mdb",  // 100
    "mds", "mfs", "mgr", "mkw", "mrc", "mrn", "mrt", "msb", "msn", "mst",  // 110
    "mtb", "mtr", "mvd", "mzz", "m\xE1n", "nbc", "ncb", "ncw", "ndn", "nds",  // 120
    "nfg", "ngb", "ngs", "nkw", "nrb", "nrm", "nrs", "nrw", "nsb", "nsk",  // 130
    "nsr", "nsw", "ntb", "ntp", "ntv", "nwg", "nzz", "pcm", "pdp", "pgb",  // 140
    "pmd", "pnd", "pns", "prb", "prt", "psk", "psz", "pts", "pzz", "qns",  // 150
    "rbc", "rcm", "rdb", "rdr", "rfb", "rgf", "rgw", "rmd", "rmz", "rnb",  // 160
    "rng", "rns", "rnv", "rpt", "rsd", "rsn", "rst", "rtb", "rtp", "rtv",  // 170
    "rwn", "r\xE1n", "sbc", "sbs", "scb", "scs", "scw", "sdb", "sdn", "sdp",  // 180
    "sds", "sdw", "sfk", "sfz", "sgm", "sgr", "sgv", "skr", "smb", "smr",  // 190
    "smv", "smz", "snb", "snd", "snf", "snk", "snr", "sns", "snt", "snv",  // 200
    "spc", "spw", "srb", "srf", "srn", "srp", "srt", "srw", "sr\xE1", "stb",  // 210
    "stn", "stp", "sts", "stv", "svr", "swg", "swt", "szz", "tbc", "tfb",  // 220
    "tmb", "tmv", "tnb", "tnf", "tnr", "tns", "tnt", "tnz", "tpt", "trb",  // 230
    "trk", "trp", "trv", "tsb", "tsk", "tsp", "tsv", "twb", "tzn", "vbc",  // 240
    "vcr", "vdn", "vdv", "vgs", "vmf", "vnb", "vnk", "vnt", "vpt", "vrg",  // 250
    "vrt", "vsb", "vsn", "vsv", "vtn", "vts", "vzz", "wbd", "wcs", "wdn",  // 260
    "wdv", "wgs", "wmf", "wnb", "wnp", "wnt", "wpt", "wrg", "wrt", "wsc",  // 270
    "wsp", "wsz", "wtn", "wts", "xxn", "zzc", "zzf", "zzk", "zzm", "zzn",  // 280
    "zzp", "zzr", "zzt", "zzw", "zzz",  // 290
};
static_assert(sizeof(KEY_LETTERS) / sizeof(KEY_LETTERS[0]) == KEY_COUNT);

constexpr KeyTable<KEY_COUNT, key_pool_size(KEY_LETTERS)> KEY_TABLE =
    build_key_table<KEY_COUNT, key_pool_size(KEY_LETTERS)>(KEY_LETTERS, false);
constexpr KeyRefs<KEY_COUNT, key_pool_size(KEY_LETTERS)> KEY_REFS = key_refs(KEY_TABLE);

// ---- Class table ----------------------------------------------------------------

// Only CLASS_WORD is stored. The word characters: the marks 4 to 6, the
// apostrophe, hyphen and period, the ASCII letters, the umlauts with their
// capitals and the sharp s.
constexpr ClassRange CLASS_RANGES[] = {
    {0x04, 0x06, CLASS_WORD},
    {'\'', '\'', CLASS_WORD},
    {'-', '.', CLASS_WORD},
    {'A', 'Z', CLASS_WORD},
    {'a', 'z', CLASS_WORD},
    {0x81, 0x81, CLASS_WORD},  // ü
    {0x84, 0x84, CLASS_WORD},  // ä
    {0x8E, 0x8E, CLASS_WORD},  // Ä
    {0x94, 0x94, CLASS_WORD},  // ö
    {0x99, 0x9A, CLASS_WORD},  // Ö Ü
    {0xE1, 0xE1, CLASS_WORD},  // ß
};

constexpr ClassTable CLASS_TABLE = build_class_table(CLASS_RANGES);

// Never consulted; kept as zero bytes.
constexpr uint8_t AUX_TABLE[256] = {};

}  // namespace

const LanguageDescriptor LANGUAGE_2_DESCRIPTOR = {
    .language = 2,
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
    .key_letters = true,  // the class string holds consonant letters
    .second_pass = false,
    .leading_ij = false,
};
