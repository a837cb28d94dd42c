// The revision 4 reader: opening and its error codes, the cache and its
// victim walk, the iteration, decoding, the display form, and refusal of
// files that no writer makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "format/status.h"
#include "legacy/rev4_reader.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"
#include "tools/lib/word_lists.h"

namespace {

std::string str(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p)); }
const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.c_str()); }

void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

struct Word {
  std::string decoded;
  uint16_t flags;
};

struct Listing {
  std::vector<Word> words;
  int16_t end;
};

std::string display(const std::string& decoded, uint16_t flags) {
  std::vector<uint8_t> out(2 * decoded.size() + 2);
  rev4_apply_case(bytes_of(decoded), flags, out.data());
  return str(out.data());
}

// Decodes key bytes and `codes`; "<refused>" when refused.
std::string decode(const std::string& codes) {
  std::string stored = "KK" + codes;
  std::vector<uint8_t> w(stored.begin(), stored.end());
  w.push_back(0);
  if (rev4_decode(w.data()) != 0) return w[0] == 0 ? "<refused>" : "<refused, not emptied>";
  return str(w.data());
}

// Block 0 of the worked example: the sentinel, cat and Cats.
Bytes worked_example() {
  Bytes b(1024, 0xAA);
  const uint8_t head[] = {0x01, 0x00, 0x1A, 0x80, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00,
                          0x00, 0x00, 0x02, 0x41, 0x42, 0x0F, 0x0C, 0x2D, 0x00, 0x77,
                          0x02, 0x00, 0x00, 0x2B, 0x00, 0x77};
  std::memcpy(b.data(), head, sizeof head);
  return b;
}

class Rev4ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { block_file_fault_disarm(); }
  void TearDown() override {
    block_file_fault_disarm();
    for (Rev4Source* s : open_) rev4_close(s);
  }

  std::string write(const Bytes& bytes, const std::string& name) {
    write_file(dir_.file(name), bytes);
    return dir_.file(name);
  }

  Rev4Source* open_bytes(const Bytes& bytes, const std::string& name = "user.lex") {
    Rev4Source* s = rev4_open(write(bytes, name).c_str(), 0, &open_error_);
    if (s != nullptr) open_.push_back(s);
    return s;
  }

  void close(Rev4Source* s) {
    open_.erase(std::find(open_.begin(), open_.end(), s));
    EXPECT_EQ(rev4_close(s), 0);
  }

  Listing list(Rev4Source* s, size_t bound = 2000000) {
    Listing l{{}, 0};
    uint8_t out[REV4_WORD_SIZE];
    uint16_t flags = 0;
    for (size_t i = 0; i <= bound; i++) {
      int16_t r = rev4_next_word(out, s, &flags, i == 0);
      if (r != 0) {
        l.end = r;
        return l;
      }
      l.words.push_back(Word{str(out), flags});
    }
    ADD_FAILURE() << "no end after " << bound << " words";
    return l;
  }

  TempDir dir_;
  std::vector<Rev4Source*> open_;
  int16_t open_error_ = 0;
};

TEST_F(Rev4ReaderTest, WorkedExampleGivesCatThenCats) {
  Rev4Source* s = open_bytes(worked_example());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->language, 1);
  EXPECT_EQ(s->block_count, 1);
  uint8_t out[REV4_WORD_SIZE];
  uint16_t flags = 0;
  ASSERT_EQ(rev4_next_word(out, s, &flags, 1), 0);
  EXPECT_EQ(str(out), "cat");
  EXPECT_EQ(flags, 0x0800);
  ASSERT_EQ(rev4_next_word(out, s, &flags, 0), 0);
  EXPECT_EQ(str(out), "cats");
  EXPECT_EQ(flags, 0x0802);
  EXPECT_EQ(display("cats", flags), "Cats");
  std::memcpy(out, "xy", 3);
  flags = 0x1234;
  EXPECT_EQ(rev4_next_word(out, s, &flags, 0), -2) << "block 0 has no next leaf";
  EXPECT_EQ(str(out), "xy");
  EXPECT_EQ(flags, 0x1234);
  // Past the end the current leaf is none, which cannot be fetched.
  EXPECT_EQ(rev4_next_word(out, s, &flags, 0), -1);
  EXPECT_EQ(rev4_error(s), DICT_ERR_BLOCK);
  EXPECT_EQ(s->flags & REV4_READ_FAILED, REV4_READ_FAILED);
}

TEST_F(Rev4ReaderTest, DecodingCases) {
  struct Case {
    const char* name;
    std::string codes;
    const char* decoded;
  };
  const Case cases[] = {
      {"codes 33 and 6 give ll", "\x21\x06", "ll"},
      {"code 7 repeats too", "\x0C\x07", "aa"},
      {"repeat after a mark keeps the letter", "\x21\x01\x06", "l\x04l"},
      {"codes 4 and 5 give nothing", "\x0F\x04\x05\x0C", "ca"},
      {"literal tail ends the word", "\x08\x4D\x63", "Mc"},
      {"literal tail replaces what came before", "\x21\x0C\x08\x4D\x63", "Mc"},
      {"literal tail may hold any byte", "\x08\x33\xA4\x01", "3\xA4\x01"},
      {"marks, space, apostrophe, hyphen", "\x01\x02\x03\x09\x0A\x0B", "\x04\x05\x06 '-"},
      {"last letters of the table", "\x38\x39", "yz"},
      {"no codes", "", ""},
      {"code 58 is past the table", "\x0C\x3A", "<refused>"},
      {"highest byte", "\xFF", "<refused>"},
      {"repeat before any letter", "\x06\x0C", "<refused>"},
      {"repeat after only a mark", "\x01\x07", "<refused>"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.codes), c.decoded) << c.name;
  uint8_t shorter[] = {'K', 0};
  EXPECT_EQ(rev4_decode(shorter), -1);
}

TEST_F(Rev4ReaderTest, DisplayFormCases) {
  struct Case {
    std::string word;
    uint16_t flags;
    std::string shown;
  };
  const Case cases[] = {
      {"usa", 0x000B, "U.S.A."},
      {"ab", 0x000A, "A.b."},
      {"etc", 0x0014, "etc."},
      {"McD", 0x0010, "McD"},
      {"mr", 0x0006, "Mr."},
      {"don't", 0x0003, "DON'T"},
      {"x-ray", 0x0803, "X-RAY"},
      {"cats", 0x0801, "cats"},
      {"", 0x0006, "."},
      {"", 0x000A, ""},
      // The marks never take the period of 0x0008, the first one included.
      {"\x04" "ab", 0x0008, "\x04" "a.b."},
      {"a\x05" "b\x06\x07", 0x0009, "a.\x05" "b.\x06\x07"},
      {"\x05" "ab", 0x000A, "\x05" "a.b."},
      // Only a to z become capitals: a leading blank, apostrophe, hyphen or
      // byte from 0x80 up stays as it is.
      {" ab", 0x0002, " ab"},
      {"'tis", 0x0002, "'tis"},
      {"-ab", 0x0002, "-ab"},
      {"\xA4" "ab", 0x0002, "\xA4" "ab"},
      {"\xA4" "ab", 0x0003, "\xA4" "AB"},
      {"a b\xE9", 0x0003, "A B\xE9"},
  };
  for (const Case& c : cases) EXPECT_EQ(display(c.word, c.flags), c.shown) << c.word << " " << c.flags;

  // 62 characters with a period after each and one after the word: 126
  // bytes with the terminator.
  std::string longest(REV4_STORED_MAX - 2, 'x');
  std::vector<uint8_t> out(REV4_DISPLAY_SIZE);
  rev4_apply_case(bytes_of(longest), 0x000C, out.data());
  EXPECT_EQ(REV4_DISPLAY_SIZE, 126);
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(out.data())), 125u);
}

TEST_F(Rev4ReaderTest, OpeningFailures) {
  struct Case {
    const char* name;
    Bytes bytes;
    int16_t error;
  };
  auto with_language = [](uint16_t code) {
    Bytes b = worked_example();
    put16(b, 0, code);
    return b;
  };
  const Case cases[] = {
      {"empty file", Bytes(), DICT_ERR_BLOCK},
      {"1023 bytes", Bytes(1023, 0), DICT_ERR_NOT_DICTIONARY},
      {"1025 bytes", Bytes(1025, 0), DICT_ERR_NOT_DICTIONARY},
      {"1500 bytes", Bytes(1500, 0), DICT_ERR_NOT_DICTIONARY},
      {"language 2", with_language(2), DICT_ERR_LANGUAGE},
      {"language 3", with_language(3), DICT_ERR_LANGUAGE},
      {"language 0", with_language(0), DICT_ERR_NOT_DICTIONARY},
      {"language 4", with_language(4), DICT_ERR_NOT_DICTIONARY},
      {"language 0x0101", with_language(0x0101), DICT_ERR_NOT_DICTIONARY},
      {"language 0xFFFF", with_language(0xFFFF), DICT_ERR_NOT_DICTIONARY},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open_bytes(c.bytes), nullptr) << c.name;
    EXPECT_EQ(open_error_, c.error) << c.name;
  }
  int16_t error = 0;
  EXPECT_EQ(rev4_open(dir_.file("missing").c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, DICT_ERR_OPEN);

  const std::string good = write(worked_example(), "good");
  block_file_fault_arm(FAULT_ALLOC, 1, FAULT_ONCE);
  EXPECT_EQ(rev4_open(good.c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, DICT_ERR_NO_MEMORY);
  for (unsigned op : {FAULT_SEEK, FAULT_TELL}) {
    block_file_fault_arm(op, 1, FAULT_ONCE);
    EXPECT_EQ(rev4_open(good.c_str(), 0, &error), nullptr) << op;
    EXPECT_EQ(error, DICT_ERR_BLOCK) << op;
  }
  block_file_fault_arm(FAULT_READ, 1, FAULT_ONCE);
  EXPECT_EQ(rev4_open(good.c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, DICT_ERR_BLOCK);
  Rev4Source* s = rev4_open(good.c_str(), 0, &error);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(error, 0) << "a success says so";
  rev4_close(s);
}

TEST_F(Rev4ReaderTest, ReadOnlyFileOpensWithItsFlag) {
  const std::string name = write(worked_example(), "a");
  block_file_fault_arm(FAULT_OPEN, 1, FAULT_ONCE);
  Rev4Source* s = rev4_open(name.c_str(), 0x0001);
  ASSERT_NE(s, nullptr);
  open_.push_back(s);
  EXPECT_EQ(s->flags, 0x0041);
  EXPECT_EQ(rev4_cache_in_use(&s->cache, 0)->mode, 0x21);
  EXPECT_EQ(rev4_cache_in_use(&s->cache, 0)->age, 1);
  Rev4Source* t = open_bytes(worked_example(), "b");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->flags, 0);
  EXPECT_EQ(rev4_cache_in_use(&t->cache, 0)->mode, 0x31);
}

class Rev4CacheTest : public Rev4ReaderTest {
 protected:
  void SetUp() override {
    Rev4ReaderTest::SetUp();
    rev4_cache_init(&cache_);
    Bytes b(8 * 1024);
    for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>(i / 1024 + 1);
    file_ = block_file_open(write(b, "blocks").c_str(), OPEN_READ);
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    block_file_close(file_);
    Rev4ReaderTest::TearDown();
  }
  int slot_of(const uint8_t* buffer) const { return rev4_cache_slot_of(&cache_, buffer); }
  // The slot `rank` places from the most recently used one, by number (-1
  // past the last).
  int in_use(int rank) const {
    const Rev4CacheSlot* slot = rev4_cache_in_use(&cache_, rank);
    return slot == nullptr ? -1 : slot_of(slot->buffer);
  }
  uint8_t* get(int16_t block, BlockFile* file, uint8_t mode) { return rev4_get_block(&cache_, block, file, mode); }
  const Rev4CacheSlot& slot(int index) const { return *rev4_cache_slot(&cache_, index); }
  BlockFile* file_ = nullptr;
  Rev4Cache cache_;
};

TEST_F(Rev4CacheTest, FreeSlotsGoInOrderAndHitsDoNotRead) {
  std::vector<int> order;
  for (int16_t b = 0; b < 4; b++) {
    uint8_t* buf = get(b, file_, 0x20);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf[0], b + 1);
    order.push_back(slot_of(buf));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  block_file_stats_reset();
  uint8_t* again = get(1, file_, 0x23);
  EXPECT_EQ(slot_of(again), 1);
  EXPECT_EQ(block_file_stats().reads, 0);
  EXPECT_EQ(in_use(0), 1);
  EXPECT_EQ(slot(1).age, 3);
  EXPECT_EQ(slot(1).mode, 0x20) << "the mode of the fetch that read it";
}

TEST_F(Rev4CacheTest, VictimWalk) {
  struct Case {
    const char* name;
    uint8_t modes[4];        // fetched in this order: the first ends least recently used
    int victim;              // position of the victim from the least recently used end
    uint8_t ages_after[4];   // ages of the four, same order, after the walk
  };
  const Case cases[] = {
      // The walk visits all four (new ages 2, 4, 1, 1) and takes the oldest.
      {"ages 1 3 0 0", {0x21, 0x23, 0x20, 0x20}, 1, {2, 0, 1, 1}},
      // An age of 4 stops the walk at once.
      {"ages 4 0 0 0", {0x24, 0x20, 0x20, 0x20}, 0, {0, 0, 0, 0}},
      // On equal ages the slot visited first stays the best.
      {"ages 2 0 2 0", {0x22, 0x20, 0x22, 0x20}, 0, {0, 1, 3, 1}},
      {"ages 0 3 4 0", {0x20, 0x23, 0x24, 0x20}, 2, {1, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    rev4_cache_init(&cache_);
    int held[4];  // the slot number of each block fetched
    for (int i = 0; i < 4; i++) {
      uint8_t* buf = get(static_cast<int16_t>(i), file_, c.modes[i]);
      ASSERT_NE(buf, nullptr);
      held[i] = slot_of(buf);
    }
    uint8_t* buf = get(7, file_, 0x22);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf[0], 8) << c.name;
    EXPECT_EQ(slot_of(buf), held[c.victim]) << c.name;
    EXPECT_EQ(slot(held[c.victim]).block, 7) << c.name;
    EXPECT_EQ(slot(held[c.victim]).age, 2) << c.name;
    for (int i = 0; i < 4; i++) {
      if (i != c.victim) {
        EXPECT_EQ(slot(held[i]).age, c.ages_after[i]) << c.name << " slot " << i;
      }
    }
  }
}

TEST_F(Rev4CacheTest, FailedReadGivesTheSlotBack) {
  for (int16_t b = 0; b < 4; b++) ASSERT_NE(get(b, file_, 0x20), nullptr);
  // Block 8 lies past the end: the victim is read over and goes back free.
  EXPECT_EQ(get(8, file_, 0x20), nullptr);
  int used = 0;
  while (in_use(used) >= 0) used++;
  EXPECT_EQ(used, 3);
  // The next miss takes the freed slot without a walk; the others keep theirs.
  uint8_t* buf = get(5, file_, 0x20);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(buf[0], 6);
  for (int16_t b = 1; b < 4; b++) {
    block_file_stats_reset();
    ASSERT_NE(get(b, file_, 0x20), nullptr);
    EXPECT_EQ(block_file_stats().reads, 0) << b;
  }
}

TEST_F(Rev4ReaderTest, RoundTripOfARealWordList) {
  std::vector<std::string> words;
  for (const std::string& line : read_word_list(AMERICAN_WORDS)) {
    std::string w;
    if (utf8_to_system(line, w)) words.push_back(w);
  }
  ASSERT_GT(words.size(), 100000u);
  for (const char* w : {"U.S.A.", "e.g.", "A.b.", "Ph.D.", "etc.", "Mr.", ".", "..", "NASA", "O'Neill", "3D",
                        "a.B.", "New York", "\x04hy\x05phen", "\x06" "a.b.", "L'ALLEE", "mm-hmm", "x\x07y"}) {
    words.push_back(w);
  }
  struct Shape {
    int node_limit;
    size_t take;
    int min_levels;
  };
  for (const Shape& shape : {Shape{1024, words.size(), 3}, Shape{120, 4000, 4}, Shape{0, 600, 8}}) {
    // An even sample of the list, across its capitals and small letters.
    std::vector<std::string> some;
    for (size_t i = 0; i < shape.take; i++) some.push_back(words[i * words.size() / shape.take]);
    LegacyOptions options;
    options.node_limit = shape.node_limit;
    LegacyFile file = write_rev4_file(some, options);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_GE(file.levels, shape.min_levels);
    // Every word fits (through a literal tail if need be); only repeats of a
    // stored form are left out.
    std::set<std::string> stored;
    for (const LegacyEntry& e : file.entries) stored.insert(e.stored);
    for (const std::string& r : file.refused) {
      std::string form;
      uint16_t flags = 0;
      EXPECT_TRUE(rev4_encode_word(r, &form, &flags) && stored.count(form) == 1) << r;
    }
    std::set<uint16_t> kinds;
    for (const LegacyEntry& e : file.entries) kinds.insert(e.flags);
    EXPECT_TRUE(kinds.count(0) && kinds.count(2) && kinds.count(3) && kinds.count(0x10)) << shape.node_limit;

    Rev4Source* s = open_bytes(file.bytes);
    ASSERT_NE(s, nullptr);
    Listing l = list(s);
    EXPECT_EQ(l.end, -2);
    ASSERT_EQ(l.words.size(), file.entries.size());
    for (size_t i = 0; i < l.words.size(); i++) {
      const LegacyEntry& e = file.entries[i];
      ASSERT_EQ(l.words[i].flags, e.flags | 0x0800) << e.word;
      ASSERT_EQ(display(l.words[i].decoded, l.words[i].flags), e.word) << i;
    }
    close(s);
  }
}

// (That a file of the sentinel alone gives no word is tested for every
// reader in reader_interface_test.)
TEST_F(Rev4ReaderTest, OtherLanguages) {
  LegacyFile empty = write_rev4_file({});
  ASSERT_TRUE(empty.ok);
  Rev4Source* s = open_bytes(empty.bytes);
  ASSERT_NE(s, nullptr);
  uint8_t out[REV4_WORD_SIZE];
  uint16_t flags = 0;

  LegacyOptions options;
  options.language = 2;
  LegacyFile other = write_rev4_file({"word"}, options);
  EXPECT_EQ(get16(other.bytes, 0), 2);
  EXPECT_EQ(open_bytes(other.bytes, "other"), nullptr);
  EXPECT_EQ(open_error_, DICT_ERR_LANGUAGE);

  // The refusal of the other file is no failure of the open source.
  EXPECT_EQ(rev4_next_word(out, s, &flags, 1), -2);
  EXPECT_EQ(rev4_error(s), 0);
}

TEST_F(Rev4ReaderTest, EachSourceKeepsItsOwnIterationAndCache) {
  LegacyOptions options;
  options.node_limit = 0;
  LegacyFile file = write_rev4_file({"alpha", "beta", "gamma", "delta", "epsilon"}, options);
  ASSERT_TRUE(file.ok);
  Rev4Source* a = open_bytes(file.bytes, "a");
  Rev4Source* b = open_bytes(worked_example(), "b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  uint8_t out[REV4_WORD_SIZE];
  uint16_t flags = 0;
  EXPECT_EQ(rev4_next_word(out, a, &flags, 0), -1) << "before any first call";
  EXPECT_EQ(rev4_error(a), DICT_ERR_OTHER_SOURCE);
  EXPECT_EQ(rev4_error(b), 0) << "the other source's error is its own";
  EXPECT_EQ(rev4_next_word(out, nullptr, &flags, 0), -1);
  // Interleaved, each walk gives its own file's words.
  ASSERT_EQ(rev4_next_word(out, a, &flags, 1), 0);
  EXPECT_EQ(str(out), file.entries[0].word);
  ASSERT_EQ(rev4_next_word(out, b, &flags, 1), 0);
  EXPECT_EQ(str(out), "cat");
  ASSERT_EQ(rev4_next_word(out, a, &flags, 0), 0);
  EXPECT_EQ(str(out), file.entries[1].word);
  ASSERT_EQ(rev4_next_word(out, b, &flags, 0), 0);
  EXPECT_EQ(str(out), "cats");
  for (size_t i = 2; i < file.entries.size(); i++) {
    ASSERT_EQ(rev4_next_word(out, a, &flags, 0), 0);
    EXPECT_EQ(str(out), file.entries[i].word);
  }
  EXPECT_EQ(rev4_next_word(out, a, &flags, 0), -2);
  EXPECT_EQ(rev4_next_word(out, b, &flags, 0), -2);
  // Neither cache holds a block of the other's file.
  for (int i = 0; rev4_cache_in_use(&a->cache, i) != nullptr; i++) {
    EXPECT_EQ(rev4_cache_in_use(&a->cache, i)->file, a->stream);
  }
  for (int i = 0; rev4_cache_in_use(&b->cache, i) != nullptr; i++) {
    EXPECT_EQ(rev4_cache_in_use(&b->cache, i)->file, b->stream);
  }

  // Closing one source leaves the other's walk where it was.
  ASSERT_EQ(rev4_next_word(out, a, &flags, 1), 0);
  ASSERT_EQ(rev4_next_word(out, b, &flags, 1), 0);
  close(b);
  ASSERT_EQ(rev4_next_word(out, a, &flags, 0), 0);
  EXPECT_EQ(str(out), file.entries[1].word);
}

TEST_F(Rev4ReaderTest, ContinuesAfterItsLeafWasPushedOut) {
  LegacyOptions options;
  options.node_limit = 60;
  std::vector<std::string> words;
  for (int i = 0; i < 200; i++) words.push_back("w" + std::to_string(1000 + i));
  LegacyFile file = write_rev4_file(words, options);
  ASSERT_TRUE(file.ok);
  Rev4Source* s = open_bytes(file.bytes);
  ASSERT_NE(s, nullptr);
  Bytes other(8 * 1024, 0x55);
  BlockFile* f = block_file_open(write(other, "other").c_str(), OPEN_READ);
  ASSERT_NE(f, nullptr);
  uint8_t out[REV4_WORD_SIZE];
  uint16_t flags = 0;
  for (size_t i = 0; i < file.entries.size(); i++) {
    ASSERT_EQ(rev4_next_word(out, s, &flags, i == 0), 0) << i;
    ASSERT_EQ(str(out), file.entries[i].word) << i;
    for (int16_t b = 0; b < 4; b++) ASSERT_NE(rev4_get_block(&s->cache, b, f, 0x20), nullptr);
  }
  EXPECT_EQ(rev4_next_word(out, s, &flags, 0), -2);
  block_file_close(f);
}

TEST_F(Rev4ReaderTest, DamagedFilesAreRefused) {
  std::vector<std::string> words;
  for (const std::string& line : read_word_list(AMERICAN_WORDS)) {
    std::string w;
    if (words.size() < 3000 && utf8_to_system(line, w)) words.push_back(w);
  }
  const LegacyDamage kinds[] = {LegacyDamage::leaf_chain_loop,    LegacyDamage::link_past_end,
                                LegacyDamage::drop_too_large,     LegacyDamage::code_outside_table,
                                LegacyDamage::entry_past_used,    LegacyDamage::length_not_multiple,
                                LegacyDamage::empty_leaf};
  for (LegacyDamage kind : kinds) {
    LegacyOptions options;
    options.node_limit = 300;
    options.damage = kind;
    LegacyFile file = write_rev4_file(words, options);
    const int k = static_cast<int>(kind);
    ASSERT_TRUE(file.ok && file.damaged) << k;
    Rev4Source* s = open_bytes(file.bytes);
    if (!file.opens) {
      EXPECT_EQ(s, nullptr) << k;
      EXPECT_EQ(open_error_, DICT_ERR_NOT_DICTIONARY) << k;
      continue;
    }
    ASSERT_NE(s, nullptr) << k;
    Listing l = list(s);
    EXPECT_EQ(l.end, -1) << k;
    EXPECT_EQ(rev4_error(s), DICT_ERR_NOT_DICTIONARY) << k;
    EXPECT_EQ(l.words.size(), file.fail_at) << k;
    for (size_t i = 0; i < l.words.size() && i < file.entries.size(); i++) {
      ASSERT_EQ(display(l.words[i].decoded, l.words[i].flags), file.entries[i].word) << k << " " << i;
    }
    uint8_t out[REV4_WORD_SIZE];
    uint16_t flags = 0;
    EXPECT_EQ(rev4_next_word(out, s, &flags, 0), -1) << k;
    EXPECT_EQ(rev4_error(s), DICT_ERR_BLOCK) << k << ": a failed iteration stays failed";
    close(s);
  }
}

TEST_F(Rev4ReaderTest, EditedNodesAreRefused) {
  LegacyOptions options;
  options.node_limit = 0;
  std::vector<std::string> words;
  for (int i = 0; i < 12; i++) words.push_back(std::string("word") + static_cast<char>('a' + i));
  LegacyFile file = write_rev4_file(words, options);
  ASSERT_TRUE(file.ok);
  ASSERT_GE(file.levels, 3);
  const size_t child_at = get16(file.bytes, 4) * 1024u;
  const size_t leaf_at = static_cast<size_t>(file.leaves[0]) * 1024;
  const uint16_t blocks = static_cast<uint16_t>(file.bytes.size() / 1024);
  struct Edit {
    const char* name;
    void (*apply)(Bytes&, size_t child_at, size_t leaf_at, uint16_t blocks);
  };
  const Edit edits[] = {
      {"root used length 3", [](Bytes& b, size_t, size_t, uint16_t) { put16(b, 2, 3); }},
      {"root used length 1025", [](Bytes& b, size_t, size_t, uint16_t) { put16(b, 2, 1025); }},
      {"root without an entry", [](Bytes& b, size_t, size_t, uint16_t) { put16(b, 2, 4); }},
      {"leaf used length 0x7FFF", [](Bytes& b, size_t, size_t leaf, uint16_t) { put16(b, leaf + 2, 0xFFFF); }},
      {"leftmost leaf without its sentinel",
       [](Bytes& b, size_t, size_t leaf, uint16_t) { put16(b, leaf + 2, 0x8000 | 4); }},
      {"child at the block count", [](Bytes& b, size_t, size_t, uint16_t n) { put16(b, 4, n); }},
      {"child negative", [](Bytes& b, size_t, size_t, uint16_t) { put16(b, 4, 0xFFFF); }},
      {"child is the root", [](Bytes& b, size_t c, size_t, uint16_t) { put16(b, c + 4, 0); }},
      {"descent loops between two nodes",
       [](Bytes& b, size_t c, size_t, uint16_t) { put16(b, c + 4, static_cast<uint16_t>(c / 1024)); }},
      {"next leaf is an interior node",
       [](Bytes& b, size_t c, size_t leaf, uint16_t) { put16(b, leaf, static_cast<uint16_t>(c / 1024)); }},
      {"next leaf is the root", [](Bytes& b, size_t, size_t leaf, uint16_t) { put16(b, leaf, 0); }},
      {"next leaf negative", [](Bytes& b, size_t, size_t leaf, uint16_t) { put16(b, leaf, 0x8000); }},
      {"stored word longer than 64 bytes",
       [](Bytes& b, size_t, size_t leaf, uint16_t) {
         // The sentinel, then a word of 70 appended bytes.
         put16(b, leaf + 2, 0x8000 | (4 + 6 + 3 + 70 + 1));
         b[leaf + 12] = 2;
         std::memset(&b[leaf + 13], 0x0C, 70);
         b[leaf + 13 + 70] = 0;
       }},
      {"terminator missing before the used length",
       [](Bytes& b, size_t, size_t leaf, uint16_t) {
         put16(b, leaf + 2, 0x8000 | 1024);
         std::memset(&b[leaf + 13], 0x0C, 1024 - 13);
       }},
      {"repeat before any letter",
       [](Bytes& b, size_t, size_t leaf, uint16_t) {
         // The first word after the sentinel: key bytes, then code 6.
         b[leaf + 12] = 2;
         b[leaf + 13] = 0x20;
         b[leaf + 14] = 0x20;
         b[leaf + 15] = 0x06;
         b[leaf + 16] = 0;
         put16(b, leaf + 2, 0x8000 | 18);
       }},
  };
  for (const Edit& e : edits) {
    Bytes b = file.bytes;
    e.apply(b, child_at, leaf_at, blocks);
    Rev4Source* s = open_bytes(b);
    ASSERT_NE(s, nullptr) << e.name;
    Listing l = list(s);
    EXPECT_EQ(l.end, -1) << e.name;
    EXPECT_EQ(rev4_error(s), DICT_ERR_NOT_DICTIONARY) << e.name;
    EXPECT_LT(l.words.size(), words.size()) << e.name;
    close(s);
  }
}

}  // namespace
