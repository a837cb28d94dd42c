// A source's words read and encoded ahead on a thread of their own must be
// the words read one by one: the same display forms, flags, StoredWords
// (or the classified form of a word that has none) and the same result
// after the last, for every reader, with the thread and without, when the
// source fails part way and when the caller stops early. The thread
// sanitizer build runs this too.

#include "driver/source_words.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dictionary/rev5_reader.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"
#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"
#include "words/classify.h"
#include "words/stored_word.h"

namespace {

// Words of 2 to 15 letters, some with a capital, some with a period.
constexpr PseudoWordShape kShape{2, 14, 7, 13};

// One word, or the end, as a text.
std::string told(const SourceWord& w) {
  return std::string(reinterpret_cast<const char*>(w.displayed)) + "|" + std::to_string(w.flags) + "|" +
         std::to_string(w.made) + "|" + reinterpret_cast<const char*>(w.stored);
}

std::string ended(int16_t status) { return "end " + std::to_string(status); }

// The words of the source read one by one, as the conversion read them.
std::vector<std::string> one_by_one(const SourceReader& reader, const std::string& path, const Language& language) {
  std::vector<std::string> out;
  void* source = reader.open(path.c_str(), nullptr);
  EXPECT_NE(source, nullptr);
  if (source == nullptr) return out;
  uint8_t displayed[SOURCE_DISPLAY_SIZE];
  uint8_t classified[2 * WORD_LIMIT];
  uint8_t stored[STORED_WORD_MAX + 1];
  uint16_t source_flags = 0;
  int16_t status;
  for (int first = 1; (status = reader.next_word(source, displayed, &source_flags, first)) == 0; first = 0) {
    SourceWord w{displayed, classify_word(language, displayed, classified, WORD_LIMIT), 0, stored};
    if (w.flags == -1) {
      stored[0] = 0;
    } else {
      w.made = static_cast<int16_t>(stored_word_make(language, classified, stored));
      if (w.made != 0) w.stored = classified;
    }
    out.push_back(told(w));
  }
  out.push_back(ended(status));
  reader.close(source);
  return out;
}

// The same through SourceWords; `stop_after` words taken, or all.
std::vector<std::string> through(const SourceReader& reader, const std::string& path, const Language& language,
                                 SourceWordsMode mode, size_t stop_after = SIZE_MAX) {
  std::vector<std::string> out;
  void* source = reader.open(path.c_str(), nullptr);
  EXPECT_NE(source, nullptr);
  if (source == nullptr) return out;
  auto words = std::make_unique<SourceWords>();
  source_words_start(words.get(), reader, source, language, mode);
  SourceWord w;
  int16_t status;
  while (out.size() < stop_after && (status = source_words_next(words.get(), &w)) == 0) out.push_back(told(w));
  if (out.size() < stop_after) {
    out.push_back(ended(status));
    // The end stays the answer.
    EXPECT_EQ(source_words_next(words.get(), &w), status);
  }
  source_words_stop(words.get());
  reader.close(source);
  return out;
}

struct Case {
  const char* name;
  LegacyFile (*write)(const std::vector<std::string>&, const LegacyOptions&);
  const SourceReader* reader;
  int16_t language;
};

const Case kCases[] = {
    {"revision 3", write_rev3_file, &REV3_READER, 1},
    {"revision 4", write_rev4_file, &REV4_READER, 1},
    {"revision 5, language 4", write_rev5_source_file, &REV5_READER, 4},
};

TEST(SourceWordsThreads, GiveTheWordsReadOneByOne) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> words = pseudo_words(static_cast<uint32_t>(c.language) * 7 + 3, 6000, kShape);
    // Words classification refuses, and words of many batches.
    words.push_back(std::string(40, 'x'));
    words.push_back("a.b.c.");
    LegacyFile file = c.write(words, LegacyOptions{});
    ASSERT_TRUE(file.ok) << file.error;
    const std::string path = dir.file("USER.LEX");
    write_file(path, file.bytes);
    const Language& language = *language_builtin(c.language);
    const std::vector<std::string> want = one_by_one(*c.reader, path, language);
    ASSERT_GT(want.size(), 5000u);
    ASSERT_EQ(want.back(), ended(-2));
    const auto refused = std::count_if(want.begin(), want.end(),
                                       [](const std::string& t) { return t.find("|-1|0|") != std::string::npos; });
    ASSERT_GE(refused, 1) << "a word classification refuses";
    for (SourceWordsMode mode : {SourceWordsMode::ahead, SourceWordsMode::in_turn}) {
      SCOPED_TRACE(mode == SourceWordsMode::ahead ? "ahead" : "in turn");
      EXPECT_EQ(through(*c.reader, path, language, mode), want);
      // Stopped while the reader is still ahead: the words so far, and no
      // wait for the rest.
      const std::vector<std::string> some = through(*c.reader, path, language, mode, 10);
      EXPECT_EQ(some, std::vector<std::string>(want.begin(), want.begin() + 10));
    }
  }
}

TEST(SourceWordsThreads, ASourceThatFailsPartWayFailsAfterTheSameWords) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LegacyOptions options;
    options.node_limit = 160;
    LegacyFile file = c.write(pseudo_words(static_cast<uint32_t>(c.language) + 41, 3000, kShape), options);
    ASSERT_TRUE(file.ok) << file.error;
    // The file cut short: the blocks past the cut cannot be read.
    Bytes cut(file.bytes.begin(), file.bytes.begin() + static_cast<ptrdiff_t>(file.bytes.size() / 2 / 1024 * 1024));
    const std::string path = dir.file("USER.LEX");
    write_file(path, cut);
    const Language& language = *language_builtin(c.language);
    const std::vector<std::string> want = one_by_one(*c.reader, path, language);
    ASSERT_EQ(want.back(), ended(-1)) << "the cut file fails part way";
    for (SourceWordsMode mode : {SourceWordsMode::ahead, SourceWordsMode::in_turn}) {
      EXPECT_EQ(through(*c.reader, path, language, mode), want);
    }
  }
}

}  // namespace
