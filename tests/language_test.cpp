// Language data: the shared character tables, the built-in descriptors and
// their tables, the registry and selection.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_language.h"
#include "tools/lib/word_lists.h"
#include "format/status.h"
#include "language/char_tables.h"
#include "language/language.h"
#include "language/rule_steps.h"
#include "language/table_format.h"
#include "language/tables/builtin_tables.h"
#include "support/table_check.h"

namespace {

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_language_load(0);
  }
  void TearDown() override {
    test_language_load(0);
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

// ---- Registry and language contexts ------------------------------------------------

bool is_zero(const Language& l) {
  Language zero{};
  return std::memcmp(&l.record, &zero.record, sizeof zero.record) == 0 &&
         std::memcmp(&l.descriptor, &zero.descriptor, sizeof zero.descriptor) == 0 && !l.lookup.ready;
}

TEST_F(LanguageTest, AZeroLanguageIsNotUsable) {
  Language zero{};
  EXPECT_FALSE(language_is_selected(zero));
}

// The registry row of language 1 names the source codes that stand for it;
// every other built-in code stands for itself, and codes without tables
// for none.
TEST_F(LanguageTest, SourceCodesAndTheLanguagesTheyStandFor) {
  for (int16_t code : {1, 8, 9, 11, 12}) EXPECT_EQ(language_for_source(code), 1) << code;
  for (int16_t code : BUILTIN_LANGUAGES) EXPECT_EQ(language_for_source(code), code) << code;
  for (int16_t code : {0, 13, -1, 32767}) EXPECT_EQ(language_for_source(code), 0) << code;
}

TEST_F(LanguageTest, EveryRegistryRowLoadsItsRecordAndDescriptor) {
  for (int16_t code : BUILTIN_LANGUAGES) {
    SCOPED_TRACE(code);
    Language l;
    ASSERT_EQ(language_load(&l, code), 0);
    EXPECT_EQ(l.record.language, code);
    EXPECT_EQ(std::memcmp(&l.record, language_builtin_record(code), sizeof(LanguageRecord)), 0);
    EXPECT_EQ(std::memcmp(&l.descriptor, language_builtin_descriptor(code), sizeof(LanguageDescriptor)), 0);
    EXPECT_TRUE(l.lookup.ready);
    EXPECT_TRUE(language_is_selected(l));
    // The shared context of the code is the same language.
    const Language* shared = language_builtin(code);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(std::memcmp(shared, &l, sizeof l), 0);
  }
  EXPECT_EQ(language_builtin(1)->descriptor.lowest_code, 12);
  EXPECT_EQ(language_builtin(1)->descriptor.code_radix, 46);
}

TEST_F(LanguageTest, CodesWithoutTablesGiveAZeroLanguage) {
  for (int16_t code : {0, 8, 9, 11, 12, 13, -5}) {
    SCOPED_TRACE(code);
    Language l;
    l.record.language = 99;  // anything: the failure zeroes it
    EXPECT_EQ(language_load(&l, code), DICT_ERR_NO_DESCRIPTOR);
    EXPECT_TRUE(is_zero(l));
    EXPECT_EQ(language_builtin(code), nullptr);
  }
}

// language_use takes any descriptor under a record of the same code from
// 1 to 12, and refuses the rest with a zero language.
TEST_F(LanguageTest, UseChecksTheCodesOfRecordAndDescriptor) {
  struct Case {
    int16_t record;
    int16_t descriptor;
    int expected;
  };
  const Case cases[] = {
      {12, 12, 0}, {1, 1, 0}, {7, 7, 0},
      {0, 0, DICT_ERR_NO_DESCRIPTOR}, {13, 13, DICT_ERR_NO_DESCRIPTOR}, {-1, -1, DICT_ERR_NO_DESCRIPTOR},
      {1, 4, DICT_ERR_NO_DESCRIPTOR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.record << "/" << c.descriptor);
    LanguageRecord record = *language_builtin_record(1);
    record.language = c.record;
    LanguageDescriptor d = LANGUAGE_4_DESCRIPTOR;
    d.language = c.descriptor;
    Language l;
    EXPECT_EQ(language_use(&l, &record, &d), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(l.descriptor.language, c.record);
      EXPECT_EQ(l.descriptor.code_radix, 32);
      EXPECT_TRUE(l.lookup.ready);
    } else {
      EXPECT_TRUE(is_zero(l));
    }
  }
  Language l;
  EXPECT_EQ(language_use(&l, nullptr, &LANGUAGE_1_DESCRIPTOR), DICT_ERR_NO_DESCRIPTOR);
  EXPECT_EQ(language_use(&l, language_builtin_record(1), nullptr), DICT_ERR_NO_DESCRIPTOR);
}

// Two languages are two objects: making one changes nothing in another.
TEST_F(LanguageTest, LanguagesAreIndependent) {
  Language one;
  Language four;
  ASSERT_EQ(language_load(&one, 1), 0);
  ASSERT_EQ(language_load(&four, 4), 0);
  EXPECT_EQ(one.descriptor.code_radix, 46);
  EXPECT_EQ(four.descriptor.code_radix, 32);
  EXPECT_EQ(language_builtin(1)->descriptor.code_radix, 46);
}

// The rules beyond the tables are fields of the descriptors.
TEST_F(LanguageTest, DescriptorRules) {
  for (int16_t code : BUILTIN_LANGUAGES) {
    SCOPED_TRACE(code);
    const LanguageDescriptor& d = *language_builtin_descriptor(code);
    EXPECT_EQ(d.key_letters, code == 2);
    EXPECT_EQ(d.second_pass, code == 3 || code == 4 || code == 5 || code == 7 || code == 10);
    EXPECT_EQ(d.leading_ij, code == 10);
  }
}

}  // namespace

// The step table of every built-in language gives, for every cell of its
// trie and every byte, the child that the trie arrays give (0 for none).
TEST_F(LanguageTest, RuleStepsAreTheTrieArraysChildren) {
  for (int16_t code : BUILTIN_LANGUAGES) {
    SCOPED_TRACE(code);
    const Language* l = language_builtin(code);
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->rule_steps.ready);
    const LanguageDescriptor& d = l->descriptor;
    int children = 0;
    for (int cell = 0; cell < d.trie_size; cell++) {
      for (int b = 0; b < 256; b++) {
        const int child = trie_child(d.trie_base, d.trie_check, d.trie_size, cell, static_cast<uint8_t>(b));
        ASSERT_EQ(rule_step(l->rule_steps, cell, static_cast<uint8_t>(b)), child < 0 ? 0 : child)
            << "cell " << cell << " byte " << b;
        children += child > 0;
      }
    }
    EXPECT_GT(children, 20);
  }
}

// A trie the table cannot hold leaves it not ready, and a descriptor
// without a trie gets none.
TEST_F(LanguageTest, RuleStepsRefuseWhatTheyCannotHold) {
  RuleSteps steps;
  LanguageDescriptor d = LANGUAGE_1_DESCRIPTOR;
  rule_steps_build(d, &steps);
  EXPECT_TRUE(steps.ready);
  d.trie_size = RULE_STEP_CELLS + 1;
  rule_steps_build(d, &steps);
  EXPECT_FALSE(steps.ready);
  d = LANGUAGE_1_DESCRIPTOR;
  d.trie_base = nullptr;
  rule_steps_build(d, &steps);
  EXPECT_FALSE(steps.ready);
}
