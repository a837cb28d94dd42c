// Bucket keys and code strings: the rewrite, class string, bucket index,
// key and codes of worked words in languages 1 and 4, language 6 against
// language 1 over a real word list, the second pass, and every area kept
// within its bounds for every word of the lists in every language.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "words/bucket_key.h"
#include "format/status.h"
#include "format/rev5_layout.h"
#include "words/stored_word.h"
#include "language/language.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

namespace {

using ByteList = std::vector<int>;

// A byte string from a list of byte values (characters may be given as
// character literals).
std::string bytes(const ByteList& list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// A class string from its digits: each digit d stands for the class byte
// 16 + d.
std::string classes(const std::string& digits) {
  std::string s;
  for (char d : digits) s.push_back(static_cast<char>(16 + (d - '0')));
  return s;
}

std::string rewrite(const std::string& word) {
  uint8_t form[REWRITTEN_SIZE];
  EXPECT_EQ(phonetic_rewrite(test_language(), as_bytes(word), form), 0) << show_bytes(word);
  // The form holds pairs and may hold bytes 9 and 11 but no 0 before its end.
  return as_string(form);
}

std::string class_string_of(const std::string& form) {
  uint8_t out[CLASS_STRING_SIZE];
  EXPECT_EQ(bucket_class_string(test_language(), as_bytes(form), out), 0);
  return as_string(out);
}

std::string key_of(const std::string& form) {
  uint8_t out[BUCKET_KEY_SIZE];
  EXPECT_EQ(compute_bucket_key(test_language(), as_bytes(form), out), 0);
  return as_string(out);
}

std::string codes_of(const std::string& form) {
  uint8_t buffer[REWRITTEN_SIZE];
  std::memcpy(buffer, form.c_str(), form.size() + 1);
  EXPECT_EQ(encode_codes(test_language(), buffer), 0);
  return as_string(buffer);
}

std::string encoded(const std::string& word) {
  uint8_t out[STORED_WORD_MAX + 1];
  uint8_t* end = encode_word(test_language(), as_bytes(word), out);
  if (end == nullptr) {
    ADD_FAILURE() << "encode_word refused " << show_bytes(word);
    return "";
  }
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(static_cast<size_t>(end - out), std::strlen(reinterpret_cast<char*>(out)));
  return as_string(out);
}

class BucketKeyTest : public ::testing::Test {
 protected:
  void TearDown() override { test_language_load(0); }
};

TEST_F(BucketKeyTest, KnightStepByStep) {
  ASSERT_TRUE(test_language_load(1));
  uint8_t working[WORKING_TEXT_SIZE];
  ASSERT_EQ(phonetic_working_text(test_language(), as_bytes("knight"), working), 0);
  EXPECT_EQ(as_string(working), "YknightZ");

  std::string form = rewrite("knight");
  EXPECT_EQ(show_bytes(form), show_bytes(bytes({'k', 11, 'n', 22, 'i', 24, 'g', 11, 'h', 11, 't', 18})));

  std::string cls = class_string_of(form);
  EXPECT_EQ(show_bytes(cls), show_bytes(classes("62")));
  EXPECT_EQ(bucket_index(test_language(), as_bytes(cls)), 102);
  uint8_t key[BUCKET_KEY_SIZE];
  ASSERT_EQ(lookup_bucket(test_language(), as_bytes(cls), key), 0);
  EXPECT_EQ(show_bytes(key), show_bytes(bytes({14, 22})));
  EXPECT_EQ(key_of(form), bytes({14, 22}));

  EXPECT_EQ(show_bytes(codes_of(form)), show_bytes(bytes({30, 36, 28, 23, 26, 46})));
  EXPECT_EQ(show_bytes(encoded("knight")), show_bytes(bytes({14, 22, 30, 36, 28, 23, 26, 46})));
}

struct KeyCase {
  std::string word;
  std::string form;        // the first rewritten form
  std::string class_digits;  // the class string, as digits
  int index;
  std::string output;      // of encode_word, before its 0
};

void check_key_cases(int16_t language, const std::vector<KeyCase>& cases) {
  ASSERT_TRUE(test_language_load(language));
  for (const KeyCase& c : cases) {
    SCOPED_TRACE("language " + std::to_string(language) + ", word " + show_bytes(c.word));
    std::string form = rewrite(c.word);
    EXPECT_EQ(show_bytes(form), show_bytes(c.form));
    std::string cls = class_string_of(form);
    EXPECT_EQ(show_bytes(cls), show_bytes(classes(c.class_digits)));
    EXPECT_EQ(bucket_index(test_language(), as_bytes(cls)), c.index);
    EXPECT_EQ(show_bytes(encoded(c.word)), show_bytes(c.output));
  }
}

TEST_F(BucketKeyTest, LanguageOneResults) {
  check_key_cases(1, {
      {"hello", bytes({'h', 11, 'e', 24, 'l', 11, 9, 11, 'o', 24}), "", 0, bytes({12, 12, 26, 21, 33, 5, 37})},
      {"pop", bytes({'p', 19, 'o', 24, 'p', 19}), "33", 45, bytes({12, 57, 39, 37, 39})},
      {"bob", bytes({'b', 19, 'o', 24, 'b', 19}), "33", 45, bytes({12, 57, 14, 37, 14})},
      {"pp", bytes({'p', 19, 9, 11}), "3", 38, bytes({12, 50, 39, 5})},
      {"church", bytes({'c', 25, 'h', 11, 'u', 24, 'r', 23, 'c', 18, 'h', 11}), "972", 165,
       bytes({15, 39, 18, 26, 50, 42, 16, 26})},
      {"kick", bytes({'k', 25, 'i', 24, 'c', 18, 'k', 18}), "92", 153, bytes({15, 27, 32, 28, 16, 31})},
      {"x", bytes({'x', 20}), "4", 64, bytes({13, 30, 55})},
      {"a1\x08" "A1", bytes({'a', 24, '1', 11, 8, 11, 'A', '1'}), "", 0, bytes({12, 12, 12, 7, 4, 'A', '1'})},
      // The greatest class string: above the last key string 97624.
      {"crump", bytes({'c', 25, 'r', 23, 'u', 24, 'm', 22, 'p', 19}), "9763", 169,
       bytes({15, 43, 18, 42, 50, 35, 39})},
      // The trie goes q, qu, que towards queZ and fails at the second u:
      // qu is the longest rule there.
      {"queue", bytes({'q', 18, 'u', 23, 'e', 24, 'u', 24, 'e', 11}), "27", 27, bytes({12, 39, 41, 49, 21, 50, 20})},
      // Only vowels: the empty class string, the sentinel's key.
      {"aeiou", bytes({'a', 24, 'e', 24, 'i', 24, 'o', 24, 'u', 24}), "", 0, bytes({12, 12, 12, 21, 28, 37, 50})},
      // 'x' inside a word brings a continuation pair.
      {"ax", bytes({'a', 24, 'x', 18, 11, 20}), "24", 10, bytes({12, 22, 12, 54, 8})},
  });
}

TEST_F(BucketKeyTest, LanguageFourResults) {
  check_key_cases(4, {
      {"calle", bytes({'c', 18, 'a', 24, 'l', 23, 9, 11, 'e', 24}), "27", 101, bytes({13, 15, 13, 10, 24, 5, 15})},
      {"ni\xA4o", bytes({'n', 21, 'i', 24, 0xA4, 21, 'o', 24}), "55", 331, bytes({20, 21, 26, 20, 42, 27})},
      {"caf\x82", bytes({'c', 18, 'a', 24, 'f', 19, 0x82, 24}), "23", 15, bytes({10, 25, 13, 10, 17, 16})},
      {"ch", bytes({'c', 18, 'h', 11}), "2", 0, bytes({10, 10, 13, 19})},
  });
}

TEST_F(BucketKeyTest, EmptyClassStringIsIndexZero) {
  ASSERT_TRUE(test_language_load(1));
  EXPECT_EQ(bucket_index(test_language(), as_bytes("")), 0);
  uint8_t key[BUCKET_KEY_SIZE];
  ASSERT_EQ(lookup_bucket(test_language(), as_bytes(""), key), 0);
  EXPECT_EQ(as_string(key), bytes({12, 12}));
  // The key strings at both sides of a boundary.
  EXPECT_EQ(bucket_index(test_language(), as_bytes(classes("7627766"))), 149);
  EXPECT_EQ(bucket_index(test_language(), as_bytes(classes("7647"))), 150);
  EXPECT_EQ(bucket_index(test_language(), as_bytes(classes("7646"))), 149);
  EXPECT_EQ(bucket_index(test_language(), as_bytes(classes("99"))), 169);
}

// In the languages with a second pass the codes still come from the first
// rewritten form: niño keeps the code 42 of (0xA4, 21), where the second
// form's plain 'n' would give the code 26.
TEST_F(BucketKeyTest, SecondPassLanguagesCodeTheFirstForm) {
  ASSERT_TRUE(test_language_load(4));
  EXPECT_EQ(show_bytes(codes_of(rewrite("nino"))), show_bytes(bytes({26, 20, 26, 27})));
  std::string out = encoded("ni\xA4o");
  EXPECT_EQ(show_bytes(out.substr(2)), show_bytes(bytes({26, 20, 42, 27})));
  EXPECT_EQ(out.substr(0, 2), encoded("nino").substr(0, 2));
}

// For every word of a list, the same with a literal tail, and random
// bytes, in every language built in: the output of encode_word is the key
// of the first form followed by the codes of the first form.
TEST_F(BucketKeyTest, OutputIsKeyThenCodesOfTheFirstForm) {
  std::vector<std::string> list = read_word_list(SPANISH_WORDS);
  ASSERT_GT(list.size(), 10000u) << "the Spanish word list is missing";
  std::vector<std::string> words;
  for (size_t i = 0; i < list.size(); i += 17) {
    std::string word;
    if (!utf8_to_system(list[i], word) || word.empty() || word.size() > 31) continue;
    words.push_back(word);
    std::string tail = word;
    tail[0] = static_cast<char>(tail[0] & ~0x20);
    words.push_back(word + "\x08" + tail);
  }
  std::mt19937 random(1717);
  for (int i = 0; i < 2000; i++) {
    std::string w(1 + random() % 31, ' ');
    for (char& c : w) {
      do c = static_cast<char>(1 + random() % 255);
      while (c >= 4 && c <= 7);
    }
    words.push_back(w);
  }
  for (int16_t language : BUILTIN_LANGUAGES) {
    if (!test_language_load(language)) continue;
    SCOPED_TRACE("language " + std::to_string(language));
    for (const std::string& word : words) {
      uint8_t form[REWRITTEN_SIZE];
      uint8_t out[STORED_WORD_MAX + 1];
      if (phonetic_rewrite(test_language(), as_bytes(word), form) != 0) {
        ASSERT_EQ(encode_word(test_language(), as_bytes(word), out), nullptr) << show_bytes(word);
        continue;
      }
      uint8_t key[BUCKET_KEY_SIZE];
      ASSERT_EQ(compute_bucket_key(test_language(), form, key), 0);
      ASSERT_EQ(encode_codes(test_language(), form), 0);
      const std::string expected = as_string(key) + as_string(form);
      if (expected.size() > static_cast<size_t>(STORED_WORD_MAX)) {
        ASSERT_EQ(encode_word(test_language(), as_bytes(word), out), nullptr) << show_bytes(word);
        continue;
      }
      ASSERT_NE(encode_word(test_language(), as_bytes(word), out), nullptr) << show_bytes(word);
      ASSERT_EQ(as_string(out), expected) << show_bytes(word);
    }
  }
}

// Language 6 has its own tables with language 1's content: every word of a
// real list gets the same StoredWord, byte for byte.
TEST_F(BucketKeyTest, LanguageSixEqualsLanguageOne) {
  std::vector<std::string> list = read_word_list(AMERICAN_WORDS);
  ASSERT_GT(list.size(), 50000u) << "the American English word list is missing";
  auto store_all = [&](int16_t language) {
    std::vector<std::string> stored;
    EXPECT_TRUE(test_language_load(language));
    for (const std::string& word : list) {
      uint8_t classified[2 * WORD_LIMIT];
      uint8_t out[STORED_WORD_MAX + 1];
      int16_t flags = classify_word(test_language(), as_bytes(word), classified, WORD_LIMIT);
      if (flags < 0) {
        stored.push_back("rejected");
      } else if (stored_word_make(test_language(), classified, out) != 0) {
        stored.push_back("refused");
      } else {
        stored.push_back(std::to_string(flags) + ":" + as_string(out));
      }
    }
    return stored;
  };
  std::vector<std::string> one = store_all(1);
  std::vector<std::string> six = store_all(6);
  ASSERT_EQ(one.size(), six.size());
  size_t stored = 0;
  for (size_t i = 0; i < one.size(); i++) {
    ASSERT_EQ(show_bytes(one[i]), show_bytes(six[i])) << "word " << list[i];
    if (one[i] != "rejected" && one[i] != "refused") stored++;
  }
  EXPECT_GT(stored, 50000u);
}

// Every area stays within its bounds: words of both lists, as they are and
// in the system's set, and random byte strings, in every language built
// in. Each output is a heap block of exactly the documented size, so the
// sanitizer build catches any byte written past it.
TEST_F(BucketKeyTest, EveryWordStaysWithinItsAreas) {
  std::vector<std::string> words;
  for (const char* path : {AMERICAN_WORDS, SPANISH_WORDS}) {
    std::vector<std::string> list = read_word_list(path);
    ASSERT_GT(list.size(), 10000u) << path << " is missing";
    for (size_t i = 0; i < list.size(); i += 10) {
      words.push_back(list[i]);
      std::string converted;
      if (utf8_to_system(list[i], converted) && converted != list[i]) words.push_back(converted);
    }
  }
  std::mt19937 random(4711);
  for (int i = 0; i < 3000; i++) {
    std::string w(1 + random() % CLASSIFIED_WORD_MAX, ' ');
    for (char& c : w) c = static_cast<char>(1 + random() % 255);
    words.push_back(w);
  }
  for (int16_t language : BUILTIN_LANGUAGES) {
    if (!test_language_load(language)) continue;
    SCOPED_TRACE("language " + std::to_string(language));
    uint8_t lowest = static_cast<uint8_t>(test_language().descriptor.lowest_code);
    for (const std::string& word : words) {
      std::vector<uint8_t> form(REWRITTEN_SIZE);
      std::vector<uint8_t> cls(CLASS_STRING_SIZE);
      std::vector<uint8_t> key(BUCKET_KEY_SIZE);
      std::vector<uint8_t> out(STORED_WORD_MAX + 1);
      std::vector<uint8_t> stored(STORED_WORD_MAX + 1);
      std::string plain;
      for (char c : word) {
        if (c < 4 || c > 7) plain.push_back(c);
      }
      if (plain.empty()) continue;
      phonetic_rewrite(test_language(), as_bytes(plain), form.data());
      ASSERT_EQ(bucket_class_string(test_language(), form.data(), cls.data()), 0);
      ASSERT_EQ(compute_bucket_key(test_language(), form.data(), key.data()), 0);
      ASSERT_GE(key[0], lowest);
      ASSERT_GE(key[1], lowest);
      if (encode_word(test_language(), as_bytes(plain), out.data()) != nullptr) {
        ASSERT_LE(std::strlen(reinterpret_cast<char*>(out.data())), static_cast<size_t>(STORED_WORD_MAX));
      }
      const int made = stored_word_make(test_language(), as_bytes(word), stored.data());
      if (made == 0) {
        ASSERT_LE(std::strlen(reinterpret_cast<char*>(stored.data())), static_cast<size_t>(STORED_WORD_MAX));
        ASSERT_GE(stored[0], lowest);
      } else {
        ASSERT_EQ(made, DICT_ERR_WORD) << show_bytes(word);
      }
      std::vector<uint8_t> classified(2 * WORD_LIMIT);
      if (word.size() < static_cast<size_t>(WORD_LIMIT) &&
          classify_word(test_language(), as_bytes(word), classified.data(), WORD_LIMIT) >= 0 && classified[0] != 0) {
        const int again = stored_word_make(test_language(), classified.data(), stored.data());
        if (again != 0) {
          ASSERT_EQ(again, DICT_ERR_WORD) << show_bytes(word);
        }
      }
    }
  }
}

TEST_F(BucketKeyTest, NoLanguageSelectedIsRefused) {
  test_language_load(0);
  uint8_t form[REWRITTEN_SIZE];
  uint8_t key[BUCKET_KEY_SIZE] = {0xEE, 0xEE, 0xEE};
  uint8_t out[STORED_WORD_MAX + 1];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_FALSE(encode_language_ready(test_language()));
  EXPECT_EQ(encode_word(test_language(), as_bytes("hello"), out), nullptr);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(phonetic_rewrite(test_language(), as_bytes("hello"), form), -1);
  EXPECT_EQ(form[0], 0);
  EXPECT_EQ(lookup_bucket(test_language(), as_bytes(""), key), -1);
  EXPECT_EQ(compute_bucket_key(test_language(), form, key), -1);
  EXPECT_EQ(key[0], 0xEE);
  EXPECT_EQ(bucket_index(test_language(), as_bytes("")), -1);
  EXPECT_EQ(encode_codes(test_language(), form), -1);
}

// Inputs beyond what classification makes are refused, not overrun: a
// coded part of 63 letters that each become four bytes does not fit the
// rewritten form.
TEST_F(BucketKeyTest, OverlongFormsAreRefused) {
  ASSERT_TRUE(test_language_load(1));
  std::string xs = "a" + std::string(62, 'x');
  std::vector<uint8_t> form(REWRITTEN_SIZE);
  EXPECT_EQ(phonetic_rewrite(test_language(), as_bytes(xs), form.data()), -1);
  size_t length = std::strlen(reinterpret_cast<char*>(form.data()));
  EXPECT_EQ(length % 2, 0u);
  EXPECT_LT(length, static_cast<size_t>(REWRITTEN_SIZE));
  std::vector<uint8_t> out(STORED_WORD_MAX + 1, 0xEE);
  EXPECT_EQ(encode_word(test_language(), as_bytes(xs), out.data()), nullptr);
  EXPECT_EQ(out[0], 0xEE);
  // 63 plain letters fit: 2 key bytes and 63 codes are STORED_WORD_MAX.
  std::string as(63, 'a');
  ASSERT_NE(encode_word(test_language(), as_bytes(as), out.data()), nullptr);
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(out.data())), static_cast<size_t>(STORED_WORD_MAX));
  // 64 letters are more than the working text holds.
  uint8_t working[WORKING_TEXT_SIZE];
  EXPECT_EQ(phonetic_working_text(test_language(), as_bytes(std::string(64, 'a')), working), -1);
  EXPECT_EQ(phonetic_working_text(test_language(), as_bytes(std::string(63, 'a')), working), 0);
}

}  // namespace

// The lookups derived when a Language is made only make the work faster: a
// copy of each language without them, which walks the trie arrays, scans
// the code table and halves over the whole key table, finds the same
// buckets and rewrites and encodes every word to the same bytes. (Without
// the code lookup the encoding also makes the whole rewritten form, where
// it otherwise codes each pair as the rewrite gives it.)
TEST_F(BucketKeyTest, DerivedLookupsGiveWhatTheTablesGive) {
  std::vector<std::string> words;
  for (const char* path : {AMERICAN_WORDS, SPANISH_WORDS}) {
    std::vector<std::string> list = read_word_list(path);
    ASSERT_GT(list.size(), 10000u) << path << " is missing";
    for (size_t i = 0; i < list.size(); i += 7) {
      std::string converted;
      words.push_back(utf8_to_system(list[i], converted) ? converted : list[i]);
    }
  }
  std::mt19937 random(1913);
  for (int i = 0; i < 2000; i++) {
    std::string w(1 + random() % 40, ' ');
    for (char& c : w) c = static_cast<char>(1 + random() % 255);
    words.push_back(w);
  }
  // Words near the limits: forms and code strings of about the longest
  // length that fits, with and without a literal tail.
  for (const char* unit : {"x", "z", "sch", "ough", "ll", "\x84", "\xE1"}) {
    for (int length = 20; length <= 64; length += 3) {
      std::string w;
      while (static_cast<int>(w.size()) < length) w += unit;
      words.push_back(w);
      words.push_back(w.substr(0, w.size() / 2) + '\x08' + w.substr(0, w.size() / 2));
    }
  }
  for (int16_t language : BUILTIN_LANGUAGES) {
    SCOPED_TRACE("language " + std::to_string(language));
    Language made;
    ASSERT_EQ(language_load(&made, language), 0);
    ASSERT_TRUE(made.rule_steps.ready);
    ASSERT_TRUE(made.lookup.ready);
    ASSERT_TRUE(made.key_index.ready);
    ASSERT_TRUE(made.key_index.pairs_ready);
    ASSERT_TRUE(made.key_index.heads_ready);
    // The key index's parts each fall back on the part before: without
    // heads the keys of a pair are halved over, without pairs those of a
    // first byte.
    Language first_bytes = made;
    first_bytes.key_index.pairs_ready = false;
    Language pairs_only = made;
    pairs_only.key_index.heads_ready = false;
    Language plain = made;
    plain.rule_steps.ready = false;
    plain.lookup.ready = false;
    plain.key_index.ready = false;
    // Every key, the strings just below and above it, and random class
    // strings find the same bucket by the key index as by the whole table.
    std::vector<std::string> classes = {""};
    for (int k = 0; k < made.descriptor.key_count; k++) {
      const std::string key = as_string(made.descriptor.key_table[k]);
      classes.push_back(key);
      classes.push_back(key + '\x01');
      if (!key.empty()) {
        std::string below = key;
        below.back() = static_cast<char>(below.back() - 1);
        classes.push_back(below);
        classes.push_back(key.substr(0, key.size() - 1));
      }
    }
    for (int i = 0; i < 2000; i++) {
      std::string c(random() % 8, ' ');
      for (char& b : c) b = static_cast<char>(i % 2 == 0 ? 16 + random() % 10 : 1 + random() % 255);
      classes.push_back(c);
    }
    for (const std::string& c : classes) {
      const int expected = bucket_index(plain, as_bytes(c));
      ASSERT_EQ(bucket_index(made, as_bytes(c)), expected) << show_bytes(c);
      ASSERT_EQ(bucket_index(first_bytes, as_bytes(c)), expected) << show_bytes(c);
      ASSERT_EQ(bucket_index(pairs_only, as_bytes(c)), expected) << show_bytes(c);
    }
    for (const std::string& word : words) {
      uint8_t form_made[REWRITTEN_SIZE];
      uint8_t form_plain[REWRITTEN_SIZE];
      ASSERT_EQ(phonetic_rewrite(made, as_bytes(word), form_made),
                phonetic_rewrite(plain, as_bytes(word), form_plain));
      ASSERT_EQ(as_string(form_made), as_string(form_plain)) << show_bytes(word);
      uint8_t out_made[STORED_WORD_MAX + 1];
      uint8_t out_plain[STORED_WORD_MAX + 1];
      const bool encoded_made = encode_word(made, as_bytes(word), out_made) != nullptr;
      ASSERT_EQ(encoded_made, encode_word(plain, as_bytes(word), out_plain) != nullptr) << show_bytes(word);
      if (encoded_made) {
        ASSERT_EQ(as_string(out_made), as_string(out_plain)) << show_bytes(word);
      }
    }
  }
}
