// The limits of a dictionary: block numbers up to 32767 and at most
// MAX_TREE_LEVELS levels. An insertion that would pass either is refused
// before anything changes, and the file stays a valid tree of every word
// inserted before.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "support/dict_fixture.h"

namespace {

class LimitsTest : public DictFixture {};

struct WordLess {
  bool operator()(const Bytes& a, const Bytes& b) const { return stored_word_compare(a.data(), b.data()) < 0; }
};
using Model = std::map<Bytes, int16_t, WordLess>;

std::vector<CheckedWord> model_words(const Model& m) {
  std::vector<CheckedWord> out;
  for (auto& [w, v] : m) out.push_back(CheckedWord{Bytes(w.begin(), w.end() - 1), v});
  return out;
}

TEST_F(LimitsTest, NoBlockNumberAboveTheLimit) {
  // The limit lowered, so that cascades of every height meet it quickly.
  for (int16_t highest : {0, 1, 2, 3, 4, 7, 12, 40}) {
    for (uint16_t extra : {uint16_t{0}, uint16_t{DICT_APPEND}}) {
      SCOPED_TRACE(::testing::Message() << "highest block " << highest << (extra ? " append" : ""));
      dict_insert_limit_blocks(highest);
      CustomDictionary* d = open("a.dic", DICT_CREATE | extra);
      ASSERT_NE(d, nullptr);
      std::mt19937 rng(highest * 7 + extra);
      Model model;
      int result = 0;
      for (int k = 0; k < 100000 && result == 0; k++) {
        Bytes w = {static_cast<uint8_t>(0x10 + rng() % 40), static_cast<uint8_t>(0x10 + rng() % 40)};
        int n = static_cast<int>(4 + rng() % 40);
        for (int i = 0; i < n; i++) w.push_back(static_cast<uint8_t>(0x10 + rng() % 8));
        w.push_back(0);
        int16_t value = static_cast<int16_t>(1 + rng() % 20);
        result = dict_insert_stored(w.data(), value, d);
        if (result == 0) model[w] = value;
      }
      EXPECT_EQ(result, -1);
      EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK_LIMIT);
      EXPECT_NE(d->state & DICT_FAILED, 0);
      EXPECT_LE(d->block_count, highest + 1);
      EXPECT_EQ(dict_word_count(d), static_cast<int32_t>(model.size()));
      EXPECT_EQ(dict_insert_stored(stored_word({0x0D, 0x0D}).data(), 1, d), -1);
      EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK);
      ASSERT_EQ(close(d), 0);
      CheckedFile c = check_rev5(path("a.dic"));
      ASSERT_EQ(c.result, static_cast<int32_t>(model.size())) << c.info.message;
      EXPECT_EQ(c.words, model_words(model));
      EXPECT_LE(c.info.blocks, highest + 1);
    }
  }
}

// A 3-byte word for leaf i of the big tree below; neighbours share a byte.
Bytes small_word(int i) { return stored_word({0x10 + i / 200, 0x10 + i % 200, 0x20}); }

// A 20-byte word above every small_word.
Bytes big_word(int j) {
  Bytes w(21, 0x20);
  w[0] = 0xF0;
  w[1] = static_cast<uint8_t>(0x10 + j);
  w[20] = 0;
  return w;
}

TEST_F(LimitsTest, TheLastBlockNumberIs32767) {
  // A valid file of 32767 blocks: four levels, one word per leaf except the
  // last leaf, which is nearly full.
  const int level2_nodes = 200;
  const int leaves = MAX_BLOCK - 1 - 2 - level2_nodes;  // blocks 0 .. 32766
  std::vector<TreeNode> level2(level2_nodes);
  TreeNode last_leaf;
  int big = 0;
  for (int i = 0; i < leaves; i++) {
    TreeNode leaf;
    if (i == 0) leaf.entries.push_back({stored_word({0x0C, 0x0C}), 0});
    leaf.entries.push_back({small_word(i), 1});
    if (i == leaves - 1) {
      int used = FIRST_ENTRY + entry_size(3);
      while (used + entry_size(19) <= BLOCK_SIZE) {
        leaf.entries.push_back({big_word(big++), 2});
        used += entry_size(19);
      }
    }
    level2[static_cast<size_t>(i) * level2_nodes / leaves].children.push_back(leaf);
  }
  TreeNode root;
  root.children.resize(2);
  for (int i = 0; i < level2_nodes; i++) root.children[i < level2_nodes / 2 ? 0 : 1].children.push_back(level2[i]);
  write_file(path("big.dic"), build_rev5(root, 1));
  CheckedFile before = check_rev5(path("big.dic"));
  ASSERT_EQ(before.result, leaves + big) << before.info.message;
  ASSERT_EQ(before.info.blocks, MAX_BLOCK);
  ASSERT_EQ(before.info.levels, 4);

  CustomDictionary* d = open("big.dic", 0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->block_count, MAX_BLOCK);
  // The first split takes block 32767, the last there is.
  int added = 0;
  while (d->block_count == MAX_BLOCK) {
    ASSERT_EQ(dict_insert_stored(big_word(big++).data(), 3, d), 0) << dict_last_error(d) << " after " << added;
    added++;
  }
  EXPECT_EQ(d->block_count, MAX_BLOCK_COUNT);
  // The next split finds no number left.
  int result = 0;
  while (result == 0) {
    result = dict_insert_stored(big_word(big++).data(), 3, d);
    if (result == 0) added++;
  }
  EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK_LIMIT);
  EXPECT_NE(d->state & DICT_FAILED, 0);
  EXPECT_EQ(d->block_count, MAX_BLOCK_COUNT);
  ASSERT_EQ(close(d), 0);
  CheckedFile after = check_rev5(path("big.dic"));
  EXPECT_EQ(after.result, before.result + added) << after.info.message;
  EXPECT_EQ(after.info.blocks, MAX_BLOCK_COUNT);
}

// Builds a tree of `levels` levels whose rightmost path is full on every
// level: a word appended at its end splits every node up to the root. The
// other nodes are chains down to leaves of one word. Words are 65 bytes
// long, so that few fill a node.
class SpineBuilder {
 public:
  explicit SpineBuilder(int levels) : levels_(levels) {}

  TreeNode root() { return spine(0, stored_word({0x0C, 0x0C})); }

  // A word above all the tree holds.
  Bytes next_word() { return word(next_++); }

  int words() const { return next_; }

 private:
  Bytes word(int id) {
    Bytes w(STORED_WORD_MAX + 1, 0x20);
    w[0] = 0x10;
    w[1] = static_cast<uint8_t>(0x10 + id);
    w[STORED_WORD_MAX] = 0;
    return w;
  }

  static int16_t value_of(const Bytes& w) { return w.size() == 3 ? 0 : 1; }

  TreeNode chain(int level, const Bytes& w) {
    TreeNode n;
    if (level == levels_ - 1) {
      n.entries.push_back({w, value_of(w)});
    } else {
      n.children.push_back(chain(level + 1, w));
    }
    return n;
  }

  // The words of a full node beginning with `first`.
  std::vector<Bytes> fill(const Bytes& first) {
    std::vector<Bytes> words = {first};
    uint8_t scratch[ENTRY_MAX_SIZE + 2];
    int used = static_cast<int>(entry_write(scratch, 1, nullptr, first.data()) - scratch) + FIRST_ENTRY;
    for (;;) {
      Bytes w = word(next_);
      int size = static_cast<int>(entry_write(scratch, 1, words.back().data(), w.data()) - scratch);
      if (used + size > BLOCK_SIZE) break;
      used += size;
      words.push_back(w);
      next_++;
    }
    return words;
  }

  TreeNode spine(int level, const Bytes& first) {
    TreeNode n;
    std::vector<Bytes> words = fill(first);
    if (level == levels_ - 1) {
      for (const Bytes& w : words) n.entries.push_back({w, value_of(w)});
      return n;
    }
    for (size_t i = 0; i + 1 < words.size(); i++) n.children.push_back(chain(level + 1, words[i]));
    n.children.push_back(spine(level + 1, words.back()));
    return n;
  }

  int levels_;
  int next_ = 0;
};

TEST_F(LimitsTest, NoSeventhLevel) {
  struct Case {
    int levels;
    uint16_t flags;
    int32_t result;
  };
  const Case cases[] = {
      {MAX_TREE_LEVELS, 0, -1},
      {MAX_TREE_LEVELS, DICT_APPEND, -1},
      {MAX_TREE_LEVELS - 1, 0, 0},  // the root splits into the sixth level
      {MAX_TREE_LEVELS - 1, DICT_APPEND, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.levels << " levels, flags " << c.flags);
    SpineBuilder tree(c.levels);
    write_file(path("deep.dic"), build_rev5(tree.root(), 1));
    CheckedFile before = check_rev5(path("deep.dic"));
    ASSERT_GE(before.result, 0) << before.info.message;
    ASSERT_EQ(before.info.levels, c.levels);
    Bytes file_before = read_file(path("deep.dic"));

    CustomDictionary* d = open("deep.dic", c.flags);
    ASSERT_NE(d, nullptr);
    int32_t blocks = d->block_count;
    EXPECT_EQ(dict_insert_stored(tree.next_word().data(), 1, d), c.result);
    if (c.result != 0) {
      EXPECT_EQ(dict_last_error(d), DICT_ERR_LEVEL_LIMIT);
      EXPECT_NE(d->state & DICT_FAILED, 0);
      EXPECT_EQ(d->block_count, blocks);
    } else {
      EXPECT_EQ(d->block_count, blocks + c.levels + 1) << "every level split, and the root";
    }
    ASSERT_EQ(close(d), 0);
    CheckedFile after = check_rev5(path("deep.dic"));
    if (c.result != 0) {
      EXPECT_EQ(read_file(path("deep.dic")), file_before) << "nothing changed";
    } else {
      EXPECT_EQ(after.result, before.result + 1) << after.info.message;
      EXPECT_EQ(after.info.levels, c.levels + 1);
    }
  }
}

TEST_F(LimitsTest, BlockLimitIsCheckedForTheWholeCascade) {
  // Room for the leaf's split but not for the cascade it starts: refused
  // before the leaf is touched.
  SpineBuilder tree(3);
  write_file(path("t.dic"), build_rev5(tree.root(), 1));
  Bytes file_before = read_file(path("t.dic"));
  CustomDictionary* d = open("t.dic", 0);
  ASSERT_NE(d, nullptr);
  // The cascade needs four blocks: the leaf's, the middle node's, the
  // root's right half and its relocated left half.
  dict_insert_limit_blocks(static_cast<int16_t>(d->block_count + 2));
  EXPECT_EQ(dict_insert_stored(tree.next_word().data(), 1, d), -1);
  EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK_LIMIT);
  ASSERT_EQ(close(d), 0);
  EXPECT_EQ(read_file(path("t.dic")), file_before);

  dict_insert_limit_blocks(static_cast<int16_t>(file_before.size() / BLOCK_SIZE + 3));
  d = open("t.dic", 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(dict_insert_stored(tree.next_word().data(), 1, d), 0);
  EXPECT_EQ(d->block_count, static_cast<int32_t>(file_before.size() / BLOCK_SIZE + 4));
}

}  // namespace
