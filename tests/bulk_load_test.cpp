// The one-pass writer against a model: random word sets of every built-in
// language, loaded in order, must pass the structure checker with the
// rules of the engine's own files and give back exactly the words and
// values given. Then the shapes at the edges (no word, a leaf filled to its
// last byte and one word more, the deepest tree, the largest file) and the
// refusals (order, bad words, a failed write).

#include "dictionary/bulk_load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "dictionary/dict.h"
#include "dictionary/word_codec.h"
#include "storage/block_file.h"
#include "support/dict_fixture.h"
#include "words/words.h"

namespace {

struct WordLess {
  bool operator()(const Bytes& a, const Bytes& b) const { return stored_word_compare(a.data(), b.data()) < 0; }
};

struct Expected {
  Bytes classified;  // with its 0
  int16_t flags;
};

using Model = std::map<Bytes, Expected, WordLess>;  // StoredWord with its 0

Bytes with_zero(const uint8_t* s) { return Bytes(s, s + std::strlen(reinterpret_cast<const char*>(s)) + 1); }

// A random display word of small letters, sometimes with a capital, in
// capitals or with a final period.
std::string random_display(std::mt19937& rng) {
  const int length = 1 + static_cast<int>(rng() % 14);
  std::string w;
  for (int i = 0; i < length; i++) w.push_back(static_cast<char>('a' + rng() % 26));
  switch (rng() % 8) {
    case 0: w[0] = static_cast<char>(w[0] - 'a' + 'A'); break;
    case 1: for (char& c : w) c = static_cast<char>(c - 'a' + 'A'); break;
    case 2: w += '.'; break;
    default: break;
  }
  return w;
}

class BulkLoadTest : public DictFixture {
 protected:
  // Loads the model into `name` by StoredWord (or by classified word) and
  // finishes; the loader's status.
  int load(const std::string& name, int16_t language, const Model& model, bool classified, BulkLoad* loader) {
    std::unique_ptr<BlockFile, int (*)(BlockFile*)> file(block_file_open(path(name).c_str(), OPEN_CREATE),
                                                         block_file_close);
    if (file == nullptr) return -1;
    const int begun = loader->begin(file.get(), *language_builtin(language));
    if (begun != BULK_LOAD_OK) return begun;
    for (const auto& [stored, e] : model) {
      const int r = classified ? loader->add(e.classified.data(), e.flags) : loader->add_stored(stored.data(), e.flags);
      if (r != BULK_LOAD_OK) return r;
    }
    return loader->finish();
  }

  // The first difference between the file and the model, or "".
  std::string compare(const std::string& name, int16_t language, const Model& model) {
    const CheckedFile f = check_rev5(path(name), language, REV5_CHECK_WRITTEN);
    if (f.result != static_cast<int32_t>(model.size())) {
      return "check gave " + std::to_string(f.result) + " (" + f.info.message + " in block " +
             std::to_string(f.info.block) + "), expected " + std::to_string(model.size()) + " words";
    }
    auto m = model.begin();
    for (size_t i = 0; i < f.words.size(); i++, ++m) {
      Bytes w = f.words[i].word;
      w.push_back(0);
      if (w != m->first || f.words[i].value != m->second.flags) {
        return "word " + std::to_string(i) + ": " + hex_bytes(f.words[i].word) + " value " +
               std::to_string(f.words[i].value) + ", expected " + hex_bytes(m->first) + " value " +
               std::to_string(m->second.flags);
      }
    }
    return "";
  }
};

// Random sets of every language and size, by StoredWord and by classified
// word in turn: the file keeps every rule and holds the model exactly.
TEST_F(BulkLoadTest, HoldsExactlyTheModelInEveryLanguage) {
  const int sizes[] = {0, 1, 2, 700, 9000, 100000};
  int round = 0;
  for (int16_t language : BUILTIN_LANGUAGES) {
    for (int size : sizes) {
      round++;
      const std::string where = "round " + std::to_string(round) + ": language " + std::to_string(language) +
                                ", " + std::to_string(size) + " words asked";
      std::mt19937 rng(static_cast<unsigned>(round));
      const Language& lang = *language_builtin(language);
      Model model;
      while (model.size() < static_cast<size_t>(size)) {
        const std::string w = random_display(rng);
        uint8_t classified[2 * WORD_LIMIT + 2];
        const int16_t flags = classify_word(lang, reinterpret_cast<const uint8_t*>(w.c_str()), classified, WORD_LIMIT);
        uint8_t stored[STORED_WORD_MAX + 1];
        if (flags < 0 || stored_word_make(lang, classified, stored) != 0) continue;
        model[with_zero(stored)] = Expected{with_zero(classified), flags};
      }
      const std::string name = "b" + std::to_string(round) + ".dic";
      BulkLoad loader;
      ASSERT_EQ(load(name, language, model, round % 2 == 0, &loader), BULK_LOAD_OK) << where;
      EXPECT_EQ(loader.words(), static_cast<int32_t>(model.size())) << where;
      EXPECT_EQ(static_cast<int64_t>(read_file(path(name)).size()), int64_t{loader.blocks()} * BLOCK_SIZE) << where;
      ASSERT_EQ(compare(name, language, model), "") << where;
    }
  }
}

// Words of `codes` code bytes after a key whose first byte is `first`:
// nothing shared with a word of another first byte.
Bytes word_of(int first, int second, int codes, int last) {
  Bytes w = {static_cast<uint8_t>(first), static_cast<uint8_t>(second)};
  for (int i = 0; i < codes; i++) w.push_back(static_cast<uint8_t>(i + 1 == codes ? last : 0x30 + i % 20));
  w.push_back(0);
  return w;
}

TEST_F(BulkLoadTest, NoWordIsTheSentinelAlone) {
  Model none;
  BulkLoad loader;
  ASSERT_EQ(load("empty.dic", 1, none, false, &loader), BULK_LOAD_OK);
  const Bytes file = read_file(path("empty.dic"));
  ASSERT_EQ(file.size(), size_t{BLOCK_SIZE});
  const Bytes head = {0x05, 0x01, 0x0A, 0x80, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 10), head);
  EXPECT_EQ(compare("empty.dic", 1, none), "");
}

// 126 words of 8-byte entries and one of 6 fill the root leaf to exactly
// 1024 bytes; one word more splits it into two leaves under a new root.
TEST_F(BulkLoadTest, ALeafFilledToItsLastByteAndOneWordMore) {
  Model model;
  for (int i = 0; i < 126; i++) model[word_of(0x20 + i, 0x30, 2, 0x40)] = Expected{{}, 1};
  model[word_of(0x20 + 125, 0x30, 2, 0x41)] = Expected{{}, 2};  // shares 3 bytes: a 6-byte entry
  BulkLoad full;
  ASSERT_EQ(load("full.dic", 1, model, false, &full), BULK_LOAD_OK);
  Bytes file = read_file(path("full.dic"));
  ASSERT_EQ(file.size(), size_t{BLOCK_SIZE});
  EXPECT_TRUE(view_node(file, 0).leaf);
  EXPECT_EQ(view_node(file, 0).used, BLOCK_SIZE);
  EXPECT_EQ(compare("full.dic", 1, model), "");

  model[word_of(0xF0, 0x30, 2, 0x40)] = Expected{{}, 3};
  BulkLoad split;
  ASSERT_EQ(load("split.dic", 1, model, false, &split), BULK_LOAD_OK);
  file = read_file(path("split.dic"));
  ASSERT_EQ(file.size(), size_t{3 * BLOCK_SIZE});
  EXPECT_EQ(split.levels(), 2);
  const NodeView root = view_node(file, 0);
  EXPECT_FALSE(root.leaf);
  ASSERT_EQ(root.words.size(), 2u);
  const NodeView left = view_node(file, root.words[0].value);
  EXPECT_EQ(left.used, BLOCK_SIZE);  // the first leaf keeps everything that fits
  EXPECT_EQ(left.link, root.words[1].value);
  EXPECT_EQ(view_node(file, root.words[1].value).link, -1);
  EXPECT_EQ(compare("split.dic", 1, model), "");
}

// Words that share nothing and fill an entry each to the largest size make
// nodes of two entries under the smallest fill limit: the tree reaches
// MAX_TREE_LEVELS with few words. The last word that fits gives a file of
// that depth which passes; the next one is refused.
TEST_F(BulkLoadTest, TheDeepestTreeAndTheWordThatWouldNeedOneLevelMore) {
  auto longest = [](int i) { return word_of(12 + i, 0x30, STORED_WORD_MAX - 2, 0x40); };
  BulkLoad probe;
  probe.limit_fill(MIN_USED_LENGTH + 2 * ENTRY_MAX_SIZE);
  std::unique_ptr<BlockFile, int (*)(BlockFile*)> scratch(block_file_open(path("probe.dic").c_str(), OPEN_CREATE),
                                                          block_file_close);
  ASSERT_EQ(probe.begin(scratch.get(), *language_builtin(1)), BULK_LOAD_OK);
  int fits = 0;
  int r = BULK_LOAD_OK;
  for (; fits < 240; fits++) {
    if ((r = probe.add_stored(longest(fits).data(), 1)) != BULK_LOAD_OK) break;
  }
  ASSERT_EQ(r, BULK_LOAD_LEVEL_LIMIT) << "after " << fits << " words";
  EXPECT_EQ(probe.add_stored(longest(fits + 1).data(), 1), BULK_LOAD_LEVEL_LIMIT);  // stays failed
  EXPECT_EQ(probe.finish(), BULK_LOAD_LEVEL_LIMIT);

  Model model;
  for (int i = 0; i < fits; i++) model[longest(i)] = Expected{{}, 1};
  BulkLoad deepest;
  deepest.limit_fill(MIN_USED_LENGTH + 2 * ENTRY_MAX_SIZE);
  ASSERT_EQ(load("deep.dic", 1, model, false, &deepest), BULK_LOAD_OK);
  EXPECT_EQ(deepest.levels(), MAX_TREE_LEVELS);
  const CheckedFile f = check_rev5(path("deep.dic"), 1, REV5_CHECK_WRITTEN);
  EXPECT_EQ(f.info.levels, MAX_TREE_LEVELS);
  EXPECT_EQ(compare("deep.dic", 1, model), "");
}

// Long words with little to share fill 32767 blocks with a few hundred
// thousand words: the file of every block number passes; one word more
// is refused. A lowered limit is kept the same way.
TEST_F(BulkLoadTest, TheLargestFileAndTheWordThatWouldNeedBlock32768) {
  auto word = [](int i) {
    Bytes w = {static_cast<uint8_t>(12 + i / (200 * 200)), static_cast<uint8_t>(12 + (i / 200) % 200),
               static_cast<uint8_t>(12 + i % 200)};
    for (int k = 0; k < 60; k++) w.push_back(static_cast<uint8_t>(0x20 + (i + k) % 50));
    w.push_back(0);
    return w;
  };
  for (int16_t highest : {int16_t{40}, MAX_BLOCK}) {
    const std::string where = "highest block " + std::to_string(highest);
    BulkLoad probe;
    probe.limit_blocks(highest);
    std::unique_ptr<BlockFile, int (*)(BlockFile*)> scratch(block_file_open(path("probe.dic").c_str(), OPEN_CREATE),
                                                            block_file_close);
    ASSERT_EQ(probe.begin(scratch.get(), *language_builtin(1)), BULK_LOAD_OK);
    int fits = 0;
    int r = BULK_LOAD_OK;
    for (; fits < 1000000; fits++) {
      if ((r = probe.add_stored(word(fits).data(), 1)) != BULK_LOAD_OK) break;
    }
    ASSERT_EQ(r, BULK_LOAD_BLOCK_LIMIT) << where;
    scratch.reset();

    Model model;
    for (int i = 0; i < fits; i++) model[word(i)] = Expected{{}, static_cast<int16_t>(1 + i % 31)};
    BulkLoad largest;
    largest.limit_blocks(highest);
    ASSERT_EQ(load("largest.dic", 1, model, false, &largest), BULK_LOAD_OK) << where;
    EXPECT_EQ(largest.blocks(), int32_t{highest} + 1) << where;
    ASSERT_EQ(compare("largest.dic", 1, model), "") << where;
  }
}

// What the loader refuses, each in a fresh loader; a refusal sticks.
TEST_F(BulkLoadTest, RefusesWordsOutOfOrderBadWordsAndFailedWrites) {
  const Bytes a = stored_word({0x0D, 0x1E, 0x14});
  const Bytes b = stored_word({0x0D, 0x1E, 0x15});
  const Bytes a_marked = stored_word({0x0D, 0x1E, 0x02, 0x14});  // equal to a
  const Bytes sentinel = stored_word({0x0C, 0x0C});
  const Bytes short_word = stored_word({0x0D});
  const Bytes long_word = word_of(0x0D, 0x20, STORED_WORD_MAX - 1, 0x40);
  struct Case {
    const char* name;
    std::vector<std::pair<Bytes, int16_t>> words;
    int expected;
  };
  const Case cases[] = {
      {"descending", {{b, 1}, {a, 1}}, BULK_LOAD_ORDER},
      {"the same word twice", {{a, 1}, {a, 2}}, BULK_LOAD_ORDER},
      {"equal but for a marker", {{a, 1}, {a_marked, 2}}, BULK_LOAD_ORDER},
      {"the sentinel itself", {{sentinel, 1}}, BULK_LOAD_WORD},
      {"one byte", {{short_word, 1}}, BULK_LOAD_WORD},
      {"66 bytes", {{long_word, 1}}, BULK_LOAD_WORD},
      {"value 0", {{a, 0}}, BULK_LOAD_WORD},
  };
  for (const Case& c : cases) {
    std::unique_ptr<BlockFile, int (*)(BlockFile*)> file(block_file_open(path("r.dic").c_str(), OPEN_CREATE),
                                                         block_file_close);
    BulkLoad loader;
    ASSERT_EQ(loader.begin(file.get(), *language_builtin(1)), BULK_LOAD_OK) << c.name;
    int r = BULK_LOAD_OK;
    for (const auto& [w, v] : c.words) {
      if ((r = loader.add_stored(w.data(), v)) != BULK_LOAD_OK) break;
    }
    EXPECT_EQ(r, c.expected) << c.name;
    EXPECT_EQ(loader.finish(), c.expected) << c.name;
  }

  BulkLoad unbegun;
  EXPECT_EQ(unbegun.add_stored(a.data(), 1), BULK_LOAD_STATE);
  EXPECT_EQ(unbegun.finish(), BULK_LOAD_STATE);

  // A write that fails, at every write of a small load in turn.
  Model model;
  for (int i = 0; i < 400; i++) model[word_of(12 + i / 20, 12 + i % 20, 6, 0x40)] = Expected{{}, 1};
  for (long n = 1;; n++) {
    BulkLoad loader;
    std::unique_ptr<BlockFile, int (*)(BlockFile*)> file(block_file_open(path("f.dic").c_str(), OPEN_CREATE),
                                                         block_file_close);
    ASSERT_EQ(loader.begin(file.get(), *language_builtin(1)), BULK_LOAD_OK);
    block_file_fault_arm(FAULT_WRITE, n, FAULT_ONCE);
    int r = BULK_LOAD_OK;
    for (const auto& [w, e] : model) {
      if ((r = loader.add_stored(w.data(), e.flags)) != BULK_LOAD_OK) break;
    }
    if (r == BULK_LOAD_OK) r = loader.finish();
    const bool fired = block_file_fault_fired();
    block_file_fault_disarm();
    file.reset();
    if (!fired) {
      ASSERT_EQ(r, BULK_LOAD_OK);
      ASSERT_GT(n, 1);
      EXPECT_EQ(compare("f.dic", 1, model), "");
      break;
    }
    EXPECT_EQ(r, BULK_LOAD_WRITE) << "write " << n;
  }
}

}  // namespace
