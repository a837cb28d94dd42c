// The dictionary handle and node access: creating and opening, closing,
// the entry walk, StoredWord order and entry writing.

#include <gtest/gtest.h>

#include <random>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "support/dict_fixture.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

namespace {

class DictTest : public DictFixture {};

// A block 0 of language 1 holding only the sentinel, with `first` replacing
// its first bytes.
Bytes block0_with(std::initializer_list<uint8_t> first) {
  Bytes b(BLOCK_SIZE, 0);
  const uint8_t base[] = {0x05, 0x01, 0x0A, 0x80, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00};
  std::memcpy(b.data(), base, sizeof base);
  size_t i = 0;
  for (uint8_t v : first) b[i++] = v;
  return b;
}

int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (readdir(d) != nullptr) n++;
  closedir(d);
  return n;
}

TEST_F(DictTest, NewDictionaryHasHeaderAndSentinelOnlyInTheCache) {
  CustomDictionary* d = open("new.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, 5);
  EXPECT_EQ(d->language, 1);
  EXPECT_EQ(d->block_count, 1);
  EXPECT_EQ(d->state, DICT_CREATE);
  EXPECT_EQ(dict_word_count(d), 0);
  const uint8_t* block0 = cache_get_block(&d->cache, 0, d->file, CACHE_LOAD);
  ASSERT_NE(block0, nullptr);
  const Bytes expected = {0x05, 0x01, 0x0A, 0x80, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00};
  EXPECT_EQ(Bytes(block0, block0 + 10), expected);
  EXPECT_TRUE(exists(path("new.dic")));
  EXPECT_EQ(read_file(path("new.dic")).size(), 0u) << "nothing is written before the close";

  EXPECT_EQ(close(d), 0);
  Bytes file = read_file(path("new.dic"));
  ASSERT_EQ(file.size(), 1024u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 10), expected);
  EXPECT_EQ(std::count(file.begin() + 10, file.end(), 0), 1014) << "zeros past the used length";
  EXPECT_EQ(check_rev5(path("new.dic")).result, 0);
}

TEST_F(DictTest, NewDictionaryOfEveryLanguage) {
  for (int16_t code : BUILTIN_LANGUAGES) {
    SCOPED_TRACE(code);
    test_language_load(0);
    test_language_select(code);
    ASSERT_TRUE(language_is_selected(test_language()));
    uint8_t lowest = static_cast<uint8_t>(test_language().descriptor.lowest_code & 0xFF);
    CustomDictionary* d = open("new.dic", DICT_CREATE);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->language, code);
    EXPECT_EQ(close(d), 0);
    Bytes file = read_file(path("new.dic"));
    ASSERT_EQ(file.size(), 1024u);
    const Bytes expected = {0x05, static_cast<uint8_t>(code), 0x0A, 0x80, 0x00, 0x00, 0x00, lowest, lowest, 0x00};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 10), expected);
    EXPECT_EQ(check_rev5(path("new.dic"), code).result, 0);
    EXPECT_EQ(check_rev5(path("new.dic"), code == 1 ? 4 : 1).result, REV5_CHECK_INVALID) << "another language";
  }
}

TEST_F(DictTest, NewDictionaryDoesNotInheritStaleCacheBytes) {
  // A handle that held another file's blocks, released: the new handle's
  // memory may be the same.
  write_file(path("other"), Bytes(4 * BLOCK_SIZE, 0xAB));
  CustomDictionary* o = open("other", DICT_READ_ONLY);
  if (o != nullptr) close(o);
  CustomDictionary* d = open("new.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(close(d), 0);
  Bytes file = read_file(path("new.dic"));
  ASSERT_EQ(file.size(), 1024u);
  EXPECT_EQ(std::count(file.begin() + 10, file.end(), 0), 1014);
}

TEST_F(DictTest, CreateIgnoresReadOnly) {
  CustomDictionary* d = open("new.dic", DICT_CREATE | DICT_READ_ONLY | DICT_APPEND | DICT_STRICT);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->state, DICT_CREATE | DICT_APPEND);
  EXPECT_EQ(dict_insert_stored(stored_word({0x0D, 0x1E}).data(), 1, d), 0);
}

TEST_F(DictTest, CreateReplacesAnExistingFile) {
  write_file(path("old.dic"), Bytes(3 * BLOCK_SIZE, 0x55));
  CustomDictionary* d = open("old.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(read_file(path("old.dic")).size(), 0u);
  EXPECT_EQ(close(d), 0);
  EXPECT_EQ(read_file(path("old.dic")).size(), 1024u);
}

struct OpenCase {
  const char* name;
  Bytes content;
  uint16_t flags;
  int16_t error;  // 0: the open succeeds
  uint8_t language;
};

TEST_F(DictTest, OpeningExistingFiles) {
  Bytes older = block0_with({0x01, 0x00});
  Bytes two_blocks = block0_with({});
  two_blocks.resize(2 * BLOCK_SIZE, 0);
  const OpenCase cases[] = {
      {"empty file: block 0 cannot be read", {}, 0, DICT_ERR_BLOCK, 0},
      {"1500 bytes", Bytes(1500, 0), 0, DICT_ERR_NOT_DICTIONARY, 0},
      {"1023 bytes", Bytes(1023, 0), 0, DICT_ERR_NOT_DICTIONARY, 0},
      {"1025 bytes", Bytes(1025, 0), 0, DICT_ERR_NOT_DICTIONARY, 0},
      {"type 3", block0_with({0x03, 0x01}), 0, DICT_ERR_NOT_DICTIONARY, 0},
      {"language 2 while 1 is current", block0_with({0x05, 0x02}), 0, DICT_ERR_LANGUAGE, 0},
      {"revision 5 of language 1", block0_with({}), 0, 0, 1},
      {"two blocks", two_blocks, 0, 0, 1},
      {"older header form", older, 0, 0, 1},
      {"older header form, strict", older, DICT_STRICT, DICT_ERR_NOT_DICTIONARY, 0},
      {"older header form of language 2", block0_with({0x02, 0x00}), 0, DICT_ERR_LANGUAGE, 0},
      {"used length 4", block0_with({0x05, 0x01, 0x04, 0x80}), 0, DICT_ERR_NOT_DICTIONARY, 0},
      {"used length 1026", block0_with({0x05, 0x01, 0x02, 0x84}), 0, DICT_ERR_NOT_DICTIONARY, 0},
      {"odd used length", block0_with({0x05, 0x01, 0x0B, 0x80}), 0, DICT_ERR_NOT_DICTIONARY, 0},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path("f.dic"), c.content);
    int before = open_descriptors();
    CustomDictionary* d = open("f.dic", c.flags);
    if (c.error == 0) {
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->type, 5);
      EXPECT_EQ(d->language, c.language);
      EXPECT_EQ(d->block_count, static_cast<int32_t>(c.content.size() / BLOCK_SIZE));
      EXPECT_EQ(d->state & DICT_READ_ONLY, 0);
      EXPECT_EQ(close(d), 0);
    } else {
      EXPECT_EQ(d, nullptr);
      EXPECT_EQ(open_error_, c.error);
      EXPECT_EQ(open_descriptors(), before) << "the file is closed again";
    }
    EXPECT_EQ(read_file(path("f.dic")), c.content) << "opening changes nothing";
  }
}

TEST_F(DictTest, OpeningAFileBeyondTheLargestBlockNumberFails) {
  Bytes b0 = block0_with({});
  write_file(path("huge.dic"), b0);
  // 32769 blocks: its block count would not fit the block numbers.
  std::filesystem::resize_file(path("huge.dic"), static_cast<uintmax_t>(MAX_BLOCK_COUNT + 1) * BLOCK_SIZE);
  EXPECT_EQ(open("huge.dic", 0), nullptr);
  EXPECT_EQ(open_error_, DICT_ERR_NOT_DICTIONARY);
  std::filesystem::resize_file(path("huge.dic"), static_cast<uintmax_t>(MAX_BLOCK_COUNT) * BLOCK_SIZE);
  CustomDictionary* d = open("huge.dic", 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->block_count, MAX_BLOCK_COUNT);
}

TEST_F(DictTest, OpeningFailsWithoutAFileOrALanguage) {
  EXPECT_EQ(open("missing.dic", 0), nullptr);
  EXPECT_EQ(open_error_, DICT_ERR_OPEN);
  EXPECT_EQ(open("no/such/dir.dic", DICT_CREATE), nullptr);
  EXPECT_EQ(open_error_, DICT_ERR_OPEN);

  test_language_load(0);
  write_file(path("zero.dic"), Bytes(BLOCK_SIZE, 0));
  EXPECT_EQ(open("zero.dic", 0), nullptr) << "type 0 language 0 must not pass for the absent language";
  EXPECT_EQ(open_error_, DICT_ERR_LANGUAGE);
  EXPECT_EQ(open("new.dic", DICT_CREATE), nullptr) << "no sentinel without a language";
  EXPECT_EQ(open_error_, DICT_ERR_LANGUAGE);
}

TEST_F(DictTest, AFileThatOnlyReadsOpensReadOnlyAndRefusesInsertion) {
  write_file(path("ro.dic"), block0_with({}));
  // The open for update fails (the seam stands in for a missing write
  // permission, which root would not feel); the open for reading succeeds.
  block_file_fault_arm(FAULT_OPEN, 1, FAULT_ONCE);
  CustomDictionary* d = open("ro.dic", 0);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(block_file_fault_fired());
  EXPECT_EQ(d->state, DICT_READ_ONLY);
  EXPECT_EQ(dict_insert_stored(stored_word({0x0D, 0x1E}).data(), 1, d), -1);
  EXPECT_EQ(dict_last_error(d), DICT_ERR_OPEN);
  EXPECT_EQ(close(d), 0);
  EXPECT_EQ(read_file(path("ro.dic")), block0_with({}));

  if (geteuid() != 0) {
    chmod(path("ro.dic").c_str(), 0444);
    d = open("ro.dic", 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->state, DICT_READ_ONLY);
    EXPECT_EQ(close(d), 0);
  }

  d = open("ro.dic", DICT_READ_ONLY);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->state, DICT_READ_ONLY);
  EXPECT_EQ(dict_insert_stored(stored_word({0x0D, 0x1E}).data(), 1, d), -1);
  EXPECT_EQ(dict_last_error(d), DICT_ERR_OPEN);
}

TEST_F(DictTest, FailedHandlesAreNotUsable) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(dict_usable(d), 1);
  d->state |= DICT_FAILED;
  EXPECT_EQ(dict_usable(d), 0);
  EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK);
  EXPECT_EQ(dict_usable(nullptr), 0);
  EXPECT_EQ(dict_insert_stored(stored_word({0x20, 0x20}).data(), 1, nullptr), -1);
}

TEST_F(DictTest, CloseWithAFailingWriteBackStillClosesAndReleases) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  int before = open_descriptors();
  block_file_fault_arm(FAULT_WRITE, 1, FAULT_ONCE);
  std::erase(open_, d);
  EXPECT_EQ(dict_close(d), -1);
  EXPECT_EQ(open_descriptors(), before - 1) << "the file is closed";
}

TEST_F(DictTest, CloseAfterAFailedWriteBackForgetsEveryRemainingSlot) {
  // Several dirty blocks: the flush fails on the first and leaves the rest.
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 300; i++) {
    Bytes w = stored_word({0x10 + i / 40, 0x10 + i % 40, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25});
    ASSERT_EQ(dict_insert_stored(w.data(), 1, d), 0);
  }
  ASSERT_GT(d->block_count, 3);
  block_file_fault_arm(FAULT_WRITE, 1, FAULT_ONCE);
  std::erase(open_, d);
  EXPECT_EQ(dict_close(d), -1);
}

TEST_F(DictTest, CloseReportsAFailedCloseOfTheFile) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  block_file_fault_arm(FAULT_CLOSE, 1, FAULT_ONCE);
  std::erase(open_, d);
  EXPECT_EQ(dict_close(d), -1);
}

// ---- Node walk -----------------------------------------------------------

TEST_F(DictTest, WalkOfTheNewNodeReadsTheSentinelOnce) {
  CustomDictionary* d = open("a.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(node_load(d, 0, CACHE_LOAD), 1);
  NodeCursor& c = node_cursor(d);
  EXPECT_EQ(c.used_length, 10);
  EXPECT_NE(node_is_leaf(d), 0);
  ASSERT_EQ(node_next_entry(d), 1);
  EXPECT_EQ(Bytes(c.word, c.word + c.word_end + 1), stored_word({0x0C, 0x0C}));
  EXPECT_EQ(c.value, 0);
  EXPECT_EQ(c.entry_start, 4);
  EXPECT_EQ(node_next_entry(d), 0);
  EXPECT_EQ(c.value, 0);
  EXPECT_EQ(c.entry_start, 10);
  EXPECT_EQ(node_next_entry(d), 0);
}

TEST_F(DictTest, WalkRebuildsWordsFromDropCountsAndSuffixes) {
  Bytes node(BLOCK_SIZE, 0);
  const uint8_t bytes[] = {0x05, 0x01, 0x10, 0x80,               // leaf, used 16
                           0x07, 0x00, 0x00, 0x0D, 0x1E, 0x00,   // 0D 1E
                           0x09, 0x00, 0x01, 0x20, 0x00, 0x00};  // drop 1, suffix 20, filler
  std::memcpy(node.data(), bytes, sizeof bytes);
  write_file(path("w.dic"), node);
  CustomDictionary* d = open("w.dic", 0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(node_load(d, 0, CACHE_LOAD), 1);
  NodeCursor& c = node_cursor(d);
  ASSERT_EQ(node_next_entry(d), 1);
  EXPECT_EQ(Bytes(c.word, c.word + c.word_end + 1), stored_word({0x0D, 0x1E}));
  EXPECT_EQ(c.value, 7);
  ASSERT_EQ(node_next_entry(d), 1);
  EXPECT_EQ(Bytes(c.word, c.word + c.word_end + 1), stored_word({0x0D, 0x20}));
  EXPECT_EQ(c.value, 9);
  EXPECT_EQ(c.entry_start, 10);
  EXPECT_EQ(node_next_entry(d), 0);
  EXPECT_EQ(c.entry_start, 16);
  EXPECT_EQ(d->state & DICT_FAILED, 0);
}

TEST_F(DictTest, WalkRefusesBrokenEntriesWithoutReadingPastThem) {
  struct Broken {
    const char* name;
    Bytes entries;  // from offset 4; the used length ends them
  };
  const Broken cases[] = {
      {"first entry drops bytes", {0x00, 0x00, 0x01, 0x0C, 0x0C, 0x00}},
      {"drop beyond the previous word", {0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00, 0x01, 0x00, 0x03, 0x20, 0x00, 0x00}},
      {"suffix not ended within the used length", {0x00, 0x00, 0x00, 0x0C, 0x0C, 0x0C}},
  };
  for (const Broken& b : cases) {
    SCOPED_TRACE(b.name);
    Bytes node(BLOCK_SIZE, 0);
    node[0] = 5;
    node[1] = 1;
    size_t used = 4 + b.entries.size();
    put16(&node[2], static_cast<uint16_t>(NODE_LEAF | used));
    std::memcpy(&node[4], b.entries.data(), b.entries.size());
    // Non-zero bytes right after the used length would be read by an
    // unbounded scan.
    for (size_t i = used; i < BLOCK_SIZE; i++) node[i] = 0x33;
    write_file(path("b.dic"), node);
    CustomDictionary* d = open("b.dic", 0);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(node_load(d, 0, CACHE_LOAD), 1);
    int entries = 0;
    while (node_next_entry(d) == 1) entries++;
    EXPECT_LE(entries, 1);
    EXPECT_EQ(dict_last_error(d), DICT_ERR_NOT_DICTIONARY);
    EXPECT_NE(d->state & DICT_FAILED, 0);
    EXPECT_EQ(dict_insert_stored(stored_word({0x0D, 0x1E}).data(), 1, d), -1);
    EXPECT_EQ(dict_last_error(d), DICT_ERR_BLOCK);
    EXPECT_EQ(close(d), 0);
  }
}

TEST_F(DictTest, WalkRefusesAWordLongerThanTheBuffer) {
  // Two entries that together rebuild 66 bytes.
  Bytes node(BLOCK_SIZE, 0);
  node[0] = 5;
  node[1] = 1;
  uint8_t* o = &node[4];
  Bytes first(65, 0x20);
  first.push_back(0);
  o = entry_write(o, 0, nullptr, first.data());
  *o++ = 1;
  *o++ = 0;
  *o++ = 0;  // drop 0: keeps 65 bytes
  *o++ = 0x21;
  *o++ = 0;
  *o++ = 0;
  put16(&node[2], static_cast<uint16_t>(NODE_LEAF | (o - node.data())));
  write_file(path("long.dic"), node);
  CustomDictionary* d = open("long.dic", 0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(node_load(d, 0, CACHE_LOAD), 1);
  EXPECT_EQ(node_next_entry(d), 1);
  EXPECT_EQ(node_next_entry(d), 0);
  EXPECT_EQ(dict_last_error(d), DICT_ERR_NOT_DICTIONARY);
}

// ---- Order and entries --------------------------------------------------

TEST(StoredWordCompare, OrderOfBytesWithMarkersSkipped) {
  struct Case {
    Bytes a, b;
    int sign;
  };
  const Case cases[] = {
      {stored_word({0x0D, 0x02, 0x1E}), stored_word({0x0D, 0x1E}), 0},
      {stored_word({0x0D, 0x01, 0x1E}), stored_word({0x0D, 0x1E}), 0},
      {stored_word({0x0D, 0x1E}), stored_word({0x0D, 0x1E, 0x14}), -1},
      {stored_word({0x0D, 0x1F}), stored_word({0x0D, 0x1E, 0x14}), 1},
      {stored_word({0x0D, 0x1E}), stored_word({0x0D, 0x1E}), 0},
      {stored_word({0x0D, 0x1E}), stored_word({0x0D, 0x03, 0x1E}), 0},
      {stored_word({0x0C, 0x0C}), stored_word({0x0C, 0x0C, 0x0D}), -1},
      {stored_word({0xF0}), stored_word({0x10}), 1},  // unsigned bytes
      // One level only: the byte after a marker is compared as it is.
      {stored_word({0x0D, 0x01, 0x02, 0x1E}), stored_word({0x0D, 0x02, 0x1E}), -1},
      {stored_word({0x0D, 0x01, 0x02, 0x1E}), stored_word({0x0D, 0x1E}), -1},
      {stored_word({0x0D, 0x1E, 0x04, 0x61}), stored_word({0x0D, 0x1E, 0x04, 0x62}), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex_bytes(c.a) + " vs " + hex_bytes(c.b));
    int r = stored_word_compare(c.a.data(), c.b.data());
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    int back = stored_word_compare(c.b.data(), c.a.data());
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

TEST(EntryWrite, CompressionAndFiller) {
  struct Case {
    const char* name;
    Bytes previous;  // empty: none
    Bytes word;
    uint16_t value;
    Bytes expected;
  };
  const Case cases[] = {
      {"shares nothing", stored_word({0x0C, 0x0C}), stored_word({0x0D, 0x1E, 0x14, 0x2D}), 1,
       {0x01, 0x00, 0x02, 0x0D, 0x1E, 0x14, 0x2D, 0x00}},
      {"odd suffix gets a filler", stored_word({0x0D, 0x1E, 0x14, 0x30, 0x21}),
       stored_word({0x0D, 0x1E, 0x14, 0x30, 0x21, 0x04, 0x61, 0x42}), 0x10,
       {0x10, 0x00, 0x00, 0x04, 0x61, 0x42, 0x00, 0x00}},
      {"no previous word", {}, stored_word({0x0C, 0x0C}), 0, {0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00}},
      {"last byte differs", stored_word({0x0D, 0x1E, 0x14}), stored_word({0x0D, 0x1E, 0x15}), 0x0203,
       {0x03, 0x02, 0x01, 0x15, 0x00, 0x00}},
      {"marker splits the shared run", stored_word({0x0D, 0x1E}), stored_word({0x0D, 0x02, 0x1E, 0x14}), 7,
       {0x07, 0x00, 0x01, 0x02, 0x1E, 0x14, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t out[80];
    std::memset(out, 0xEE, sizeof out);
    uint8_t* end = entry_write(out, c.value, c.previous.empty() ? nullptr : c.previous.data(), c.word.data());
    ASSERT_EQ(end - out, static_cast<long>(c.expected.size()));
    EXPECT_EQ(Bytes(out, end), c.expected);
    EXPECT_EQ(out[c.expected.size()], 0xEE) << "nothing written past the entry";
  }
}

TEST(CommonPrefix, CountsSharedLeadingBytes) {
  EXPECT_EQ(common_prefix_length(stored_word({1, 2, 3}).data(), stored_word({1, 2, 4}).data()), 2);
  EXPECT_EQ(common_prefix_length(stored_word({1, 2}).data(), stored_word({1, 2, 4}).data()), 2);
  EXPECT_EQ(common_prefix_length(stored_word({1, 2}).data(), stored_word({1, 2}).data()), 2);
  EXPECT_EQ(common_prefix_length(stored_word({}).data(), stored_word({1}).data()), 0);
  EXPECT_EQ(common_prefix_length(stored_word({5}).data(), stored_word({1}).data()), 0);
}

}  // namespace

namespace {

// The order by its definition, one byte at a time: a marker byte 1-3 is
// replaced by the byte after it. The engine's compare takes a shortcut over
// equal raw bytes; over many words full of markers both must agree.
int reference_compare(const uint8_t* a, const uint8_t* b) {
  for (;;) {
    int x = *a++;
    if (x >= 1 && x <= 3) x = *a++;
    int y = *b++;
    if (y >= 1 && y <= 3) y = *b++;
    if (y == 0 || x != y) return x - y;
  }
}

int sign(int v) { return (v > 0) - (v < 0); }

TEST(StoredWordCompare, AgreesWithTheOrderByDefinition) {
  std::mt19937 rng(11);
  auto word = [&rng]() {
    Bytes w;
    int n = static_cast<int>(rng() % 8);
    for (int i = 0; i < n; i++) w.push_back(static_cast<uint8_t>(1 + rng() % 5));  // markers and 4, 5
    w.push_back(0);
    return w;
  };
  for (int i = 0; i < 200000; i++) {
    Bytes a = word();
    Bytes b = word();
    ASSERT_EQ(sign(stored_word_compare(a.data(), b.data())), sign(reference_compare(a.data(), b.data())))
        << hex_bytes(a) << " / " << hex_bytes(b);
  }
}

}  // namespace
