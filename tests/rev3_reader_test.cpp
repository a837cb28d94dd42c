// The revision 3.1-3.3 reader: opening, the iteration along the leaf chain,
// decoding, the display form, and refusal of files that no writer makes.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "driver/detect.h"
#include "format/status.h"
#include "legacy/rev3_reader.h"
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
  std::string stored;
  uint16_t flags;
};

struct Listing {
  std::vector<Word> words;
  int16_t end;  // the result that ended the listing: -1 or -2
};

bool ascii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string decode(const std::string& stored) {
  std::vector<uint8_t> out(stored.size() + 1);
  EXPECT_EQ(rev3_decode(bytes_of(stored), out.data()), 0);
  return str(out.data());
}

std::string display(const std::string& decoded, uint16_t flags) {
  std::vector<uint8_t> out(2 * decoded.size() + 2);
  rev3_apply_case(bytes_of(decoded), flags, out.data());
  return str(out.data());
}

class Rev3ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { block_file_fault_disarm(); }
  void TearDown() override {
    block_file_fault_disarm();
    for (Rev3Source* s : open_) rev3_close(s);
  }

  Rev3Source* open_bytes(const Bytes& bytes, const std::string& name = "user.lex") {
    write_file(dir_.file(name), bytes);
    Rev3Source* s = rev3_open(dir_.file(name).c_str(), 0, &open_error_);
    if (s != nullptr) open_.push_back(s);
    return s;
  }

  void close(Rev3Source* s) {
    open_.erase(std::find(open_.begin(), open_.end(), s));
    EXPECT_EQ(rev3_close(s), 0);
  }

  // Every word up to -2 or -1; the bound keeps a reader that loops from
  // hanging the test.
  Listing list(Rev3Source* s, size_t bound = 2000000) {
    Listing l{{}, 0};
    uint8_t word[REV3_WORD_SIZE];
    uint16_t flags = 0;
    for (size_t i = 0; i <= bound; i++) {
      int16_t r = rev3_next_word(word, s, &flags, i == 0);
      if (r != 0) {
        l.end = r;
        return l;
      }
      l.words.push_back(Word{str(word), flags});
    }
    ADD_FAILURE() << "no end after " << bound << " words";
    return l;
  }

  TempDir dir_;
  std::vector<Rev3Source*> open_;
  int16_t open_error_ = 0;
};

// Block 0 of the worked example: a root leaf with cal and Call.
Bytes worked_example() {
  Bytes b(1024, 0x00);
  const uint8_t head[] = {0x16, 0x80, 0xFF, 0xFF, 0xFF, 0xFF,
                          0x00, 0x00, 0x00, 0x41, 0x42, 0x89, 0x61, 0x6C, 0x00, 0x77,
                          0x02, 0x00, 0x00, 0x2E, 0x00, 0x77};
  std::memcpy(b.data(), head, sizeof head);
  return b;
}

TEST_F(Rev3ReaderTest, WorkedExampleGivesCalThenCall) {
  Rev3Source* s = open_bytes(worked_example());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->block_count, 1);
  EXPECT_EQ(s->flags, 0);
  uint8_t word[REV3_WORD_SIZE];
  uint16_t flags = 0;
  ASSERT_EQ(rev3_next_word(word, s, &flags, 1), 0);
  EXPECT_EQ(str(word), "AB\x89" "al");
  EXPECT_EQ(flags, 0x0800);
  EXPECT_EQ(decode(str(word)), "cal");
  ASSERT_EQ(rev3_next_word(word, s, &flags, 0), 0);
  EXPECT_EQ(str(word), "AB\x89" "al.");
  EXPECT_EQ(flags, 0x0802);
  EXPECT_EQ(decode(str(word)), "call");
  EXPECT_EQ(display("call", flags), "Call");
  EXPECT_EQ(rev3_next_word(word, s, &flags, 0), -2);
  EXPECT_EQ(rev3_next_word(word, s, &flags, 0), -2);
  // A first call starts afresh.
  ASSERT_EQ(rev3_next_word(word, s, &flags, 1), 0);
  EXPECT_EQ(decode(str(word)), "cal");
}

TEST_F(Rev3ReaderTest, CallerMayChangeTheWordBetweenCalls) {
  Rev3Source* s = open_bytes(worked_example());
  ASSERT_NE(s, nullptr);
  uint8_t word[REV3_WORD_SIZE];
  uint16_t flags = 0;
  ASSERT_EQ(rev3_next_word(word, s, &flags, 1), 0);
  std::memset(word, 0x7A, sizeof word);
  ASSERT_EQ(rev3_next_word(word, s, &flags, 0), 0);
  EXPECT_EQ(str(word), "AB\x89" "al.");
}

TEST_F(Rev3ReaderTest, DecodingCases) {
  struct Case {
    const char* name;
    std::string codes;  // after the two key bytes
    const char* decoded;  // nullptr: refused
  };
  const Case cases[] = {
      {"period code then doubled period", "\x80\x2E", ".."},
      {"colon and code 0x85 vanish", "a\x3A\x85" "b", "ab"},
      {"0xA4 is r, 0x98 is k", "\xA4\x98", "rk"},
      {"slash keeps the letter to double", "\x6C\x2F\x2E", "l/l"},
      {"less-than and dollar keep it too", "a<$\x83", "a<$a"},
      {"0x83 and 0x84 double", "l\x83t\x84", "lltt"},
      {"apostrophe, hyphen, four", "\x81\x82\xB4", "'-4"},
      {"plain ! is a character", "!.", "!!"},
      {"every letter code", "\x86\x87\x89\x8D\x8E\x90\x91\x94\x95\x97\x98\x9B\x9D\x9E\x9F\xA0\xA3\xA4\xA5\xA7"
                            "\xAA\xAD\xAE\xB0\xB2\xB3", "abcdefghijklmnopqrstuvwxyz"},
      {"no characters", "", ""},
      {"code past the table", "a\xB5", nullptr},
      {"highest byte", "\xFF", nullptr},
      {"period before any character", ".a", nullptr},
      {"period code 0x83 before any character", "\x83", nullptr},
      {"period after only a slash", "/.", nullptr},
  };
  for (const Case& c : cases) {
    std::string stored = "KK" + c.codes;
    std::vector<uint8_t> out(stored.size() + 1, 0xEE);
    int16_t r = rev3_decode(bytes_of(stored), out.data());
    if (c.decoded == nullptr) {
      EXPECT_EQ(r, -1) << c.name;
      EXPECT_EQ(out[0], 0) << c.name;
    } else {
      EXPECT_EQ(r, 0) << c.name;
      EXPECT_EQ(str(out.data()), c.decoded) << c.name;
    }
  }
  uint8_t out[4];
  EXPECT_EQ(rev3_decode(bytes_of("K"), out), -1) << "shorter than its key";
  EXPECT_EQ(rev3_decode(bytes_of(""), out), -1) << "empty";
}

TEST_F(Rev3ReaderTest, DisplayFormCases) {
  struct Case {
    std::string decoded;
    uint16_t flags;
    std::string shown;
  };
  const Case cases[] = {
      {"etc", 0x0014, "etc."},
      {"a$b", 0x0008, "a.$.b."},
      {"usa", 0x000B, "U.S.A."},
      {"ab", 0x000A, "A.b."},
      {"call", 0x0802, "Call"},
      {"call", 0x0801, "call"},
      {"don't", 0x0003, "DON'T"},
      {"'tis", 0x0002, "'tis"},
      {"McD", 0x0010, "McD"},
      {"a.b", 0x0019, "a.b"},
      {"mr", 0x0006, "Mr."},
      {"", 0x0004, "."},
      {"", 0x0008, ""},
      // These files know no marks: every byte gets its period.
      {"\x04" "ab", 0x0008, "\x04.a.b."},
  };
  for (const Case& c : cases) EXPECT_EQ(display(c.decoded, c.flags), c.shown) << c.decoded << " " << c.flags;

  // The longest word a stored word can decode to, with a period after
  // every character and one after it, fills the display buffer exactly.
  std::string longest(REV3_STORED_MAX - 2, 'x');
  std::vector<uint8_t> out(REV3_DISPLAY_SIZE);
  rev3_apply_case(bytes_of(longest), 0x000C, out.data());
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(out.data())), static_cast<size_t>(REV3_DISPLAY_SIZE - 1));
}

TEST_F(Rev3ReaderTest, OpeningFailures) {
  for (size_t length : {1023u, 1025u, 1500u}) {
    EXPECT_EQ(open_bytes(Bytes(length, 0)), nullptr) << length;
    EXPECT_EQ(open_error_, DICT_ERR_NOT_DICTIONARY) << length;
  }
  int16_t error = 0;
  EXPECT_EQ(rev3_open(dir_.file("missing").c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, DICT_ERR_OPEN);

  // An empty file opens; its block 0 cannot be read.
  Rev3Source* empty = open_bytes(Bytes());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(open_error_, 0);
  EXPECT_EQ(empty->block_count, 0);
  uint8_t word[REV3_WORD_SIZE];
  uint16_t flags = 0;
  EXPECT_EQ(rev3_next_word(word, empty, &flags, 1), -1);
  EXPECT_EQ(empty->flags & REV3_READ_FAILED, REV3_READ_FAILED);
  EXPECT_EQ(rev3_error(empty), DICT_ERR_BLOCK);
  EXPECT_EQ(rev3_next_word(word, empty, &flags, 0), -1) << "a failed iteration stays failed";
}

TEST_F(Rev3ReaderTest, OpenFailsWhenTheLengthCannotBeTold) {
  write_file(dir_.file("a"), worked_example());
  for (unsigned op : {FAULT_SEEK, FAULT_TELL}) {
    for (long n = 1; n <= 3; n++) {
      block_file_fault_arm(op, n, FAULT_ONCE);
      int16_t error = 0;
      Rev3Source* s = rev3_open(dir_.file("a").c_str(), 0, &error);
      if (block_file_fault_fired()) {
        EXPECT_EQ(s, nullptr) << op << " " << n;
        EXPECT_EQ(error, DICT_ERR_BLOCK) << op << " " << n;
      } else {
        EXPECT_NE(s, nullptr);
      }
      if (s != nullptr) rev3_close(s);
    }
  }
  block_file_fault_arm(FAULT_ALLOC, 1, FAULT_ONCE);
  int16_t error = 0;
  EXPECT_EQ(rev3_open(dir_.file("a").c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, DICT_ERR_NO_MEMORY);
}

TEST_F(Rev3ReaderTest, ReadOnlyFileOpensWithItsFlag) {
  write_file(dir_.file("a"), worked_example());
  // The first open, for reading and writing, fails; the second succeeds.
  block_file_fault_arm(FAULT_OPEN, 1, FAULT_ONCE);
  Rev3Source* s = rev3_open(dir_.file("a").c_str(), 0x0001);
  ASSERT_NE(s, nullptr);
  open_.push_back(s);
  EXPECT_EQ(s->flags, 0x0021);
  block_file_fault_arm(FAULT_OPEN, 1, FAULT_STICKY);
  EXPECT_EQ(rev3_open(dir_.file("a").c_str(), 0), nullptr);
}

TEST_F(Rev3ReaderTest, RoundTripOfARealWordList) {
  std::vector<std::string> words;
  for (const std::string& line : read_word_list(AMERICAN_WORDS)) {
    std::string w;
    if (utf8_to_system(line, w)) words.push_back(w);
  }
  ASSERT_GT(words.size(), 90000u);
  // Words that show each flag combination, and the marks that these files
  // treat as plain bytes.
  for (const char* w : {"U.S.A.", "e.g.", "A.b.", "Ph.D.", "etc.", "Mr.", ".", "..", "NASA", "O'Neill", "l/l",
                        "a$b", "3D", "x-ray", "a.B.", "ll", "allee", "!!", "4x4"}) {
    words.push_back(w);
  }
  struct Shape {
    int node_limit;
    size_t take;  // words of the list used
    int min_levels;
  };
  for (const Shape& shape : {Shape{1024, words.size(), 3}, Shape{120, 4000, 4}, Shape{0, 600, 8}}) {
    // An even sample of the list, across its capitals and small letters.
    std::vector<std::string> some;
    for (size_t i = 0; i < shape.take; i++) some.push_back(words[i * words.size() / shape.take]);
    LegacyOptions options;
    options.node_limit = shape.node_limit;
    LegacyFile file = write_rev3_file(some, options);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_GE(file.levels, shape.min_levels) << shape.node_limit;
    EXPECT_GT(file.entries.size(), shape.take * 9 / 10);
    // Refused: only what a revision 3 file cannot hold (bytes from 0x80 up)
    // and words whose stored form an earlier word has (Queen's, queen's).
    std::set<std::string> stored;
    for (const LegacyEntry& e : file.entries) stored.insert(e.stored);
    for (const std::string& r : file.refused) {
      std::string form;
      uint16_t flags = 0;
      EXPECT_TRUE(!ascii(r) || (rev3_encode_word(r, &form, &flags) && stored.count(form) == 1)) << r;
    }
    std::set<uint16_t> kinds;
    for (const LegacyEntry& e : file.entries) kinds.insert(e.flags);
    EXPECT_TRUE(kinds.count(0) && kinds.count(2) && kinds.count(3) && kinds.count(0x10)) << shape.node_limit;
    Rev3Source* s = open_bytes(file.bytes);
    ASSERT_NE(s, nullptr);
    Listing l = list(s);
    EXPECT_EQ(l.end, -2);
    ASSERT_EQ(l.words.size(), file.entries.size());
    for (size_t i = 0; i < l.words.size(); i++) {
      const LegacyEntry& e = file.entries[i];
      ASSERT_EQ(l.words[i].stored, e.stored) << i << " " << e.word;
      ASSERT_EQ(l.words[i].flags, e.flags | 0x0800) << e.word;
      ASSERT_EQ(display(decode(e.stored), l.words[i].flags), e.word);
    }
    close(s);

    // The driver tells these files from revision 3.0 by bytes 514 to 517.
    write_file(dir_.file("detect"), file.bytes);
    BlockFile* f = block_file_open(dir_.file("detect").c_str(), OPEN_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(detect_revision(f).revision, Revision::rev3_1);
    block_file_close(f);
  }
}

TEST_F(Rev3ReaderTest, EachSourceKeepsItsOwnIteration) {
  LegacyOptions options;
  options.node_limit = 0;
  LegacyFile file = write_rev3_file({"alpha", "beta", "gamma", "delta"}, options);
  ASSERT_TRUE(file.ok);
  LegacyFile other = write_rev3_file({"one", "two", "three"}, options);
  ASSERT_TRUE(other.ok);
  Rev3Source* a = open_bytes(file.bytes, "a");
  Rev3Source* b = open_bytes(other.bytes, "b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  uint8_t word[REV3_WORD_SIZE];
  uint16_t flags = 0;
  std::memcpy(word, "zz", 3);
  EXPECT_EQ(rev3_next_word(word, a, &flags, 0), -1) << "before any first call";
  EXPECT_EQ(rev3_error(a), DICT_ERR_OTHER_SOURCE);
  EXPECT_EQ(str(word), "zz") << "a refused call writes nothing";
  EXPECT_EQ(rev3_error(b), 0) << "the other source's error is its own";
  // The two walks interleaved give each file's words in its order.
  ASSERT_EQ(rev3_next_word(word, a, &flags, 1), 0);
  EXPECT_EQ(str(word), file.entries[0].stored);
  ASSERT_EQ(rev3_next_word(word, b, &flags, 1), 0);
  EXPECT_EQ(str(word), other.entries[0].stored);
  size_t i = 1;
  size_t j = 1;
  while (i < file.entries.size() || j < other.entries.size()) {
    if (i < file.entries.size()) {
      ASSERT_EQ(rev3_next_word(word, a, &flags, 0), 0);
      EXPECT_EQ(str(word), file.entries[i++].stored);
    }
    if (j < other.entries.size()) {
      ASSERT_EQ(rev3_next_word(word, b, &flags, 0), 0);
      EXPECT_EQ(str(word), other.entries[j++].stored);
    }
  }
  EXPECT_EQ(rev3_next_word(word, a, &flags, 0), -2);
  EXPECT_EQ(rev3_next_word(word, b, &flags, 0), -2);

  // Closing one source leaves the other's walk where it was.
  ASSERT_EQ(rev3_next_word(word, a, &flags, 1), 0);
  ASSERT_EQ(rev3_next_word(word, b, &flags, 1), 0);
  close(a);
  ASSERT_EQ(rev3_next_word(word, b, &flags, 0), 0);
  EXPECT_EQ(str(word), other.entries[1].stored);
}

TEST_F(Rev3ReaderTest, DamagedFilesAreRefused) {
  std::vector<std::string> words;
  for (const std::string& line : read_word_list(AMERICAN_WORDS)) {
    if (words.size() < 3000 && ascii(line)) words.push_back(line);
  }
  const LegacyDamage kinds[] = {LegacyDamage::leaf_chain_loop,    LegacyDamage::link_past_end,
                                LegacyDamage::drop_too_large,     LegacyDamage::code_outside_table,
                                LegacyDamage::entry_past_used,    LegacyDamage::length_not_multiple,
                                LegacyDamage::empty_leaf};
  for (LegacyDamage kind : kinds) {
    LegacyOptions options;
    options.node_limit = 300;
    options.damage = kind;
    LegacyFile file = write_rev3_file(words, options);
    const int k = static_cast<int>(kind);
    ASSERT_TRUE(file.ok && file.damaged) << k;
    Rev3Source* s = open_bytes(file.bytes);
    if (!file.opens) {
      EXPECT_EQ(s, nullptr) << k;
      continue;
    }
    ASSERT_NE(s, nullptr) << k;
    Listing l = list(s);
    EXPECT_EQ(l.end, -1) << k;
    EXPECT_EQ(l.words.size(), file.fail_at) << k;
    for (size_t i = 0; i < l.words.size() && i < file.entries.size(); i++) {
      ASSERT_EQ(l.words[i].stored, file.entries[i].stored) << k << " " << i;
    }
    uint8_t word[REV3_WORD_SIZE];
    uint16_t flags = 0;
    EXPECT_EQ(rev3_next_word(word, s, &flags, 0), -1) << k << ": a failed iteration stays failed";
    close(s);
  }
}

// Byte edits of a valid three-level file, each a kind of content that no
// writer produces; the first call or a later one must fail.
TEST_F(Rev3ReaderTest, EditedNodesAreRefused) {
  LegacyOptions options;
  options.node_limit = 0;
  std::vector<std::string> words;
  for (int i = 0; i < 12; i++) words.push_back(std::string("word") + static_cast<char>('a' + i));
  LegacyFile file = write_rev3_file(words, options);
  ASSERT_TRUE(file.ok);
  ASSERT_GE(file.levels, 3);
  const uint16_t child = get16(file.bytes, 6);  // root's leftmost child
  const size_t child_at = child * 1024u;
  const int16_t first_leaf = file.leaves[0];
  const size_t leaf_at = static_cast<size_t>(first_leaf) * 1024;
  const uint16_t blocks = static_cast<uint16_t>(file.bytes.size() / 1024);

  struct Edit {
    const char* name;
    void (*apply)(Bytes&, size_t child_at, size_t leaf_at, uint16_t blocks);
  };
  const Edit edits[] = {
      {"root used length 5", [](Bytes& b, size_t, size_t, uint16_t) { put16(b, 0, 5); }},
      {"root used length 1025", [](Bytes& b, size_t, size_t, uint16_t) { put16(b, 0, 1025); }},
      {"root without an entry", [](Bytes& b, size_t, size_t, uint16_t) { put16(b, 0, 6); }},
      {"leaf used length 0x7FFF",
       [](Bytes& b, size_t, size_t leaf, uint16_t) { put16(b, leaf, 0xFFFF); }},
      {"child at the block count", [](Bytes& b, size_t, size_t, uint16_t n) { put16(b, 6, n); }},
      {"child negative", [](Bytes& b, size_t, size_t, uint16_t) { put16(b, 6, 0x8001); }},
      {"child is the root", [](Bytes& b, size_t c, size_t, uint16_t) { put16(b, c + 6, 0); }},
      {"descent loops between two nodes",
       [](Bytes& b, size_t c, size_t, uint16_t) { put16(b, c + 6, static_cast<uint16_t>(c / 1024)); }},
      {"leftmost leaf empty with a next leaf",
       [](Bytes& b, size_t, size_t leaf, uint16_t) { put16(b, leaf, 0x8000 | 6); }},
      {"next leaf is an interior node",
       [](Bytes& b, size_t c, size_t leaf, uint16_t) { put16(b, leaf + 4, static_cast<uint16_t>(c / 1024)); }},
      {"next leaf negative", [](Bytes& b, size_t, size_t leaf, uint16_t) { put16(b, leaf + 4, 0x8000); }},
      {"stored word longer than the buffer",
       [](Bytes& b, size_t, size_t leaf, uint16_t) {
         // One entry of 120 appended bytes filling the leaf.
         put16(b, leaf, 0x8000 | (6 + 3 + 120 + 1));
         b[leaf + 8] = 0;
         std::memset(&b[leaf + 9], 'a', 120);
         b[leaf + 9 + 120] = 0;
       }},
      {"terminator missing before the used length",
       [](Bytes& b, size_t, size_t leaf, uint16_t) {
         put16(b, leaf, 0x8000 | 1024);
         std::memset(&b[leaf + 9], 'a', 1024 - 9);
       }},
  };
  for (const Edit& e : edits) {
    Bytes b = file.bytes;
    e.apply(b, child_at, leaf_at, blocks);
    Rev3Source* s = open_bytes(b);
    ASSERT_NE(s, nullptr) << e.name;
    Listing l = list(s);
    EXPECT_EQ(l.end, -1) << e.name;
    EXPECT_LT(l.words.size(), words.size()) << e.name;
    close(s);
  }
}

}  // namespace
