// What every reader does behind the one iterator interface, for every
// revision: an empty dictionary gives no word; written words come back in
// the file's order with their display forms and flags; a seek finds a word
// the file holds; a read that fails stops the walk with a status, later
// calls stay stopped, and a fresh start reads every word again; a file
// that is not whole blocks is refused. Each format's own rules stay in its
// reader's test.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/rev5_iterator.h"
#include "dictionary/rev5_reader.h"
#include "dictionary/source_iterator.h"
#include "format/status.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"
#include "storage/block_cache.h"
#include "support/dict_fixture.h"
#include "tools/lib/legacy_writers.h"
#include "words/words.h"

namespace {

struct Entry {
  std::string word;
  uint16_t flags;
};

struct Written {
  bool ok;
  Bytes bytes;
  std::vector<Entry> entries;  // in the file's order
};

// The older formats, written by the sample writers and read through the
// adapter over their SourceReader.
template <const SourceReader* Reader, LegacyFile (*Write)(const std::vector<std::string>&, const LegacyOptions&)>
struct OlderFormat {
  static Written write(const std::vector<std::string>& words, bool tallest) {
    LegacyOptions options;
    if (tallest) options.node_limit = 0;
    LegacyFile file = Write(words, options);
    Written w{file.ok, file.bytes, {}};
    for (const LegacyEntry& e : file.entries) w.entries.push_back(Entry{e.word, e.flags});
    return w;
  }
  static WordIterator* open(int fd) {
    // The language-4 reader shares the block cache, which selecting a
    // language sets up.
    test_language_select(4);
    return SourceIterator::open_descriptor(Reader, fd);
  }
};

using Rev3Format = OlderFormat<&REV3_READER, write_rev3_file>;
using Rev4Format = OlderFormat<&REV4_READER, write_rev4_file>;
using Rev5EarlierFormat = OlderFormat<&REV5_READER, write_rev5_source_file>;

// Current files, written by the engine in language 1 (the tallest tree: the
// smallest words in ascending order fill no node beyond half).
struct Rev5CurrentFormat {
  static Written write(const std::vector<std::string>& words, bool tallest) {
    TempDir dir;
    test_language_select(1);
    const std::string path = dir.file("w.dic");
    CustomDictionary* d = dict_open(path.c_str(), DICT_CREATE | (tallest ? 0 : DICT_APPEND), test_language());
    if (d == nullptr) return Written{false, {}, {}};
    std::map<Bytes, Entry, bool (*)(const Bytes&, const Bytes&)> order(
        [](const Bytes& a, const Bytes& b) { return stored_word_compare(a.data(), b.data()) < 0; });
    for (const std::string& w : words) {
      uint8_t classified[2 * WORD_LIMIT + 2];
      const int16_t flags = classify_word(test_language(), reinterpret_cast<const uint8_t*>(w.c_str()), classified, WORD_LIMIT);
      uint8_t stored[STORED_WORD_MAX + 1];
      if (flags < 0 || stored_word_make(test_language(), classified, stored) != 0) continue;
      if (dict_insert(classified, flags, d) != 0) return Written{false, {}, {}};
      order[Bytes(stored, stored + std::strlen(reinterpret_cast<const char*>(stored)) + 1)] =
          Entry{w, static_cast<uint16_t>(flags)};
    }
    if (dict_close(d) != 0) return Written{false, {}, {}};
    Written out{true, read_file(path), {}};
    for (const auto& [stored, e] : order) out.entries.push_back(e);
    return out;
  }
  static WordIterator* open(int fd) { return Rev5Iterator::open_descriptor(fd); }
};

template <typename Format>
class ReaderInterfaceTest : public DictFixture {
 protected:
  void TearDown() override {
    iterator_.reset();
    if (fd_ >= 0) ::close(fd_);
    DictFixture::TearDown();
  }

  WordIterator* open_bytes(const Bytes& bytes) {
    iterator_.reset();
    if (fd_ >= 0) ::close(fd_);
    write_file(path("user.lex"), bytes);
    fd_ = ::open(path("user.lex").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
    iterator_.reset(Format::open(fd_));
    return iterator_.get();
  }

  // Every word of a walk from the first, bounded against a reader that loops.
  static std::vector<Entry> walk(WordIterator* it) {
    std::vector<Entry> words;
    for (it->seek_first(); it->valid() && words.size() < 1000000; it->next()) {
      words.push_back(Entry{it->word(), it->flags()});
    }
    return words;
  }

  std::unique_ptr<WordIterator> iterator_;
  int fd_ = -1;
};

using Formats = ::testing::Types<Rev3Format, Rev4Format, Rev5EarlierFormat, Rev5CurrentFormat>;

class FormatNames {
 public:
  template <typename T>
  static std::string GetName(int i) {
    const char* names[] = {"Rev3", "Rev4", "Rev5Earlier", "Rev5Current"};
    return names[i];
  }
};

TYPED_TEST_SUITE(ReaderInterfaceTest, Formats, FormatNames);

const std::vector<std::string>& sample() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w = sample_words(3000, false);
    for (const char* extra : {"Mr.", "e.g.", "NASA", "McDonald", "etc."}) w.push_back(extra);
    return w;
  }();
  return words;
}

TYPED_TEST(ReaderInterfaceTest, EmptyDictionaryHasNoWords) {
  const Written file = TypeParam::write({}, false);
  ASSERT_TRUE(file.ok);
  WordIterator* it = this->open_bytes(file.bytes);
  ASSERT_NE(it, nullptr);
  ASSERT_TRUE(it->status().ok()) << it->status().reason;
  it->seek_first();
  EXPECT_FALSE(it->valid());
  EXPECT_TRUE(it->status().ok()) << it->status().reason;
}

TYPED_TEST(ReaderInterfaceTest, WordsComeBackInOrderWithTheirFlags) {
  for (bool tallest : {false, true}) {
    SCOPED_TRACE(tallest ? "tallest tree" : "full nodes");
    const Written file = TypeParam::write(sample(), tallest);
    ASSERT_TRUE(file.ok);
    ASSERT_GT(file.entries.size(), 2000u);
    WordIterator* it = this->open_bytes(file.bytes);
    ASSERT_TRUE(it->status().ok()) << it->status().reason;
    const std::vector<Entry> words = this->walk(it);
    ASSERT_TRUE(it->status().ok()) << it->status().reason;
    ASSERT_EQ(words.size(), file.entries.size());
    for (size_t i = 0; i < words.size(); i++) {
      ASSERT_EQ(words[i].word, file.entries[i].word) << "word " << i;
      ASSERT_EQ(words[i].flags, file.entries[i].flags) << "word " << i << ": " << words[i].word;
    }
    // A second walk gives the same.
    EXPECT_EQ(this->walk(it).size(), words.size());
  }
}

TYPED_TEST(ReaderInterfaceTest, SeekFindsAWordTheFileHolds) {
  const Written file = TypeParam::write(sample(), false);
  ASSERT_TRUE(file.ok);
  WordIterator* it = this->open_bytes(file.bytes);
  for (size_t i : {size_t{0}, file.entries.size() / 3, file.entries.size() - 1}) {
    const Entry& e = file.entries[i];
    it->seek(e.word.c_str());
    ASSERT_TRUE(it->valid()) << e.word << ": " << it->status().reason;
    EXPECT_EQ(it->word(), e.word);
    EXPECT_EQ(it->flags(), e.flags);
    // The walk goes on from there.
    it->next();
    if (i + 1 < file.entries.size()) {
      ASSERT_TRUE(it->valid());
      EXPECT_EQ(it->word(), file.entries[i + 1].word);
    } else {
      EXPECT_FALSE(it->valid());
    }
  }
  it->seek("qqqqzzzz");
  EXPECT_TRUE(!it->valid() || std::string(it->word()) != "qqqqzzzz");
  EXPECT_TRUE(it->status().ok()) << it->status().reason;
}

TYPED_TEST(ReaderInterfaceTest, FailedReadStopsTheWalkUntilAFreshStart) {
  const Written file = TypeParam::write(sample(), true);
  ASSERT_TRUE(file.ok);
  WordIterator* it = this->open_bytes(file.bytes);
  it->seek_first();
  ASSERT_TRUE(it->valid());
  // Every leaf of the tallest tree is a few words at most: a read comes soon.
  block_file_fault_arm(FAULT_READ, 1, FAULT_STICKY);
  size_t n = 1;
  while (it->valid() && n < file.entries.size() + 1) {
    it->next();
    n += it->valid();
  }
  EXPECT_TRUE(block_file_fault_fired());
  EXPECT_FALSE(it->valid());
  EXPECT_LT(n, file.entries.size());
  EXPECT_NE(it->status().code, 0);
  block_file_fault_disarm();
  it->next();
  EXPECT_FALSE(it->valid());
  EXPECT_NE(it->status().code, 0);
  EXPECT_EQ(this->walk(it).size(), file.entries.size());
  EXPECT_TRUE(it->status().ok()) << it->status().reason;
}

TYPED_TEST(ReaderInterfaceTest, FileOfPartBlocksIsRefused) {
  Written file = TypeParam::write(sample(), false);
  ASSERT_TRUE(file.ok);
  file.bytes.resize(file.bytes.size() + 512, 0);
  WordIterator* it = this->open_bytes(file.bytes);
  ASSERT_NE(it, nullptr);
  EXPECT_FALSE(it->status().ok());
  it->seek_first();
  EXPECT_FALSE(it->valid());
  EXPECT_FALSE(it->status().ok());
}

}  // namespace
