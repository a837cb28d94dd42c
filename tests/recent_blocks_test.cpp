// The blocks a file handle wrote lately: reads served from them must give
// exactly what the kernel holds, whatever the writes, faults and other
// handles of the same file did in between.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "storage/block_file.h"
#include "storage/recent_blocks.h"
#include "support/test_files.h"

namespace {

constexpr int FILE_BLOCKS = RECENT_BLOCKS + 8;  // so that copies give way

// The bytes at [offset, offset + count) as a fresh read-only handle, which
// never keeps a block, gets them from the kernel.
Bytes kernel_bytes(const std::string& path, int64_t offset, size_t count) {
  Bytes out(count);
  BlockFile* f = block_file_open(path.c_str(), OPEN_READ);
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(block_file_seek(static_cast<int32_t>(offset), f), 0);
  out.resize(block_file_read(out.data(), count, f));
  block_file_close(f);
  return out;
}

Bytes block_of(uint8_t fill) { return Bytes(BLOCK_SIZE, fill); }

class RecentBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_file_fault_disarm();
    recent_blocks_enable(true);
    path_ = dir_.file("blocks");
    write_file(path_, Bytes(static_cast<size_t>(FILE_BLOCKS) * BLOCK_SIZE, 0xEE));
  }
  void TearDown() override {
    block_file_fault_disarm();
    recent_blocks_enable(true);
  }

  size_t write_at(BlockFile* f, int64_t offset, const Bytes& bytes) {
    EXPECT_EQ(block_file_seek(static_cast<int32_t>(offset), f), 0);
    return block_file_write(bytes.data(), bytes.size(), f);
  }
  // The file as SetUp makes it, two handles of it, and block 2 written
  // (0x22) through the first.
  void open_pair(BlockFile*& f, BlockFile*& other) {
    write_file(path_, Bytes(static_cast<size_t>(FILE_BLOCKS) * BLOCK_SIZE, 0xEE));
    f = block_file_open(path_.c_str(), OPEN_UPDATE);
    other = block_file_open(path_.c_str(), OPEN_UPDATE);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(write_at(f, 2 * BLOCK_SIZE, block_of(0x22)), size_t{BLOCK_SIZE});
  }
  Bytes read_at(BlockFile* f, int64_t offset, size_t count) {
    Bytes out(count);
    EXPECT_EQ(block_file_seek(static_cast<int32_t>(offset), f), 0);
    out.resize(block_file_read(out.data(), count, f));
    return out;
  }

  TempDir dir_;
  std::string path_;
};

TEST_F(RecentBlocksTest, WholeBlocksWrittenAreReadAgainWithoutTheKernel) {
  BlockFile* f = block_file_open(path_.c_str(), OPEN_UPDATE);
  ASSERT_NE(f, nullptr);
  // Blocks 0 .. RECENT_BLOCKS, each with its number in its first two bytes:
  // the first one written gives way to the last.
  auto numbered = [](int b) {
    Bytes block = block_of(0x33);
    block[0] = static_cast<uint8_t>(b & 0xFF);
    block[1] = static_cast<uint8_t>(b >> 8);
    return block;
  };
  for (int b = 0; b <= RECENT_BLOCKS; b++) {
    ASSERT_EQ(write_at(f, int64_t{b} * BLOCK_SIZE, numbered(b)), size_t{BLOCK_SIZE});
  }
  // Written again, block 1 becomes the newest, so block 2 goes next.
  ASSERT_EQ(write_at(f, BLOCK_SIZE, block_of(0x51)), size_t{BLOCK_SIZE});
  ASSERT_EQ(write_at(f, int64_t{RECENT_BLOCKS + 1} * BLOCK_SIZE, block_of(0x52)), size_t{BLOCK_SIZE});
  block_file_stats_reset();
  struct Case {
    int block;
    Bytes bytes;
    bool from_memory;
  };
  const Case cases[] = {{0, numbered(0), false},
                        {1, block_of(0x51), true},
                        {2, numbered(2), false},
                        {3, numbered(3), true},
                        {RECENT_BLOCKS, numbered(RECENT_BLOCKS), true},
                        {RECENT_BLOCKS + 1, block_of(0x52), true},
                        {RECENT_BLOCKS + 2, block_of(0xEE), false}};
  for (const Case& c : cases) {
    const BlockFileStats before = block_file_stats();
    EXPECT_EQ(read_at(f, int64_t{c.block} * BLOCK_SIZE, BLOCK_SIZE), c.bytes) << c.block;
    const BlockFileStats after = block_file_stats();
    EXPECT_EQ(after.memory_reads - before.memory_reads, c.from_memory ? 1 : 0) << c.block;
    EXPECT_EQ(after.reads - before.reads, c.from_memory ? 0 : 1) << c.block;
    EXPECT_EQ(block_file_tell(f), (c.block + 1) * BLOCK_SIZE) << c.block;
  }
  // Only whole aligned blocks are served: half a kept block, or a range
  // across two, goes to the kernel.
  const Bytes across = kernel_bytes(path_, 3 * BLOCK_SIZE + 2, BLOCK_SIZE);
  block_file_stats_reset();
  const Bytes third = numbered(3);
  EXPECT_EQ(read_at(f, 3 * BLOCK_SIZE, BLOCK_SIZE / 2), Bytes(third.begin(), third.begin() + BLOCK_SIZE / 2));
  EXPECT_EQ(read_at(f, 3 * BLOCK_SIZE + 2, BLOCK_SIZE), across);
  EXPECT_EQ(block_file_stats().memory_reads, 0);
  EXPECT_EQ(block_file_stats().reads, 2);
  EXPECT_EQ(block_file_close(f), 0);
}

// A set finds its blocks by their numbers, and blocks RECENT_WHERE apart
// are looked for from the same place: when one of them is dropped, the
// others, held back with newer bytes than the kernel's, are still found,
// read from memory and written out at the close.
TEST_F(RecentBlocksTest, BlocksLookedForFromOnePlaceAreFoundWhenOneIsDropped) {
  write_file(path_, Bytes(static_cast<size_t>(4 * RECENT_WHERE) * BLOCK_SIZE, 0xEE));
  BlockFile* f = block_file_open(path_.c_str(), OPEN_UPDATE);
  ASSERT_NE(f, nullptr);
  const int64_t blocks[] = {0, RECENT_WHERE, 2 * RECENT_WHERE, 3 * RECENT_WHERE};
  for (int64_t b : blocks) ASSERT_EQ(write_at(f, b * BLOCK_SIZE, block_of(0x10)), size_t{BLOCK_SIZE});
  // Written again while kept: held back.
  const long held = block_file_stats().held_writes;
  for (size_t k = 1; k < 4; k++) {
    ASSERT_EQ(write_at(f, blocks[k] * BLOCK_SIZE, block_of(static_cast<uint8_t>(0x20 + k))), size_t{BLOCK_SIZE});
  }
  ASSERT_EQ(block_file_stats().held_writes - held, 3);
  // Part of the first block written: its copy is dropped.
  ASSERT_EQ(write_at(f, 10, Bytes(4, 0x77)), size_t{4});
  for (size_t k = 1; k < 4; k++) {
    const BlockFileStats before = block_file_stats();
    EXPECT_EQ(read_at(f, blocks[k] * BLOCK_SIZE, BLOCK_SIZE), block_of(static_cast<uint8_t>(0x20 + k))) << k;
    EXPECT_EQ(block_file_stats().memory_reads - before.memory_reads, 1) << k;
  }
  EXPECT_EQ(block_file_close(f), 0);
  for (size_t k = 1; k < 4; k++) {
    EXPECT_EQ(kernel_bytes(path_, blocks[k] * BLOCK_SIZE, BLOCK_SIZE), block_of(static_cast<uint8_t>(0x20 + k))) << k;
  }
}

// Every way a kept copy can stop matching the file: afterwards a read of
// the block through the handle goes to the kernel and gets its bytes.
TEST_F(RecentBlocksTest, WritesThatChangeAKeptBlockOtherwiseDropIt) {
  struct Case {
    const char* name;
    int64_t offset;  // of the second write
    size_t count;
    bool other_handle;
    int fault;  // -1: none
  };
  const Case cases[] = {
      {"part of the block", 2 * BLOCK_SIZE + 100, 10, false, -1},
      {"a range across two kept blocks", 2 * BLOCK_SIZE + 1000, 100, false, -1},
      {"a range ending inside the block", 2 * BLOCK_SIZE - 10, 20, false, -1},
      {"the whole block, written short", 2 * BLOCK_SIZE, BLOCK_SIZE, false, FAULT_SHORT},
      {"the whole block through another handle", 2 * BLOCK_SIZE, BLOCK_SIZE, true, -1},
      {"part of it through another handle", 3 * BLOCK_SIZE - 1, 2, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockFile* f = nullptr;
    BlockFile* other = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_pair(f, other));
    ASSERT_EQ(write_at(f, 3 * BLOCK_SIZE, block_of(0x33)), size_t{BLOCK_SIZE});
    if (c.fault >= 0) block_file_fault_arm(FAULT_WRITE, 1, c.fault);
    const size_t done = write_at(c.other_handle ? other : f, c.offset, Bytes(c.count, 0x77));
    block_file_fault_disarm();
    EXPECT_EQ(done, c.fault == FAULT_SHORT ? c.count / 2 : c.count);
    for (int b = 2; b <= 3; b++) {
      const int64_t at = int64_t{b} * BLOCK_SIZE;
      const bool touched = at < c.offset + static_cast<int64_t>(c.count) && at + BLOCK_SIZE > c.offset;
      const BlockFileStats before = block_file_stats();
      EXPECT_EQ(read_at(f, at, BLOCK_SIZE), kernel_bytes(path_, at, BLOCK_SIZE)) << "block " << b;
      // kernel_bytes reads once too.
      EXPECT_EQ(block_file_stats().reads - before.reads, touched ? 2 : 1) << "block " << b;
      EXPECT_EQ(block_file_stats().memory_reads - before.memory_reads, touched ? 0 : 1) << "block " << b;
    }
    EXPECT_EQ(block_file_close(f), 0);
    EXPECT_EQ(block_file_close(other), 0);
  }
}

// One step of a random run over two handles of one file.
struct Step {
  enum Kind { WRITE_BLOCK, WRITE_RANGE, READ_BLOCK, READ_RANGE, SYNC, REOPEN, LENGTH } kind;
  int handle;  // 0 or 1
  int64_t offset;
  size_t count;
  uint8_t fill;
  unsigned fault_mask;  // 0: no fault armed for the step
  int fault_kind;
};

std::vector<Step> random_steps(unsigned seed, int count) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<Step> steps;
  for (int i = 0; i < count; i++) {
    Step s{};
    // Blocks from a small range, one of them past the file's end, so that
    // copies are hit, replaced and given way.
    const int64_t block = pick(FILE_BLOCKS + 2);
    const int r = pick(100);
    // The second handle takes a step now and then: each of its steps must
    // meet what the first one holds back.
    s.handle = pick(8) == 0 ? 1 : 0;
    if (r < 45) {
      s.kind = Step::WRITE_BLOCK;
    } else if (r < 52) {
      s.kind = Step::WRITE_RANGE;
    } else if (r < 88) {
      s.kind = Step::READ_BLOCK;
    } else if (r < 94) {
      s.kind = Step::READ_RANGE;
    } else if (r < 96) {
      s.kind = Step::SYNC;
    } else if (r < 98) {
      s.kind = Step::REOPEN;
    } else {
      s.kind = Step::LENGTH;
    }
    s.offset = block * BLOCK_SIZE;
    s.count = BLOCK_SIZE;
    if (s.kind == Step::WRITE_RANGE || s.kind == Step::READ_RANGE) {
      s.offset += pick(BLOCK_SIZE) - BLOCK_SIZE / 2;
      if (s.offset < 0) s.offset = 0;
      s.count = static_cast<size_t>(1 + pick(2 * BLOCK_SIZE));
    }
    s.fill = static_cast<uint8_t>(rng());
    if (pick(10) == 0) {
      const int kind = pick(2) == 0 ? FAULT_ONCE : FAULT_SHORT;
      switch (s.kind) {
        case Step::WRITE_BLOCK:
        case Step::WRITE_RANGE:
          s.fault_mask = FAULT_WRITE;
          break;
        case Step::READ_BLOCK:
        case Step::READ_RANGE:
          s.fault_mask = FAULT_READ;
          break;
        case Step::SYNC:
          s.fault_mask = FAULT_SYNC;
          break;
        default:
          break;
      }
      s.fault_kind = kind;
    }
    steps.push_back(s);
  }
  return steps;
}

struct Outcome {
  std::vector<int64_t> results;  // what each step returned
  std::vector<Bytes> reads;      // the bytes of each read, in order
  std::vector<Bytes> synced;     // the file's bytes after each sync that succeeded
  Bytes final_file;
  BlockFileStats stats;
};

Outcome play(const std::string& path, const std::vector<Step>& steps, bool recent_on) {
  write_file(path, Bytes(static_cast<size_t>(FILE_BLOCKS) * BLOCK_SIZE, 0xEE));
  recent_blocks_enable(recent_on);
  block_file_stats_reset();
  Outcome out;
  BlockFile* handles[2] = {block_file_open(path.c_str(), OPEN_UPDATE), block_file_open(path.c_str(), OPEN_UPDATE)};
  EXPECT_NE(handles[0], nullptr);
  EXPECT_NE(handles[1], nullptr);
  for (const Step& s : steps) {
    // Every byte of a write tells where in the run it came from.
    Bytes bytes(s.count);
    for (size_t i = 0; i < s.count; i++) bytes[i] = static_cast<uint8_t>(s.fill + i / 97);
    BlockFile*& target = handles[s.handle];
    EXPECT_EQ(block_file_seek(static_cast<int32_t>(s.offset), target), 0);
    if (s.fault_mask != 0) block_file_fault_arm(s.fault_mask, 1, s.fault_kind);
    int64_t result = 0;
    switch (s.kind) {
      case Step::READ_BLOCK:
      case Step::READ_RANGE: {
        Bytes got(s.count, 0);
        result = static_cast<int64_t>(block_file_read(got.data(), s.count, target));
        got.resize(static_cast<size_t>(result));
        out.reads.push_back(got);
        break;
      }
      case Step::WRITE_BLOCK:
      case Step::WRITE_RANGE:
        result = static_cast<int64_t>(block_file_write(bytes.data(), s.count, target));
        break;
      case Step::SYNC:
        result = block_file_sync(target);
        // Past the file layer: what the kernel holds, whatever is kept.
        if (result == 0) out.synced.push_back(read_file(path));
        break;
      case Step::REOPEN:
        result = block_file_close(target);
        target = block_file_open(path.c_str(), OPEN_UPDATE);
        EXPECT_NE(target, nullptr);
        break;
      case Step::LENGTH:
        result = block_file_length(target);
        break;
    }
    block_file_fault_disarm();
    out.results.push_back(result);
  }
  out.stats = block_file_stats();
  EXPECT_EQ(block_file_close(handles[0]), 0);
  EXPECT_EQ(block_file_close(handles[1]), 0);
  out.final_file = read_file(path);
  recent_blocks_enable(true);
  return out;
}

// Reads, writes, syncs, closes and lengths over two handles, with faults:
// every result, every read and the bytes on disk after every sync and at
// the end are those of the file layer without kept blocks.
TEST_F(RecentBlocksTest, RandomRunsDoWhatTheUnbufferedPathDoes) {
  long served = 0;
  long held = 0;
  // Runs long enough to write more blocks than a set keeps, so that copies
  // give way too.
  for (unsigned seed = 1; seed <= 20; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Step> steps = random_steps(seed, 10 * RECENT_BLOCKS);
    const Outcome plain = play(path_, steps, false);
    const Outcome kept = play(path_, steps, true);
    EXPECT_EQ(kept.results, plain.results);
    EXPECT_EQ(kept.reads, plain.reads);
    EXPECT_EQ(kept.synced, plain.synced);
    EXPECT_EQ(kept.final_file, plain.final_file);
    // Reads are only shared out differently between the kernel and memory;
    // without kept blocks every write goes to the kernel.
    EXPECT_EQ(kept.stats.reads + kept.stats.memory_reads, plain.stats.reads);
    EXPECT_EQ(plain.stats.memory_reads, 0);
    EXPECT_EQ(plain.stats.held_writes, 0);
    EXPECT_LE(kept.stats.writes, plain.stats.writes);
    served += kept.stats.memory_reads;
    held += kept.stats.held_writes;
  }
  // The runs do exercise the copies, both ways.
  EXPECT_GT(served, 1000);
  EXPECT_GT(held, 1000);
}

// A block written again while kept is held back, and reaches the kernel by
// every road out; when writing it out fails, the operation that needed it
// fails, and the block is still held, so a later try writes it.
TEST_F(RecentBlocksTest, HeldBackBlocksReachTheKernelOrFailTheOperationThatNeedsThem) {
  struct Case {
    const char* name;
    // The operation that must write block 2 out; returns whether it succeeded.
    bool (*operation)(BlockFile* f, BlockFile* other, const std::string& path);
    bool flushes;  // false: block 2 stays held after it
  };
  const Bytes newer = block_of(0x5A);
  const Case cases[] = {
      {"a sync", [](BlockFile* f, BlockFile*, const std::string&) { return block_file_sync(f) == 0; }, true},
      {"a sync of another handle",
       [](BlockFile*, BlockFile* other, const std::string&) { return block_file_sync(other) == 0; }, true},
      {"a read through another handle",
       [](BlockFile*, BlockFile* other, const std::string&) {
         Bytes b(BLOCK_SIZE);
         return block_file_seek(9 * BLOCK_SIZE, other) == 0 && block_file_read(b.data(), BLOCK_SIZE, other) == BLOCK_SIZE;
       },
       true},
      {"a write through another handle",
       [](BlockFile*, BlockFile* other, const std::string&) {
         const Bytes b = block_of(1);
         return block_file_seek(9 * BLOCK_SIZE, other) == 0 && block_file_write(b.data(), BLOCK_SIZE, other) == BLOCK_SIZE;
       },
       true},
      {"another open of the file",
       [](BlockFile*, BlockFile*, const std::string& path) {
         BlockFile* third = block_file_open(path.c_str(), OPEN_READ);
         return third != nullptr && block_file_close(third) == 0;
       },
       true},
      {"the length through another handle",
       [](BlockFile*, BlockFile* other, const std::string&) { return block_file_length(other) == FILE_BLOCKS * BLOCK_SIZE; },
       true},
      {"part of the block written",
       [](BlockFile* f, BlockFile*, const std::string&) {
         const uint8_t b[3] = {1, 2, 3};
         return block_file_seek(2 * BLOCK_SIZE + 5, f) == 0 && block_file_write(b, 3, f) == 3;
       },
       true},
      {"a range across it read",
       [](BlockFile* f, BlockFile*, const std::string&) {
         Bytes b(BLOCK_SIZE);
         return block_file_seek(2 * BLOCK_SIZE + 9, f) == 0 && block_file_read(b.data(), BLOCK_SIZE, f) == BLOCK_SIZE;
       },
       true},
      {"its place taken by new blocks",
       [](BlockFile* f, BlockFile*, const std::string&) {
         const Bytes b = block_of(2);
         for (int i = 0; i < RECENT_BLOCKS; i++) {
           const int block = 3 + i % (FILE_BLOCKS - 3);
           if (block_file_seek(block * BLOCK_SIZE, f) != 0 || block_file_write(b.data(), BLOCK_SIZE, f) != BLOCK_SIZE) {
             return false;
           }
         }
         return true;
       },
       true},
      {"the whole block read again (served, nothing written)",
       [](BlockFile* f, BlockFile*, const std::string&) {
         Bytes b(BLOCK_SIZE);
         return block_file_seek(2 * BLOCK_SIZE, f) == 0 && block_file_read(b.data(), BLOCK_SIZE, f) == BLOCK_SIZE;
       },
       false},
  };
  for (const Case& c : cases) {
    for (bool fail : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fail ? ", writing out fails" : ""));
      BlockFile* f = nullptr;
      BlockFile* other = nullptr;
      ASSERT_NO_FATAL_FAILURE(open_pair(f, other));
      ASSERT_EQ(write_at(f, 2 * BLOCK_SIZE, newer), size_t{BLOCK_SIZE});
      // Held back: the kernel still has the first write.
      const Bytes before = read_file(path_);
      EXPECT_EQ(Bytes(before.begin() + 2 * BLOCK_SIZE, before.begin() + 3 * BLOCK_SIZE), block_of(0x22));
      if (fail) block_file_fault_arm(FAULT_FLUSH, 1, FAULT_STICKY);
      const bool ok = c.operation(f, other, path_);
      const bool fired = block_file_fault_fired();
      block_file_fault_disarm();
      const Bytes disk = read_file(path_);
      const Bytes block2(disk.begin() + 2 * BLOCK_SIZE, disk.begin() + 3 * BLOCK_SIZE);
      if (!c.flushes) {
        EXPECT_TRUE(ok);
        EXPECT_FALSE(fired);
        EXPECT_EQ(block2, block_of(0x22));
      } else if (fail) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(block2, block_of(0x22));
      } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(block2[0], 0x5A);
      }
      // Whatever happened, closing writes out what is still held.
      EXPECT_EQ(block_file_close(f), 0);
      EXPECT_EQ(block_file_close(other), 0);
      EXPECT_EQ(read_file(path_)[2 * BLOCK_SIZE], 0x5A);
    }
  }
}

// A close whose writing out fails reports it, and the file is released.
TEST_F(RecentBlocksTest, ACloseThatCannotWriteOutFails) {
  BlockFile* f = block_file_open(path_.c_str(), OPEN_UPDATE);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(write_at(f, 4 * BLOCK_SIZE, block_of(1)), size_t{BLOCK_SIZE});
  ASSERT_EQ(write_at(f, 4 * BLOCK_SIZE, block_of(2)), size_t{BLOCK_SIZE});
  block_file_fault_arm(FAULT_FLUSH, 1, FAULT_SHORT);
  EXPECT_EQ(block_file_close(f), -1);
  EXPECT_TRUE(block_file_fault_fired());
  block_file_fault_disarm();
  const Bytes disk = read_file(path_);
  // Half of the newer bytes got there, as a short write leaves them.
  EXPECT_EQ(disk[4 * BLOCK_SIZE], 2);
  EXPECT_EQ(disk[5 * BLOCK_SIZE - 1], 1);
}

// The fault seam counts a read served from memory as it counts any read,
// so a sweep of faults meets the same operations with the copies as without.
TEST_F(RecentBlocksTest, FaultSeamFailsReadsServedFromMemory) {
  BlockFile* f = block_file_open(path_.c_str(), OPEN_UPDATE);
  ASSERT_NE(f, nullptr);
  Bytes block(BLOCK_SIZE);
  for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(write_at(f, 5 * BLOCK_SIZE, block), size_t{BLOCK_SIZE});
  block_file_fault_arm(FAULT_READ, 1, FAULT_ONCE);
  EXPECT_EQ(read_at(f, 5 * BLOCK_SIZE, BLOCK_SIZE), Bytes());
  EXPECT_TRUE(block_file_fault_fired());
  block_file_fault_arm(FAULT_READ, 1, FAULT_SHORT);
  EXPECT_EQ(read_at(f, 5 * BLOCK_SIZE, BLOCK_SIZE), Bytes(block.begin(), block.begin() + BLOCK_SIZE / 2));
  EXPECT_EQ(block_file_tell(f), 5 * BLOCK_SIZE + BLOCK_SIZE / 2);
  block_file_fault_disarm();
  EXPECT_EQ(read_at(f, 5 * BLOCK_SIZE, BLOCK_SIZE), block);
  EXPECT_EQ(block_file_close(f), 0);
}

}  // namespace
