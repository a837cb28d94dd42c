// The C interface as a program sees it: this test links the shared
// libtarn itself, so it also shows what the library exports and that
// nothing but tarn_* calls are needed.

#include "tarn/tarn.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"

namespace {

// Gives every test a temporary directory to build its dictionaries in and drives them through the
// tarn_* calls alone. Current files come from running the tarn program, older revisions from bytes
// the legacy writers make, and both helpers hand back a path ready for tarn_open. googletest
// constructs a new fixture for each test, so a name such as en.dic can be used again in another
// test without meeting the earlier file.
class CApiTest : public ::testing::Test {
 protected:
  // A current dictionary of `words` in `language`, made by tarn create.
  std::string current(const std::string& name, const std::vector<std::string>& words, const char* language = "1") {
    std::string list;
    for (const std::string& w : words) list += w + "\n";
    write_file(dir_.file(name + ".txt"), Bytes(list.begin(), list.end()));
    const RunResult r = run_program(TARN_EXE, {"create", "--language", language, "--input", dir_.file(name + ".txt"),
                                               "--force", dir_.file(name)});
    // A failed create is recorded here but the path is returned all the same: ASSERT_* can't be
    // used in a function that returns a value. The caller's own tarn_open then stops the test.
    EXPECT_EQ(r.status, 0) << r.err;
    return dir_.file(name);
  }
  std::string older(const std::string& name, const LegacyFile& f) {
    EXPECT_TRUE(f.ok) << f.error;
    write_file(dir_.file(name), f.bytes);
    return dir_.file(name);
  }
  // Reads the whole dictionary with an iterator and keeps its order, which some callers compare.
  // Each word is copied into a std::string, so the result doesn't depend on the iterator or on the
  // next step. The loop stops at any status but OK, and the check after it tells a proper end from
  // a read that failed midway.
  std::vector<std::string> words_of(tarn_dict* d) {
    std::vector<std::string> out;
    tarn_iter* it = nullptr;
    EXPECT_EQ(tarn_iter_open(d, &it), TARN_STATUS_OK) << tarn_reason(d);
    const char* w = nullptr;
    int s;
    while ((s = tarn_iter_next(it, &w, nullptr)) == TARN_STATUS_OK) out.push_back(w);
    EXPECT_EQ(s, TARN_STATUS_END) << tarn_iter_reason(it);
    tarn_iter_close(it);
    return out;
  }
  TempDir dir_;
};

// Chosen for their forms: lower case, a capital, all capitals and a final full stop, plus words
// one edit apart ("dog", "dot", "dig", "doge") so that suggestions have near neighbours to work
// with.
const std::vector<std::string> ENGLISH = {"dog", "London", "NASA", "etc.", "cat", "cut", "dot", "dig", "doge"};

// One table of spellings for a current file and a revision 4 file of the
// same words: both answer alike, one by descent, one by reading.
TEST_F(CApiTest, LookupAcceptsSpellingsAsTheCheckerDoes) {
  const std::vector<std::string> files = {current("en.dic", ENGLISH), older("en4.dic", write_rev4_file(ENGLISH))};
  // `found` says that the file holds some form of the word, `accepted` that this spelling of it
  // passes. "london" finds "London" but is not accepted, while "LONDON" is. For "horse" `stored`
  // must be an empty string, since EXPECT_STREQ tells "" from a null pointer.
  struct Case {
    const char* given;
    int found;
    int accepted;
    const char* stored;
  } cases[] = {
      {"dog", 1, 1, "dog"},       {"Dog", 1, 1, "dog"},         {"DOG", 1, 1, "dog"},
      {"london", 1, 0, "London"}, {"LONDON", 1, 1, "London"},   {"London", 1, 1, "London"},
      {"nasa", 1, 0, "NASA"},     {"Nasa", 1, 0, "NASA"},       {"etc.", 1, 1, "etc."},
      {"etc", 1, 0, "etc."},      {"horse", 0, 0, ""},
  };
  for (const std::string& file : files) {
    tarn_dict* d = nullptr;
    ASSERT_EQ(tarn_open(file.c_str(), TARN_OPEN_READ, &d, nullptr, 0), TARN_STATUS_OK);
    for (const Case& c : cases) {
      tarn_entry e;
      // A word that isn't there is still TARN_STATUS_OK; only e.found says it is absent. The entry
      // is not initialised beforehand, so the call has to fill all three fields for a miss too.
      ASSERT_EQ(tarn_lookup(d, c.given, &e), TARN_STATUS_OK) << tarn_reason(d);
      EXPECT_EQ(e.found, c.found) << file << " " << c.given;
      EXPECT_EQ(e.accepted, c.accepted) << file << " " << c.given;
      EXPECT_STREQ(e.stored, c.stored) << file << " " << c.given;
    }
    tarn_close(d);
  }
}

TEST_F(CApiTest, SuggestRanksSwapsAndLeavesTheWordItselfOut) {
  const std::vector<std::string> files = {current("en.dic", ENGLISH), older("en4.dic", write_rev4_file(ENGLISH))};
  for (const std::string& file : files) {
    tarn_dict* d = nullptr;
    ASSERT_EQ(tarn_open(file.c_str(), TARN_OPEN_READ, &d, nullptr, 0), TARN_STATUS_OK);
    const char* const* words = nullptr;
    size_t n = 0;
    // A swap of neighbours is one edit: "dgo" is nearest to "dog".
    ASSERT_EQ(tarn_suggest(d, "dgo", 0, &words, &n), TARN_STATUS_OK) << tarn_reason(d);
    // Must be an ASSERT, because words[0] is read next. The limit of 0 passed above must not mean
    // "no suggestions".
    ASSERT_GE(n, 1u) << file;
    EXPECT_STREQ(words[0], "dog") << file;
    // "dog" is in the dictionary itself, so it is the nearest word to what was asked and has to be
    // left out. The limit of 2 is an upper bound on n.
    ASSERT_EQ(tarn_suggest(d, "dog", 2, &words, &n), TARN_STATUS_OK);
    EXPECT_LE(n, 2u);
    for (size_t i = 0; i < n; i++) EXPECT_STRNE(words[i], "dog") << file;
    tarn_close(d);
  }
}

TEST_F(CApiTest, IterationGivesEveryWordAsUtf8OfEveryRevision) {
  const std::vector<std::string> spanish = {"camión", "perro", "Ñandú", "árbol"};
  tarn_dict* d = nullptr;
  ASSERT_EQ(tarn_open(current("es.dic", spanish, "4").c_str(), TARN_OPEN_READ, &d, nullptr, 0), TARN_STATUS_OK);
  const std::vector<std::string> got = words_of(d);
  // Compared as sets because the order in a current file need not be the order the words were
  // given in.
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), std::set<std::string>(spanish.begin(), spanish.end()));
  tarn_info info;
  ASSERT_EQ(tarn_info_get(d, &info), TARN_STATUS_OK);
  EXPECT_STREQ(info.revision, "5");
  EXPECT_EQ(info.language, 4);
  EXPECT_STREQ(info.encoding, "current");
  EXPECT_EQ(info.words, 4);
  EXPECT_GE(info.levels, 1);
  tarn_entry e;
  // Case folding has to reach beyond ASCII: the capital Ó must meet the stored ó.
  ASSERT_EQ(tarn_lookup(d, "CAMIÓN", &e), TARN_STATUS_OK);
  EXPECT_TRUE(e.accepted);
  EXPECT_STREQ(e.stored, "camión");
  tarn_close(d);
  for (const LegacyFile& f : {write_rev3_file(ENGLISH), write_rev4_file(ENGLISH)}) {
    ASSERT_EQ(tarn_open(older("old.dic", f).c_str(), TARN_OPEN_READ, &d, nullptr, 0), TARN_STATUS_OK);
    std::vector<std::string> want;
    // The expected words come from the writer's own entries, not from ENGLISH, so this comparison
    // covers the order in the file as well. The handle is closed at the end of each round, before
    // the next one writes old.dic again.
    for (const LegacyEntry& entry : f.entries) want.push_back(entry.word);
    EXPECT_EQ(words_of(d), want);
    ASSERT_EQ(tarn_info_get(d, &info), TARN_STATUS_OK);
    EXPECT_STREQ(info.tarnconv, "converts");
    tarn_close(d);
  }
}

TEST_F(CApiTest, RefusalsAreStatusesWithReasons) {
  char reason[256] = "";
  // Starts as a pointer that is neither null nor valid, so the null check below proves that a
  // failed tarn_open sets the handle itself.
  tarn_dict* d = reinterpret_cast<tarn_dict*>(1);
  EXPECT_EQ(tarn_open(dir_.file("absent.dic").c_str(), TARN_OPEN_READ, &d, reason, sizeof reason),
            TARN_STATUS_CANNOT_OPEN);
  EXPECT_EQ(d, nullptr);
  EXPECT_STREQ(reason, "no such file");
  write_file(dir_.file("text.dic"), Bytes(2048, 'x'));
  EXPECT_EQ(tarn_open(dir_.file("text.dic").c_str(), TARN_OPEN_READ, &d, reason, sizeof reason),
            TARN_STATUS_NOT_DICTIONARY);
  EXPECT_STREQ(reason, "not a custom dictionary");
  // A revision 4 file opens for reading in the tests above; it is only TARN_OPEN_CHANGE that is
  // refused here.
  const std::string old = older("en4.dic", write_rev4_file(ENGLISH));
  EXPECT_EQ(tarn_open(old.c_str(), TARN_OPEN_CHANGE, &d, reason, sizeof reason), TARN_STATUS_NOT_CURRENT);
  EXPECT_NE(std::string(reason).find("only a current revision 5 file is changed"), std::string::npos) << reason;
  ASSERT_EQ(tarn_open(current("en.dic", ENGLISH).c_str(), TARN_OPEN_READ, &d, nullptr, 0), TARN_STATUS_OK);
  EXPECT_EQ(tarn_add(d, "horse"), TARN_STATUS_READ_ONLY);
  tarn_entry e;
  EXPECT_EQ(tarn_lookup(d, "\xff\xfe", &e), TARN_STATUS_BAD_WORD);
  EXPECT_NE(std::string(tarn_reason(d)).find("not UTF-8"), std::string::npos);
  // This is valid UTF-8, unlike the word before it, yet it gets the same status: a word is also
  // bad when its characters can't be used in a dictionary.
  EXPECT_EQ(tarn_lookup(d, "日本", &e), TARN_STATUS_BAD_WORD);
  EXPECT_EQ(tarn_lookup(nullptr, "dog", &e), TARN_STATUS_INVALID);
  tarn_close(d);
  // The macros come from the header this test was compiled with and the calls from the library it
  // was linked to, so these two checks show that they belong together.
  EXPECT_STREQ(tarn_version(), TARN_VERSION_STRING);
  EXPECT_EQ(tarn_version_number(), TARN_VERSION_NUMBER);
  EXPECT_STREQ(tarn_status_text(TARN_STATUS_IN_USE), "in use");
}

TEST_F(CApiTest, CommitWritesStagedChangesAndRefusesAReplacedOrLockedFile) {
  const std::string file = current("en.dic", ENGLISH);
  tarn_dict* d = nullptr;
  ASSERT_EQ(tarn_open(file.c_str(), TARN_OPEN_CHANGE, &d, nullptr, 0), TARN_STATUS_OK);
  ASSERT_EQ(tarn_add(d, "horse"), TARN_STATUS_OK);
  ASSERT_EQ(tarn_add(d, "Dog"), TARN_STATUS_OK);  // "dog" accepts it: stays as it is
  ASSERT_EQ(tarn_remove(d, "cut"), TARN_STATUS_OK);
  // Counts the staged calls, not their effect: "Dog" changes nothing but is one of the 3. The
  // commit then brings the count back to 0.
  EXPECT_EQ(tarn_staged(d), 3u);
  ASSERT_EQ(tarn_commit(d, 1), TARN_STATUS_OK) << tarn_reason(d);
  EXPECT_EQ(tarn_staged(d), 0u);
  // Read through the handle that made the commit, so it must see the new contents without being
  // opened again.
  std::vector<std::string> after = words_of(d);
  std::set<std::string> want(ENGLISH.begin(), ENGLISH.end());
  want.erase("cut");
  want.insert("horse");
  EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), want);
  tarn_check_report report;
  ASSERT_EQ(tarn_check(d, 1, &report), TARN_STATUS_OK);
  EXPECT_TRUE(report.sound) << report.rule;

  // Another handle replaces the file: the first one's commit is refused
  // and the file keeps the other's words.
  tarn_dict* other = nullptr;
  ASSERT_EQ(tarn_open(file.c_str(), TARN_OPEN_CHANGE, &other, nullptr, 0), TARN_STATUS_OK);
  ASSERT_EQ(tarn_add(other, "zebra"), TARN_STATUS_OK);
  ASSERT_EQ(tarn_commit(other, 1), TARN_STATUS_OK) << tarn_reason(other);
  // Staging still works on the handle that is out of date; the replaced file is noticed only at
  // the commit. The bytes are read after the other handle's commit, so they include "zebra".
  ASSERT_EQ(tarn_add(d, "yak"), TARN_STATUS_OK);
  const Bytes before = read_file(file);
  EXPECT_EQ(tarn_commit(d, 1), TARN_STATUS_CHANGED);
  EXPECT_NE(std::string(tarn_reason(d)).find("changed since it was opened"), std::string::npos);
  EXPECT_EQ(read_file(file), before);

  // A lock held elsewhere past the wait: in use, nothing written.
  ASSERT_EQ(tarn_add(other, "yak"), TARN_STATUS_OK);
  // flock locks belong to an open file description, so this separate open conflicts with the
  // library's lock even within one process. A failed open is caught too, as flock on -1 fails.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(tarn_commit(other, 0), TARN_STATUS_IN_USE);
  EXPECT_EQ(read_file(file), before);
  ::close(fd);
  // Closing the descriptor released the lock. "yak" isn't added again, so this commit also shows
  // that a refused one keeps its staged changes.
  EXPECT_EQ(tarn_commit(other, 1), TARN_STATUS_OK) << tarn_reason(other);
  tarn_entry e;
  ASSERT_EQ(tarn_lookup(other, "yak", &e), TARN_STATUS_OK);
  EXPECT_TRUE(e.accepted);
  tarn_close(other);
  tarn_close(d);
}

// Staged changes are applied in their order as one change, and give the
// words tarn's add and remove give when run one after another.
TEST_F(CApiTest, CommitGivesTheWordsOfTarnsEditsInTheSameOrder) {
  struct Change {
    bool add;
    const char* word;
  };
  const std::vector<std::vector<Change>> cases = {
      {{true, "horse"}, {true, "zebra"}},                     // adds only
      {{true, "yak"}, {false, "yak"}},                        // added, then removed again
      {{false, "dog"}, {true, "Dog"}},                        // removed, then back in another form
      {{true, "LONDON"}, {true, "etc"}, {false, "missing"}},  // forms of words present, a word absent
  };
  // Each case starts from two files with the same words. The C handle stages all the changes and
  // commits once, while the program edits its file once per change and so serves as the reference
  // for the result.
  for (size_t i = 0; i < cases.size(); i++) {
    const std::string through_c = current("c" + std::to_string(i) + ".dic", ENGLISH);
    const std::string through_tarn = current("t" + std::to_string(i) + ".dic", ENGLISH);
    tarn_dict* d = nullptr;
    ASSERT_EQ(tarn_open(through_c.c_str(), TARN_OPEN_CHANGE, &d, nullptr, 0), TARN_STATUS_OK);
    for (const Change& c : cases[i]) {
      ASSERT_EQ(c.add ? tarn_add(d, c.word) : tarn_remove(d, c.word), TARN_STATUS_OK) << c.word;
      const RunResult r = run_program(TARN_EXE, {c.add ? "add" : "remove", through_tarn, c.word});
      // Removing an absent word differs between the two: tarn_remove stages it with an OK status,
      // the program exits with 6. The words must come out the same regardless.
      EXPECT_EQ(r.status, std::string(c.word) == "missing" ? 6 : 0) << c.word << ": " << r.err;  // 6: not present
    }
    ASSERT_EQ(tarn_commit(d, 1), TARN_STATUS_OK) << tarn_reason(d);
    tarn_dict* t = nullptr;
    ASSERT_EQ(tarn_open(through_tarn.c_str(), TARN_OPEN_READ, &t, nullptr, 0), TARN_STATUS_OK);
    EXPECT_EQ(words_of(d), words_of(t)) << "case " << i;
    tarn_check_report report;
    ASSERT_EQ(tarn_check(d, 1, &report), TARN_STATUS_OK);
    EXPECT_TRUE(report.sound) << report.rule;
    tarn_close(t);
    tarn_close(d);
  }
}

TEST_F(CApiTest, ConvertReportsTheWordsLeftOut) {
  const LegacyFile f = write_rev4_file(ENGLISH);
  const std::string file = older("en4.dic", f);
  std::vector<std::string> left;
  tarn_convert_report report;
  char reason[256] = "";
  // The lambda captures nothing, so it converts to the plain function pointer a C interface takes;
  // the vector reaches it through the context argument instead. Each word is copied as it is
  // reported.
  ASSERT_EQ(tarn_convert(file.c_str(), 0,
                         [](void* c, const char* w, const char*) {
                           static_cast<std::vector<std::string>*>(c)->push_back(w);
                           return 0;
                         },
                         &left, &report, reason, sizeof reason),
            TARN_STATUS_OK)
      << reason;
  EXPECT_TRUE(report.converted);
  EXPECT_EQ(report.words_read, static_cast<long long>(f.entries.size()));
  // No word may vanish unreported: those written and those left out add up to those read, and the
  // callback runs once for each one left out.
  EXPECT_EQ(report.words_written + report.left_out, report.words_read);
  EXPECT_EQ(static_cast<long long>(left.size()), report.left_out);
  tarn_dict* d = nullptr;
  // Opening for change is what a revision 4 file is refused, so success shows that the file was
  // converted at its own path.
  ASSERT_EQ(tarn_open(file.c_str(), TARN_OPEN_CHANGE, &d, nullptr, 0), TARN_STATUS_OK);
  tarn_info info;
  ASSERT_EQ(tarn_info_get(d, &info), TARN_STATUS_OK);
  EXPECT_STREQ(info.revision, "5");
  tarn_close(d);
}

// A conversion that is not done says why in its status.
TEST_F(CApiTest, ConvertFailuresHaveTheirStatus) {
  write_file(dir_.file("text.dic"), Bytes(2048, 'x'));
  struct Case {
    std::string path;
    int status;
  };
  const std::vector<Case> cases = {
      {dir_.file("missing.dic"), TARN_STATUS_CANNOT_OPEN},
      {dir_.file("text.dic"), TARN_STATUS_NOT_DICTIONARY},
  };
  for (const Case& c : cases) {
    tarn_convert_report report;
    char reason[256] = "";
    // The callback and its context may both be null. The report isn't initialised here, so a
    // failed conversion must still set `converted` to false.
    EXPECT_EQ(tarn_convert(c.path.c_str(), 0, nullptr, nullptr, &report, reason, sizeof reason), c.status) << c.path;
    EXPECT_NE(reason[0], 0) << c.path;
    EXPECT_FALSE(report.converted);
  }
}

// Two handles of two files, one thread each: the answers are the same as
// from one thread (the thread sanitizer build runs the thread tests).
TEST_F(CApiTest, TwoThreadsWithTwoHandles) {
  const std::string a = current("a.dic", ENGLISH);
  const std::string b = older("b.dic", write_rev4_file(ENGLISH));
  auto work = [](std::string file, int* accepted) {
    tarn_dict* d = nullptr;
    // A failed open leaves the count at 0, which the totals checked after the joins then show.
    // Each thread has its own handle and its own counter, so the test itself shares nothing that
    // is written.
    if (tarn_open(file.c_str(), TARN_OPEN_READ, &d, nullptr, 0) != TARN_STATUS_OK) return;
    for (int round = 0; round < 50; round++) {
      for (const char* w : {"dog", "LONDON", "horse", "etc."}) {
        tarn_entry e;
        if (tarn_lookup(d, w, &e) == TARN_STATUS_OK && e.accepted) (*accepted)++;
      }
      const char* const* words = nullptr;
      size_t n = 0;
      tarn_suggest(d, "dgo", 3, &words, &n);
    }
    tarn_close(d);
  };
  int in_a = 0, in_b = 0;
  std::thread ta(work, a, &in_a), tb(work, b, &in_b);
  ta.join();
  tb.join();
  // 50 rounds with 3 accepted words each: "dog", "LONDON" and "etc."; "horse" is in neither file.
  EXPECT_EQ(in_a, 150);
  EXPECT_EQ(in_b, 150);
}

TEST(CApiLibrary, ExportsOnlyTarnCallsAndHasASoname) {
  const RunResult nm = run_program("/usr/bin/nm", {"-D", "--defined-only", TARN_SHARED_LIBRARY});
  ASSERT_EQ(nm.status, 0) << nm.err;
  std::vector<std::string> names;
  for (const std::string& line : lines_of(nm.out)) {
    // The symbol name is the last field of an nm line, after the address and type. Without a
    // space, rfind gives npos, and adding 1 wraps to 0, which keeps the whole line.
    const std::string name = line.substr(line.rfind(' ') + 1);
    names.push_back(name);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind("tarn_", 0), 0u) << "exported: " << name;
  }
  // Guards the loop above, which would pass on an empty list of symbols.
  EXPECT_NE(std::find(names.begin(), names.end(), "tarn_open"), names.end());
  const RunResult elf = run_program("/usr/bin/readelf", {"-d", TARN_SHARED_LIBRARY});
  // Programs linked against the library record this name, and the loader looks for it at run time.
  EXPECT_NE(elf.out.find("Library soname: [libtarn.so.1]"), std::string::npos) << elf.out;
}

}  // namespace
