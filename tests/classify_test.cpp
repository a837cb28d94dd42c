// Word classification: flags and classified forms for every kind of word,
// the language-10 IJ rule, the length limit, rejection writing nothing, and
// the class table of the current language deciding what is literal.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "words/classify.h"
#include "language/language.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

namespace {

// "\x08" in the middle of a literal would swallow following hex digits, so
// the cases spell the mark as MARK.
#define MARK "\x08"

struct ClassifyCase {
  int16_t language;
  std::string word;
  int16_t flags;
  std::string classified;  // ignored when flags is -1
};

std::string letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

void check_cases(const std::vector<ClassifyCase>& cases) {
  for (const ClassifyCase& c : cases) {
    SCOPED_TRACE("language " + std::to_string(c.language) + ", word " + show_bytes(c.word));
    if (!test_language_load(c.language)) {
      ADD_FAILURE() << "language not built in";
      continue;
    }
    std::vector<uint8_t> out(2 * WORD_LIMIT, 0xEE);
    int16_t flags = classify_word(test_language(), as_bytes(c.word), out.data(), WORD_LIMIT);
    EXPECT_EQ(flags, c.flags);
    if (c.flags == -1) {
      EXPECT_EQ(out, std::vector<uint8_t>(2 * WORD_LIMIT, 0xEE)) << "a rejected word wrote to out";
    } else {
      EXPECT_EQ(show_bytes(out.data()), show_bytes(c.classified));
    }
  }
}

class ClassifyTest : public ::testing::Test {
 protected:
  void TearDown() override { test_language_load(0); }
};

TEST_F(ClassifyTest, LanguageOneTable) {
  check_cases({
      {1, "a", 1, "a"},
      {1, "A", 3, "a"},
      {1, "A-", 3, "a-"},
      {1, "Ab-", 2, "ab-"},
      {1, "NASA", 3, "nasa"},
      {1, "don't", 1, "don't"},
      {1, "x-ray", 1, "x-ray"},
      {1, "etc.", 5, "etc"},
      {1, "Mr.", 6, "mr"},
      {1, "a.", 5, "a"},
      {1, "e.g.", 9, "eg"},
      {1, "U.S.", 11, "us"},
      {1, "a.b.c.", 9, "abc"},
      {1, "U.S.A", 16, "u.s.a" MARK "U.S.A"},
      {1, "A.b.", 10, "ab"},
      {1, "a.B.", 16, "a.b." MARK "a.B."},
      {1, "Ph.D.", 20, "ph.d" MARK "Ph.D"},
      {1, "O'Neill", 16, "o'neill" MARK "O'Neill"},
      {1, "aB", 16, "ab" MARK "aB"},
      {1, "AbC", 16, "abc" MARK "AbC"},
      {1, "3D", 16, "3d" MARK "3D"},
      {1, ".", 5, ""},
      {1, "..", 20, "." MARK "."},
      {1, letters(31), 1, letters(31)},
      {1, letters(32), -1, ""},
      {1, "IJsselmeer", 16, "ijsselmeer" MARK "IJsselmeer"},
      {1, "new york", 1, "new york"},
      {1, "", -1, ""},
      {1, "ab" MARK "c", -1, ""},
  });
}

const std::vector<ClassifyCase> IJ_CASES = {
      {10, "IJsselmeer", 2, "ijsselmeer"},
      {10, "Ijssel", 16, "ijssel" MARK "Ijssel"},
      {10, "IJ", 3, "ij"},
      {10, "I", 3, "i"},
      {10, "Iris", 2, "iris"},
      {10, "new york", 1, "new york"},
};

TEST_F(ClassifyTest, LanguageTenLeadingIJ) {
  if (language_builtin_descriptor(10) == nullptr) GTEST_SKIP() << "language 10 is not built in";
  check_cases(IJ_CASES);
}

// The IJ rule hangs on the descriptor's leading_ij alone: language 1's
// tables (whose word characters hold every letter of these cases) with it
// give the results of language 10.
TEST_F(ClassifyTest, LeadingIJRuleFollowsTheDescriptor) {
  LanguageDescriptor descriptor = *language_builtin_descriptor(1);
  ASSERT_FALSE(descriptor.leading_ij);
  descriptor.leading_ij = true;
  Language ij;
  ASSERT_EQ(language_use(&ij, language_builtin_record(1), &descriptor), 0);
  for (const ClassifyCase& c : IJ_CASES) {
    SCOPED_TRACE(show_bytes(c.word));
    uint8_t out[2 * WORD_LIMIT];
    EXPECT_EQ(classify_word(ij, as_bytes(c.word), out, WORD_LIMIT), c.flags);
    EXPECT_EQ(show_bytes(out), show_bytes(c.classified));
  }
}

// The blank is a word character in some languages only; two capitals are
// literal in all of them.
TEST_F(ClassifyTest, BlankAndTwoCapitalsByLanguage) {
  for (int16_t language : BUILTIN_LANGUAGES) {
    if (!test_language_load(language)) continue;
    bool blank_is_word = language != 2 && language != 3;
    check_cases({
        {language, "new york", static_cast<int16_t>(blank_is_word ? 1 : 16),
         blank_is_word ? "new york" : "new york" MARK "new york"},
        {language, "New York", 16, "new york" MARK "New York"},
    });
  }
}

TEST_F(ClassifyTest, AccentedLettersFollowTheClassTable) {
  check_cases({
      {4, "Ni\xA4o", 2, "ni\xA4o"},
      {4, "CAF\x90", 3, "caf\x82"},
      {4, "caf\x82.", 5, "caf\x82"},
      {1, "Ni\xA4o", 16, "ni\xA4o" MARK "Ni\xA4o"},
      {1, "caf\x82.", 20, "caf\x82" MARK "caf\x82"},
  });
}

TEST_F(ClassifyTest, OtherLimits) {
  ASSERT_TRUE(test_language_load(1));
  uint8_t out[8];
  EXPECT_EQ(classify_word(test_language(), as_bytes("abc"), out, 4), 1);
  EXPECT_EQ(classify_word(test_language(), as_bytes("abcd"), out, 4), -1);
  EXPECT_EQ(classify_word(test_language(), as_bytes("a"), out, 1), -1);
  EXPECT_EQ(classify_word(test_language(), as_bytes("a"), out, 0), -1);
}

// The longest literal word fills an out area of exactly 2 x limit bytes and
// writes nothing beyond it (the area is its own heap block, so the
// sanitizer build sees any byte past it).
TEST_F(ClassifyTest, LongestLiteralWordFitsTwiceTheLimit) {
  ASSERT_TRUE(test_language_load(1));
  std::string word = "A" + letters(29) + "B";
  ASSERT_EQ(word.size(), 31u);
  std::vector<uint8_t> out(2 * WORD_LIMIT);
  EXPECT_EQ(classify_word(test_language(), as_bytes(word), out.data(), WORD_LIMIT), 16);
  std::string folded = "a" + letters(29) + "b";
  EXPECT_EQ(as_string(out.data()), folded + MARK + word);
  EXPECT_EQ(out[2 * WORD_LIMIT - 1], 0);
}

// Under a limit of WORD_LIMIT the classified form is made along the scan;
// under a greater one by a pass of its own. Both must agree on every word
// short enough for either: random words of capitals, small and accented
// letters, periods, marks, blanks and other bytes, the IJ rule among them.
TEST_F(ClassifyTest, FormMadeAlongTheScanAgreesWithItsOwnPass) {
  const std::string alphabet = std::string("aAbBiIjJzZ..'-  \x04\x05\x06\x07\x82\x90\xA4\xA5\x01\xFE") + "#1";
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int16_t language : BUILTIN_LANGUAGES) {
    if (!test_language_load(language)) continue;
    for (int round = 0; round < 20000; round++) {
      std::string word = round % 7 == 0 ? "I" : "";
      const size_t length = 1 + next() % (WORD_LIMIT - 1);
      while (word.size() < length) word.push_back(alphabet[next() % alphabet.size()]);
      if (round % 5 == 0) word.push_back('.');
      if (word.size() >= static_cast<size_t>(WORD_LIMIT)) word.resize(WORD_LIMIT - 1);
      uint8_t scan[2 * WORD_LIMIT];
      uint8_t pass[2 * (WORD_LIMIT + 1)];
      const int16_t flags = classify_word(test_language(), as_bytes(word), scan, WORD_LIMIT);
      ASSERT_EQ(flags, classify_word(test_language(), as_bytes(word), pass, WORD_LIMIT + 1))
          << "language " << language << ", " << show_bytes(word);
      if (flags != -1) {
        ASSERT_EQ(show_bytes(scan), show_bytes(pass)) << "language " << language << ", " << show_bytes(word);
      }
    }
  }
}

TEST_F(ClassifyTest, NoLanguageSelectedRejectsEveryWord) {
  test_language_load(0);
  uint8_t out[2 * WORD_LIMIT];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(classify_word(test_language(), as_bytes("hello"), out, WORD_LIMIT), -1);
  EXPECT_EQ(out[0], 0xEE);
}

// Every Spanish word spelled in plain and accented small letters belongs to
// language 4 and is stored without its exact spelling.
TEST_F(ClassifyTest, SpanishWordsAreWordsOfLanguageFour) {
  std::vector<std::string> list = read_word_list(SPANISH_WORDS);
  ASSERT_GT(list.size(), 10000u) << "the Spanish word list is missing";
  ASSERT_TRUE(test_language_load(4));
  const std::string small = "abcdefghijklmnopqrstuvwxyz\xA0\x82\xA1\xA2\xA3\xA4\x81";
  int checked = 0;
  for (const std::string& utf8 : list) {
    std::string word;
    if (!utf8_to_system(utf8, word) || word.empty() || word.size() >= static_cast<size_t>(WORD_LIMIT)) continue;
    if (word.find_first_not_of(small) != std::string::npos) continue;
    uint8_t out[2 * WORD_LIMIT];
    ASSERT_EQ(classify_word(test_language(), as_bytes(word), out, WORD_LIMIT), WF_LOWER) << show_bytes(word);
    ASSERT_EQ(as_string(out), word);
    checked++;
  }
  EXPECT_GT(checked, 10000);
}

}  // namespace
