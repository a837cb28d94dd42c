// Language data: the shared character tables, the built-in descriptors and
// their tables, the registry and selection.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/block_file.h"
#include "format/dict_error.h"
#include "language/char_tables.h"
#include "language/language.h"
#include "language/table_format.h"
#include "language/tables/builtin_tables.h"
#include "support/table_check.h"

namespace {

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    language_reset();
    cache_reset();
    block_file_fault_disarm();
    dict_set_error(0);
  }
  void TearDown() override {
    language_reset();
    cache_reset();
    block_file_fault_disarm();
  }
};

// ---- Character tables ---------------------------------------------------------

struct ByteCase {
  const char* table;
  const uint8_t* values;
  uint8_t in;
  uint8_t out;
};

TEST(CharTablesTest, MappingsOfSelectedCharacters) {
  const ByteCase cases[] = {
      {"fold", CHAR_FOLD, 'Q', 'q'},         {"fold", CHAR_FOLD, 0xB0, 0x85},
      {"fold", CHAR_FOLD, 0xA5, 0xA4},       {"fold", CHAR_FOLD, 'q', 'q'},
      {"fold", CHAR_FOLD, '7', '7'},         {"fold", CHAR_FOLD, 0xE1, 0xE1},
      {"fold", CHAR_FOLD, 0x98, 0x98},       {"fold", CHAR_FOLD, 0xCB, 0xCA},
      {"fold", CHAR_FOLD, 0x80, 0x87},       {"fold", CHAR_FOLD, 0xBF, 0x96},
      {"upper", CHAR_UPPER, 0x85, 0xB0},     {"upper", CHAR_UPPER, 0xA4, 0xA5},
      {"upper", CHAR_UPPER, 0xE1, 0xE1},     {"upper", CHAR_UPPER, 0xC5, 0xC5},
      {"upper", CHAR_UPPER, 0xED, 0xED},     {"upper", CHAR_UPPER, 'z', 'Z'},
      {"upper", CHAR_UPPER, 'Z', 'Z'},       {"upper", CHAR_UPPER, 0x91, 0x92},
      {"base", CHAR_BASE, 0x84, 'a'},        {"base", CHAR_BASE, 0x8E, 'A'},
      {"base", CHAR_BASE, 0xE1, 's'},        {"base", CHAR_BASE, 0x91, 'e'},
      {"base", CHAR_BASE, 0x92, 'E'},        {"base", CHAR_BASE, 'x', 'x'},
      {"base", CHAR_BASE, 0x98, 0x98},       {"base", CHAR_BASE, 0xC9, 'Y'},
      {"base", CHAR_BASE, 0xCA, 'l'},        {"base", CHAR_BASE, 0xED, 'o'},
      {"flags", CHAR_FLAGS, 'C', 0x48},      {"flags", CHAR_FLAGS, 'F', 0x08},
      {"flags", CHAR_FLAGS, 'e', 0x44},      {"flags", CHAR_FLAGS, 'f', 0x04},
      {"flags", CHAR_FLAGS, '-', 0x02},      {"flags", CHAR_FLAGS, '5', 0x20},
      {"flags", CHAR_FLAGS, 0xE1, 0x10},     {"flags", CHAR_FLAGS, 0x98, 0x00},
      {"flags", CHAR_FLAGS, '\'', 0x02},     {"flags", CHAR_FLAGS, '.', 0x02},
      {"flags", CHAR_FLAGS, ' ', 0x01},      {"flags", CHAR_FLAGS, 0xF8, 0x01},
      {"flags", CHAR_FLAGS, 0xC4, 0x01},     {"flags", CHAR_FLAGS, 0xC5, 0x10},
      {"flags", CHAR_FLAGS, 0xB8, 0x08},     {"flags", CHAR_FLAGS, 0xCA, 0x04},
      {"flags", CHAR_FLAGS, 0x7F, 0x00},     {"flags", CHAR_FLAGS, 0xA6, 0x00},
  };
  for (const ByteCase& c : cases) {
    EXPECT_EQ(c.values[c.in], c.out) << c.table << " of 0x" << std::hex << int(c.in);
  }
}

TEST(CharTablesTest, CountsAndInverses) {
  int folded = 0, raised = 0, based = 0;
  for (int c = 0; c < 256; c++) {
    folded += CHAR_FOLD[c] != c;
    raised += CHAR_UPPER[c] != c;
    based += CHAR_BASE[c] != c;
    if (CHAR_FOLD[c] != c) {
      EXPECT_EQ(CHAR_UPPER[CHAR_FOLD[c]], c) << c;
      EXPECT_NE(CHAR_FLAGS[c] & CF_UPPER, 0) << c;
    }
    if (CHAR_UPPER[c] != c) {
      EXPECT_NE(CHAR_FLAGS[c] & CF_LOWER, 0) << c;
    }
    EXPECT_EQ(CHAR_BASE[CHAR_FOLD[c]], CHAR_FOLD[CHAR_BASE[c]]) << c;
  }
  EXPECT_EQ(folded, 55);
  EXPECT_EQ(raised, 55);
  EXPECT_EQ(based, 61);
}

TEST(CharTablesTest, LettersAreExactlyTheListedOnes) {
  std::vector<int> letters;
  for (int c = 0x80; c < 256; c++) {
    if (char_is_letter(static_cast<uint8_t>(c))) letters.push_back(c);
  }
  // Code page 437's letters without 0x98, then the system's own.
  std::vector<int> expected;
  for (int c = 0x80; c <= 0x97; c++) expected.push_back(c);
  for (int c : {0x99, 0x9A, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}) expected.push_back(c);
  for (int c = 0xB0; c <= 0xC3; c++) expected.push_back(c);
  for (int c : {0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xE1, 0xED}) expected.push_back(c);
  EXPECT_EQ(letters, expected);
}

// ---- Descriptors ----------------------------------------------------------------

TEST(LanguageDescriptorTest, RecordsShareParametersAndInertRoutines) {
  const int16_t expected[13] = {1, 3, 263, 9, 27, 319, 64, 192, 448, 512, 1536, 0, 0};
  const LanguageParameters* shared = nullptr;
  for (int16_t code : BUILTIN_LANGUAGES) {
    const LanguageRecord* r = language_builtin_record(code);
    if (r == nullptr) continue;  // tables not built in yet; the table tests report it
    EXPECT_EQ(r->language, code);
    ASSERT_NE(r->parameters, nullptr);
    if (shared == nullptr) shared = r->parameters;
    EXPECT_EQ(r->parameters, shared);
    for (int i = 0; i < 13; i++) EXPECT_EQ(r->parameters->words[i], expected[i]) << i;
    for (LanguageRoutine routine : r->routines) EXPECT_EQ(routine, &language_inert_routine);
    EXPECT_EQ(r->routine_9, &language_inert_routine);
    EXPECT_EQ(r->reserved[0], 0);
    EXPECT_EQ(r->reserved[1], 0);
  }
  EXPECT_EQ(language_inert_routine(), 0);
}

TEST(LanguageDescriptorTest, LanguageSixIsLanguageOneUnderItsOwnCode) {
  LanguageDescriptor one = LANGUAGE_1_DESCRIPTOR;
  LanguageDescriptor six = LANGUAGE_6_DESCRIPTOR;
  EXPECT_EQ(one.language, 1);
  EXPECT_EQ(six.language, 6);
  six.language = 1;
  EXPECT_EQ(std::memcmp(&one, &six, sizeof one), 0);
}

// ---- Language 1 and 4 tables ------------------------------------------------------

std::vector<uint8_t> string_at(const LanguageDescriptor& d, int offset) {
  std::vector<uint8_t> s;
  for (const uint8_t* p = d.rule_strings + offset; *p != 0; p++) s.push_back(*p);
  return s;
}

std::string digits_of(const uint8_t* key) {
  std::string s;
  for (const uint8_t* p = key; *p != 0; p++) s += static_cast<char>('0' + (*p - 16));
  return s;
}

TEST(LanguageOneTablesTest, TrieWalkOfTionAndTio) {
  const LanguageDescriptor& d = LANGUAGE_1_DESCRIPTOR;
  const char* prefixes[] = {"t", "ti", "tio", "tion"};
  const uint8_t values[] = {2, NO_RULE, NO_RULE, 37};
  for (int i = 0; i < 4; i++) {
    int cell = table_walk(d, prefixes[i]);
    ASSERT_GT(cell, 0) << prefixes[i];
    EXPECT_EQ(d.trie_value[cell], values[i]) << prefixes[i];
  }
  EXPECT_EQ(d.trie_value[0], NO_RULE);
  EXPECT_EQ(table_walk(d, "tionZ"), -1);
  EXPECT_EQ(table_walk(d, "h"), -1);
}

TEST(LanguageOneTablesTest, ValueThirtySevenSelectsByKeyLength) {
  const LanguageDescriptor& d = LANGUAGE_1_DESCRIPTOR;
  EXPECT_EQ(d.trie_value[table_walk(d, "eZ")], 37);
  EXPECT_EQ(d.trie_value[table_walk(d, "tion")], 37);
  EXPECT_EQ(string_at(d, 37 - 10), (std::vector<uint8_t>{'e', 11}));
  EXPECT_EQ(string_at(d, d.bank2_offset + 37 - 10), (std::vector<uint8_t>{20, 11, 24, 22}));
}

TEST(LanguageOneTablesTest, CodesOfSelectedPairs) {
  const LanguageDescriptor& d = LANGUAGE_1_DESCRIPTOR;
  EXPECT_EQ(table_code_of(d, 'x', 18), 54);
  EXPECT_EQ(table_code_of(d, 11, 20), 8);
  EXPECT_EQ(table_code_of(d, 'x', 11), -1);
  EXPECT_EQ(d.unknown_code, 7);
  EXPECT_EQ(table_code_of(d, 11, 11), 7);
  EXPECT_EQ(table_code_of(d, 'z', 20), 57);
}

TEST(LanguageOneTablesTest, KeyIndicesAroundOneFifty) {
  const LanguageDescriptor& d = LANGUAGE_1_DESCRIPTOR;
  EXPECT_EQ(digits_of(d.key_table[0]), "");
  EXPECT_EQ(digits_of(d.key_table[102]), "62");
  EXPECT_EQ(digits_of(d.key_table[149]), "7627766");
  EXPECT_EQ(digits_of(d.key_table[150]), "7647");
  EXPECT_EQ(digits_of(d.key_table[169]), "97624");
}

TEST(LanguageFourTablesTest, EveryValueInTheTrieIsAClassRule) {
  const LanguageDescriptor& d = LANGUAGE_4_DESCRIPTOR;
  int rules = 0;
  for (int cell = 0; cell < d.trie_size; cell++) {
    if (d.trie_value[cell] == NO_RULE) continue;
    EXPECT_LT(d.trie_value[cell], 10) << cell;
    rules++;
  }
  EXPECT_EQ(rules, 51);
  EXPECT_EQ(d.rule_strings[0], 0);
  EXPECT_EQ(d.trie_value[table_walk(d, "\xA4\xA4")], 5);
  EXPECT_EQ(table_code_of(d, 0xA4, 21), 42);
}

// ---- Registry and selection --------------------------------------------------------

bool area_is_zero() {
  LanguageRecord r{};
  LanguageDescriptor d{};
  return std::memcmp(&current_language(), &r, sizeof r) == 0 &&
         std::memcmp(&current_descriptor(), &d, sizeof d) == 0;
}

TEST_F(LanguageTest, AreaIsZeroBeforeTheFirstSelection) {
  EXPECT_TRUE(area_is_zero());
  EXPECT_FALSE(language_is_selected());
}

TEST_F(LanguageTest, SourceCodesThatStandForLanguageOne) {
  for (int16_t code : {1, 8, 9, 11, 12}) {
    SCOPED_TRACE(code);
    language_reset();
    language_select_for_source(code);
    EXPECT_EQ(current_language().language, 1);
    EXPECT_EQ(current_descriptor().lowest_code, 12);
    EXPECT_EQ(current_descriptor().code_radix, 46);
    EXPECT_EQ(std::memcmp(&current_descriptor(), &LANGUAGE_1_DESCRIPTOR, sizeof(LanguageDescriptor)), 0);
    EXPECT_TRUE(language_is_selected());
    EXPECT_NE(cache_head(), nullptr);
  }
}

TEST_F(LanguageTest, SourceCodesWithoutTablesChangeNothing) {
  for (int16_t code : {0, 13, -1, 32767}) {
    language_select_for_source(code);
    EXPECT_TRUE(area_is_zero()) << code;
  }
  language_select_for_source(4);
  EXPECT_EQ(current_language().language, 4);
  language_select_for_source(13);
  EXPECT_EQ(current_language().language, 4);
  EXPECT_EQ(current_descriptor().code_radix, 32);
}

TEST_F(LanguageTest, SelectingWithoutDescriptorKeepsTheCurrentLanguage) {
  language_select_for_source(1);
  LanguageRecord seven = *language_builtin_record(1);
  seven.language = 7;
  EXPECT_EQ(language_select(&seven), -1);
  EXPECT_EQ(dict_error(), DICT_ERR_NO_DESCRIPTOR);
  dict_set_error(0);
  EXPECT_EQ(language_select_7(), -1);
  EXPECT_EQ(dict_error(), DICT_ERR_NO_DESCRIPTOR);
  EXPECT_EQ(current_language().language, 1);
  EXPECT_EQ(current_descriptor().language, 1);
}

TEST_F(LanguageTest, SelectingACodeOutsideTheRegistryFails) {
  LanguageRecord record = *language_builtin_record(1);
  for (int16_t code : {0, 13, -5}) {
    record.language = code;
    dict_set_error(0);
    EXPECT_EQ(language_select(&record), -1) << code;
    EXPECT_EQ(dict_error(), DICT_ERR_NO_DESCRIPTOR) << code;
  }
  EXPECT_TRUE(area_is_zero());
}

TEST_F(LanguageTest, RegisterRefusesCodesOutsideOneToTwelve) {
  for (int16_t code : {0, 13, -1}) {
    LanguageDescriptor d = LANGUAGE_1_DESCRIPTOR;
    d.language = code;
    dict_set_error(77);
    EXPECT_EQ(language_register(&d), -1) << code;
    EXPECT_EQ(dict_error(), 77);
  }
  LanguageDescriptor twelve = LANGUAGE_1_DESCRIPTOR;
  twelve.language = 12;
  EXPECT_EQ(language_register(&twelve), 0);
  LanguageRecord record = *language_builtin_record(1);
  record.language = 12;
  EXPECT_EQ(language_select(&record), 0);
  EXPECT_EQ(current_descriptor().language, 12);
}

TEST_F(LanguageTest, RegisteringDoesNotChangeTheCurrentLanguage) {
  language_select_for_source(1);
  LanguageDescriptor other = LANGUAGE_4_DESCRIPTOR;
  other.language = 1;
  EXPECT_EQ(language_register(&other), 0);
  EXPECT_EQ(current_descriptor().code_radix, 46);
  EXPECT_EQ(language_select_1(), 0);
  EXPECT_EQ(current_descriptor().code_radix, 32);
}

TEST_F(LanguageTest, FixedEntriesSelectTheirRecord) {
  language_register(&LANGUAGE_4_DESCRIPTOR);
  language_register(&LANGUAGE_6_DESCRIPTOR);
  EXPECT_EQ(language_select_4(), 0);
  EXPECT_EQ(current_language().language, 4);
  EXPECT_EQ(language_select_6(), 0);
  EXPECT_EQ(current_language().language, 6);
  EXPECT_EQ(std::memcmp(&current_language(), language_builtin_record(6), sizeof(LanguageRecord)), 0);
  dict_set_error(0);
  EXPECT_EQ(language_select_1(), -1);
  EXPECT_EQ(dict_error(), DICT_ERR_NO_DESCRIPTOR);
  EXPECT_EQ(current_language().language, 6);
}

TEST_F(LanguageTest, CacheFailureLeavesEverythingAlone) {
  language_register(&LANGUAGE_1_DESCRIPTOR);
  dict_set_error(55);
  block_file_fault_arm(FAULT_ALLOC, 1, FAULT_STICKY);
  EXPECT_EQ(language_select_1(), -1);
  block_file_fault_disarm();
  EXPECT_EQ(dict_error(), 55);
  EXPECT_TRUE(area_is_zero());
  EXPECT_EQ(cache_head(), nullptr);
  EXPECT_EQ(language_select_1(), 0);
  EXPECT_EQ(current_language().language, 1);
}

}  // namespace
