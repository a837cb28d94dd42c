// The compact entries of tarn create against the plain vector they stand
// in for: the same entries must settle to the same words, in the same
// order, with the same forms folded away and told in the same order, and
// write the same file, however the batches fall and whatever the origins.

#include "library/entry_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/convert.h"
#include "format/rev5_layout.h"
#include "library/target.h"
#include "support/entry_list_support.h"
#include "support/test_files.h"
#include "tools/tarn/word_set.h"

namespace {

// Byte strings of few letters, so that many compare equal: the marker
// bytes 1 to 3 (which the order passes over, keeping the byte after), a
// shared long prefix now and then (past the 16 bytes the order keys hold),
// and flags of every kind same_word tells apart.
WordEntry random_entry(std::mt19937& rng, int64_t origin) {
  static const char letters[] = {'\x01', '\x02', '\x03', 'a', 'b', 'c', 'd'};
  static const int16_t flags[] = {1, 2, 3, 5, 6, 9, 10, 0x10, 0x14};
  std::string w;
  if (rng() % 3 == 0) w = "kkkkkkkkkkkkkkk";
  const size_t length = 2 + rng() % 5;
  for (size_t i = 0; i < length; i++) w.push_back(letters[rng() % sizeof letters]);
  return WordEntry{w, flags[rng() % (sizeof flags / sizeof flags[0])], origin};
}

TEST(EntryList, SettlesAsTheVectorDoes) {
  const struct {
    const char* name;
    int count;
    int batch;
    int gaps;  // 0: origins one after another; else the most an origin skips
  } cases[] = {
      {"empty", 0, 64, 0},
      {"one", 1, 64, 0},
      {"every entry its own batch", 500, 1, 3},
      {"small batches, origins in a row", 5000, 7, 0},
      {"small batches, gaps", 5000, 7, 5},
      {"batches past the origin samples, gaps", 20000, 300, 2},
      {"batches past the origin samples, far gaps", 20000, 1000, 1000000},
      {"one full batch", 20000, tarn::ENTRY_LIST_BATCH, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(static_cast<unsigned>(c.count * 31 + c.batch));
    std::vector<WordEntry> vector;
    EntryList list(c.batch);
    int64_t origin = 1;
    for (int i = 0; i < c.count; i++) {
      const WordEntry e = random_entry(rng, origin);
      vector.push_back(e);
      ASSERT_TRUE(list.add(e.stored, e.flags, e.origin));
      origin += c.gaps == 0 ? 1 : 1 + static_cast<int64_t>(rng() % static_cast<unsigned>(c.gaps));
    }
    EXPECT_EQ(list.size(), c.count);
    EXPECT_EQ(list.settled(), c.count == 0);
    std::vector<Told> want;
    std::vector<Told> got;
    word_entries_settle(&vector, tell, &want);
    list.settle(tell, &got);
    EXPECT_TRUE(list.settled());
    EXPECT_EQ(list.size(), static_cast<int64_t>(vector.size()));
    expect_same(vector, listed(list));
    EXPECT_EQ(want, got);
    if (c.count > 100) {
      EXPECT_GT(want.size(), 0u) << "the case folds forms";
    }
  }
}

TEST(EntryList, LaterEntriesMeetTheSettledOnesAsTheEarlierForms) {
  std::mt19937 rng(7);
  std::vector<WordEntry> vector;
  EntryList list(50);
  std::vector<Told> want;
  std::vector<Told> got;
  int64_t origin = 10;
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 1500; i++) {
      const WordEntry e = random_entry(rng, origin);
      origin += 1 + round;
      vector.push_back(e);
      ASSERT_TRUE(list.add(e.stored, e.flags, e.origin));
    }
    EXPECT_FALSE(list.settled());
    word_entries_settle(&vector, tell, &want);
    list.settle(tell, &got);
    expect_same(vector, listed(list));
    EXPECT_EQ(want, got);
    list.settle(tell, &got);  // settled: nothing more to fold
    EXPECT_EQ(want, got);
  }
}

TEST(EntryList, RefusesWhatIsNoEntryOrComesOutOfOrder) {
  EntryList list;
  const std::string longest(STORED_WORD_MAX, 'a');
  EXPECT_TRUE(list.add("ab", 1, 5));
  const struct {
    const char* name;
    std::string stored;
    int16_t flags;
    int64_t origin;
    bool taken;
  } cases[] = {
      {"the same origin again", "ac", 1, 5, false},
      {"an earlier origin", "ac", 1, 4, false},
      {"one byte", "a", 1, 6, false},
      {"nothing", "", 1, 6, false},
      {"over the longest StoredWord", longest + "a", 1, 6, false},
      {"a 0 byte", std::string("a\0b", 3), 1, 6, false},
      {"flags 0", "ac", 0, 6, false},
      {"flags over a byte", "ac", 256, 6, false},
      {"negative flags", "ac", -1, 6, false},
      {"the longest StoredWord", longest, 1, 6, true},
      {"the greatest flags", "ad", 255, 7, true},
      {"a far origin", "ae", 1, int64_t{1} << 60, true},
  };
  int64_t held = 1;
  for (const auto& c : cases) {
    EXPECT_EQ(list.add(c.stored, c.flags, c.origin), c.taken) << c.name;
    if (c.taken) held++;
    EXPECT_EQ(list.size(), held) << c.name;
  }
  EXPECT_FALSE(list.each([](std::string_view, int16_t, int64_t) {})) << "not settled yet";
  list.settle(nullptr, nullptr);
  const std::vector<WordEntry> entries = listed(list);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries.back().origin, int64_t{1} << 60);
}

TEST(EntryList, TheSizeBoundCountsEachWordOnce) {
  // As with a vector: three blocks hold 339 words, given over and over.
  conversion_reset();
  const tarn::Speller speller(1);
  auto stored = [&speller](int64_t word) {
    std::string w(5, 'a');
    for (int i = 4; i >= 0; i--, word /= 26) w[static_cast<size_t>(i)] = static_cast<char>('a' + word % 26);
    WordEntry e{std::string(), 0, 0};
    EXPECT_EQ(speller.judge(w, &e), WordVerdict::stored);
    return e;
  };
  SizeBound bound(3);
  EntryList list(100);
  int64_t origin = 0;
  int64_t dropped = 0;
  auto count = [](void* context, const WordEntry&, const WordEntry&, bool) { ++*static_cast<int64_t*>(context); };
  for (int round = 0; round < 30; round++) {
    for (int64_t w = 0; w < 339; w++) {
      const WordEntry e = stored(w);
      ASSERT_TRUE(list.add(e.stored, e.flags, origin++));
      ASSERT_FALSE(bound.passed(&list, count, &dropped)) << "round " << round << " word " << w;
    }
  }
  list.settle(count, &dropped);
  EXPECT_EQ(list.size(), 339);
  EXPECT_EQ(dropped, 29 * 339);
  const WordEntry more = stored(339);
  ASSERT_TRUE(list.add(more.stored, more.flags, origin++));
  bool passed = bound.passed(&list, count, &dropped);
  int64_t repeated = 0;
  while (!passed && repeated < 10000) {
    const WordEntry e = stored(repeated % 339);
    ASSERT_TRUE(list.add(e.stored, e.flags, origin++));
    passed = bound.passed(&list, count, &dropped);
    repeated++;
  }
  EXPECT_TRUE(passed);
  EXPECT_LE(repeated, 340);
  conversion_reset();
}

}  // namespace
