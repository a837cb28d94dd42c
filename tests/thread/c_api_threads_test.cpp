// Two threads, each with its own libtarn handle: one on a current file
// (its own iterator and blocks), one on a revision 4 file (whose reader
// the library shares under its lock). Each thread's answers must be those
// it gets alone; the thread sanitizer build runs this too.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dictionary/dict.h"
#include "dictionary/insert.h"
#include "language/language.h"
#include "support/test_files.h"
#include "tarn/tarn.h"
#include "tools/lib/legacy_writers.h"
#include "words/words.h"

namespace {

// Everything one handle answers about `words`: lookups, suggestions and
// the walk, as one text.
std::string answers(const std::string& path, const std::vector<std::string>& words, int rounds) {
  tarn_dict* d = nullptr;
  if (tarn_open(path.c_str(), TARN_OPEN_READ, &d, nullptr, 0) != TARN_STATUS_OK) return "cannot open";
  std::string out;
  for (int r = 0; r < rounds; r++) {
    out.clear();
    for (const std::string& w : words) {
      tarn_entry e;
      tarn_lookup(d, w.c_str(), &e);
      out += w + (e.accepted ? " yes " : " no ") + e.stored;
      const char* const* near = nullptr;
      size_t n = 0;
      tarn_suggest(d, (w + "x").c_str(), 3, &near, &n);
      for (size_t i = 0; i < n; i++) out += std::string(" ") + near[i];
      out += "\n";
    }
    tarn_iter* it = nullptr;
    if (tarn_iter_open(d, &it) == TARN_STATUS_OK) {
      const char* w = nullptr;
      while (tarn_iter_next(it, &w, nullptr) == TARN_STATUS_OK) out += w;
      tarn_iter_close(it);
    }
  }
  tarn_close(d);
  return out;
}

TEST(CApiThreads, TwoHandlesInTwoThreadsAnswerAsAlone) {
  TempDir dir;
  const std::vector<std::string> words = sample_words(3000, false);
  const std::string current = dir.file("current.dic");
  CustomDictionary* d = dict_open(current.c_str(), DICT_CREATE, *language_builtin(1));
  ASSERT_NE(d, nullptr);
  for (const std::string& w : words) {
    uint8_t classified[2 * WORD_LIMIT];
    const int16_t flags = classify_word(d->lang, reinterpret_cast<const uint8_t*>(w.c_str()), classified, WORD_LIMIT);
    if (flags != -1) dict_insert(classified, flags, d);
  }
  ASSERT_EQ(dict_close(d), 0);
  const LegacyFile older = write_rev4_file(std::vector<std::string>(words.begin(), words.begin() + 800));
  ASSERT_TRUE(older.ok);
  write_file(dir.file("older.dic"), older.bytes);
  const std::vector<std::string> asked(words.begin(), words.begin() + 60);
  const std::string alone_current = answers(current, asked, 1);
  const std::string alone_older = answers(dir.file("older.dic"), asked, 1);
  ASSERT_NE(alone_current.find(" yes "), std::string::npos);
  std::string got_current, got_older;
  std::thread a([&] { got_current = answers(current, asked, 4); });
  std::thread b([&] { got_older = answers(dir.file("older.dic"), asked, 4); });
  a.join();
  b.join();
  EXPECT_EQ(got_current, alone_current);
  EXPECT_EQ(got_older, alone_older);
}

}  // namespace
