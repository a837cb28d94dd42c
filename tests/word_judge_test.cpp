// What counts as a word: one rule for create, add and merge, which is the
// conversion's own, so that a word the conversion keeps is never refused as
// "not a word" by the commands that make dictionaries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/rev5_layout.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"
#include "words/classify.h"
#include "words/stored_word.h"
#include "driver/convert.h"
#include "language/language.h"
#include "tools/tarn/word_set.h"

namespace {

// Whether the conversion stores `word`: it classifies the word and inserts
// it, and the insertion builds its StoredWord.
bool conversion_keeps(const std::string& word) {
  uint8_t classified[2 * WORD_LIMIT];
  const int16_t flags = classify_word(test_language(), reinterpret_cast<const uint8_t*>(word.c_str()), classified, WORD_LIMIT);
  if (flags == -1) return false;
  uint8_t stored[STORED_WORD_MAX + 1];
  return stored_word_make(test_language(), classified, stored) == 0;
}

const char* verdict_name(WordVerdict v) {
  switch (v) {
    case WordVerdict::stored:
      return "stored";
    case WordVerdict::empty:
      return "empty";
    case WordVerdict::holds_mark:
      return "holds_mark";
    case WordVerdict::too_long:
      return "too_long";
    case WordVerdict::long_form:
      return "long_form";
    case WordVerdict::not_a_word:
      return "not_a_word";
    case WordVerdict::not_held:
      return "not_held";
  }
  return "?";
}

TEST(WordJudge, MarksAndPeriodsAreWordsUnlessNothingIsLeft) {
  conversion_reset();
  for (int16_t language : {1, 4}) {
    test_language_select(language);
    const struct {
      std::string word;
      WordVerdict verdict;
      const char* why;
    } cases[] = {
        {"-", WordVerdict::stored, "a hyphen is a character of the word"},
        {"'", WordVerdict::stored, "an apostrophe is a character of the word"},
        {"--", WordVerdict::stored, "two hyphens"},
        {"-'", WordVerdict::stored, "marks of two kinds"},
        {"...", WordVerdict::stored, "inner periods make it literal: they stay"},
        {"..", WordVerdict::stored, "an inner period stays"},
        {"-.", WordVerdict::stored, "a hyphen is left once the final period is set aside"},
        {"a.", WordVerdict::stored, "a letter and a final period"},
        {"e.g.", WordVerdict::stored, "an abbreviation keeps its letters"},
        {".", WordVerdict::not_a_word, "nothing is left once the final period is set aside"},
        {"\x04", WordVerdict::not_a_word, "only a mark 4 to 6"},
        {"\x05\x06", WordVerdict::not_a_word, "only marks 4 to 6"},
        {"\x04.", WordVerdict::not_a_word, "a mark and a final period"},
        {"a\x04" "b", WordVerdict::stored, "a mark between letters"},
        {"", WordVerdict::empty, "nothing at all"},
        {"a\x08" "b", WordVerdict::holds_mark, "the byte 8 is classification's own"},
        {std::string(WORD_LIMIT, 'a'), WordVerdict::too_long, "32 characters"},
        {std::string(WORD_LIMIT - 1, 'a'), WordVerdict::stored, "31 characters"},
    };
    for (const auto& c : cases) {
      WordEntry entry{std::string(), 0, 0};
      EXPECT_STREQ(verdict_name(tarn::Speller(test_language().record.language).judge(c.word, &entry)), verdict_name(c.verdict))
          << "language " << language << ", \"" << c.word << "\": " << c.why;
      EXPECT_EQ(conversion_keeps(c.word), c.verdict == WordVerdict::stored)
          << "language " << language << ", \"" << c.word << "\": the conversion decides alike";
    }
  }
}

// Every string of up to four characters drawn from letters of both cases,
// a digit, periods, hyphens, apostrophes and the marks 4 to 6: what the
// conversion keeps, word_judge stores, or refuses only as a character the
// language cannot give back; what the conversion refuses, word_judge
// refuses too.
TEST(WordJudge, EveryWordTheConversionKeepsIsKept) {
  conversion_reset();
  const std::string alphabet = std::string("aZ1.-'") + "\x04\x05\x06";
  for (int16_t language : {1, 4, 6}) {
    test_language_select(language);
    std::vector<std::string> words = {""};
    size_t kept = 0, refused = 0;
    for (size_t begin = 0, length = 0; length < 4; length++) {
      const size_t end = words.size();
      for (size_t i = begin; i < end; i++) {
        for (char c : alphabet) words.push_back(words[i] + c);
      }
      begin = end;
    }
    for (const std::string& w : words) {
      WordEntry entry{std::string(), 0, 0};
      const WordVerdict v = tarn::Speller(test_language().record.language).judge(w, &entry);
      if (conversion_keeps(w)) {
        kept++;
        EXPECT_TRUE(v == WordVerdict::stored || v == WordVerdict::not_held)
            << "language " << language << ": \"" << w << "\" is " << verdict_name(v);
      } else {
        refused++;
        EXPECT_NE(v, WordVerdict::stored) << "language " << language << ": \"" << w << "\"";
      }
    }
    // Both sides of the rule were reached.
    EXPECT_GT(kept, 1000u) << language;
    EXPECT_GT(refused, 10u) << language;
  }
}

}  // namespace
