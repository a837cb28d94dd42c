// The block cache: slot order, victim choice, loads, write-back, flush,
// renumbering, and the memory helpers beside it.

#include <gtest/gtest.h>

#include <cstring>

#include "storage/block_cache.h"
#include "support/test_files.h"

namespace {

class BlockCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = BlockCache{};
    block_file_fault_disarm();
  }
  void TearDown() override {
    for (BlockFile* f : open_) block_file_close(f);
    cache_ = BlockCache{};
    block_file_fault_disarm();
  }

  // A file of `blocks` blocks, block n filled with the byte n + 1.
  BlockFile* make_file(const std::string& name, int blocks, int mode = OPEN_UPDATE) {
    Bytes bytes(static_cast<size_t>(blocks) * BLOCK_SIZE);
    for (int b = 0; b < blocks; b++) std::memset(&bytes[b * BLOCK_SIZE], b + 1, BLOCK_SIZE);
    write_file(dir_.file(name), bytes);
    BlockFile* f = block_file_open(dir_.file(name).c_str(), mode);
    EXPECT_NE(f, nullptr);
    open_.push_back(f);
    return f;
  }

  int slot_index_of(const uint8_t* buffer) {
    for (int i = 0; i < CACHE_SLOTS; i++) {
      if (cache_slot(&cache_, i)->buffer == buffer) return i;
    }
    return -1;
  }

  const CacheSlot* slot_of(const uint8_t* buffer) { return cache_slot(&cache_, slot_index_of(buffer)); }

  // The number of a slot of the cache, so that failures name slots.
  int number_of(const CacheSlot* slot) {
    for (int i = 0; i < CACHE_SLOTS; i++) {
      if (cache_slot(&cache_, i) == slot) return i;
    }
    return -1;
  }

  TempDir dir_;
  std::vector<BlockFile*> open_;
  BlockCache cache_{};
};

TEST_F(BlockCacheTest, FreshCacheHandsOutLastSlotFirst) {
  BlockFile* f = make_file("a", 4);
  std::vector<int> order;
  for (int16_t b = 0; b < 4; b++) order.push_back(slot_index_of(cache_get_block(&cache_, b, f, CACHE_LOAD | 1)));
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(number_of(cache_head(&cache_)), 0);
}

TEST_F(BlockCacheTest, LoadReadsTheBlockAtItsOffset) {
  BlockFile* f = make_file("a", 3);
  uint8_t* buf = cache_get_block(&cache_, 2, f, CACHE_LOAD | 1);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[BLOCK_SIZE - 1], 3);
}

TEST_F(BlockCacheTest, NoSlotQualifiesFallsBackToLeastRecentlyUsed) {
  BlockFile* f = make_file("a", 5);
  uint8_t* first = cache_get_block(&cache_, 0, f, CACHE_LOAD | 0);
  for (int16_t b = 1; b < 4; b++) cache_get_block(&cache_, b, f, CACHE_LOAD | 0);
  uint8_t* fifth = cache_get_block(&cache_, 4, f, CACHE_LOAD | 1);
  EXPECT_EQ(fifth, first);
  EXPECT_EQ(slot_of(fifth)->block, 4);
}

TEST_F(BlockCacheTest, RootAtPriorityZeroIsPassedOver) {
  BlockFile* f = make_file("a", 5);
  uint8_t* root = cache_get_block(&cache_, 0, f, CACHE_LOAD | 0);  // least recently used
  uint8_t* b1 = cache_get_block(&cache_, 1, f, CACHE_LOAD | 1);
  cache_get_block(&cache_, 2, f, CACHE_LOAD | 1);
  cache_get_block(&cache_, 3, f, CACHE_LOAD | 1);
  uint8_t* got = cache_get_block(&cache_, 4, f, CACHE_LOAD | 1);
  EXPECT_EQ(got, b1);
  EXPECT_NE(got, root);
  EXPECT_EQ(slot_of(root)->block, 0);
  EXPECT_EQ(slot_of(root)->file, f);
}

TEST_F(BlockCacheTest, HeadIsNeverTheVictim) {
  BlockFile* f = make_file("a", 6);
  // Three slots at priority 0, the head at priority 5: a priority-5 request
  // finds no qualifying slot but the head, and so falls back.
  uint8_t* b0 = cache_get_block(&cache_, 0, f, CACHE_LOAD | 0);
  cache_get_block(&cache_, 1, f, CACHE_LOAD | 0);
  cache_get_block(&cache_, 2, f, CACHE_LOAD | 0);
  uint8_t* head = cache_get_block(&cache_, 3, f, CACHE_LOAD | 5);
  uint8_t* got = cache_get_block(&cache_, 4, f, CACHE_LOAD | 5);
  EXPECT_NE(got, head);
  EXPECT_EQ(got, b0);
}

TEST_F(BlockCacheTest, HitWithLoadDoesNotReadAgain) {
  BlockFile* f = make_file("a", 2);
  uint8_t* buf = cache_get_block(&cache_, 1, f, CACHE_LOAD | 1);
  buf[0] = 0xAB;  // changed in the cache only, not marked dirty
  uint8_t* again = cache_get_block(&cache_, 1, f, CACHE_LOAD | 1);
  EXPECT_EQ(slot_index_of(again), slot_index_of(buf));
  EXPECT_EQ(again[0], 0xAB);
  EXPECT_EQ(read_file(dir_.file("a"))[BLOCK_SIZE], 2);
}

TEST_F(BlockCacheTest, HitKeepsDirtyAndTakesNewPriority) {
  BlockFile* f = make_file("a", 2);
  uint8_t* buf = cache_get_block(&cache_, 1, f, CACHE_LOAD | CACHE_DIRTY | 1);
  cache_get_block(&cache_, 1, f, CACHE_LOAD | 7);
  EXPECT_TRUE(slot_of(buf)->flags & CACHE_DIRTY);
  EXPECT_EQ(slot_of(buf)->priority, 7);
}

TEST_F(BlockCacheTest, DirtyBlockWithoutLoadExtendsTheFile) {
  BlockFile* f = make_file("a", 1);
  uint8_t* buf = cache_get_block(&cache_, 3, f, CACHE_DIRTY | 1);
  ASSERT_NE(buf, nullptr);
  std::memset(buf, 0x5A, BLOCK_SIZE);
  ASSERT_EQ(cache_flush(&cache_, f), 0);
  Bytes content = read_file(dir_.file("a"));
  ASSERT_EQ(content.size(), 4u * BLOCK_SIZE);
  EXPECT_EQ(content[3 * BLOCK_SIZE], 0x5A);
  EXPECT_EQ(content[0], 1);
}

TEST_F(BlockCacheTest, LoadAtOrBeyondTheEndFailsAndEmptiesTheSlot) {
  BlockFile* f = make_file("a", 2);
  cache_get_block(&cache_, 0, f, CACHE_LOAD | 1);
  EXPECT_EQ(cache_get_block(&cache_, 2, f, CACHE_LOAD | 1), nullptr);
  int filled = 0;
  for (int i = 0; i < CACHE_SLOTS; i++) {
    if (cache_slot(&cache_, i)->file != nullptr) filled++;
    if (cache_slot(&cache_, i)->file == nullptr) {
      EXPECT_EQ(cache_slot(&cache_, i)->priority, FREE_PRIORITY);
    }
  }
  EXPECT_EQ(filled, 1);
}

TEST_F(BlockCacheTest, ShortReadLosesNoChange) {
  BlockFile* f = make_file("a", 1);
  uint8_t* dirty = cache_get_block(&cache_, 0, f, CACHE_LOAD | CACHE_DIRTY | 1);
  dirty[5] = 0x77;
  // Fill the other slots so that the dirty block is the victim of the failed
  // load: it must reach the file first.
  for (int16_t b = 10; b < 13; b++) cache_get_block(&cache_, b, f, CACHE_DIRTY | 1);
  EXPECT_EQ(cache_get_block(&cache_, 40, f, CACHE_LOAD | 1), nullptr);
  EXPECT_EQ(read_file(dir_.file("a"))[5], 0x77);
}

TEST_F(BlockCacheTest, LargestBlockNumberLiesAtItsFullOffset) {
  BlockFile* f = make_file("a", 1);
  uint8_t* buf = cache_get_block(&cache_, 32767, f, CACHE_DIRTY | 1);
  ASSERT_NE(buf, nullptr);
  std::memset(buf, 0x42, BLOCK_SIZE);
  ASSERT_EQ(cache_flush(&cache_, f), 0);
  EXPECT_EQ(block_file_length(f), 32768 * BLOCK_SIZE);
  uint8_t* back = cache_get_block(&cache_, 32767, f, CACHE_LOAD | 1);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back[1023], 0x42);
}

TEST_F(BlockCacheTest, FlushOfOneFileLeavesTheOtherFileAlone) {
  BlockFile* a = make_file("a", 2);
  BlockFile* b = make_file("b", 2);
  uint8_t* ab = cache_get_block(&cache_, 0, a, CACHE_LOAD | CACHE_DIRTY | 1);
  ab[0] = 0x99;
  uint8_t* bb = cache_get_block(&cache_, 1, b, CACHE_LOAD | CACHE_DIRTY | 1);
  bb[0] = 0x88;
  ASSERT_EQ(cache_flush(&cache_, a), 0);
  EXPECT_EQ(read_file(dir_.file("a"))[0], 0x99);
  EXPECT_EQ(slot_of(ab)->file, nullptr);
  EXPECT_EQ(slot_of(bb)->file, b);
  EXPECT_TRUE(slot_of(bb)->flags & CACHE_DIRTY);
  EXPECT_EQ(read_file(dir_.file("b"))[BLOCK_SIZE], 2);
}

TEST_F(BlockCacheTest, FlushOfAFileWithNoBlocksChangesNothing) {
  BlockFile* a = make_file("a", 1);
  BlockFile* b = make_file("b", 1);
  uint8_t* buf = cache_get_block(&cache_, 0, a, CACHE_LOAD | CACHE_DIRTY | 1);
  EXPECT_EQ(cache_flush(&cache_, b), 0);
  EXPECT_EQ(slot_of(buf)->file, a);
  EXPECT_TRUE(slot_of(buf)->flags & CACHE_DIRTY);
}

TEST_F(BlockCacheTest, FlushOfTheWholeCacheKeepsBlocksCached) {
  BlockFile* a = make_file("a", 1);
  uint8_t* buf = cache_get_block(&cache_, 0, a, CACHE_LOAD | CACHE_DIRTY | 1);
  buf[0] = 0x31;
  ASSERT_EQ(cache_flush(&cache_, nullptr), 0);
  EXPECT_EQ(read_file(dir_.file("a"))[0], 0x31);
  EXPECT_EQ(slot_of(buf)->file, a);
  EXPECT_FALSE(slot_of(buf)->flags & CACHE_DIRTY);
}

TEST_F(BlockCacheTest, FailedWriteBackKeepsTheSlotDirty) {
  BlockFile* ro = make_file("ro", 1, OPEN_READ);  // writes to it fail
  uint8_t* buf = cache_get_block(&cache_, 0, ro, CACHE_LOAD | CACHE_DIRTY | 1);
  buf[0] = 0x66;
  EXPECT_EQ(cache_flush(&cache_, ro), -1);
  EXPECT_EQ(slot_of(buf)->file, ro);
  EXPECT_TRUE(slot_of(buf)->flags & CACHE_DIRTY);

  // As a victim: the request fails and the victim keeps its block and place.
  BlockFile* f = make_file("a", 4);
  for (int16_t b = 0; b < 3; b++) cache_get_block(&cache_, b, f, CACHE_LOAD | 1);
  const CacheSlot* lru = cache_head(&cache_)->previous;
  ASSERT_EQ(slot_index_of(lru->buffer), slot_index_of(buf));
  EXPECT_EQ(cache_get_block(&cache_, 3, f, CACHE_LOAD | 1), nullptr);
  EXPECT_EQ(number_of(cache_head(&cache_)->previous), number_of(lru));
  EXPECT_EQ(lru->file, ro);
  EXPECT_TRUE(lru->flags & CACHE_DIRTY);
}

TEST_F(BlockCacheTest, FailedWriteBackThroughTheFaultSeamCanBeRetried) {
  BlockFile* f = make_file("a", 1);
  uint8_t* buf = cache_get_block(&cache_, 0, f, CACHE_LOAD | CACHE_DIRTY | 1);
  buf[0] = 0x44;
  block_file_fault_arm(FAULT_WRITE, 1, FAULT_ONCE);
  EXPECT_EQ(cache_flush(&cache_, f), -1);
  EXPECT_TRUE(block_file_fault_fired());
  EXPECT_EQ(slot_of(buf)->file, f);
  EXPECT_EQ(cache_flush(&cache_, f), 0);
  EXPECT_EQ(read_file(dir_.file("a"))[0], 0x44);
}

TEST_F(BlockCacheTest, RenumberMovesTheContentToTheNewNumber) {
  BlockFile* f = make_file("a", 1);
  uint8_t* buf = cache_get_block(&cache_, 0, f, CACHE_LOAD | CACHE_DIRTY | 0);
  EXPECT_EQ(cache_renumber_block(&cache_, f, 0, 5), 1);
  EXPECT_EQ(cache_renumber_block(&cache_, f, 0, 6), 0);
  EXPECT_EQ(slot_index_of(cache_get_block(&cache_, 5, f, CACHE_LOAD | 1)), slot_index_of(buf));
  ASSERT_EQ(cache_flush(&cache_, f), 0);
  Bytes content = read_file(dir_.file("a"));
  ASSERT_EQ(content.size(), 6u * BLOCK_SIZE);
  EXPECT_EQ(content[5 * BLOCK_SIZE], 1);
  // The old number misses: the block is read from the file again.
  uint8_t* old = cache_get_block(&cache_, 0, f, CACHE_LOAD | 1);
  ASSERT_NE(old, nullptr);
  EXPECT_NE(slot_index_of(old), slot_index_of(buf));
}

TEST(MoveBytes, OverlapsInBothDirections) {
  struct Case {
    int dst;
    int src;
    int16_t count;
    const char* expect;
  };
  const Case cases[] = {
      {2, 0, 5, "ababcdehij"},  // up
      {0, 3, 5, "defghfgh" "ij"},
      {0, 3, 0, "abcdefghij"},
      {0, 3, -4, "abcdefghij"},
  };
  for (const Case& c : cases) {
    char buf[11] = "abcdefghij";
    move_bytes(buf + c.dst, buf + c.src, c.count);
    EXPECT_STREQ(buf, c.expect) << c.dst << " " << c.src << " " << c.count;
  }
}

TEST(ZeroAlloc, GivesZeroedMemoryEvenForZeroBytes) {
  auto* p = static_cast<uint8_t*>(zero_alloc(0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  release_memory(p);
  auto* q = static_cast<uint8_t*>(zero_alloc(3000));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 3000; i++) ASSERT_EQ(q[i], 0);
  release_memory(q);
  release_memory(nullptr);
}

}  // namespace
