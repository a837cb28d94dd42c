// Two threads, each with its own dictionary of its own language, writing,
// closing and checking at the same time: every handle owns its state, so
// the files are those each gives written alone, and ThreadSanitizer (the
// tsan preset builds and runs this program) finds no shared write.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dictionary/dict.h"
#include "dictionary/insert.h"
#include "dictionary/rev5_check.h"
#include "language/language.h"
#include "support/test_files.h"
#include "words/words.h"

namespace {

constexpr PseudoWordShape kShape{3, 9, 5, 0};

// What one thread does: write `words` into a new dictionary of `language`
// at `path`, close it, check it. The outcome, for the main thread to judge.
struct Outcome {
  bool opened = false;
  int failed_insertions = 0;
  int closed = -1;
  int32_t checked = 0;
  Bytes bytes;
};

Outcome write_and_check(int16_t language, const std::vector<std::string>& words, const std::string& path) {
  Outcome o;
  const Language* l = language_builtin(language);
  CustomDictionary* d = l == nullptr ? nullptr : dict_open(path.c_str(), DICT_CREATE, *l);
  if (d == nullptr) return o;
  o.opened = true;
  for (const std::string& w : words) {
    uint8_t classified[2 * WORD_LIMIT];
    const int16_t flags = classify_word(d->lang, reinterpret_cast<const uint8_t*>(w.c_str()), classified, WORD_LIMIT);
    if (flags == -1 || dict_insert(classified, flags, d) != 0) o.failed_insertions++;
  }
  o.closed = dict_close(d);
  Rev5CheckResult result;
  o.checked = rev5_check_file(path.c_str(), language, REV5_CHECK_WRITTEN, &result, nullptr, nullptr);
  o.bytes = read_file(path);
  return o;
}

TEST(Threads, TwoHandlesOfTwoLanguagesWriteAndCheckAtOnce) {
  TempDir dir;
  struct Job {
    int16_t language;
    std::vector<std::string> words;
  };
  const Job jobs[2] = {{1, pseudo_words(7, 20000, kShape)}, {4, pseudo_words(11, 15000, kShape)}};
  // Each alone first, in this thread.
  Outcome alone[2];
  for (int i = 0; i < 2; i++) {
    alone[i] = write_and_check(jobs[i].language, jobs[i].words, dir.file("alone" + std::to_string(i) + ".dic"));
    ASSERT_TRUE(alone[i].opened);
    ASSERT_EQ(alone[i].failed_insertions, 0);
    ASSERT_EQ(alone[i].closed, 0);
    ASSERT_GT(alone[i].checked, 0);
  }
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    Outcome together[2];
    std::thread threads[2];
    for (int i = 0; i < 2; i++) {
      threads[i] = std::thread([&, i] {
        together[i] = write_and_check(jobs[i].language, jobs[i].words,
                                      dir.file("t" + std::to_string(round) + "_" + std::to_string(i) + ".dic"));
      });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 2; i++) {
      SCOPED_TRACE(jobs[i].language);
      EXPECT_EQ(together[i].failed_insertions, 0);
      EXPECT_EQ(together[i].closed, 0);
      EXPECT_EQ(together[i].checked, alone[i].checked);
      EXPECT_TRUE(together[i].bytes == alone[i].bytes) << "the file differs from the one written alone";
    }
  }
}

}  // namespace
