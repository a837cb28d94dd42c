// Insertion: placement and re-compression, value replacement, the split
// points, the first root split, links below the root, the limits of block
// numbers and levels, and failures on the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/dict_fixture.h"

namespace {

class InsertTest : public DictFixture {
 protected:
  // A copy of block `b` as the cache (or the file) has it now.
  Bytes cached(CustomDictionary* d, int16_t b) {
    const uint8_t* p = cache_get_block(&d->cache, b, d->file, CACHE_LOAD | 1);
    EXPECT_NE(p, nullptr);
    return p == nullptr ? Bytes() : Bytes(p, p + BLOCK_SIZE);
  }

  int insert(CustomDictionary* d, const Bytes& w, int16_t value = 1) {
    return dict_insert_stored(w.data(), value, d);
  }

  // Closes `d` and returns the file.
  Bytes close_and_read(CustomDictionary* d, const std::string& name) {
    EXPECT_EQ(close(d), 0);
    return read_file(path(name));
  }
};

// A 9-byte word [0x10, hi, lo, 0x20 x 6] for i = hi x 200 + lo: after its
// predecessor of the same form it shares two bytes, so its entry takes 12.
Bytes nine(int i) {
  return stored_word({0x10, 0x10 + i / 200, 0x10 + i % 200, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20});
}

// A word of the same form, padded so that its entry after nine(i - 1)
// takes `size` bytes.
Bytes sized(int i, int size) {
  Bytes w = {0x10, static_cast<uint8_t>(0x10 + i / 200), static_cast<uint8_t>(0x10 + i % 200)};
  while (entry_size(static_cast<int>(w.size()) - 2) < size) w.push_back(0x20);
  EXPECT_EQ(entry_size(static_cast<int>(w.size()) - 2), size);
  w.push_back(0);
  return w;
}

TEST_F(InsertTest, FirstInsertionAppendsAfterTheSentinel) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(insert(d, stored_word({0x0D, 0x1E, 0x14, 0x2D}), 1), 0);
  Bytes b0 = cached(d, 0);
  EXPECT_EQ(get16(&b0[2]), 0x8012);
  EXPECT_EQ(Bytes(b0.begin() + 10, b0.begin() + 18), (Bytes{0x01, 0x00, 0x02, 0x0D, 0x1E, 0x14, 0x2D, 0x00}));
  EXPECT_EQ(dict_word_count(d), 1);
}

TEST_F(InsertTest, SmallLeafByteForByte) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  // Inserted out of order: each placement compresses against its neighbours.
  EXPECT_EQ(insert(d, stored_word({0x0D, 0x1E, 0x14, 0x30, 0x21, 0x04, 0x61, 0x42}), 0x10), 0);
  EXPECT_EQ(insert(d, stored_word({0x0D, 0x1E, 0x14, 0x2D}), 1), 0);
  EXPECT_EQ(insert(d, stored_word({0x0D, 0x1E, 0x14, 0x30, 0x21}), 2), 0);
  const Bytes expected = {0x05, 0x01, 0x20, 0x80,                          //
                          0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00,              //
                          0x01, 0x00, 0x02, 0x0D, 0x1E, 0x14, 0x2D, 0x00,  //
                          0x02, 0x00, 0x01, 0x30, 0x21, 0x00,              //
                          0x10, 0x00, 0x00, 0x04, 0x61, 0x42, 0x00, 0x00};
  Bytes file = close_and_read(d, "a.dic");
  ASSERT_EQ(file.size(), 1024u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 32), expected);
  EXPECT_EQ(std::count(file.begin() + 32, file.end(), 0), 1024 - 32);
}

TEST_F(InsertTest, SuccessorIsCompressedAgainstTheNewWord) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(insert(d, stored_word({0x0D, 0x1E}), 1), 0);
  ASSERT_EQ(insert(d, stored_word({0x0D, 0x1E, 0x14, 0x30, 0x21}), 2), 0);
  Bytes before = cached(d, 0);
  ASSERT_EQ(Bytes(before.begin() + 16, before.begin() + 24), (Bytes{0x02, 0x00, 0x00, 0x14, 0x30, 0x21, 0x00, 0x00}));
  ASSERT_EQ(insert(d, stored_word({0x0D, 0x1E, 0x14, 0x2F}), 5), 0);
  Bytes after = cached(d, 0);
  EXPECT_EQ(node_used_length(after.data()), node_used_length(before.data()) + 4);
  EXPECT_EQ(Bytes(after.begin() + 16, after.begin() + 28),
            (Bytes{0x05, 0x00, 0x00, 0x14, 0x2F, 0x00, 0x02, 0x00, 0x01, 0x30, 0x21, 0x00}));
  EXPECT_EQ(Bytes(after.begin() + 4, after.begin() + 16), Bytes(before.begin() + 4, before.begin() + 16));
}

TEST_F(InsertTest, SuccessorCanGrowWhenTheNewWordBeginsWithAMarker) {
  // The new word sorts between two neighbours sharing 8 bytes but, with its
  // marker in front, shares no raw byte with the successor, which is then
  // written whole.
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  Bytes p = stored_word({0x0D, 0x1E, 0x14, 0x20, 0x20, 0x20, 0x20, 0x20, 0x10});
  Bytes s = stored_word({0x0D, 0x1E, 0x14, 0x20, 0x20, 0x20, 0x20, 0x20, 0x30});
  Bytes k = stored_word({0x0D, 0x1E, 0x02, 0x14, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20});
  ASSERT_EQ(insert(d, p), 0);
  ASSERT_EQ(insert(d, s), 0);
  int before = node_used_length(cached(d, 0).data());
  ASSERT_EQ(insert(d, k, 3), 0);
  // k shares only 0D 1E with p and with s: k takes 8 suffix bytes, and s,
  // which took one suffix byte after p, now takes 7.
  EXPECT_EQ(node_used_length(cached(d, 0).data()), before + entry_size(8) + entry_size(7) - entry_size(1));
  close_and_read(d, "a.dic");
  CheckedFile c = check_rev5(path("a.dic"));
  ASSERT_EQ(c.result, 3) << c.info.message;
  EXPECT_EQ(c.words[1].word, Bytes(k.begin(), k.end() - 1));
  EXPECT_EQ(c.words[2].word, Bytes(s.begin(), s.end() - 1));
}

TEST_F(InsertTest, PresentWordOnlyTakesTheNewValue) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(insert(d, stored_word({0x0D, 0x1E, 0x14, 0x2D}), 1), 0);
  ASSERT_EQ(insert(d, stored_word({0x0D, 0x1E, 0x14, 0x30, 0x21}), 2), 0);
  Bytes before = cached(d, 0);
  struct Case {
    const char* name;
    Bytes word;
    int16_t value;
    int offset;  // of the entry whose value changes
  };
  const Case cases[] = {
      {"the same bytes", stored_word({0x0D, 0x1E, 0x14, 0x2D}), 3, 10},
      {"a marker more", stored_word({0x0D, 0x1E, 0x03, 0x14, 0x2D}), 9, 10},
      {"markers in front of several codes", stored_word({0x0D, 0x01, 0x1E, 0x14, 0x02, 0x30, 0x21}), 0x13, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(insert(d, c.word, c.value), 0);
    Bytes after = cached(d, 0);
    EXPECT_EQ(get16(&after[c.offset]), static_cast<uint16_t>(c.value));
    put16(&before[c.offset], static_cast<uint16_t>(c.value));
    EXPECT_EQ(after, before) << "nothing but the value changes";
  }
  EXPECT_EQ(dict_word_count(d), 2);
  EXPECT_EQ(d->block_count, 1);
}

TEST_F(InsertTest, RefusesWordsThatCannotBeStored) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  Bytes long66(66, 0x20);
  long66.push_back(0);
  Bytes long65(65, 0x20);
  long65.push_back(0);
  struct Case {
    const char* name;
    Bytes word;
    int16_t value;
  };
  const Case cases[] = {
      {"empty", stored_word({}), 1},
      {"one byte", stored_word({0x20}), 1},
      {"66 bytes", long66, 1},
      {"the sentinel itself", stored_word({0x0C, 0x0C}), 1},
      {"the sentinel with a marker", stored_word({0x0C, 0x01, 0x0C}), 1},
      {"below the sentinel", stored_word({0x0C, 0x0B, 0x30}), 1},
      {"value 0", stored_word({0x0D, 0x1E}), 0},
  };
  Bytes before = cached(d, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dict_set_last_error(d, 0);
    EXPECT_EQ(insert(d, c.word, c.value), -1);
    EXPECT_EQ(dict_last_error(d), DICT_ERR_WORD);
    EXPECT_EQ(d->state & DICT_FAILED, 0);
    EXPECT_EQ(cached(d, 0), before);
  }
  EXPECT_EQ(insert(d, long65), 0);
  EXPECT_EQ(insert(d, stored_word({0x0C, 0x0C, 0x0C})), 0) << "the first word after the sentinel";
}

// Fills a new dictionary's root leaf with ascending 12-byte entries until at
// most `room` bytes are left; returns how many words went in.
int fill_root(CustomDictionary* d, int room) {
  int i = 0;
  while (BLOCK_SIZE - node_used_length(cache_get_block(&d->cache, 0, d->file, CACHE_LOAD)) > room) {
    EXPECT_EQ(dict_insert_stored(nine(i).data(), 1, d), 0);
    i++;
  }
  return i;
}

TEST_F(InsertTest, ANodeOfExactly1024BytesDoesNotSplit) {
  for (uint16_t flags : {uint16_t{DICT_CREATE}, uint16_t{DICT_CREATE | DICT_APPEND}}) {
    SCOPED_TRACE(flags);
    CustomDictionary* d = open("a.dic", flags);
    ASSERT_NE(d, nullptr);
    int n = fill_root(d, 68);
    int room = BLOCK_SIZE - node_used_length(cached(d, 0).data());
    ASSERT_EQ(insert(d, sized(n, room)), 0);
    EXPECT_EQ(node_used_length(cached(d, 0).data()), 1024);
    EXPECT_EQ(d->block_count, 1);
    Bytes file = close_and_read(d, "a.dic");
    EXPECT_EQ(file.size(), 1024u);
    EXPECT_EQ(check_rev5(path("a.dic")).result, n + 1);
  }
}

// The offsets at which the entries of `words` (the node's merged content)
// would end; entry 0 is written whole.
std::vector<int> entry_ends(const std::vector<Bytes>& words) {
  std::vector<int> ends;
  int at = FIRST_ENTRY;
  for (size_t i = 0; i < words.size(); i++) {
    int shared = i == 0 ? 0 : common_prefix_length(words[i - 1].data(), words[i].data());
    at += entry_size(static_cast<int>(words[i].size()) - 1 - shared);
    ends.push_back(at);
  }
  return ends;
}

TEST_F(InsertTest, FirstRootSplit) {
  struct Case {
    const char* name;
    uint16_t flags;
    bool append;  // the overflowing word goes at the end
    int split_point;
  };
  const Case cases[] = {
      {"append without DICT_APPEND", DICT_CREATE, true, 512},
      {"append with DICT_APPEND", DICT_CREATE | DICT_APPEND, true, 1024},
      {"middle with DICT_APPEND", DICT_CREATE | DICT_APPEND, false, 512},
      {"middle without DICT_APPEND", DICT_CREATE, false, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CustomDictionary* d = open("a.dic", c.flags);
    ASSERT_NE(d, nullptr);
    int n = fill_root(d, 40);
    std::vector<Bytes> merged = {stored_word({0x0C, 0x0C})};
    for (int i = 0; i < n; i++) merged.push_back(nine(i));
    // The word that overflows: a 65-byte word at the end, or one between
    // nine(2) and nine(3).
    Bytes extra;
    if (c.append) {
      extra = sized(n, entry_size(63));
    } else {
      extra = nine(2);
      extra.pop_back();
      extra.push_back(0x21);
      while (extra.size() < STORED_WORD_MAX) extra.push_back(0x05);
      extra.push_back(0);
    }
    merged.insert(c.append ? merged.end() : merged.begin() + 4, extra);
    std::vector<int> ends = entry_ends(merged);
    ASSERT_GT(ends.back(), 1024) << "the extra word must overflow the node";
    // The crossing entry: the first after the node's first that ends beyond
    // the split point.
    size_t crossing = 1;
    while (ends[crossing] <= c.split_point) crossing++;

    ASSERT_EQ(insert(d, extra, 7), 0);
    EXPECT_EQ(d->block_count, 3);
    Bytes file = close_and_read(d, "a.dic");
    ASSERT_EQ(file.size(), 3u * BLOCK_SIZE);

    NodeView root = view_node(file, 0);
    EXPECT_FALSE(root.leaf);
    EXPECT_EQ(file[0], 5);
    EXPECT_EQ(file[1], 1);
    ASSERT_EQ(root.words.size(), 2u);
    EXPECT_EQ(root.words[0], (CheckedWord{{0x0C, 0x0C}, 2}));
    Bytes separator(merged[crossing].begin(), merged[crossing].end() - 1);
    EXPECT_EQ(root.words[1], (CheckedWord{separator, 1}));
    // The root's second entry is compressed against the sentinel.
    EXPECT_EQ(file[root.offsets[1] + 2], 2);

    NodeView left = view_node(file, 2);
    NodeView right = view_node(file, 1);
    EXPECT_TRUE(left.leaf);
    EXPECT_TRUE(right.leaf);
    EXPECT_EQ(left.link, 1);
    EXPECT_EQ(right.link, -1);
    EXPECT_EQ(left.used, ends[crossing - 1]) << "left half ends with the last entry ending at or before the split point";
    EXPECT_EQ(left.words.size(), crossing);
    EXPECT_EQ(right.words.size(), merged.size() - crossing);
    EXPECT_EQ(right.words[0].word, separator);
    EXPECT_EQ(file[BLOCK_SIZE + FIRST_ENTRY + 2], 0) << "the right half's first entry has drop count 0";

    CheckedFile checked = check_rev5(path("a.dic"));
    EXPECT_EQ(checked.result, n + 1) << checked.info.message;
    EXPECT_EQ(checked.info.levels, 2);
  }
}

TEST_F(InsertTest, OnlyBlockZeroKeepsTheRootsCachePriority) {
  // The old root's left half moves to a new number in its cache slot; it
  // must not keep the priority that keeps block 0 cached, or every root
  // split would take a slot from the path for good.
  CustomDictionary* d = open("a.dic", DICT_CREATE | DICT_APPEND);
  ASSERT_NE(d, nullptr);
  int root_splits = 0;
  for (int i = 0; i < 20000 && root_splits < 2; i++) {
    int32_t before = d->block_count;
    ASSERT_EQ(insert(d, nine(i)), 0);
    if (d->block_count == before + 2) root_splits++;
    for (int s = 0; s < CACHE_SLOTS; s++) {
      const CacheSlot* slot = cache_slot(&d->cache, s);
      if (slot->file == d->file && slot->block != 0) {
        ASSERT_NE(slot->priority, 0) << "block " << slot->block << " after word " << i;
      }
    }
  }
  EXPECT_EQ(root_splits, 2);
}

TEST_F(InsertTest, SplitBelowTheRootPassesTheLinkOn) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  // Words 0x10 0x40+i ...: ascending, until the root splits.
  int i = 0;
  auto word = [](int k) { return stored_word({0x10, 0x40 + k / 8, 0x20 + k % 8, 0x30, 0x30, 0x30, 0x30, 0x30}); };
  while (d->block_count == 1) ASSERT_EQ(insert(d, word(i++)), 0);
  ASSERT_EQ(d->block_count, 3);
  // Now fill the left leaf (block 2, linked to block 1) from below.
  int j = 0;
  auto low = [](int k) { return stored_word({0x0E, 0x10 + k, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30}); };
  while (d->block_count == 3) ASSERT_EQ(insert(d, low(j++)), 0);
  ASSERT_EQ(d->block_count, 4);
  Bytes file = close_and_read(d, "a.dic");
  EXPECT_EQ(view_node(file, 2).link, 3) << "the split node links to its new right half";
  EXPECT_EQ(view_node(file, 3).link, 1) << "which takes the node's old link";
  EXPECT_EQ(view_node(file, 1).link, -1);
  NodeView root = view_node(file, 0);
  ASSERT_EQ(root.words.size(), 3u);
  EXPECT_EQ(root.words[0].value, 2);
  EXPECT_EQ(root.words[1].value, 3);
  EXPECT_EQ(root.words[2].value, 1);
  EXPECT_EQ(check_rev5(path("a.dic")).result, i + j);
}

TEST_F(InsertTest, LeftHalfIsClearedPastItsNewUsedLength) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  int i = 0;
  while (d->block_count == 1) ASSERT_EQ(insert(d, nine(i++)), 0);
  Bytes file = close_and_read(d, "a.dic");
  for (int b = 0; b < 3; b++) {
    NodeView v = view_node(file, b);
    const uint8_t* node = &file[static_cast<size_t>(b) * BLOCK_SIZE];
    EXPECT_EQ(std::count(node + v.used, node + BLOCK_SIZE, 0), BLOCK_SIZE - v.used) << "block " << b;
  }
}

TEST_F(InsertTest, NewBlocksDoNotInheritStaleCacheBytes) {
  // Fill the handle's cache buffers with another file's bytes, then make splits.
  write_file(path("other"), Bytes(4 * BLOCK_SIZE, 0xAB));
  BlockFile* other = block_file_open(path("other").c_str(), OPEN_READ);
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 400; i++) {
    if (i % 50 == 0) {
      for (int16_t b = 0; b < 3; b++) ASSERT_NE(cache_get_block(&d->cache, b, other, CACHE_LOAD | 1), nullptr);
    }
    ASSERT_EQ(insert(d, nine(i)), 0);
  }
  cache_flush(&d->cache, other);
  close_and_read(d, "a.dic");
  block_file_close(other);
  CheckedFile c = check_rev5(path("a.dic"), 1, REV5_CHECK_WRITTEN);
  EXPECT_EQ(c.result, 400) << c.info.message;
}

TEST_F(InsertTest, SameInputGivesTheSameFile) {
  Bytes files[2];
  for (int round = 0; round < 2; round++) {
    CustomDictionary* d = open("a.dic", DICT_CREATE);
    ASSERT_NE(d, nullptr);
    uint32_t x = 12345;
    for (int i = 0; i < 2000; i++) {
      x = x * 1103515245u + 12345u;
      ASSERT_EQ(insert(d, stored_word({0x10 + static_cast<int>(x >> 28), 0x10 + static_cast<int>((x >> 20) & 0x3F),
                                       0x10 + static_cast<int>((x >> 12) & 0x3F), 0x20})),
                0);
    }
    files[round] = close_and_read(d, "a.dic");
  }
  EXPECT_EQ(files[0], files[1]);
}

// ---- Failures -------------------------------------------------------------

TEST_F(InsertTest, FailedNodeLoadFailsTheHandleButCloseStillWritesBack) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  auto word = [](int k) { return stored_word({0x10 + k / 60, 0x10 + k % 60, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31}); };
  for (int k = 0; k < 600; k++) ASSERT_EQ(insert(d, word(k)), 0);
  ASSERT_GT(d->block_count, 6);
  // Start from an empty cache, change the first leaf, then ask for the last.
  ASSERT_EQ(cache_flush(&d->cache, d->file), 0);
  Bytes first = stored_word({0x0F, 0x20});
  ASSERT_EQ(insert(d, first, 4), 0);
  block_file_fault_arm(FAULT_READ, 1, FAULT_ONCE);
  EXPECT_EQ(insert(d, stored_word({0x30, 0x30})), -1);
  EXPECT_TRUE(block_file_fault_fired());
  EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK);
  EXPECT_NE(d->state & DICT_FAILED, 0);
  for (int k = 0; k < 3; k++) {
    dict_set_last_error(d, 0);
    EXPECT_EQ(insert(d, word(k), 2), -1);
    EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK);
  }
  EXPECT_EQ(close(d), 0);
  CheckedFile c = check_rev5(path("a.dic"));
  ASSERT_EQ(c.result, 601) << c.info.message;
  EXPECT_EQ(c.words[0], (CheckedWord{{0x0F, 0x20}, 4})) << "the change cached at the failure reached the file";
}

// Fills three slots of the handle's cache with dirty blocks of another
// file, so that the next requests for new buffers must write them back first.
BlockFile* occupy_cache(CustomDictionary* d, const std::string& name) {
  write_file(name, Bytes(3 * BLOCK_SIZE, 0));
  BlockFile* other = block_file_open(name.c_str(), OPEN_UPDATE);
  for (int16_t b = 0; b < 3; b++) cache_get_block(&d->cache, b, other, CACHE_DIRTY | CACHE_LOAD | 1);
  return other;
}

TEST_F(InsertTest, SplitThatCannotGetABufferLeavesTheHandleFailed) {
  struct Case {
    const char* name;
    long failing_write;  // which write-back of the other file's blocks fails
    bool file_valid;     // whether the dictionary is still a valid tree
  };
  const Case cases[] = {
      // The right half's buffer: nothing of the node has changed yet.
      {"no buffer for the right half", 1, true},
      // The new root's buffer: the old root's left half already moved.
      {"no buffer for the new root", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CustomDictionary* d = open("a.dic", DICT_CREATE);
    ASSERT_NE(d, nullptr);
    int n = fill_root(d, 60);
    BlockFile* other = occupy_cache(d, path("other"));
    block_file_fault_arm(FAULT_WRITE, c.failing_write, FAULT_ONCE);
    EXPECT_EQ(insert(d, sized(n, 68)), -1);
    EXPECT_TRUE(block_file_fault_fired());
    EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK);
    EXPECT_NE(d->state & DICT_FAILED, 0);
    EXPECT_EQ(insert(d, nine(0), 2), -1);
    EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK);
    block_file_fault_disarm();
    EXPECT_EQ(cache_flush(&d->cache, other), 0);
    EXPECT_EQ(close(d), 0);
    block_file_close(other);
    CheckedFile checked = check_rev5(path("a.dic"));
    if (c.file_valid) {
      EXPECT_EQ(checked.result, n) << checked.info.message;
    } else {
      EXPECT_LT(checked.result, 0) << "the failed handle is what tells the caller";
    }
  }
}

TEST_F(InsertTest, WriteFaultsAnywhereGiveTheFailedState) {
  // Every write-back that an insertion run can need, made to fail in turn.
  int failed_insertions = 0;
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    CustomDictionary* d = open("a.dic", DICT_CREATE);
    ASSERT_NE(d, nullptr);
    block_file_fault_arm(FAULT_WRITE, n, FAULT_STICKY);
    int failed_at = -1;
    for (int k = 0; k < 300; k++) {
      Bytes w = stored_word({0x10 + (k * 7919) % 61, 0x10 + (k * 31) % 53, 0x30, 0x31, 0x32, 0x33});
      if (insert(d, w) != 0) {
        failed_at = k;
        break;
      }
    }
    bool fired = block_file_fault_fired();
    if (failed_at >= 0) {
      failed_insertions++;
      EXPECT_TRUE(fired);
      EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK);
      EXPECT_NE(d->state & DICT_FAILED, 0);
      EXPECT_EQ(insert(d, stored_word({0x40, 0x40})), -1);
      EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK);
    }
    std::erase(open_, d);
    int closed = dict_close(d);
    fired = block_file_fault_fired();
    if (fired) {
      EXPECT_EQ(closed, -1) << "a sticky write fault also fails the close";
    }
    block_file_fault_disarm();
    if (!fired) {
      EXPECT_EQ(closed, 0);
      EXPECT_EQ(check_rev5(path("a.dic")).result, 300);
      break;
    }
    ASSERT_LT(n, 2000);
  }
  EXPECT_GT(failed_insertions, 10) << "write-backs must happen during the insertions, not only at the close";
}

// ---- Files read from disk ------------------------------------------------

TEST_F(InsertTest, BrokenNodesOnThePathFailTheHandle) {
  // A valid two-level file, then broken copies of it.
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  int i = 0;
  while (d->block_count == 1) ASSERT_EQ(insert(d, nine(i++)), 0);
  Bytes good = close_and_read(d, "a.dic");
  NodeView root = view_node(good, 0);
  ASSERT_EQ(root.words.size(), 2u);
  struct Case {
    const char* name;
    int offset;
    uint16_t value;
  };
  const Case cases[] = {
      {"child 0", root.offsets[1], 0},
      {"child past the end", root.offsets[1], 3},
      {"child -1", root.offsets[1], 0xFFFF},
      {"leaf used length 1030", BLOCK_SIZE + NODE_LENGTH, 0x8000 | 1030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    put16(&bad[c.offset], c.value);
    write_file(path("b.dic"), bad);
    CustomDictionary* b = open("b.dic", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(insert(b, nine(i + 5)), -1);
    EXPECT_EQ(dict_last_error(b), DICT_ERR_NOT_DICTIONARY);
    EXPECT_NE(b->state & DICT_FAILED, 0);
    EXPECT_EQ(close(b), 0);
  }
}

TEST_F(InsertTest, DescentThatLoopsEndsAtTheLevelLimit) {
  // Interior block 1 names itself.
  TreeNode leaf{{{stored_word({0x0C, 0x0C}), 0}, {stored_word({0x20, 0x20}), 1}}, {}};
  TreeNode mid{{}, {leaf}};
  TreeNode root{{}, {mid}};
  Bytes file = build_rev5(root, 1);
  write_file(path("loop.dic"), file);
  ASSERT_EQ(check_rev5(path("loop.dic")).result, 1);
  put16(&file[BLOCK_SIZE + FIRST_ENTRY], 1);  // block 1's entry names block 1
  write_file(path("loop.dic"), file);
  CustomDictionary* d = open("loop.dic", 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(insert(d, stored_word({0x30, 0x30})), -1);
  EXPECT_EQ(dict_last_error(d), DICT_ERR_NOT_DICTIONARY);
}

TEST_F(InsertTest, InsertsIntoAnExistingFile) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 100; i++) ASSERT_EQ(insert(d, nine(2 * i)), 0);
  ASSERT_EQ(close(d), 0);
  d = open("a.dic", 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->state, 0);
  for (int i = 0; i < 100; i++) ASSERT_EQ(insert(d, nine(2 * i + 1), 3), 0);
  EXPECT_EQ(dict_word_count(d), 100) << "counts the words this handle added";
  ASSERT_EQ(close(d), 0);
  CheckedFile c = check_rev5(path("a.dic"));
  ASSERT_EQ(c.result, 200) << c.info.message;
  for (int i = 0; i < 200; i++) EXPECT_EQ(c.words[i].value, i % 2 ? 3 : 1);
}

}  // namespace
