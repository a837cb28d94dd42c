// The direct (character, class) -> code lookup against the scan of the code
// table it replaces: every pair of bytes in every built-in language, the
// first of two equal pairs, and a table the lookup cannot hold, whose codes
// the encoder must still find by the scan.

#include <gtest/gtest.h>

#include <vector>

#include "words/bucket_key.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"
#include "language/code_lookup.h"
#include "language/language.h"
#include "language/table_format.h"
#include "language/tables/builtin_tables.h"

namespace {

// The code of (a, k) as the code table defines it: the first equal pair.
uint8_t scanned_code(const LanguageDescriptor& d, uint8_t a, uint8_t k) {
  for (int i = 0; i < d.code_count; i++) {
    if (d.code_table[2 * i] == a && d.code_table[2 * i + 1] == k) return static_cast<uint8_t>(i);
  }
  return static_cast<uint8_t>(d.unknown_code);
}

// A descriptor of language 1 over a code table of its own.
struct OwnCodes {
  std::vector<uint8_t> codes;
  LanguageDescriptor d = LANGUAGE_1_DESCRIPTOR;

  explicit OwnCodes(std::vector<uint8_t> pairs) : codes(std::move(pairs)) {
    d.code_table = codes.data();
    d.code_count = static_cast<int16_t>(codes.size() / 2);
  }
  void select() {
    Language own;
    ASSERT_EQ(language_use(&own, language_builtin_record(1), &d), 0);
    test_language_use(own);
  }
};

std::vector<uint8_t> language_1_pairs() {
  const LanguageDescriptor& one = LANGUAGE_1_DESCRIPTOR;
  return std::vector<uint8_t>(one.code_table, one.code_table + 2 * one.code_count);
}

class CodeLookupTest : public ::testing::Test {
 protected:
  void TearDown() override { test_language_load(0); }
};

// One language after the other without a reset: each selection replaces the
// lookup of the language before.
TEST_F(CodeLookupTest, EveryPairOfEveryLanguageGivesTheScannedCode) {
  for (int16_t language : BUILTIN_LANGUAGES) {
    SCOPED_TRACE(language);
    test_language_select(language);
    ASSERT_TRUE(test_language().lookup.ready);
    const LanguageDescriptor& d = test_language().descriptor;
    int wrong = 0;
    for (int a = 0; a < 256; a++) {
      for (int k = 0; k < 256; k++) {
        uint8_t expected = scanned_code(d, static_cast<uint8_t>(a), static_cast<uint8_t>(k));
        uint8_t found = code_lookup_find(test_language().lookup, static_cast<uint8_t>(a), static_cast<uint8_t>(k));
        if (found != expected && wrong++ < 5) {
          ADD_FAILURE() << "pair (" << a << ", " << k << "): " << int{found} << ", scan " << int{expected};
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(CodeLookupTest, OfTwoEqualPairsTheFirstIsTheCode) {
  std::vector<uint8_t> pairs = language_1_pairs();
  const int count = static_cast<int>(pairs.size() / 2);
  // ('k', 11) once more at the end, and the pair before it again at the end.
  pairs.push_back('k');
  pairs.push_back(NO_CLASS);
  pairs.push_back(pairs[2 * (count - 1)]);
  pairs.push_back(pairs[2 * (count - 1) + 1]);
  OwnCodes own(pairs);
  own.select();
  ASSERT_TRUE(test_language().lookup.ready);
  EXPECT_EQ(code_lookup_find(test_language().lookup, 'k', NO_CLASS), scanned_code(own.d, 'k', NO_CLASS));
  EXPECT_LT(code_lookup_find(test_language().lookup, 'k', NO_CLASS), count);
  EXPECT_EQ(code_lookup_find(test_language().lookup, pairs[2 * (count - 1)], pairs[2 * (count - 1) + 1]), count - 1);
}

TEST_F(CodeLookupTest, ATableBeyondTheLookupIsScanned) {
  std::vector<uint8_t> pairs = language_1_pairs();
  // Class bytes 100 to 116 on pairs of their own: more distinct classes
  // than the lookup has columns.
  for (int k = 100; k <= 100 + CODE_LOOKUP_CLASSES; k++) {
    pairs.push_back('q');
    pairs.push_back(static_cast<uint8_t>(k));
  }
  OwnCodes own(pairs);
  own.select();
  EXPECT_FALSE(test_language().lookup.ready);

  // The rewritten form of "quack" with one pair of a class only the added
  // pairs have: every code as the scan finds it.
  std::vector<uint8_t> form = {'q', 18, 'u', 23, 'a', 24, 'c', 18, 'k', 18, 'q', 116, 0};
  std::vector<uint8_t> expected;
  for (size_t i = 0; form[i] != 0; i += 2) expected.push_back(scanned_code(own.d, form[i], form[i + 1]));
  ASSERT_EQ(encode_codes(test_language(), form.data()), 0);
  EXPECT_EQ(std::vector<uint8_t>(form.begin(), form.begin() + static_cast<long>(expected.size())), expected);
  EXPECT_EQ(form[expected.size()], 0);
  EXPECT_EQ(expected.back(), own.d.code_count - 1);
}

TEST_F(CodeLookupTest, NoLookupBeforeTheFirstSelectionOrAfterAReset) {
  EXPECT_FALSE(test_language().lookup.ready);
  test_language_select(1);
  EXPECT_TRUE(test_language().lookup.ready);
  test_language_load(0);
  EXPECT_FALSE(test_language().lookup.ready);
}

}  // namespace
