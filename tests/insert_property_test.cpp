// Many words into one dictionary, in random, ascending and descending
// order, with and without DICT_APPEND: the structure checker must accept
// the file, and find exactly the words inserted with their last values.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "support/dict_fixture.h"

namespace {

class InsertPropertyTest : public DictFixture {};

struct WordLess {
  bool operator()(const Bytes& a, const Bytes& b) const { return stored_word_compare(a.data(), b.data()) < 0; }
};

// A random StoredWord of language 1: two bucket-key bytes from 12 up, then
// `min_codes` to `max_codes` code bytes from a small alphabet (so that
// neighbours share long prefixes), with marker bytes 1-3 now and then in
// front of a code and a literal tail now and then.
Bytes random_word(std::mt19937& rng, int min_codes, int max_codes) {
  Bytes w = {static_cast<uint8_t>(12 + rng() % 6), static_cast<uint8_t>(12 + rng() % 30)};
  int codes = min_codes + static_cast<int>(rng() % static_cast<unsigned>(max_codes - min_codes + 1));
  for (int i = 0; i < codes && w.size() < STORED_WORD_MAX; i++) {
    if (rng() % 9 == 0 && w.size() + 2 <= STORED_WORD_MAX) w.push_back(static_cast<uint8_t>(1 + rng() % 3));
    if (rng() % 40 == 0 && w.size() + 3 <= STORED_WORD_MAX) {
      w.push_back(LITERAL_CODE);
      while (w.size() < STORED_WORD_MAX && rng() % 5 != 0) w.push_back(static_cast<uint8_t>('a' + rng() % 26));
      break;
    }
    w.push_back(static_cast<uint8_t>(12 + rng() % 10));
  }
  w.push_back(0);
  return w;
}

// The same word with marker bytes moved, added or taken out: it compares
// equal to `w`.
Bytes marker_variant(std::mt19937& rng, const Bytes& w) {
  Bytes v(w.begin(), w.begin() + 2);
  bool literal = false;
  for (size_t i = 2; i + 1 < w.size(); i++) {
    uint8_t b = w[i];
    if (b == LITERAL_CODE) literal = true;
    if (!literal && b >= 1 && b <= 3) continue;
    if (!literal && v.size() + 2 <= STORED_WORD_MAX && rng() % 4 == 0) v.push_back(static_cast<uint8_t>(1 + rng() % 3));
    v.push_back(b);
  }
  v.push_back(0);
  return v.size() <= STORED_WORD_MAX + 1 ? v : w;
}

enum class Order { random, ascending, descending };

struct Case {
  const char* name;
  int words;
  int min_codes, max_codes;
  Order order;
  uint16_t flags;
  int min_levels;
};

TEST_F(InsertPropertyTest, CheckerFindsExactlyTheWordsInserted) {
  const Case cases[] = {
      {"short words, random", 20000, 1, 10, Order::random, 0, 3},
      {"short words, random, DICT_APPEND", 20000, 1, 10, Order::random, DICT_APPEND, 3},
      {"short words, ascending, DICT_APPEND", 20000, 1, 10, Order::ascending, DICT_APPEND, 3},
      {"short words, ascending", 20000, 1, 10, Order::ascending, 0, 3},
      {"short words, descending", 20000, 1, 10, Order::descending, 0, 3},
      {"long words, random", 12000, 45, 63, Order::random, 0, 4},
      {"long words, ascending, DICT_APPEND", 12000, 45, 63, Order::ascending, DICT_APPEND, 4},
      {"long words, descending, DICT_APPEND", 12000, 45, 63, Order::descending, DICT_APPEND, 4},
  };
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(seed++);
    std::map<Bytes, int16_t, WordLess> model;
    std::vector<std::pair<Bytes, int16_t>> inserts;
    if (c.order == Order::random) {
      for (int i = 0; i < c.words; i++) {
        Bytes w;
        // One in eight insertions gives a present word a new value, half
        // of them through a variant with other marker bytes.
        if (!inserts.empty() && rng() % 8 == 0) {
          w = inserts[rng() % inserts.size()].first;
          if (rng() % 2) w = marker_variant(rng, w);
        } else {
          w = random_word(rng, c.min_codes, c.max_codes);
        }
        inserts.emplace_back(w, static_cast<int16_t>(1 + rng() % 31));
      }
    } else {
      std::map<Bytes, int16_t, WordLess> unique;
      while (static_cast<int>(unique.size()) < c.words) unique.emplace(random_word(rng, c.min_codes, c.max_codes), 0);
      for (auto& [w, v] : unique) inserts.emplace_back(w, static_cast<int16_t>(1 + rng() % 31));
      if (c.order == Order::descending) std::reverse(inserts.begin(), inserts.end());
    }

    CustomDictionary* d = open("p.dic", DICT_CREATE | c.flags);
    ASSERT_NE(d, nullptr);
    for (auto& [w, v] : inserts) {
      ASSERT_EQ(dict_insert_stored(w.data(), v, d), 0) << hex_bytes(w) << " error " << dict_error();
      auto [it, added] = model.emplace(w, v);
      if (!added) it->second = v;
    }
    EXPECT_EQ(dict_word_count(d), static_cast<int32_t>(model.size()));
    int32_t blocks = d->block_count;
    ASSERT_EQ(close(d), 0);

    CheckedFile checked = check_rev5(path("p.dic"));
    ASSERT_EQ(checked.result, static_cast<int32_t>(model.size())) << checked.info.message;
    EXPECT_EQ(checked.info.blocks, blocks);
    EXPECT_GE(checked.info.levels, c.min_levels);
    ASSERT_EQ(checked.words.size(), model.size());
    size_t i = 0;
    for (auto& [w, v] : model) {
      // A present word keeps the bytes it was first stored with.
      ASSERT_EQ(checked.words[i], (CheckedWord{Bytes(w.begin(), w.end() - 1), v})) << "word " << i;
      i++;
    }
  }
}

TEST_F(InsertPropertyTest, AscendingWithDictAppendFillsTheNodes) {
  // Ascending words with DICT_APPEND leave every node but the last of each
  // level holding all it can; without it, leaves are about half full.
  std::mt19937 rng(99);
  std::map<Bytes, int16_t, WordLess> unique;
  while (unique.size() < 8000) unique.emplace(random_word(rng, 2, 8), 1);
  int32_t blocks[2];
  for (int append = 0; append < 2; append++) {
    CustomDictionary* d = open("f.dic", DICT_CREATE | (append ? DICT_APPEND : 0));
    ASSERT_NE(d, nullptr);
    for (auto& [w, v] : unique) ASSERT_EQ(dict_insert_stored(w.data(), v, d), 0);
    blocks[append] = d->block_count;
    ASSERT_EQ(close(d), 0);
    Bytes file = read_file(path("f.dic"));
    CheckedFile checked = check_rev5(path("f.dic"));
    ASSERT_EQ(checked.result, 8000) << checked.info.message;
    if (append) {
      // Every leaf but the last: the next entry (at most 70 bytes) would
      // not have fitted.
      for (int b = 1; b < blocks[append]; b++) {
        NodeView v = view_node(file, b);
        if (v.leaf && v.link != -1) {
          EXPECT_GT(v.used, BLOCK_SIZE - ENTRY_MAX_SIZE) << "block " << b;
        }
      }
    }
  }
  EXPECT_LT(blocks[1] * 10, blocks[0] * 6) << "appending fills the nodes";
}

}  // namespace
