// Real word lists through classification and dict_insert, in the order of
// the list, in random order and in ascending StoredWord order with
// DICT_APPEND: the structure checker must find exactly the words with their
// last WordFlags.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "words/classify.h"
#include "words/stored_word.h"
#include "support/dict_fixture.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

namespace {

struct WordLess {
  bool operator()(const Bytes& a, const Bytes& b) const { return stored_word_compare(a.data(), b.data()) < 0; }
};

struct Classified {
  Bytes word;    // classified, with its 0
  Bytes stored;  // its StoredWord, with its 0
  int16_t flags;
};

// The words of the list that classify and can be stored, in list order.
std::vector<Classified> classify_list(const std::vector<std::string>& words) {
  std::vector<Classified> out;
  for (const std::string& w : words) {
    uint8_t classified[2 * WORD_LIMIT];
    int16_t flags = classify_word(test_language(), as_bytes(w), classified, WORD_LIMIT);
    if (flags < 0) continue;
    uint8_t stored[STORED_WORD_MAX + 1];
    if (stored_word_make(test_language(), classified, stored) != 0) continue;
    out.push_back(Classified{Bytes(classified, classified + std::strlen(reinterpret_cast<char*>(classified)) + 1),
                             Bytes(stored, stored + std::strlen(reinterpret_cast<char*>(stored)) + 1), flags});
  }
  return out;
}

enum class Order { list, random, ascending };

class InsertWordsTest : public DictFixture {
 protected:
  // Inserts `words` in `order` into a new dictionary `name` and checks it.
  void insert_and_check(const std::vector<Classified>& words, Order order, uint16_t flags, int16_t language,
                        int min_levels, const std::string& name);
};

void InsertWordsTest::insert_and_check(const std::vector<Classified>& words, Order order, uint16_t flags,
                                       int16_t language, int min_levels, const std::string& name) {
  CustomDictionary* d = open(name, DICT_CREATE | flags);
  ASSERT_NE(d, nullptr);
  std::vector<Classified> seq = words;
  if (order == Order::random) std::shuffle(seq.begin(), seq.end(), std::mt19937(7));
  if (order == Order::ascending) {
    std::stable_sort(seq.begin(), seq.end(), [](const Classified& a, const Classified& b) {
      return stored_word_compare(a.stored.data(), b.stored.data()) < 0;
    });
  }
  std::map<Bytes, int16_t, WordLess> model;
  for (const Classified& c : seq) {
    ASSERT_EQ(dict_insert(c.word.data(), c.flags, d), 0) << hex_bytes(c.word) << " error " << dict_last_error(d);
    auto [it, added] = model.emplace(c.stored, c.flags);
    if (!added) it->second = c.flags;
  }
  EXPECT_EQ(dict_word_count(d), static_cast<int32_t>(model.size()));
  ASSERT_EQ(close(d), 0);
  CheckedFile checked = check_rev5(path(name), language);
  ASSERT_EQ(checked.result, static_cast<int32_t>(model.size())) << checked.info.message;
  EXPECT_GE(checked.info.levels, min_levels);
  size_t i = 0;
  for (auto& [w, v] : model) {
    ASSERT_EQ(checked.words[i], (CheckedWord{Bytes(w.begin(), w.end() - 1), v})) << "word " << i;
    i++;
  }
}

// The American list, classified once for all the tests that use it.
const std::vector<Classified>& american() {
  static const std::vector<Classified> words = [] {
    EXPECT_TRUE(test_language_load(1));
    return classify_list(read_word_list(AMERICAN_WORDS));
  }();
  return words;
}

TEST_F(InsertWordsTest, AmericanInListOrderWithDictAppend) {
  if (american().empty()) GTEST_SKIP() << AMERICAN_WORDS << " is not installed";
  ASSERT_GT(american().size(), 90000u);
  insert_and_check(american(), Order::list, DICT_APPEND, 1, 3, "en.dic");
}

TEST_F(InsertWordsTest, AmericanInRandomOrder) {
  if (american().empty()) GTEST_SKIP() << AMERICAN_WORDS << " is not installed";
  insert_and_check(american(), Order::random, 0, 1, 3, "en.dic");
}

TEST_F(InsertWordsTest, AmericanInAscendingOrderWithDictAppend) {
  if (american().empty()) GTEST_SKIP() << AMERICAN_WORDS << " is not installed";
  insert_and_check(american(), Order::ascending, DICT_APPEND, 1, 3, "en.dic");
}

TEST_F(InsertWordsTest, Spanish) {
  test_language_load(0);
  ASSERT_TRUE(test_language_load(4));
  std::vector<std::string> list;
  for (const std::string& line : read_word_list(SPANISH_WORDS)) {
    std::string w;
    if (utf8_to_system(line, w)) list.push_back(w);
  }
  if (list.empty()) GTEST_SKIP() << SPANISH_WORDS << " is not installed";
  std::vector<Classified> words = classify_list(list);
  ASSERT_GT(words.size(), 80000u);
  insert_and_check(words, Order::random, 0, 4, 3, "es.dic");
}

}  // namespace
