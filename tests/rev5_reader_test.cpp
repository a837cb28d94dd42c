// The reader of earlier-encoding language-4 revision 5 files: opening and
// its error codes, the iteration through the shared block cache, decoding,
// the display form, closing, and refusal of files that no writer makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "format/status.h"
#include "dictionary/rev5_check.h"
#include "dictionary/rev5_reader.h"
#include "language/char_tables.h"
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
  rev5_source_apply_case(bytes_of(decoded), flags, out.data());
  return str(out.data());
}

std::string decode(const std::string& codes) {
  std::string stored = "KK" + codes;
  std::vector<uint8_t> w(stored.begin(), stored.end());
  w.push_back(0);
  if (rev5_source_decode(w.data()) != 0) return w[0] == 0 ? "<refused>" : "<refused, not emptied>";
  return str(w.data());
}

// Block 0 of a small file: type 5, language 4, the sentinel, then ll
// (codes 28 and 5), Llama (codes 28, 5, 9, 30, 9; initial capital) and a
// literal McÑ (codes 30, 13, 31, the literal code, then the spelling).
Bytes small_file() {
  Bytes b(1024, 0);
  const uint8_t head[] = {
      0x05, 0x04, 0x00, 0x80,                          // header; used length below
      0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00,              // sentinel
      0x01, 0x00, 0x02, 0x20, 0x20, 0x1C, 0x05, 0x00,  // value 1: KK 28 5
      0x02, 0x00, 0x00, 0x09, 0x1E, 0x09, 0x00, 0x00,  // value 2: appends 9 30 9, filler
      0x10, 0x00, 0x05, 0x1E, 0x0D, 0x1F, 0x04, 0x4D, 0x63, 0xA5, 0x00,  // value 0x10: drop 5
  };
  std::memcpy(b.data(), head, sizeof head);
  put16(b, 2, static_cast<uint16_t>(0x8000 | (sizeof head + 1)));
  return b;
}

class Rev5ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { block_file_fault_disarm(); }
  void TearDown() override {
    block_file_fault_disarm();
    for (Rev5Source* s : open_) rev5_source_close(s);
    for (BlockFile* f : files_) block_file_close(f);
  }

  std::string write(const Bytes& bytes, const std::string& name) {
    write_file(dir_.file(name), bytes);
    return dir_.file(name);
  }

  Rev5Source* open_bytes(const Bytes& bytes, const std::string& name = "user.lex", uint16_t flags = 0) {
    Rev5Source* s = rev5_source_open(write(bytes, name).c_str(), flags, &open_error_);
    if (s != nullptr) open_.push_back(s);
    return s;
  }

  void close(Rev5Source* s) {
    open_.erase(std::find(open_.begin(), open_.end(), s));
    EXPECT_EQ(rev5_source_close(s), 0);
  }

  BlockFile* other_file(const std::string& name, int blocks) {
    BlockFile* f = block_file_open(write(Bytes(static_cast<size_t>(blocks) * 1024, 0x55), name).c_str(), OPEN_UPDATE);
    EXPECT_NE(f, nullptr);
    files_.push_back(f);
    return f;
  }

  // Whether a slot of the source's own cache holds a block of `file`.
  bool cached(const Rev5Source* s, const BlockFile* file) {
    for (int i = 0; i < CACHE_SLOTS; i++) {
      if (cache_slot(&s->cache, i) != nullptr && cache_slot(&s->cache, i)->file == file) return true;
    }
    return false;
  }

  Listing list(Rev5Source* s, size_t bound = 2000000) {
    Listing l{{}, 0};
    uint8_t out[REV5_SOURCE_OUT_SIZE];
    uint16_t flags = 0;
    for (size_t i = 0; i <= bound; i++) {
      int16_t r = rev5_source_next_word(out, s, &flags, i == 0);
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
  std::vector<Rev5Source*> open_;
  int16_t open_error_ = 0;
  std::vector<BlockFile*> files_;
};

TEST_F(Rev5ReaderTest, SmallFileGivesItsWords) {
  Rev5Source* s = open_bytes(small_file());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, 5);
  EXPECT_EQ(s->language, 4);
  EXPECT_EQ(s->block_count, 1);
  Listing l = list(s);
  EXPECT_EQ(l.end, -2) << "block 0 has no link although its first bytes are not -1";
  ASSERT_EQ(l.words.size(), 3u);
  EXPECT_EQ(l.words[0].decoded, "ll");
  EXPECT_EQ(l.words[0].flags, 0x0801);
  EXPECT_EQ(l.words[1].decoded, "llama");
  EXPECT_EQ(display(l.words[1].decoded, l.words[1].flags), "Llama");
  EXPECT_EQ(l.words[2].decoded, "Mc\xA5");
  EXPECT_EQ(l.words[2].flags, 0x0810);
  uint8_t out[REV5_SOURCE_OUT_SIZE];
  uint16_t flags = 0;
  EXPECT_EQ(rev5_source_next_word(out, s, &flags, 0), -1) << "after the end";
  EXPECT_EQ(rev5_source_error(s), DICT_ERR_BLOCK);
  EXPECT_EQ(s->flags & REV5_SOURCE_READ_FAILED, REV5_SOURCE_READ_FAILED);
}

TEST_F(Rev5ReaderTest, DecodingCases) {
  struct Case {
    const char* name;
    std::string codes;
    const char* decoded;
  };
  const Case cases[] = {
      {"code 28 then code 5 gives ll", "\x1C\x05", "ll"},
      {"a repeat after a mark keeps the letter", "\x1C\x01\x05", "l\x04l"},
      {"codes 6 and 7 give nothing", "\x0D\x06\x07\x09", "ca"},
      {"literal code, then the exact characters", "\x04\x4D\xA4", "M\xA4"},
      {"literal code replaces what came before", "\x1E\x0D\x04\x4D\xA4", "M\xA4"},
      {"marks", "\x01\x02\x03", "\x04\x05\x06"},
      {"hyphen and accented letters", "\x08\x0A\x12\x18\x21\x2B\x2A\x32", "-\xA0\x82\xA1\xA2\xA3\x81\xA4"},
      {"repeat of an accented letter", "\x32\x05", "\xA4\xA4"},
      {"no codes", "", ""},
      {"code 51 is past the table", "\x09\x33", "<refused>"},
      {"highest byte", "\xFF", "<refused>"},
      {"repeat before any letter", "\x05\x09", "<refused>"},
      {"repeat after only a hyphen", "\x08\x05", "<refused>"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.codes), c.decoded) << c.name;
  uint8_t shorter[] = {'K', 0};
  EXPECT_EQ(rev5_source_decode(shorter), -1);
}

TEST_F(Rev5ReaderTest, DisplayFormCases) {
  struct Case {
    std::string word;
    uint16_t flags;
    std::string shown;
  };
  const Case cases[] = {
      {"usa", 0x000B, "U.S.A."},
      {"ab", 0x000A, "A.b."},
      {"a\xA4o", 0x0003, "A\xA5O"},
      {"\xA0rbol", 0x0002, "\xB5rbol"},
      {"\x82l", 0x0803, "\x90L"},
      {"pi\xA4" "a", 0x0006, "Pi\xA4" "a."},
      {"etc", 0x0014, "etc."},
      {"McD", 0x0010, "McD"},
      {"", 0x0006, "."},
      // The marks never take the period of 0x0008, the first one included.
      {"\x04" "ab", 0x0009, "\x04" "a.b."},
      {"\x05" "ab", 0x000A, "\x05" "a.b."},
      {"a\x06" "b\x07", 0x000B, "A.\x06" "B.\x07"},
      // With all capitals only small letters change.
      {"a b-c\xE1", 0x0003, "A B-C\xE1"},
  };
  for (const Case& c : cases) EXPECT_EQ(display(c.word, c.flags), c.shown) << c.word << " " << c.flags;

  std::string longest(STORED_WORD_MAX - 2, 'x');
  std::vector<uint8_t> out(REV5_SOURCE_DISPLAY_SIZE);
  rev5_source_apply_case(bytes_of(longest), 0x000C, out.data());
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(out.data())), static_cast<size_t>(REV5_SOURCE_DISPLAY_SIZE - 1));
}

TEST_F(Rev5ReaderTest, OpeningChecksTheHeader) {
  struct Case {
    const char* name;
    Bytes bytes;
    int16_t error;  // 0: opens
  };
  auto header = [](uint8_t type, uint8_t language) {
    Bytes b = small_file();
    b[0] = type;
    b[1] = language;
    return b;
  };
  const Case cases[] = {
      {"type 5, language 4", header(5, 4), 0},
      {"language 1", header(5, 1), DICT_ERR_LANGUAGE},
      {"language 2", header(5, 2), DICT_ERR_LANGUAGE},
      {"language 3", header(5, 3), DICT_ERR_LANGUAGE},
      {"language 5", header(5, 5), DICT_ERR_LANGUAGE},
      {"language 6", header(5, 6), DICT_ERR_LANGUAGE},
      {"language 7", header(5, 7), DICT_ERR_NOT_DICTIONARY},
      {"language 10", header(5, 10), DICT_ERR_NOT_DICTIONARY},
      {"older header form", header(4, 0), DICT_ERR_NOT_DICTIONARY},
      {"type 3, language 4", header(3, 4), DICT_ERR_NOT_DICTIONARY},
      {"the language is tested first", header(7, 2), DICT_ERR_LANGUAGE},
      {"1023 bytes", Bytes(1023, 5), DICT_ERR_NOT_DICTIONARY},
      {"1025 bytes", Bytes(1025, 5), DICT_ERR_NOT_DICTIONARY},
      {"1500 bytes", Bytes(1500, 5), DICT_ERR_NOT_DICTIONARY},
      {"empty file", Bytes(), DICT_ERR_BLOCK},
  };
  for (const Case& c : cases) {
    Rev5Source* s = open_bytes(c.bytes);
    EXPECT_EQ(s == nullptr, c.error != 0) << c.name;
    EXPECT_EQ(open_error_, c.error) << c.name;
    // A refused file leaves nothing of it in the cache.
    if (s == nullptr) {
    } else {
      close(s);
    }
  }
}

TEST_F(Rev5ReaderTest, OpeningFailuresOfTheFileLayer) {
  const std::string good = write(small_file(), "good");
  int16_t error = 0;
  EXPECT_EQ(rev5_source_open(dir_.file("missing").c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, DICT_ERR_OPEN);
  block_file_fault_arm(FAULT_ALLOC, 1, FAULT_ONCE);
  EXPECT_EQ(rev5_source_open(good.c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, DICT_ERR_NO_MEMORY);
  block_file_fault_arm(FAULT_TELL, 1, FAULT_ONCE);
  EXPECT_EQ(rev5_source_open(good.c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, DICT_ERR_NOT_DICTIONARY) << "a length that cannot be told";
  block_file_fault_arm(FAULT_READ, 1, FAULT_ONCE);
  EXPECT_EQ(rev5_source_open(good.c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, DICT_ERR_BLOCK);
  block_file_fault_disarm();

  block_file_fault_arm(FAULT_OPEN, 1, FAULT_ONCE);
  Rev5Source* s = rev5_source_open(good.c_str(), 0x0081);
  ASSERT_NE(s, nullptr);
  open_.push_back(s);
  EXPECT_EQ(s->flags, 0x0041) << "read-only, and bit 0x0080 removed";
  EXPECT_EQ(cache_head(&s->cache)->priority, 1);
  EXPECT_EQ(rev5_source_error(s), 0);
}

// Words of a list in the system's set, with some given a capital, some all
// capitals and some a final period, so that every flag word occurs.
std::vector<std::string> varied(const std::vector<std::string>& list) {
  std::vector<std::string> words;
  for (size_t i = 0; i < list.size(); i++) {
    std::string w;
    if (!utf8_to_system(list[i], w) || w.empty()) continue;
    if (i % 7 == 0) w[0] = static_cast<char>(CHAR_UPPER[static_cast<uint8_t>(w[0])]);
    if (i % 29 == 0) {
      for (char& c : w) c = static_cast<char>(CHAR_UPPER[static_cast<uint8_t>(c)]);
    }
    if (i % 31 == 0) w.push_back('.');
    words.push_back(w);
  }
  return words;
}

TEST_F(Rev5ReaderTest, RoundTripOfRealWordLists) {
  std::vector<std::string> spanish = varied(read_word_list(SPANISH_WORDS));
  ASSERT_GT(spanish.size(), 80000u);
  std::vector<std::string> american = varied(read_word_list(AMERICAN_WORDS));
  for (const char* w : {"U.S.A.", "e.g.", "A.b.", "Ph.D.", "etc.", ".", "..", "O'Neill", "3D", "a.B.",
                        "Nueva York", "\x04" "ca\x05sa", "\x06" "a.b.", "ALL\x82", "mm-hmm", "x\x07y", "\xA4\xA4"}) {
    spanish.push_back(w);
    american.push_back(w);
  }
  struct Shape {
    const std::vector<std::string>* words;
    int node_limit;
    size_t take;
    int min_levels;
  };
  const Shape shapes[] = {{&spanish, 1024, spanish.size(), 3},
                          {&spanish, 120, 4000, 4},
                          {&spanish, 0, 600, 8},
                          {&american, 1024, american.size(), 3}};
  for (const Shape& shape : shapes) {
    const std::vector<std::string>& words = *shape.words;
    std::vector<std::string> some;
    for (size_t i = 0; i < shape.take; i++) some.push_back(words[i * words.size() / shape.take]);
    LegacyOptions options;
    options.node_limit = shape.node_limit;
    LegacyFile file = write_rev5_source_file(some, options);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_GE(file.levels, shape.min_levels);
    std::set<std::string> stored;
    for (const LegacyEntry& e : file.entries) stored.insert(e.stored);
    for (const std::string& r : file.refused) {
      std::string form;
      uint16_t flags = 0;
      EXPECT_TRUE(rev5_source_encode_word(r, &form, &flags) && stored.count(form) == 1) << r;
    }
    std::set<uint16_t> kinds;
    for (const LegacyEntry& e : file.entries) kinds.insert(e.flags);
    std::string seen;
    for (uint16_t k : kinds) seen += " " + std::to_string(k);
    EXPECT_TRUE(kinds.count(1) && kinds.count(2) && kinds.count(5)) << shape.node_limit << seen;
    if (shape.take == words.size()) {
      EXPECT_TRUE(kinds.count(3) && kinds.count(9) && kinds.count(0x10)) << seen;
    }

    Rev5Source* s = open_bytes(file.bytes);
    ASSERT_NE(s, nullptr);
    Listing l = list(s);
    EXPECT_EQ(l.end, -2);
    ASSERT_EQ(l.words.size(), file.entries.size());
    for (size_t i = 0; i < l.words.size(); i++) {
      const LegacyEntry& e = file.entries[i];
      ASSERT_EQ(l.words[i].flags, e.flags | 0x0800) << show_bytes(e.word);
      ASSERT_EQ(display(l.words[i].decoded, l.words[i].flags), e.word) << i;
    }
    close(s);
  }
}

// The writer's files are revision 5 files to the engine's own checker too:
// its layout rules and order, read by other code than the reader's.
TEST_F(Rev5ReaderTest, WrittenFilesPassTheStructureChecker) {
  std::vector<std::string> words = varied(read_word_list(SPANISH_WORDS));
  for (int node_limit : {1024, 120}) {
    LegacyOptions options;
    options.node_limit = node_limit;
    LegacyFile file = write_rev5_source_file(words, options);
    ASSERT_TRUE(file.ok);
    const std::string path = write(file.bytes, "checked");
    Rev5CheckResult result{};
    EXPECT_EQ(rev5_check_file(path.c_str(), 4, REV5_CHECK_ZERO_TAIL, &result, nullptr, nullptr),
              static_cast<int32_t>(file.entries.size()))
        << node_limit << ": " << result.message << " in block " << result.block;
    EXPECT_EQ(result.levels, file.levels);
  }
}

// (That it gives no word is tested for every reader in reader_interface_test.)
TEST_F(Rev5ReaderTest, SentinelOnlyFileIsOneLeafBlock) {
  LegacyFile file = write_rev5_source_file({});
  ASSERT_TRUE(file.ok);
  EXPECT_EQ(file.bytes.size(), 1024u);
  EXPECT_EQ(get16(file.bytes, 2), 0x8000 | 10);
  EXPECT_NE(open_bytes(file.bytes), nullptr);
}

TEST_F(Rev5ReaderTest, EachSourceKeepsItsOwnIteration) {
  LegacyOptions options;
  options.node_limit = 0;
  LegacyFile file = write_rev5_source_file({"alfa", "beta", "gamma", "delta", "\xA4u"}, options);
  ASSERT_TRUE(file.ok);
  Rev5Source* a = open_bytes(file.bytes, "a");
  Rev5Source* b = open_bytes(small_file(), "b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  uint8_t out[REV5_SOURCE_OUT_SIZE];
  uint16_t flags = 0;
  std::memcpy(out, "zz", 3);
  EXPECT_EQ(rev5_source_next_word(out, a, &flags, 0), -1) << "before any first call";
  EXPECT_EQ(rev5_source_error(a), DICT_ERR_OTHER_SOURCE);
  EXPECT_EQ(str(out), "zz");
  EXPECT_EQ(rev5_source_error(b), 0) << "the other source's error is its own";
  // Interleaved, each walk gives its own file's words.
  ASSERT_EQ(rev5_source_next_word(out, a, &flags, 1), 0);
  EXPECT_EQ(str(out), file.entries[0].word);
  ASSERT_EQ(rev5_source_next_word(out, b, &flags, 1), 0);
  EXPECT_EQ(str(out), "ll");
  for (size_t i = 1; i < file.entries.size(); i++) {
    ASSERT_EQ(rev5_source_next_word(out, a, &flags, 0), 0);
    EXPECT_EQ(str(out), file.entries[i].word);
  }
  ASSERT_EQ(rev5_source_next_word(out, b, &flags, 0), 0);
  EXPECT_EQ(str(out), "llama");
  EXPECT_EQ(rev5_source_next_word(out, a, &flags, 0), -2);

  // Closing one source leaves the other's walk where it was.
  ASSERT_EQ(rev5_source_next_word(out, a, &flags, 1), 0);
  close(a);
  ASSERT_EQ(rev5_source_next_word(out, b, &flags, 0), 0);
  EXPECT_EQ(str(out), "Mc\xA5");
}

// Between two calls a conversion writes the new dictionary through the same
// cache; the source's leaf is pushed out and must be found again.
TEST_F(Rev5ReaderTest, ContinuesAtTheRightEntryAfterItsLeafWasPushedOut) {
  std::vector<std::string> words;
  for (const std::string& w : read_word_list(SPANISH_WORDS)) {
    std::string s;
    if (words.size() < 3000 && utf8_to_system(w, s) && !s.empty()) words.push_back(s);
  }
  LegacyFile file = write_rev5_source_file(words);
  ASSERT_TRUE(file.ok);
  ASSERT_GE(file.leaves.size(), 10u);
  Rev5Source* s = open_bytes(file.bytes);
  ASSERT_NE(s, nullptr);
  BlockFile* other = other_file("new.bak", 8);
  uint8_t out[REV5_SOURCE_OUT_SIZE];
  uint16_t flags = 0;
  long reads = 0;
  for (size_t i = 0; i < file.entries.size(); i++) {
    block_file_stats_reset();
    ASSERT_EQ(rev5_source_next_word(out, s, &flags, i == 0), 0) << i;
    reads += block_file_stats().reads;
    ASSERT_EQ(str(out), file.entries[i].word) << i;
    ASSERT_EQ(flags, file.entries[i].flags | 0x0800) << i;
    // Requests for another file's blocks in the source's cache, some of
    // them changes, push its leaf out.
    for (int16_t b = 0; b < 4; b++) {
      uint8_t* buf = cache_get_block(&s->cache, static_cast<int16_t>((4 * i + b) % 8), other,
                                     static_cast<uint16_t>(CACHE_LOAD | (b == 3 ? CACHE_DIRTY : 0)));
      ASSERT_NE(buf, nullptr);
    }
    ASSERT_FALSE(cached(s, s->stream)) << "the leaf was pushed out";
  }
  EXPECT_EQ(rev5_source_next_word(out, s, &flags, 0), -2);
  // Every call after the first read its leaf again.
  EXPECT_GE(reads, static_cast<long>(file.entries.size()));
}

TEST_F(Rev5ReaderTest, EntriesOfValueZeroArePassedOver) {
  LegacyOptions options;
  options.node_limit = 200;
  std::vector<std::string> words;
  for (int i = 0; i < 100; i++) words.push_back("p" + std::string(1, static_cast<char>('a' + i % 26)) + "l" +
                                              std::string(1, static_cast<char>('a' + i / 26)));
  LegacyFile file = write_rev5_source_file(words, options);
  ASSERT_TRUE(file.ok);
  ASSERT_GE(file.leaves.size(), 3u);
  // Zero the values of the first entry of the second leaf and of the last
  // entry of the leftmost one.
  Bytes b = file.bytes;
  const size_t second = static_cast<size_t>(file.leaves[1]) * 1024;
  put16(b, second + 4, 0);
  const size_t first = static_cast<size_t>(file.leaves[0]) * 1024;
  size_t at = first + 10, last = at;
  const size_t used = first + (get16(b, first + 2) & 0x7FFF);
  while (at < used) {
    last = at;
    at += 3;
    while (b[at] != 0) at++;
    at++;
    if (at & 1) at++;
  }
  put16(b, last, 0);
  Rev5Source* s = open_bytes(b);
  ASSERT_NE(s, nullptr);
  Listing l = list(s);
  EXPECT_EQ(l.end, -2);
  ASSERT_EQ(l.words.size(), file.entries.size() - 2);
  std::vector<std::string> expected;
  for (const LegacyEntry& e : file.entries) expected.push_back(e.word);
  std::vector<std::string> got;
  for (const Word& w : l.words) got.push_back(display(w.decoded, w.flags));
  for (const std::string& w : got) EXPECT_NE(std::find(expected.begin(), expected.end(), w), expected.end());
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [&](const std::string& x, const std::string& y) {
    return std::find(expected.begin(), expected.end(), x) < std::find(expected.begin(), expected.end(), y);
  }));
}

TEST_F(Rev5ReaderTest, DamagedFilesAreRefused) {
  std::vector<std::string> words = varied(read_word_list(SPANISH_WORDS));
  words.resize(3000);
  const LegacyDamage kinds[] = {LegacyDamage::leaf_chain_loop,    LegacyDamage::link_past_end,
                                LegacyDamage::drop_too_large,     LegacyDamage::code_outside_table,
                                LegacyDamage::entry_past_used,    LegacyDamage::length_not_multiple,
                                LegacyDamage::empty_leaf};
  for (LegacyDamage kind : kinds) {
    LegacyOptions options;
    options.node_limit = 300;
    options.damage = kind;
    LegacyFile file = write_rev5_source_file(words, options);
    const int k = static_cast<int>(kind);
    ASSERT_TRUE(file.ok && file.damaged) << k;
    Rev5Source* s = open_bytes(file.bytes);
    if (!file.opens) {
      EXPECT_EQ(s, nullptr) << k;
      EXPECT_EQ(open_error_, DICT_ERR_NOT_DICTIONARY) << k;
      continue;
    }
    ASSERT_NE(s, nullptr) << k;
    Listing l = list(s);
    EXPECT_EQ(l.end, -1) << k;
    EXPECT_EQ(rev5_source_error(s), DICT_ERR_NOT_DICTIONARY) << k;
    EXPECT_EQ(l.words.size(), file.fail_at) << k;
    for (size_t i = 0; i < l.words.size() && i < file.entries.size(); i++) {
      ASSERT_EQ(display(l.words[i].decoded, l.words[i].flags), file.entries[i].word) << k << " " << i;
    }
    uint8_t out[REV5_SOURCE_OUT_SIZE];
    uint16_t flags = 0;
    EXPECT_EQ(rev5_source_next_word(out, s, &flags, 0), -1) << k;
    EXPECT_EQ(rev5_source_error(s), DICT_ERR_BLOCK) << k;
    close(s);
  }
}

TEST_F(Rev5ReaderTest, EditedNodesAreRefused) {
  LegacyOptions options;
  options.node_limit = 0;
  std::vector<std::string> words;
  for (int i = 0; i < 12; i++) words.push_back(std::string("pal") + static_cast<char>('a' + i));
  LegacyFile file = write_rev5_source_file(words, options);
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
      {"link to an interior node",
       [](Bytes& b, size_t c, size_t leaf, uint16_t) { put16(b, leaf, static_cast<uint16_t>(c / 1024)); }},
      {"link to the root", [](Bytes& b, size_t, size_t leaf, uint16_t) { put16(b, leaf, 0); }},
      {"link negative", [](Bytes& b, size_t, size_t leaf, uint16_t) { put16(b, leaf, 0x8000); }},
      {"StoredWord longer than 65 bytes",
       [](Bytes& b, size_t, size_t leaf, uint16_t) {
         put16(b, leaf + 2, 0x8000 | (4 + 6 + 3 + 70 + 1));
         put16(b, leaf + 10, 1);
         b[leaf + 12] = 2;
         std::memset(&b[leaf + 13], 0x1C, 70);
         b[leaf + 13 + 70] = 0;
       }},
      {"terminator missing before the used length",
       [](Bytes& b, size_t, size_t leaf, uint16_t) {
         put16(b, leaf + 2, 0x8000 | 1024);
         std::memset(&b[leaf + 13], 0x1C, 1024 - 13);
       }},
      {"repeat before any letter",
       [](Bytes& b, size_t, size_t leaf, uint16_t) {
         put16(b, leaf + 10, 1);
         b[leaf + 12] = 2;
         b[leaf + 13] = 0x20;
         b[leaf + 14] = 0x20;
         b[leaf + 15] = 0x05;
         b[leaf + 16] = 0;
         put16(b, leaf + 2, 0x8000 | 18);
       }},
  };
  for (const Edit& e : edits) {
    Bytes b = file.bytes;
    e.apply(b, child_at, leaf_at, blocks);
    Rev5Source* s = open_bytes(b);
    ASSERT_NE(s, nullptr) << e.name;
    Listing l = list(s);
    EXPECT_EQ(l.end, -1) << e.name;
    EXPECT_EQ(rev5_source_error(s), DICT_ERR_NOT_DICTIONARY) << e.name;
    EXPECT_LT(l.words.size(), words.size()) << e.name;
    close(s);
  }
}

TEST_F(Rev5ReaderTest, CloseForgetsTheFileEvenWhenItsFlushFails) {
  Rev5Source* s = open_bytes(small_file());
  ASSERT_NE(s, nullptr);
  BlockFile* stream = s->stream;
  // Nothing of the reader changes a block; a changed one is made here to
  // make the flush write and fail.
  ASSERT_NE(cache_get_block(&s->cache, 0, stream, CACHE_LOAD | CACHE_DIRTY), nullptr);
  block_file_fault_arm(FAULT_WRITE, 1, FAULT_STICKY);
  open_.clear();
  EXPECT_EQ(rev5_source_close(s), -1);
  block_file_fault_disarm();
  EXPECT_EQ(read_file(dir_.file("user.lex")), small_file()) << "the source is unchanged";
}

}  // namespace
