// Two dictionaries of different languages open at once in one thread: each
// handle keeps its own language, cache, walk and insertion state, so
// writing both interleaved gives the very files each gives written alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/dict.h"
#include "dictionary/insert.h"
#include "dictionary/rev5_check.h"
#include "language/language.h"
#include "support/test_files.h"
#include "words/words.h"

namespace {

// Inserts word `i` of `words` into `dict` by the handle's own language.
void insert_one(CustomDictionary* dict, const std::string& word) {
  uint8_t classified[2 * WORD_LIMIT];
  const int16_t flags =
      classify_word(dict->lang, reinterpret_cast<const uint8_t*>(word.c_str()), classified, WORD_LIMIT);
  ASSERT_NE(flags, -1) << word;
  ASSERT_EQ(dict_insert(classified, flags, dict), 0) << word;
}

struct Job {
  int16_t language;
  std::vector<std::string> words;
  std::string path;
};

Bytes write_alone(const Job& job) {
  CustomDictionary* d = dict_open(job.path.c_str(), DICT_CREATE, *language_builtin(job.language));
  EXPECT_NE(d, nullptr);
  if (d == nullptr) return {};
  for (const std::string& w : job.words) insert_one(d, w);
  EXPECT_EQ(dict_close(d), 0);
  return read_file(job.path);
}

TEST(TwoDictionaries, DifferentLanguagesInterleavedGiveTheFilesOfEachAlone) {
  TempDir dir;
  const std::pair<int16_t, int16_t> pairs[] = {{1, 4}, {2, 10}, {3, 7}};
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(testing::Message() << "languages " << first << " and " << second);
    Job a{first, pseudo_words(17u * first, 3000), dir.file("a.dic")};
    Job b{second, pseudo_words(31u * second, 2500), dir.file("b.dic")};
    const Bytes alone_a = write_alone(a);
    const Bytes alone_b = write_alone(b);
    ASSERT_FALSE(alone_a.empty());
    ASSERT_FALSE(alone_b.empty());

    a.path = dir.file("a2.dic");
    b.path = dir.file("b2.dic");
    CustomDictionary* da = dict_open(a.path.c_str(), DICT_CREATE, *language_builtin(a.language));
    CustomDictionary* db = dict_open(b.path.c_str(), DICT_CREATE, *language_builtin(b.language));
    ASSERT_NE(da, nullptr);
    ASSERT_NE(db, nullptr);
    for (size_t i = 0; i < std::max(a.words.size(), b.words.size()); i++) {
      if (i < a.words.size()) insert_one(da, a.words[i]);
      if (i < b.words.size()) insert_one(db, b.words[i]);
    }
    EXPECT_EQ(dict_close(da), 0);
    EXPECT_EQ(dict_close(db), 0);
    EXPECT_EQ(read_file(a.path), alone_a);
    EXPECT_EQ(read_file(b.path), alone_b);

    // Each file is a valid tree of its own language.
    Rev5CheckResult result;
    EXPECT_GT(rev5_check_file(a.path.c_str(), a.language, REV5_CHECK_WRITTEN, &result, nullptr, nullptr), 0)
        << result.message;
    EXPECT_GT(rev5_check_file(b.path.c_str(), b.language, REV5_CHECK_WRITTEN, &result, nullptr, nullptr), 0)
        << result.message;
  }
}

}  // namespace
