// Conversion end to end: the real executable on dictionaries of every
// convertible revision, and the runs in-process where a fault has to be
// provoked. After every run the source is either byte for byte what it was
// or the converted file under its name passes the structure checker and
// holds exactly the words expected.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "storage/block_cache.h"
#include "dictionary/dict.h"
#include "dictionary/insert.h"
#include "dictionary/rev5_check.h"
#include "words/words.h"
#include "driver/convert.h"
#include "language/language.h"
#include "tools/lib/charset.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

namespace {

const std::string kProgress = "conversion to revision 5 custom dictionary in progress ...\n";
const std::string kComplete = "conversion complete\n";

struct StoredLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return stored_word_compare(reinterpret_cast<const uint8_t*>(a.c_str()),
                               reinterpret_cast<const uint8_t*>(b.c_str())) < 0;
  }
};
using WordMap = std::map<std::string, int16_t, StoredLess>;

// The words a converted dictionary must hold: each delivered word in the
// reader's order, classified and stored as the new dictionary's language
// does it, a later word of the same StoredWord replacing an earlier one.
WordMap expected_words(const LegacyFile& file, int16_t language) {
  conversion_reset();
  const Language& own = builtin_language(language);
  WordMap words;
  for (const LegacyEntry& e : file.entries) {
    uint8_t classified[2 * WORD_LIMIT];
    uint8_t stored[STORED_WORD_MAX + 1];
    int16_t flags = classify_word(own, reinterpret_cast<const uint8_t*>(e.word.c_str()), classified, WORD_LIMIT);
    if (flags == -1 || stored_word_make(own, classified, stored) != 0) continue;
    words[std::string(reinterpret_cast<char*>(stored))] = flags;
  }
  return words;
}

struct Found {
  std::vector<std::pair<std::string, int16_t>> words;
};

void collect(void* context, const uint8_t* word, int length, int16_t value) {
  static_cast<Found*>(context)->words.emplace_back(std::string(reinterpret_cast<const char*>(word), length), value);
}

// Checks `path` as a revision 5 dictionary of `language` and returns its
// words in order; fails the test when the checker refuses it.
std::vector<std::pair<std::string, int16_t>> checked_words(const std::string& path, int16_t language) {
  Found found;
  Rev5CheckResult result;
  int32_t n = rev5_check_file(path.c_str(), language, REV5_CHECK_WRITTEN, &result, collect, &found);
  EXPECT_GE(n, 0) << result.message << " (block " << result.block << ")";
  return found.words;
}

void expect_holds(const std::string& path, int16_t language, const WordMap& expected) {
  auto words = checked_words(path, language);
  std::vector<std::pair<std::string, int16_t>> want(expected.begin(), expected.end());
  ASSERT_EQ(words.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    ASSERT_EQ(words[i], want[i]) << "word " << i;
  }
}

std::vector<std::string> first_lines(const std::string& path, size_t count, bool spanish) {
  std::vector<std::string> out;
  for (const std::string& line : read_word_list(path)) {
    std::string word = line;
    if (spanish && !utf8_to_system(line, word)) continue;
    out.push_back(word);
    if (out.size() == count) break;
  }
  return out;
}

const char* kAmerican = "/usr/share/dict/american-english";
const char* kSpanish = "/usr/share/dict/spanish";

struct RevisionCase {
  const char* name;
  std::function<LegacyFile(const std::vector<std::string>&, const LegacyOptions&)> write;
  std::string revision_line;
  int16_t language;  // of the new dictionary
  bool spanish;
  std::string cant_open;  // the run's line when its reader refuses the source
};

const RevisionCase kRevisions[] = {
    {"revision 3", write_rev3_file, "custom dictionary was revision 3.1, 3.2 or 3.3\n", 1, false,
     "can't open the file as revision 3.1 custom dictionary\n"},
    {"revision 4", write_rev4_file, "custom dictionary was revision 4\n", 1, false,
     "can't open the file as revision 4 custom dictionary\n"},
    {"revision 5, language 4", write_rev5_source_file, "custom dictionary is revision 5\n", 4, true,
     "can't open the file as revision 5 custom dictionary\n"},
};

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override { conversion_reset(); }
  void TearDown() override { conversion_reset(); }

  std::string source() const { return dir_.file("USER.LEX"); }

  // Converts `file` with the executable and checks the whole outcome of a
  // successful run.
  void convert_ok(const RevisionCase& rc, const LegacyFile& file) {
    ASSERT_TRUE(file.ok) << file.error;
    write_file(source(), file.bytes);
    WordMap expected = expected_words(file, rc.language);
    RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir_.path());
    EXPECT_EQ(r.out, rc.revision_line + kProgress + kComplete);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    auto listing = snapshot(dir_.path());
    EXPECT_EQ(listing.size(), 1u) << "a temporary file was left behind";
    expect_holds(source(), rc.language, expected);
  }

  TempDir dir_;
};

TEST_F(ConvertTest, EveryRevisionFromAFewWords) {
  const std::vector<std::string> words = {"apple", "Banana", "CHERRY", "e.g.", "etc.", "don't", "x-ray",
                                          "Mr.",   "U.S.",   "NASA",   "kick", "church", "knight"};
  for (const RevisionCase& rc : kRevisions) {
    SCOPED_TRACE(rc.name);
    convert_ok(rc, rc.write(words, LegacyOptions{}));
  }
}

TEST_F(ConvertTest, EveryRevisionFromThousandsOfRealWords) {
  for (const RevisionCase& rc : kRevisions) {
    SCOPED_TRACE(rc.name);
    auto words = first_lines(rc.spanish ? kSpanish : kAmerican, 20000, rc.spanish);
    ASSERT_GT(words.size(), 5000u) << "word list missing; scripts/install-deps.sh installs it";
    LegacyFile file = rc.write(words, LegacyOptions{});
    EXPECT_GE(file.levels, 3);
    convert_ok(rc, file);
    auto checked = checked_words(source(), rc.language);
    EXPECT_GT(checked.size(), 5000u);
  }
}

TEST_F(ConvertTest, AnEmptySourceGivesOnlyTheSentinel) {
  for (const RevisionCase& rc : kRevisions) {
    SCOPED_TRACE(rc.name);
    convert_ok(rc, rc.write({}, LegacyOptions{}));
    EXPECT_EQ(read_file(source()).size(), 1024u);
  }
}

TEST_F(ConvertTest, ATooLongWordIsLeftOutAndItsNeighboursKept) {
  const std::string w31(31, 'b');
  const std::string w32(32, 'c');
  for (const RevisionCase& rc : {kRevisions[1], kRevisions[2]}) {
    SCOPED_TRACE(rc.name);
    LegacyFile file = rc.write({"abc", w31, w32, "dog"}, LegacyOptions{});
    convert_ok(rc, file);
    // The oracle leaves the 32-letter word out; make sure it really was in
    // the source and that the others are all there.
    bool long_in_source = false;
    for (const auto& e : file.entries) long_in_source |= e.word == w32;
    EXPECT_TRUE(long_in_source);
    EXPECT_EQ(checked_words(source(), rc.language).size(), 3u);
  }
}

TEST_F(ConvertTest, ARevision4FileOfAnotherLanguageIsRefused) {
  for (int language : {2, 3}) {
    SCOPED_TRACE(language);
    LegacyOptions options;
    options.language = language;
    LegacyFile file = write_rev4_file({"word", "other"}, options);
    ASSERT_TRUE(file.ok);
    write_file(source(), file.bytes);
    RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir_.path());
    EXPECT_EQ(r.out, "custom dictionary was revision 4\n" + kProgress +
                         "can't open the file as revision 4 custom dictionary\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(read_file(source()), file.bytes);
    EXPECT_EQ(snapshot(dir_.path()).size(), 1u) << "the refused run left a file behind";
  }
}

TEST_F(ConvertTest, TheSameInputGivesTheSameBytes) {
  auto words = first_lines(kAmerican, 3000, false);
  for (const RevisionCase& rc : {kRevisions[0], kRevisions[1]}) {
    SCOPED_TRACE(rc.name);
    LegacyFile file = rc.write(words, LegacyOptions{});
    Bytes results[2];
    for (Bytes& result : results) {
      write_file(source(), file.bytes);
      RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir_.path());
      ASSERT_EQ(r.status, 0);
      result = read_file(source());
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

TEST_F(ConvertTest, TheConvertedFileKeepsThePermissionBits) {
  LegacyFile file = write_rev4_file({"private", "words"}, LegacyOptions{});
  write_file(source(), file.bytes);
  ASSERT_EQ(chmod(source().c_str(), 0640), 0);
  RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir_.path());
  ASSERT_EQ(r.status, 0);
  struct stat st;
  ASSERT_EQ(stat(source().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ConvertTest, ALinkPlantedAtTheTemporaryNameIsNotFollowed) {
  LegacyFile file = write_rev4_file({"alpha", "beta"}, LegacyOptions{});
  write_file(source(), file.bytes);
  const Bytes victim = {'k', 'e', 'e', 'p'};
  write_file(dir_.file("victim"), victim);
  ASSERT_EQ(symlink("victim", dir_.file("USER.BAK").c_str()), 0);
  RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir_.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir_.file("victim")), victim);
  // The link is somebody's, and stays as it was.
  char target[16] = {};
  EXPECT_EQ(readlink(dir_.file("USER.BAK").c_str(), target, sizeof target - 1), 6);
  EXPECT_STREQ(target, "victim");
  EXPECT_EQ(checked_words(source(), 1).size(), 2u);
}

TEST_F(ConvertTest, AReadOnlySourceIsNotReplaced) {
  LegacyFile file = write_rev4_file({"alpha", "beta"}, LegacyOptions{});
  write_file(source(), file.bytes);
  ASSERT_EQ(chmod(source().c_str(), 0444), 0);
  RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir_.path());
  EXPECT_EQ(r.out, "custom dictionary was revision 4\n" + kProgress +
                       "the file is read-only; the converted dictionary is left as USER.BAK\n");
  EXPECT_EQ(r.status, 8);
  EXPECT_EQ(read_file(source()), file.bytes);
  EXPECT_EQ(checked_words(dir_.file("USER.BAK"), 1).size(), 2u);
}

TEST_F(ConvertTest, ABrokenSourceIsKept) {
  const LegacyDamage kinds[] = {LegacyDamage::leaf_chain_loop, LegacyDamage::link_past_end,
                                LegacyDamage::drop_too_large,  LegacyDamage::code_outside_table,
                                LegacyDamage::entry_past_used, LegacyDamage::empty_leaf};
  auto words = first_lines(kAmerican, 400, false);
  for (const RevisionCase& rc : kRevisions) {
    for (LegacyDamage damage : kinds) {
      SCOPED_TRACE(std::string(rc.name) + " damage " + std::to_string(static_cast<int>(damage)));
      LegacyOptions options;
      options.damage = damage;
      options.node_limit = 200;
      LegacyFile file = rc.write(rc.spanish ? first_lines(kSpanish, 400, true) : words, options);
      ASSERT_TRUE(file.ok) << file.error;
      if (!file.damaged) continue;
      write_file(source(), file.bytes);
      RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir_.path());
      // Refused at opening (the empty temporary file is part of that
      // outcome), or failing on the way: only the source remains.
      if (file.opens) {
        EXPECT_EQ(r.out, rc.revision_line + kProgress + "can't read the whole dictionary; the file is unchanged\n");
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(snapshot(dir_.path()).size(), 1u);
      } else {
        EXPECT_EQ(r.out, rc.revision_line + kProgress + rc.cant_open);
        EXPECT_EQ(r.status, 255);
      }
      EXPECT_EQ(read_file(source()), file.bytes);
      file_remove(dir_.file("USER.BAK").c_str());
    }
  }
}

// In-process runs, with the file layer's fault seam or the block limit.
TEST_F(ConvertTest, AFailingWriteKeepsTheSource) {
  LegacyFile file = write_rev4_file(first_lines(kAmerican, 2000, false), LegacyOptions{});
  write_file(source(), file.bytes);
  for (int kind : {FAULT_ONCE, FAULT_STICKY, FAULT_SHORT, FAULT_NOSPACE}) {
    SCOPED_TRACE(kind);
    std::string out;
    conversion_reset();
    block_file_fault_arm(FAULT_WRITE, 5, kind);
    testing::internal::CaptureStdout();
    int status = convert_and_replace(Detection{Revision::rev4, 1}, source(), temporary_name_for(source()));
    out = testing::internal::GetCapturedStdout();
    block_file_fault_disarm();
    EXPECT_EQ(status, 6);
    EXPECT_EQ(out, "can't write the new dictionary; the file is unchanged\n");
    EXPECT_EQ(read_file(source()), file.bytes);
    EXPECT_EQ(snapshot(dir_.path()).size(), 1u);
  }
}

TEST_F(ConvertTest, ADiskThatFillsUpIsAWriteFailureWhicheverRequestMeetsIt) {
  // The revision 5 reader shares the block cache with the new dictionary:
  // its own requests write changed blocks of the new dictionary back, and
  // the first write refused may be one of those.
  LegacyOptions options;
  options.node_limit = 160;
  LegacyFile file = write_rev5_source_file(first_lines(kSpanish, 600, true), options);
  ASSERT_TRUE(file.ok) << file.error;
  write_file(source(), file.bytes);
  long rounds = 0;
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    conversion_reset();
    block_file_fault_arm(FAULT_WRITE, n, FAULT_NOSPACE);
    testing::internal::CaptureStdout();
    int status = convert_and_replace(Detection{Revision::rev5, 4}, source(), temporary_name_for(source()));
    std::string out = testing::internal::GetCapturedStdout();
    bool fired = block_file_fault_fired();
    block_file_fault_disarm();
    if (!fired) {
      EXPECT_EQ(status, 0);
      break;
    }
    rounds++;
    EXPECT_EQ(out, "can't write the new dictionary; the file is unchanged\n");
    EXPECT_EQ(status, 6);
    EXPECT_EQ(read_file(source()), file.bytes);
    EXPECT_EQ(snapshot(dir_.path()).size(), 1u);
    ASSERT_LT(n, 1000);
  }
  EXPECT_GT(rounds, 20);
}

TEST_F(ConvertTest, AFullDictionaryKeepsTheSource) {
  LegacyFile file = write_rev4_file(first_lines(kAmerican, 2000, false), LegacyOptions{});
  write_file(source(), file.bytes);
  conversion_reset();
  dict_insert_limit_blocks(5);
  testing::internal::CaptureStdout();
  int status = convert_and_replace(Detection{Revision::rev4, 1}, source(), temporary_name_for(source()));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 7);
  EXPECT_EQ(out, "the new dictionary would be too large; the file is unchanged\n");
  EXPECT_EQ(read_file(source()), file.bytes);
  EXPECT_EQ(snapshot(dir_.path()).size(), 1u);
}

}  // namespace
