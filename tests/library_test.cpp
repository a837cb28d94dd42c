// The facade: a file of each kind opened through its descriptor, its facts,
// lookups, buckets and the check, and the statuses of what it refuses.

#include "library/library.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <unistd.h>

#include "support/dict_fixture.h"
#include "tools/lib/legacy_writers.h"
#include "words/words.h"

namespace {

class LibraryTest : public DictFixture {
 protected:
  tarn::Status open_bytes(const Bytes& bytes, std::unique_ptr<tarn::Dictionary>* out) {
    write_file(path("f.dic"), bytes);
    const int fd = ::open(path("f.dic").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    tarn::Status s = tarn::Dictionary::open_descriptor(fd, out);
    ::close(fd);  // the dictionary keeps its own
    return s;
  }
};

TEST_F(LibraryTest, CurrentFileLookupBucketAndCheck) {
  CustomDictionary* d = open("c.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  for (const char* w : {"cat", "Kat", "cut", "dog", "NASA"}) {
    uint8_t classified[2 * WORD_LIMIT + 2];
    const int16_t flags = classify_word(tool_language(), reinterpret_cast<const uint8_t*>(w), classified, WORD_LIMIT);
    ASSERT_EQ(dict_insert(classified, flags, d), 0) << w;
  }
  ASSERT_EQ(close(d), 0);
  std::unique_ptr<tarn::Dictionary> dict;
  ASSERT_TRUE(open_bytes(read_file(path("c.dic")), &dict).ok());
  EXPECT_EQ(dict->info().revision, tarn::Revision::rev5);
  EXPECT_EQ(dict->info().language, 1);
  EXPECT_EQ(dict->info().tarnconv, tarn::Fate::reports_only);
  bool found = false;
  tarn::Entry e;
  ASSERT_TRUE(dict->lookup("nasa", &found, &e).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(e.word, "NASA");
  EXPECT_EQ(e.flags, WF_UPPER);
  ASSERT_TRUE(dict->lookup("cow", &found, &e).ok());
  EXPECT_FALSE(found);
  // cat and cut share their consonants, hence their bucket; dog does not.
  std::vector<tarn::Entry> bucket;
  ASSERT_TRUE(dict->bucket("cot", &bucket).ok());
  std::vector<std::string> words;
  for (const tarn::Entry& b : bucket) words.push_back(b.word);
  EXPECT_NE(std::find(words.begin(), words.end(), "cat"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "cut"), words.end());
  EXPECT_EQ(std::find(words.begin(), words.end(), "dog"), words.end());
  tarn::CheckReport report;
  ASSERT_TRUE(dict->check(true, &report).ok());
  EXPECT_TRUE(report.checked && report.sound);
  EXPECT_EQ(report.words, 5);
}

TEST_F(LibraryTest, OlderFileIsReadUpToTheWord) {
  LegacyFile file = write_rev4_file({"apple", "Mr.", "zebra"});
  ASSERT_TRUE(file.ok);
  std::unique_ptr<tarn::Dictionary> dict;
  ASSERT_TRUE(open_bytes(file.bytes, &dict).ok());
  EXPECT_EQ(dict->info().revision, tarn::Revision::rev4);
  EXPECT_EQ(dict->info().tarnconv, tarn::Fate::converts);
  bool found = false;
  tarn::Entry e;
  ASSERT_TRUE(dict->lookup("Mr.", &found, &e).ok());
  EXPECT_TRUE(found);
  ASSERT_TRUE(dict->lookup("pear", &found, &e).ok());
  EXPECT_FALSE(found);
  std::vector<tarn::Entry> bucket;
  EXPECT_EQ(dict->bucket("apple", &bucket).code, tarn::Code::not_current);
}

TEST_F(LibraryTest, RefusalsAreStatusesWithTheirReasons) {
  struct Case {
    const char* name;
    Bytes bytes;
    tarn::Code open_code;
    tarn::Code words_code;
    const char* reason;
  };
  LegacyOptions german;
  german.language = 2;
  const Case cases[] = {
      {"empty file", {}, tarn::Code::not_dictionary, tarn::Code::ok, "not a custom dictionary (an empty file)"},
      {"revision 4 of language 2", write_rev4_file({"wort"}, german).bytes, tarn::Code::ok, tarn::Code::no_reader,
       "revision 4 of language 2 cannot be read (only language 1 has a table)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<tarn::Dictionary> dict;
    tarn::Status s = open_bytes(c.bytes, &dict);
    EXPECT_EQ(s.code, c.open_code);
    if (!s.ok()) {
      EXPECT_EQ(s.reason, c.reason);
      EXPECT_EQ(dict, nullptr);
      continue;
    }
    std::unique_ptr<WordIterator> it;
    s = dict->words(&it);
    EXPECT_EQ(s.code, c.words_code);
    EXPECT_EQ(s.reason, c.reason);
  }
}

}  // namespace
