// Many words into one dictionary, in random, ascending and descending
// order, with and without DICT_APPEND: the structure checker must accept
// the file, and find exactly the words inserted with their last values.
// The node indexes against the walk through the nodes they stand for: the
// same files with and without them, and every index kept equal to a fresh
// decode of its block after every insertion.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "dictionary/node_index.h"
#include "format/prefix_entry.h"
#include "support/dict_fixture.h"

namespace {

class InsertPropertyTest : public DictFixture {
 protected:
  // The first half of the words into a new dictionary; then, reopened as an
  // existing file (whose nodes the index checks for order), the second half.
  Bytes insert_in_two_runs(const std::string& name, uint16_t flags,
                           const std::vector<std::pair<Bytes, int16_t>>& inserts) {
    const size_t half = inserts.size() / 2;
    for (int run = 0; run < 2; run++) {
      CustomDictionary* d = open(name, run == 0 ? DICT_CREATE | flags : flags);
      EXPECT_NE(d, nullptr);
      if (d == nullptr) return {};
      for (size_t i = run == 0 ? 0 : half; i < (run == 0 ? half : inserts.size()); i++) {
        EXPECT_EQ(dict_insert_stored(inserts[i].first.data(), inserts[i].second, d), 0) << "word " << i;
      }
      EXPECT_EQ(close(d), 0);
    }
    return read_file(path(name));
  }
};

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
      ASSERT_EQ(dict_insert_stored(w.data(), v, d), 0) << hex_bytes(w) << " error " << dict_last_error(d);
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
    if (HasFailure()) break;  // the first failing round says it; later ones repeat it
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

// Random words, a tenth of them present ones with a new value, half through
// a marker variant.
std::vector<std::pair<Bytes, int16_t>> random_inserts(std::mt19937& rng, int count, int min_codes, int max_codes) {
  std::vector<std::pair<Bytes, int16_t>> inserts;
  for (int i = 0; i < count; i++) {
    Bytes w;
    if (!inserts.empty() && rng() % 10 == 0) {
      w = inserts[rng() % inserts.size()].first;
      if (rng() % 2) w = marker_variant(rng, w);
    } else {
      w = random_word(rng, min_codes, max_codes);
    }
    inserts.emplace_back(w, static_cast<int16_t>(1 + rng() % 31));
  }
  return inserts;
}

// `count` words of `shared` bytes from one of a few prefixes and a short
// end of their own: a node holds many of them, whose words take far more
// room decoded than the node does.
std::vector<std::pair<Bytes, int16_t>> shared_prefix_inserts(std::mt19937& rng, int count, int shared) {
  Bytes prefixes[3];
  for (Bytes& p : prefixes) {
    p = {static_cast<uint8_t>(12 + rng() % 6), static_cast<uint8_t>(12 + rng() % 30)};
    while (static_cast<int>(p.size()) < shared) p.push_back(static_cast<uint8_t>(12 + rng() % 10));
  }
  std::vector<std::pair<Bytes, int16_t>> inserts;
  for (int i = 0; i < count; i++) {
    Bytes w = prefixes[rng() % 3];
    const int end = 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < end && w.size() < STORED_WORD_MAX; k++) {
      if (rng() % 9 == 0 && w.size() + 2 <= STORED_WORD_MAX) w.push_back(static_cast<uint8_t>(1 + rng() % 3));
      w.push_back(static_cast<uint8_t>(12 + rng() % 30));
    }
    w.push_back(0);
    inserts.emplace_back(w, static_cast<int16_t>(1 + rng() % 31));
  }
  return inserts;
}

TEST_F(InsertPropertyTest, NodeIndexesWriteTheFilesOfTheWalk) {
  struct IndexCase {
    const char* name;
    int words, min_codes, max_codes;
    uint16_t flags;
    int run;     // words sorted in runs of this many (0: not sorted)
    int shared;  // words of shared_prefix_inserts with this many bytes in common (0: random_inserts)
  };
  // Runs of ascending words follow the previous insertion: the next key
  // lands right after its entry or, past entries inserted earlier, further
  // on, where halving must find it.
  // Nodes of long words that share all but their ends hold more words than
  // an index has room for: those nodes are walked.
  const IndexCase cases[] = {
      {"short words", 15000, 1, 10, 0, 0, 0},
      {"short words, DICT_APPEND", 15000, 1, 10, DICT_APPEND, 0, 0},
      {"long words", 6000, 45, 63, 0, 0, 0},
      {"ascending runs", 15000, 1, 10, 0, 40, 0},
      {"long words sharing all but their ends", 8000, 0, 0, 0, 0, 58},
      {"long words sharing all but their ends, ascending runs", 8000, 0, 0, DICT_APPEND, 40, 58},
  };
  int seed = 31;
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(seed++);
    auto inserts = c.shared > 0 ? shared_prefix_inserts(rng, c.words, c.shared)
                                : random_inserts(rng, c.words, c.min_codes, c.max_codes);
    for (size_t at = 0; c.run > 0 && at < inserts.size(); at += c.run) {
      std::sort(inserts.begin() + at, inserts.begin() + std::min(inserts.size(), at + c.run),
                [](const auto& a, const auto& b) { return stored_word_compare(a.first.data(), b.first.data()) < 0; });
    }
    node_index_enable(true);
    Bytes indexed = insert_in_two_runs("indexed.dic", c.flags, inserts);
    node_index_enable(false);
    Bytes walked = insert_in_two_runs("walked.dic", c.flags, inserts);
    node_index_enable(true);
    ASSERT_GT(walked.size(), 30u * BLOCK_SIZE);
    EXPECT_TRUE(indexed == walked) << "the files differ";
    if (HasFailure()) break;  // stop at the first failing round
  }
}

// Two dictionaries filled in turns have blocks of the same numbers indexed
// at once: each must get the file it gets when filled alone.
TEST_F(InsertPropertyTest, TwoDictionariesFilledInTurnsGetTheFilesEachGetsAlone) {
  std::mt19937 rng(53);
  const auto first = random_inserts(rng, 8000, 1, 10);
  const auto second = random_inserts(rng, 8000, 1, 10);
  CustomDictionary* a = open("a.dic", DICT_CREATE);
  CustomDictionary* b = open("b.dic", DICT_CREATE);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (size_t i = 0; i < first.size(); i++) {
    ASSERT_EQ(dict_insert_stored(first[i].first.data(), first[i].second, a), 0) << "word " << i;
    ASSERT_EQ(dict_insert_stored(second[i].first.data(), second[i].second, b), 0) << "word " << i;
  }
  ASSERT_EQ(close(a), 0);
  ASSERT_EQ(close(b), 0);
  const std::pair<const char*, const std::vector<std::pair<Bytes, int16_t>>*> alone[] = {{"a", &first},
                                                                                        {"b", &second}};
  for (const auto& [name, inserts] : alone) {
    CustomDictionary* d = open("alone.dic", DICT_CREATE);
    ASSERT_NE(d, nullptr);
    for (const auto& [word, value] : *inserts) ASSERT_EQ(dict_insert_stored(word.data(), value, d), 0);
    ASSERT_EQ(close(d), 0);
    ASSERT_GT(read_file(path("alone.dic")).size(), 30u * BLOCK_SIZE);
    EXPECT_TRUE(read_file(path("alone.dic")) == read_file(path(std::string(name) + ".dic"))) << name;
  }
}

TEST_F(InsertPropertyTest, EveryKeptIndexEqualsAFreshDecodeOfItsNode) {
  std::mt19937 rng(77);
  auto inserts = random_inserts(rng, 3000, 1, 12);
  CustomDictionary* d = open("i.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  int compared = 0;
  for (size_t n = 0; n < inserts.size(); n++) {
    ASSERT_EQ(dict_insert_stored(inserts[n].first.data(), inserts[n].second, d), 0);
    for (int s = 0; s < NODE_INDEX_SLOTS; s++) {
      const NodeIndex* index = node_index_slot(d->indexes, s);
      if (index->serial != d->serial) continue;
      SCOPED_TRACE(testing::Message() << "after insertion " << n << ", block " << index->block);
      const uint8_t* node = cache_get_block(&d->cache, index->block, d->file, CACHE_LOAD | 1);
      ASSERT_NE(node, nullptr);
      ASSERT_EQ(index->used_length, node_used_length(node));
      ASSERT_EQ(index->leaf, node_leaf_flag(node));
      uint8_t word[STORED_WORD_MAX + 1];
      int length = 0;
      int at = FIRST_ENTRY;
      int count = 0;
      while (at < index->used_length) {
        ASSERT_LT(count, index->count);
        ASSERT_EQ(index->entries[count].offset, at) << "entry " << count;
        uint16_t value = 0;
        at = prefix_entry_take(node, at, index->used_length, word, &length, STORED_WORD_MAX, &value);
        ASSERT_GT(at, 0);
        ASSERT_EQ(index->entries[count].value, value) << "entry " << count;
        ASSERT_TRUE(std::memcmp(node_index_word(index, count), word, length + 1u) == 0)
            << "entry " << count << ": " << hex_bytes(node_index_word(index, count), length + 1u) << ", decoded "
            << hex_bytes(word, length + 1u);
        count++;
      }
      ASSERT_EQ(count, index->count);
      compared++;
    }
  }
  EXPECT_GT(compared, 3000);
  EXPECT_GT(d->block_count, 20);
}

// A node of an existing file whose entries do not ascend is not indexed:
// halving would place a key elsewhere than the walk does.
TEST_F(InsertPropertyTest, ANodeOutOfOrderIsWalked) {
  Bytes block(BLOCK_SIZE, 0);
  block[HEADER_TYPE] = REV5_TYPE;
  block[HEADER_LANGUAGE] = 1;
  const Bytes words[] = {{12, 12, 0}, {13, 0x20, 0}, {13, 0x10, 0}, {13, 0x30, 0}};
  uint8_t* o = block.data() + FIRST_ENTRY;
  const uint8_t* previous = nullptr;
  for (const Bytes& w : words) {
    o = entry_write(o, previous == nullptr ? 0 : 1, previous, w.data());
    previous = w.data();
  }
  put16(block.data() + NODE_LENGTH, static_cast<uint16_t>(NODE_LEAF | (o - block.data())));
  const Bytes key = {13, 0x18, 0};

  Bytes results[2];
  for (int indexed = 0; indexed < 2; indexed++) {
    node_index_enable(indexed == 1);
    write_file(path("o.dic"), block);
    CustomDictionary* d = open("o.dic", 0);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(dict_insert_stored(key.data(), 7, d), 0);
    ASSERT_EQ(close(d), 0);
    results[indexed] = read_file(path("o.dic"));
  }
  node_index_enable(true);
  EXPECT_EQ(hex_bytes(results[1]), hex_bytes(results[0]));
  // The walk puts the key before the first entry above it, 0D 20.
  EXPECT_EQ(view_node(results[0], 0).words.at(1), (CheckedWord{Bytes{13, 0x18}, 7}));
}

}  // namespace
