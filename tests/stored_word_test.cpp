// The StoredWord builder: marker bytes merged back before the codes they
// mark, continuation codes kept with their character, the literal tail kept
// as spelled, and every word that cannot be stored refused with nothing
// written.

#include <gtest/gtest.h>

#include <vector>

#include "words/classify.h"
#include "format/status.h"
#include "format/rev5_layout.h"
#include "words/stored_word.h"
#include "language/language.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

namespace {

#define MARK "\x08"

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// The codes of n 'x' inside a word: 54 and the continuation 8 for each.
std::string x_codes(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += bytes({54, 8});
  return s;
}

class StoredWordTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test_language_load(1)); }
  void TearDown() override { test_language_load(0); }

  // The StoredWord of `word`, built into a heap block of exactly
  // STORED_WORD_MAX + 1 bytes; "refused <code>" when it is refused, after
  // checking that the block was left as it was.
  std::string make(const std::string& word) {
    std::vector<uint8_t> out(STORED_WORD_MAX + 1, 0xEE);
    const int made = stored_word_make(test_language(), as_bytes(word), out.data());
    if (made != 0) {
      EXPECT_EQ(out, std::vector<uint8_t>(STORED_WORD_MAX + 1, 0xEE)) << "a refused word wrote to out";
      return "refused " + std::to_string(made);
    }
    return as_string(out.data());
  }

  std::string classified(const std::string& displayed, int16_t expected_flags) {
    uint8_t out[2 * WORD_LIMIT];
    EXPECT_EQ(classify_word(test_language(), as_bytes(displayed), out, WORD_LIMIT), expected_flags) << show_bytes(displayed);
    return as_string(out);
  }
};

TEST_F(StoredWordTest, Cases) {
  struct Case {
    const char* name;
    std::string word;
    std::string stored;
  };
  const Case cases[] = {
      {"plain word", "knight", bytes({14, 22, 30, 36, 28, 23, 26, 46})},
      // The marker stands right before the code of the letter after it;
      // the key is the word's without it.
      {"byte 5 before g", "kni\x05" "ght", bytes({14, 22, 30, 36, 28, 2, 23, 26, 46})},
      {"byte 4 first", "\x04knight", bytes({14, 22, 1, 30, 36, 28, 23, 26, 46})},
      {"byte 6 last but one", "knigh\x06t", bytes({14, 22, 30, 36, 28, 23, 26, 3, 46})},
      // 'x' inside a word is two codes, 54 and the continuation 8; a
      // marker never comes between them.
      {"marker after a continuation", "ax\x05" "a", bytes({12, 22, 12, 54, 8, 2, 12})},
      {"marker before a continued letter", "a\x05xa", bytes({12, 22, 12, 2, 54, 8, 12})},
      // A byte 7 is a character of its own with the unknown code, never a
      // fourth marker (which would be LITERAL_CODE inside the coded part).
      {"byte 7 inside", "a\x07" "b", bytes({12, 50, 12, 7, 14})},
      {"byte 7 alone", "\x07", bytes({12, 12, 7})},
      {"literal", "a1" MARK "A1", bytes({12, 12, 12, 7, 4, 'A', '1'})},
      // The literal tail is the exact spelling: its marker bytes stay.
      {"marker in the tail", "ab" MARK "a\x05" "B", bytes({12, 50, 12, 14, 4, 'a', 5, 'B'})},
      {"marker in both parts", "a\x05" "b" MARK "a\x05" "B", bytes({12, 50, 12, 2, 14, 4, 'a', 5, 'B'})},
      {"marker at the end of the coded part", "ab\x06" MARK "AB", bytes({12, 50, 12, 14, 3, 4, 'A', 'B'})},
      {"63 bytes", std::string(63, 'a'), bytes({12, 12}) + std::string(63, 12)},
      // Thirty 'x' after an 'a' make 61 codes: with the key 63 bytes, room
      // for two markers and not for three. The class string 2424... lies
      // in the bucket of the key string 24242, index 12.
      {"two markers to the limit", "\x04\x05" "a" + std::string(30, 'x'),
       bytes({12, 24, 1, 2, 12}) + x_codes(30)},
      {"three markers past it", "\x04\x05\x06" "a" + std::string(30, 'x'), "refused 1028"},
      // Refused: nothing to store, or too long.
      {"empty", "", "refused 1028"},
      {"64 bytes", std::string(64, 'a'), "refused 1028"},
      {"byte 4 alone", "\x04", "refused 1028"},
      {"markers only", "\x04\x05\x06", "refused 1028"},
      {"markers and a tail", "\x05" MARK "A", "refused 1028"},
      {"empty coded part", MARK "A", "refused 1028"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show_bytes(make(c.word)), show_bytes(c.stored)) << c.name;
  }
}

// Markers change neither the key nor, once skipped, the codes.
TEST_F(StoredWordTest, MarkersLeaveTheKeyAsItIs) {
  for (const char* word : {"knight", "hello", "church", "axe", "queue"}) {
    std::string plain = make(word);
    std::string w = word;
    for (size_t at = 0; at <= w.size(); at++) {
      for (char marker : {'\x04', '\x05', '\x06'}) {
        std::string marked = w.substr(0, at) + marker + w.substr(at);
        std::string stored = make(marked);
        ASSERT_EQ(stored.substr(0, 2), plain.substr(0, 2)) << show_bytes(marked);
        std::string without;
        for (size_t i = 2; i < stored.size(); i++) {
          if (stored[i] != marker - 3) without.push_back(stored[i]);
        }
        ASSERT_EQ(show_bytes(without), show_bytes(plain.substr(2))) << show_bytes(marked);
      }
    }
  }
}

// The longest StoredWord is STORED_WORD_MAX bytes. A literal word of 31
// characters needs exactly that; one 'x' after its first letter brings a
// continuation code and one byte more, and the word is refused.
TEST_F(StoredWordTest, LongestLiteralWords) {
  std::string fits = "a" + std::string(29, 'a') + "A";
  std::string word = classified(fits, WF_LITERAL);
  std::string stored = make(word);
  EXPECT_EQ(stored.size(), static_cast<size_t>(STORED_WORD_MAX));
  EXPECT_EQ(stored.substr(STORED_WORD_MAX - 32), "\x04" + fits);

  std::string too_long = "ax" + std::string(28, 'a') + "A";
  ASSERT_EQ(too_long.size(), 31u);
  EXPECT_EQ(make(classified(too_long, WF_LITERAL)), "refused 1028");
}

TEST_F(StoredWordTest, EndToEndFromDisplayedWord) {
  EXPECT_EQ(show_bytes(make(classified("a\x05" "B", WF_LITERAL))),
            show_bytes(bytes({12, 50, 12, 2, 14, 4, 'a', 5, 'B'})));
  EXPECT_EQ(show_bytes(make(classified("Knight", WF_CAPITAL))), show_bytes(make("knight")));
  // A lone period classifies to the empty word, which cannot be stored.
  EXPECT_EQ(make(classified(".", WF_LOWER | WF_PERIOD)), "refused 1028");
}

TEST_F(StoredWordTest, NoLanguageSelected) {
  test_language_load(0);
  EXPECT_EQ(make("knight"), "refused 1024");
}

}  // namespace
