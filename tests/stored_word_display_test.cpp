// Decoding a StoredWord back to the word a user sees: for every built-in
// language, every word that can be stored comes back exactly as it was
// displayed, and StoredWords no correct file holds are refused.

#include <gtest/gtest.h>

#include "words/classify.h"
#include "format/rev5_layout.h"
#include "words/stored_word.h"
#include "language/language.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

namespace {

// Displayed words of every kind: plain, capitalised, all capitals, a final
// period, abbreviations, literal spellings, marks, the IJ of language 10,
// and the first words of the real lists.
std::vector<std::string> displayed_words() {
  std::vector<std::string> words = {"apple", "Banana", "CHERRY", "e.g.", "U.S.", "etc.", "Mr.", "McDonald",
                                    "x-ray", "don't", "ll", "cce", "IJssel", "IJSSEL", "ijs", "Ijs",
                                    "a\x04" "b", "\x05" "ab", "ab\x06", "l\x04l", "2nd", "R2D2.", "a.b",
                                    "Cécile", "año", "ÑANDÚ"};
  for (std::string& w : words) {
    std::string system;
    if (utf8_to_system(w, system)) w = system;
  }
  for (const std::string& w : sample_words(3000, true)) words.push_back(w);
  size_t n = 0;
  for (const std::string& line : read_word_list(AMERICAN_WORDS)) {
    if (n++ == 5000) break;
    words.push_back(line);
  }
  n = 0;
  for (const std::string& line : read_word_list(SPANISH_WORDS)) {
    std::string system;
    if (!utf8_to_system(line, system)) continue;
    if (n++ == 5000) break;
    words.push_back(system);
  }
  return words;
}

TEST(StoredWordDisplay, EveryStorableWordOfEveryLanguageComesBack) {
  const std::vector<std::string> words = displayed_words();
  ASSERT_GT(words.size(), 10000u) << "word lists missing; scripts/install-deps.sh installs them";
  for (int16_t language : BUILTIN_LANGUAGES) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(test_language_load(language));
    int stored_count = 0;
    for (const std::string& w : words) {
      uint8_t classified[2 * WORD_LIMIT];
      uint8_t stored[STORED_WORD_MAX + 1];
      int16_t flags = classify_word(test_language(), as_bytes(w), classified, WORD_LIMIT);
      if (flags == -1 || stored_word_make(test_language(), classified, stored) != 0) continue;
      stored_count++;
      uint8_t shown[STORED_WORD_DISPLAY_SIZE];
      // A character of a word that the code table lacks (language 7's
      // apostrophe) is stored as the unknown code and cannot come back.
      bool lossy = false;
      for (const uint8_t* c = stored + 2; *c != 0 && !(flags & WF_LITERAL); c++) {
        lossy |= *c == test_language().descriptor.unknown_code;
      }
      if (lossy) {
        EXPECT_EQ(stored_word_display(test_language(), stored, flags, shown), -1) << show_bytes(w);
        continue;
      }
      ASSERT_EQ(stored_word_display(test_language(), stored, flags, shown), 0) << show_bytes(w);
      ASSERT_EQ(as_string(shown), w) << "flags " << flags;
    }
    EXPECT_GT(stored_count, 9000);
  }
  test_language_load(0);
}

TEST(StoredWordDisplay, RefusesWhatNoCorrectFileHolds) {
  ASSERT_TRUE(test_language_load(1));
  // Language 1: key bytes from 12; code 7 the unknown pair, 8 the
  // continuation of x, 5 a repeat, 12 'a', 54 'x', 58 the first past the table.
  struct Case {
    const char* name;
    std::string stored;
    int16_t flags;
  };
  const Case cases[] = {
      {"only a key", "\x0c", WF_LOWER},
      {"a code past the table", std::string("\x0c\x0c\x3a", 3), WF_LOWER},
      {"the unknown code", std::string("\x0c\x0c\x0c\x07", 4), WF_LOWER},
      {"a repeat before any character", std::string("\x0c\x0c\x05\x0c", 4), WF_LOWER},
      {"a continuation before any character", std::string("\x0c\x0c\x08\x36", 4), WF_LOWER},
      {"a literal tail without the flag", std::string("\x0c\x0c\x0c\x04" "A", 5), WF_LOWER},
      {"the flag without a literal tail", std::string("\x0c\x0c\x0c", 3), WF_LITERAL},
      {"longer than a StoredWord", std::string("\x0c\x0c") + std::string(64, '\x0c'), WF_LOWER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t shown[STORED_WORD_DISPLAY_SIZE] = {'?'};
    EXPECT_EQ(stored_word_display(test_language(), as_bytes(c.stored), c.flags, shown), -1);
    EXPECT_EQ(shown[0], 0);
  }
  test_language_load(0);
  uint8_t shown[STORED_WORD_DISPLAY_SIZE];
  EXPECT_EQ(stored_word_display(test_language(), as_bytes("\x0c\x0c\x0c"), WF_LOWER, shown), -1) << "no language selected";
}

}  // namespace
