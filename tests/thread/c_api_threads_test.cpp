// Two threads, each with its own libtarn handle, on files of two revisions
// at a time (current, 4, 3: every reader keeps its state on its own
// source), and two threads committing changes to two files. Each thread's
// answers must be those it gets alone; the thread sanitizer build runs
// this too.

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
  // The handle is opened, used and closed within this one call, so a thread that runs it shares no
  // handle with the other thread.
  tarn_dict* d = nullptr;
  if (tarn_open(path.c_str(), TARN_OPEN_READ, &d, nullptr, 0) != TARN_STATUS_OK) return "cannot open";
  std::string out;
  for (int r = 0; r < rounds; r++) {
    // Only the last round's text is returned, so four rounds beside another thread can be compared
    // with one round alone. The earlier rounds just make the two threads overlap for longer.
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
    // The walk runs over the whole dictionary, so the text also covers words that were not asked
    // about. The iterator is closed in the same round, before the handle it came from.
    if (tarn_iter_open(d, &it) == TARN_STATUS_OK) {
      const char* w = nullptr;
      while (tarn_iter_next(it, &w, nullptr) == TARN_STATUS_OK) out += w;
      tarn_iter_close(it);
    }
  }
  tarn_close(d);
  return out;
}

// Returns an empty string on success and a message otherwise, so a caller's ASSERT_EQ with ""
// prints the step that failed.
std::string make_current(const std::string& path, const std::vector<std::string>& words) {
  CustomDictionary* d = dict_open(path.c_str(), DICT_CREATE, *language_builtin(1));
  if (d == nullptr) return "cannot create";
  for (const std::string& w : words) {
    uint8_t classified[2 * WORD_LIMIT];
    const int16_t flags = classify_word(d->lang, reinterpret_cast<const uint8_t*>(w.c_str()), classified, WORD_LIMIT);
    // A word that classification refuses (-1) is skipped and does not count as a failure.
    if (flags != -1) dict_insert(classified, flags, d);
  }
  return dict_close(d) == 0 ? std::string() : "cannot close";
}

class CApiThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    words_ = sample_words(3000, false);
    ASSERT_EQ(make_current(dir_.file("current.dic"), words_), "");
    // Needs at least 800 sample words. The 60 words asked about later come from the front of the
    // same list, so they are among those given to all three files.
    const std::vector<std::string> some(words_.begin(), words_.begin() + 800);
    const LegacyFile rev4 = write_rev4_file(some);
    const LegacyFile rev3 = write_rev3_file(some);
    ASSERT_TRUE(rev4.ok && rev3.ok);
    write_file(dir_.file("rev4.dic"), rev4.bytes);
    write_file(dir_.file("rev3.dic"), rev3.bytes);
  }
  TempDir dir_;
  std::vector<std::string> words_;
};

TEST_F(CApiThreads, TwoHandlesInTwoThreadsAnswerAsAlone) {
  const std::vector<std::string> asked(words_.begin(), words_.begin() + 60);
  // The last pair opens one and the same file through two handles.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"current.dic", "rev4.dic"}, {"rev4.dic", "rev3.dic"}, {"rev3.dic", "rev3.dic"}};
  for (const auto& pair : pairs) {
    const std::string first = pair.first, second = pair.second;
    const std::string alone_first = answers(dir_.file(first), asked, 1);
    const std::string alone_second = answers(dir_.file(second), asked, 1);
    // Without this, two texts saying "cannot open" would compare equal and pass. Only the first
    // file is tested, but each of the three files comes first in one pair.
    ASSERT_NE(alone_first.find(" yes "), std::string::npos) << first;
    // Each thread fills its own string, and both are read only after the joins, so no lock is
    // needed.
    std::string got_first, got_second;
    std::thread a([&] { got_first = answers(dir_.file(first), asked, 4); });
    std::thread b([&] { got_second = answers(dir_.file(second), asked, 4); });
    a.join();
    b.join();
    EXPECT_EQ(got_first, alone_first) << first << " beside " << second;
    EXPECT_EQ(got_second, alone_second) << second << " beside " << first;
  }
}

// Two handles commit to two files at once: each file gets its own words.
TEST_F(CApiThreads, TwoCommitsAtOnceWriteEachFileItsOwnWords) {
  const std::vector<std::string> names = {"one.dic", "two.dic"};
  // Both files start with the same words, so a change that landed in the wrong file shows.
  for (const std::string& name : names) ASSERT_EQ(make_current(dir_.file(name), words_), "");
  auto commit = [&](const std::string& name, int* status) {
    tarn_dict* d = nullptr;
    *status = tarn_open(dir_.file(name).c_str(), TARN_OPEN_CHANGE, &d, nullptr, 0);
    if (*status != TARN_STATUS_OK) return;
    // "one.dic" gains "zzone" and loses words_[0]; "two.dic" gains "zztwo" and loses words_[1].
    tarn_add(d, ("zz" + name.substr(0, 3)).c_str());
    tarn_remove(d, words_[name == "one.dic" ? 0 : 1].c_str());
    *status = tarn_commit(d, 5);
    tarn_close(d);
  };
  int s1 = -1, s2 = -1;
  std::thread a(commit, names[0], &s1);
  std::thread b(commit, names[1], &s2);
  a.join();
  b.join();
  ASSERT_EQ(s1, TARN_STATUS_OK);
  ASSERT_EQ(s2, TARN_STATUS_OK);
  for (size_t i = 0; i < names.size(); i++) {
    // A new handle reads the file back, so the committed file is judged and not the state of the
    // handle that wrote it.
    tarn_dict* d = nullptr;
    ASSERT_EQ(tarn_open(dir_.file(names[i]).c_str(), TARN_OPEN_READ, &d, nullptr, 0), TARN_STATUS_OK);
    tarn_entry own, other, removed;
    ASSERT_EQ(tarn_lookup(d, ("zz" + names[i].substr(0, 3)).c_str(), &own), TARN_STATUS_OK);
    // With two names, 1 - i is the other file: for i = 0 this looks for "zztwo" in one.dic. The
    // lookup must succeed even though the word is absent.
    ASSERT_EQ(tarn_lookup(d, ("zz" + names[1 - i].substr(0, 3)).c_str(), &other), TARN_STATUS_OK);
    ASSERT_EQ(tarn_lookup(d, words_[i].c_str(), &removed), TARN_STATUS_OK);
    EXPECT_TRUE(own.accepted) << names[i];
    EXPECT_FALSE(other.accepted) << names[i];
    EXPECT_FALSE(removed.found) << names[i];
    tarn_check_report report;
    ASSERT_EQ(tarn_check(d, 1, &report), TARN_STATUS_OK);
    EXPECT_TRUE(report.sound) << report.rule;
    tarn_close(d);
  }
}

}  // namespace
