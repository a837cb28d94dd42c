// The iterator and lookup over current revision 5 files, against a model:
// random dictionaries of every built-in language written by the engine,
// then walked, sought and looked up word by word and bucket by bucket. And
// files edited into shapes no writer makes, each refused with the block
// and entry where it breaks.

#include "dictionary/rev5_iterator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "dictionary/word_codec.h"
#include "format/status.h"
#include "support/dict_fixture.h"
#include "words/words.h"

namespace {

struct WordLess {
  bool operator()(const Bytes& a, const Bytes& b) const { return stored_word_compare(a.data(), b.data()) < 0; }
};

struct Expected {
  std::string word;  // display form as it was written last
  uint16_t flags;
};

using Model = std::map<Bytes, Expected, WordLess>;

Bytes bytes_of(const uint8_t* stored) { return Bytes(stored, stored + std::strlen(reinterpret_cast<const char*>(stored)) + 1); }

// A random display word: small letters, now and then a capital first, all
// capitals, a final period, an abbreviation or mixed capitals (a literal).
std::string random_word(std::mt19937& rng, int16_t language) {
  const int length = 1 + static_cast<int>(rng() % 12);
  std::string w;
  for (int i = 0; i < length; i++) w.push_back(static_cast<char>('a' + rng() % 26));
  switch (rng() % 10) {
    case 0:
      // A leading ij is one capital in Dutch: "Ij..." would come back as "IJ...".
      if (language != 10 || w.rfind("ij", 0) != 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      break;
    case 1:
      for (char& c : w) c = static_cast<char>(c - 'a' + 'A');
      break;
    case 2:
      w += '.';
      break;
    case 3:
      if (length <= 6) {
        std::string a;
        for (char c : w) (a += c) += '.';
        w = a;
      }
      break;
    case 4:
      if (length >= 2) w[1] = static_cast<char>(w[1] - 'a' + 'A');
      break;
    default:
      break;
  }
  return w;
}

class Rev5IteratorTest : public DictFixture {
 protected:
  // Writes `count` random words of `language` with the engine's writer;
  // the model gets each StoredWord with the word and flags written last.
  bool write_random(const std::string& name, int16_t language, int count, std::mt19937& rng, Model* model) {
    test_language_select(language);
    CustomDictionary* d = open(name, DICT_CREATE);
    if (d == nullptr) return false;
    for (int i = 0; i < count; i++) {
      const std::string w = random_word(rng, language);
      uint8_t classified[2 * WORD_LIMIT + 2];
      const int16_t flags = classify_word(test_language(), reinterpret_cast<const uint8_t*>(w.c_str()), classified, WORD_LIMIT);
      uint8_t stored[STORED_WORD_MAX + 1];
      if (flags < 0 || stored_word_make(test_language(), classified, stored) != 0) continue;
      if (dict_insert(classified, flags, d) != 0) return false;
      (*model)[bytes_of(stored)] = Expected{w, static_cast<uint16_t>(flags)};
    }
    return close(d) == 0;
  }

  // Where the iterator stands, for messages.
  static std::string at(const Rev5Iterator& it) {
    if (!it.valid()) return "not valid (" + std::string(it.status().reason) + ")";
    return "block " + std::to_string(it.leaf_block()) + ", entry " + std::to_string(it.leaf_slot());
  }

  // The whole walk against the model: the first difference, or "".
  static std::string compare_walk(Rev5Iterator* it, const Model& model) {
    auto m = model.begin();
    int n = 0;
    for (it->seek_first(); it->valid(); it->next(), ++m, ++n) {
      if (m == model.end()) return "word " + std::to_string(n) + " past the model's end at " + at(*it);
      if (bytes_of(it->stored()) != m->first || it->word() != m->second.word || it->flags() != m->second.flags) {
        return "word " + std::to_string(n) + " at " + at(*it) + ": " + it->word() + " (" +
               std::to_string(it->flags()) + "), expected " + m->second.word + " (" + std::to_string(m->second.flags) +
               ")";
      }
    }
    if (!it->status().ok()) return std::string("walk stopped: ") + it->status().reason;
    if (m != model.end()) return "walk ended after " + std::to_string(n) + " of " + std::to_string(model.size());
    return "";
  }
};

// Random dictionaries of every language and several sizes: the walk gives
// the model's words in order; each present word is found with its stored
// form and flags reading at most one block per level; absent words are not
// found; a seek lands where the model's lower bound is; a bucket lists the
// model's words of that key. Stops at the first failing round.
TEST_F(Rev5IteratorTest, AgreesWithTheModelInEveryLanguage) {
  const int sizes[] = {0, 1, 300, 6000, 25000};
  int round = 0;
  for (int16_t language : BUILTIN_LANGUAGES) {
    for (int size : sizes) {
      round++;
      const std::string where =
          "round " + std::to_string(round) + ": language " + std::to_string(language) + ", " + std::to_string(size) + " words";
      std::mt19937 rng(static_cast<unsigned>(round));
      Model model;
      const std::string name = "d" + std::to_string(round) + ".dic";
      ASSERT_TRUE(write_random(name, language, size, rng, &model)) << where;
      std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open(path(name).c_str()));
      ASSERT_NE(it, nullptr);
      ASSERT_TRUE(it->status().ok()) << where << ": " << it->status().reason;
      ASSERT_EQ(it->language(), language) << where;

      std::string wrong = compare_walk(it.get(), model);
      ASSERT_EQ(wrong, "") << where;

      // Every present word, under its own display form.
      for (const auto& [stored, expected] : model) {
        uint8_t found[STORED_WORD_MAX + 1];
        uint16_t flags = 0;
        const long before = it->blocks_read();
        const int r = it->find(expected.word.c_str(), found, &flags);
        if (r != REV5_FOUND || bytes_of(found) != stored || flags != expected.flags) {
          wrong = "lookup of " + expected.word + ": result " + std::to_string(r) + " at " + at(*it);
        } else if (it->blocks_read() - before > it->levels()) {
          wrong = "lookup of " + expected.word + " read " + std::to_string(it->blocks_read() - before) +
                  " blocks in a tree of " + std::to_string(it->levels()) + " levels";
        } else if (it->word() != expected.word) {
          wrong = "lookup of " + expected.word + " gives " + it->word() + " at " + at(*it);
        }
        if (!wrong.empty()) break;
      }
      ASSERT_EQ(wrong, "") << where;

      // Random words: absent ones are not found; a seek lands on the
      // model's lower bound; the bucket of each lists the model's words of
      // its key.
      for (int probe = 0; probe < 300 && wrong.empty(); probe++) {
        const std::string w = random_word(rng, language);
        uint8_t stored[STORED_WORD_MAX + 1];
        int16_t flags = 0;
        if (word_codec_stored(language, w.c_str(), stored, &flags) != 0) continue;
        const auto bound = model.lower_bound(bytes_of(stored));
        const bool present = bound != model.end() && stored_word_compare(bound->first.data(), stored) == 0;
        uint16_t found_flags = 0;
        const int r = it->find(w.c_str(), nullptr, &found_flags);
        if (r != (present ? REV5_FOUND : REV5_ABSENT)) {
          wrong = "lookup of " + w + ": result " + std::to_string(r) + (present ? ", present" : ", absent");
          break;
        }
        it->seek(w.c_str());
        if (bound == model.end() ? it->valid() : !it->valid() || bytes_of(it->stored()) != bound->first) {
          wrong = "seek to " + w + " stands at " + at(*it) + ", expected " +
                  (bound == model.end() ? std::string("the end") : bound->second.word);
          break;
        }
        uint8_t key[2];
        ASSERT_EQ(it->bucket_key_of(w.c_str(), key), 0);
        ASSERT_EQ(key[0], stored[0]);
        ASSERT_EQ(key[1], stored[1]);
        std::vector<std::string> listed, expected;
        for (it->seek_bucket(key); it->valid() && it->stored()[0] == key[0] && it->stored()[1] == key[1]; it->next()) {
          listed.push_back(it->word());
        }
        if (!it->status().ok()) {
          wrong = std::string("bucket walk stopped: ") + it->status().reason;
          break;
        }
        for (const auto& [s, e] : model) {
          if (s[0] == key[0] && s[1] == key[1]) expected.push_back(e.word);
        }
        if (listed != expected) {
          wrong = "bucket of " + w + ": " + std::to_string(listed.size()) + " words, expected " +
                  std::to_string(expected.size());
        }
      }
      ASSERT_EQ(wrong, "") << where;
    }
  }
}

// A walk reads each block of a valid file once; memory stays one block
// per level.
TEST_F(Rev5IteratorTest, WalkReadsEveryBlockOnce) {
  std::mt19937 rng(7);
  Model model;
  ASSERT_TRUE(write_random("w.dic", 1, 20000, rng, &model));
  std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open(path("w.dic").c_str()));
  ASSERT_TRUE(it->status().ok()) << it->status().reason;
  const long before = it->blocks_read();
  long words = 0;
  for (it->seek_first(); it->valid(); it->next()) words++;
  ASSERT_TRUE(it->status().ok()) << it->status().reason;
  EXPECT_EQ(words, static_cast<long>(model.size()));
  EXPECT_GE(it->levels(), 3);
  // Block 0 stays held from the open.
  EXPECT_EQ(it->blocks_read() - before, it->block_count() - 1);
}

// Two iterators of different languages used in turn give what each gives
// alone.
TEST_F(Rev5IteratorTest, TwoLanguagesInTurn) {
  std::mt19937 rng(11);
  Model first, second;
  ASSERT_TRUE(write_random("a.dic", 2, 3000, rng, &first));
  ASSERT_TRUE(write_random("b.dic", 3, 3000, rng, &second));
  std::unique_ptr<Rev5Iterator> a(Rev5Iterator::open(path("a.dic").c_str()));
  std::unique_ptr<Rev5Iterator> b(Rev5Iterator::open(path("b.dic").c_str()));
  auto ma = first.begin();
  auto mb = second.begin();
  a->seek_first();
  b->seek_first();
  while (a->valid() || b->valid()) {
    if (a->valid()) {
      ASSERT_NE(ma, first.end());
      ASSERT_EQ(a->word(), ma->second.word) << at(*a);
      a->next();
      ++ma;
    }
    if (b->valid()) {
      ASSERT_NE(mb, second.end());
      ASSERT_EQ(b->word(), mb->second.word) << at(*b);
      b->next();
      ++mb;
    }
  }
  EXPECT_TRUE(a->status().ok() && b->status().ok());
  EXPECT_EQ(ma, first.end());
  EXPECT_EQ(mb, second.end());
}

using LeafEntries = std::vector<std::pair<Bytes, int16_t>>;

// The StoredWords and WordFlags of display words of language 1, in the
// engine's order.
LeafEntries stored_in_order(const std::vector<std::string>& words) {
  LeafEntries out;
  for (const std::string& w : words) {
    uint8_t stored[STORED_WORD_MAX + 1];
    int16_t flags = 0;
    EXPECT_EQ(word_codec_stored(1, w.c_str(), stored, &flags), 0) << w;
    out.emplace_back(bytes_of(stored), flags);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return WordLess()(a.first, b.first); });
  return out;
}

// The sentinel of language 1 (lowest code 12), which begins the leftmost leaf.
const std::pair<Bytes, int16_t> SENTINEL{stored_word({12, 12}), 0};

// A three-level tree built node by node, then edited: each edit is content
// no writer makes, and the walk must stop with 1030 and the block named.
TEST_F(Rev5IteratorTest, EditedFilesAreRefusedWithTheirBlock) {
  const LeafEntries e = stored_in_order({"able", "baker", "cider", "delta", "ember", "fable", "gamma", "hotel"});
  ASSERT_EQ(e.size(), 8u);
  TreeNode leaf1{{SENTINEL, e[0], e[1]}, {}};
  TreeNode leaf2{{e[2], e[3]}, {}};
  TreeNode leaf3{{e[4], e[5]}, {}};
  TreeNode leaf4{{e[6], e[7]}, {}};
  TreeNode inner1{{}, {leaf1, leaf2}};
  TreeNode inner2{{}, {leaf3, leaf4}};
  TreeNode root{{}, {inner1, inner2}};
  const Bytes good = build_rev5(root, 1);
  // Blocks: 0 root, 1 and 2 the interior nodes, 3 to 6 the leaves.
  {
    write_file(path("good.dic"), good);
    std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open(path("good.dic").c_str()));
    int n = 0;
    for (it->seek_first(); it->valid(); it->next()) n++;
    ASSERT_TRUE(it->status().ok()) << it->status().reason;
    ASSERT_EQ(n, 8);
  }
  const NodeView root_view = view_node(good, 0);
  const NodeView inner2_view = view_node(good, 2);
  const NodeView leaf2_view = view_node(good, 4);
  struct Edit {
    const char* name;
    int offset;
    std::vector<uint8_t> bytes;
    const char* reason;  // the beginning of the status reason
  };
  auto le = [](int v) { return std::vector<uint8_t>{static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}; };
  const Edit edits[] = {
      {"odd used length", 4 * BLOCK_SIZE + NODE_LENGTH, le(NODE_LEAF | 11), "block 4: used length 11"},
      {"child past the file", root_view.offsets[1], le(40), "block 0, entry 1: child 40"},
      {"child is its own ancestor", inner2_view.offsets[0] + 2 * BLOCK_SIZE, le(2), "block 2 is its own descendant"},
      {"child shared by two entries", inner2_view.offsets[1] + 2 * BLOCK_SIZE, le(5),
       "block 5: first word differs"},
      {"leaf entry of value 0", 4 * BLOCK_SIZE + leaf2_view.offsets[1], le(0), "block 4, entry 1: leaf entry of value 0"},
      {"sentinel with a value", 3 * BLOCK_SIZE + FIRST_ENTRY, le(1), "block 3: the leftmost leaf does not begin"},
      {"drop count in a first entry", 4 * BLOCK_SIZE + FIRST_ENTRY + 2, {1}, "block 4, entry 0: drop count"},
      {"leaf where an interior node stands", 2 * BLOCK_SIZE + NODE_LENGTH + 1,
       {static_cast<uint8_t>((view_node(good, 2).used >> 8) | 0x80)}, "block 2: leaves at different depths"},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    Bytes bad = good;
    for (size_t i = 0; i < e.bytes.size(); i++) bad[static_cast<size_t>(e.offset) + i] = e.bytes[i];
    write_file(path("bad.dic"), bad);
    std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open(path("bad.dic").c_str()));
    ASSERT_TRUE(it->status().ok()) << it->status().reason;
    long n = 0;
    for (it->seek_first(); it->valid() && n < 100; it->next()) n++;
    EXPECT_FALSE(it->valid());
    EXPECT_EQ(it->status().code, DICT_ERR_NOT_DICTIONARY);
    EXPECT_EQ(std::string(it->status().reason).rfind(e.reason, 0), 0u) << it->status().reason;
  }
}

// Trees no writer makes, in which every node is in order by itself: a word
// placed in a leaf or node whose parent's next entry lies below it, and a
// word whose bytes sort in their place but are not the StoredWord its own
// spelling makes (its bucket key altered: the display form does not show
// the key, so it spells a word whose StoredWord lies elsewhere). The walk
// must stop at that entry, and every word it gave before must be found by
// a lookup of it. Each damaged tree has a sound twin that walks to its end.
TEST_F(Rev5IteratorTest, AWalkGivesOnlyWordsALookupFinds) {
  const LeafEntries e = stored_in_order({"able", "baker", "cider", "delta", "ember", "fable", "gamma", "hotel", "kupotecun"});
  ASSERT_EQ(e.size(), 9u);
  // e[4] with the second byte of its bucket key moved: another bucket's
  // bytes, the same spelling. Between its neighbours or not, the sort below
  // puts it where its bytes belong.
  Bytes moved = e[4].first;
  moved[1] = static_cast<uint8_t>(moved[1] == 12 ? 13 : moved[1] - 1);
  LeafEntries with_moved = {e[0], e[1], e[2], e[3], {moved, e[4].second}, e[5], e[6], e[7], e[8]};
  std::sort(with_moved.begin(), with_moved.end(), [](const auto& a, const auto& b) { return WordLess()(a.first, b.first); });
  LeafEntries leaf_moved = {SENTINEL};
  leaf_moved.insert(leaf_moved.end(), with_moved.begin(), with_moved.end());
  const size_t moved_slot = static_cast<size_t>(
      std::find_if(leaf_moved.begin(), leaf_moved.end(), [&](const auto& x) { return x.first == moved; }) -
      leaf_moved.begin());
  LeafEntries leaf_sound = {SENTINEL};
  leaf_sound.insert(leaf_sound.end(), e.begin(), e.end());

  struct Case {
    const char* name;
    TreeNode root;
    std::string reason;  // the beginning of the status reason; empty: the walk ends well
  };
  const Case cases[] = {
      {"one leaf", TreeNode{leaf_sound, {}}, ""},
      {"a word that leads elsewhere", TreeNode{leaf_moved, {}},
       "block 0, entry " + std::to_string(moved_slot) + ": not the StoredWord of its own word"},
      {"two leaves", TreeNode{{}, {TreeNode{{SENTINEL, e[0], e[1], e[2]}, {}}, TreeNode{{e[3], e[4], e[5]}, {}}}}, ""},
      {"a leaf word above the next leaf's first",
       TreeNode{{}, {TreeNode{{SENTINEL, e[0], e[1], e[4]}, {}}, TreeNode{{e[2], e[3], e[5]}, {}}}},
       "block 1, entry 3: not below"},
      {"three levels",
       TreeNode{{},
                {TreeNode{{}, {TreeNode{{SENTINEL, e[0]}, {}}, TreeNode{{e[1], e[2]}, {}}, TreeNode{{e[3]}, {}}}},
                 TreeNode{{}, {TreeNode{{e[4], e[5]}, {}}, TreeNode{{e[6], e[7]}, {}}}}}},
       ""},
      // The third child of the first interior node (block 1) begins above
      // the second interior node's first word.
      {"an interior entry above the next node's first",
       TreeNode{{},
                {TreeNode{{}, {TreeNode{{SENTINEL, e[0]}, {}}, TreeNode{{e[1], e[2]}, {}}, TreeNode{{e[6]}, {}}}},
                 TreeNode{{}, {TreeNode{{e[4], e[5]}, {}}, TreeNode{{e[7], e[8]}, {}}}}}},
       "block 1, entry 2: not below"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path("t.dic"), build_rev5(c.root, 1));
    std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open(path("t.dic").c_str()));
    ASSERT_TRUE(it->status().ok()) << it->status().reason;
    std::vector<std::string> given;
    for (it->seek_first(); it->valid() && given.size() < 100; it->next()) given.emplace_back(it->word());
    EXPECT_FALSE(it->valid());
    const std::string reason = it->status().reason;
    if (c.reason.empty()) {
      EXPECT_TRUE(it->status().ok()) << it->status().reason;
    } else {
      EXPECT_EQ(it->status().code, DICT_ERR_NOT_DICTIONARY);
      EXPECT_EQ(std::string(it->status().reason).rfind(c.reason, 0), 0u) << it->status().reason;
    }
    for (const std::string& w : given) {
      uint16_t flags = 0;
      EXPECT_EQ(it->find(w.c_str(), nullptr, &flags), REV5_FOUND) << w << " was given by the walk";
    }
    // A walk from a seek (the path found by descending) holds the same
    // bounds as one from the first word.
    ASSERT_FALSE(given.empty());
    std::vector<std::string> again;
    for (it->seek(given[0].c_str()); it->valid() && again.size() < 100; it->next()) again.emplace_back(it->word());
    EXPECT_EQ(again, given);
    EXPECT_EQ(it->status().reason, reason);
  }
  // What the walk must not give: the moved entry's spelling, which a lookup
  // does not find.
  write_file(path("t.dic"), build_rev5(TreeNode{leaf_moved, {}}, 1));
  std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open(path("t.dic").c_str()));
  char spelled[STORED_WORD_DISPLAY_SIZE];
  ASSERT_EQ(word_codec_display(1, moved.data(), e[4].second, spelled), 0);
  uint16_t flags = 0;
  EXPECT_EQ(it->find(spelled, nullptr, &flags), REV5_ABSENT) << spelled;
}

// What open refuses, and a read that fails during the walk.
TEST_F(Rev5IteratorTest, OpeningFailuresAndAFailedRead) {
  struct Case {
    const char* name;
    Bytes file;
    int16_t code;
  };
  Bytes wrong_type(BLOCK_SIZE, 0);
  wrong_type[0] = 4;
  wrong_type[1] = 1;
  Bytes no_tables(BLOCK_SIZE, 0);
  no_tables[0] = 5;
  no_tables[1] = 9;
  const Case cases[] = {
      {"empty file", {}, DICT_ERR_NOT_DICTIONARY},
      {"half a block", Bytes(512, 0), DICT_ERR_NOT_DICTIONARY},
      {"type 4", wrong_type, DICT_ERR_NOT_DICTIONARY},
      {"language 9", no_tables, DICT_ERR_LANGUAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path("x.dic"), c.file);
    std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open(path("x.dic").c_str()));
    EXPECT_EQ(it->status().code, c.code) << it->status().reason;
    it->seek_first();
    EXPECT_FALSE(it->valid());
    EXPECT_EQ(it->status().code, c.code);
  }
  std::mt19937 rng(3);
  Model model;
  ASSERT_TRUE(write_random("r.dic", 1, 5000, rng, &model));
  std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open(path("r.dic").c_str()));
  block_file_fault_arm(FAULT_READ, 3, FAULT_ONCE);
  long n = 0;
  for (it->seek_first(); it->valid(); it->next()) n++;
  EXPECT_TRUE(block_file_fault_fired());
  EXPECT_EQ(it->status().code, DICT_ERR_BLOCK) << it->status().reason;
  EXPECT_LT(n, static_cast<long>(model.size()));
  // A seek starts afresh once the fault is gone.
  block_file_fault_disarm();
  EXPECT_EQ(compare_walk(it.get(), model), "");
}

}  // namespace
