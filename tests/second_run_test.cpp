// A revision 5 dictionary of language 4 is converted once: a file already
// in the current encoding is told from one of the earlier release by its
// own words and left as it is, however often the converter runs on it.

#include <gtest/gtest.h>

#include <cstdio>

#include "storage/block_file.h"
#include "dictionary/rev5_check.h"
#include "dictionary/rev5_encoding.h"
#include "driver/convert.h"
#include "driver/driver.h"
#include "language/language.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

namespace {

const std::string kRev5 = "custom dictionary is revision 5\n";
const std::string kConverted = kRev5 + "conversion to revision 5 custom dictionary in progress ...\nconversion complete\n";

std::vector<std::string> spanish_words() {
  std::vector<std::string> words;
  for (const std::string& line : read_word_list(SPANISH_WORDS)) {
    std::string system;
    if (utf8_to_system(line, system)) words.push_back(system);
  }
  return words;
}

struct Found {
  std::vector<std::pair<std::string, int16_t>> words;
};

void collect(void* context, const uint8_t* word, int length, int16_t value) {
  static_cast<Found*>(context)->words.emplace_back(std::string(reinterpret_cast<const char*>(word), length), value);
}

std::vector<std::pair<std::string, int16_t>> words_of(const std::string& path) {
  Found found;
  EXPECT_GE(rev5_check_file(path.c_str(), 4, REV5_CHECK_WRITTEN, nullptr, collect, &found), 0);
  return found.words;
}

TEST(SecondRun, TheSpanishListSurvivesEveryRun) {
  const std::vector<std::string> words = spanish_words();
  ASSERT_GT(words.size(), 50000u) << "word list missing; scripts/install-deps.sh installs it";
  LegacyFile file = write_rev5_source_file(words, LegacyOptions{});
  ASSERT_TRUE(file.ok) << file.error;
  TempDir dir;
  write_file(dir.file("SP.LEX"), file.bytes);

  RunResult r = run_program(TARNCONV_EXE, {"SP.LEX"}, dir.path());
  ASSERT_EQ(r.out, kConverted);
  const auto first = words_of(dir.file("SP.LEX"));
  EXPECT_GT(first.size(), 50000u);
  for (int run = 2; run <= 3; run++) {
    SCOPED_TRACE(run);
    auto before = snapshot(dir.path());
    r = run_program(TARNCONV_EXE, {"SP.LEX"}, dir.path());
    EXPECT_EQ(r.out, kRev5) << "an already converted file is left as it is";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(words_of(dir.file("SP.LEX")), first);
  }
}

// The earlier release's files never pass for current ones: for each kind
// of old file, the share of its words that happen to come back under the
// current tables is measured and printed; a file passes only if all do.
TEST(SecondRun, NoFileOfTheEarlierReleasePassesForACurrentOne) {
  struct Old {
    const char* name;
    std::vector<std::string> words;
    int node_limit;
  };
  std::vector<std::string> spanish = spanish_words();
  ASSERT_FALSE(spanish.empty());
  const Old olds[] = {
      {"one word", {"a"}, 1024},
      {"one accented word", {"\xa4" "u"}, 1024},  // ñu
      {"a few words", {"apple", "Banana", "CHERRY", "e.g.", "etc.", "don't", "Mr.", "U.S."}, 1024},
      {"sample words, small nodes", sample_words(600, true), 200},
      {"sample words", sample_words(20000, true), 1024},
      {"the Spanish list", spanish, 1024},
  };
  conversion_reset();
  test_language_select(4);
  for (const Old& old : olds) {
    SCOPED_TRACE(old.name);
    LegacyOptions options;
    options.node_limit = old.node_limit;
    LegacyFile file = write_rev5_source_file(old.words, options);
    ASSERT_TRUE(file.ok) << file.error;
    TempDir dir;
    write_file(dir.file("OLD.LEX"), file.bytes);
    Rev5EncodingCount count;
    int32_t words = rev5_encoding_count(test_language(), dir.file("OLD.LEX").c_str(), &count);
    EXPECT_LT(count.current, count.words) << old.name << ": " << count.words << " words"
                                          << (words < 0 ? " (not a tree the checker takes)" : "");
    EXPECT_EQ(rev5_encoding_is_current(test_language(), dir.file("OLD.LEX").c_str()), 0);
  }
  conversion_reset();
}

TEST(SecondRun, FilesWithoutWordsOrUnreadableAreNotCurrent) {
  conversion_reset();
  test_language_select(4);
  TempDir dir;
  LegacyFile empty = write_rev5_source_file({}, LegacyOptions{});
  write_file(dir.file("EMPTY.LEX"), empty.bytes);
  EXPECT_EQ(rev5_encoding_is_current(test_language(), dir.file("EMPTY.LEX").c_str()), 0);
  EXPECT_EQ(rev5_encoding_is_current(test_language(), dir.file("MISSING.LEX").c_str()), -1);
  conversion_reset();

  // An empty file converts as it always did, again and again.
  RunResult r = run_program(TARNCONV_EXE, {"EMPTY.LEX"}, dir.path());
  EXPECT_EQ(r.out, kConverted);
  r = run_program(TARNCONV_EXE, {"EMPTY.LEX"}, dir.path());
  EXPECT_EQ(r.out, kConverted);
  EXPECT_EQ(read_file(dir.file("EMPTY.LEX")).size(), 1024u);
}

TEST(SecondRun, AFileThatCannotBeReadForTheTestIsKept) {
  const std::vector<std::string> words = sample_words(400, true);
  LegacyFile file = write_rev5_source_file(words, LegacyOptions{});
  TempDir dir;
  write_file(dir.file("SP.LEX"), file.bytes);
  ASSERT_EQ(run_program(TARNCONV_EXE, {"SP.LEX"}, dir.path()).status, 0);
  const Bytes current = read_file(dir.file("SP.LEX"));

  // In-process, so that the first read of blocks can fail (the header is
  // read first, then the check reads the small file's blocks in one call):
  // the test then cannot tell the encoding, and the file is not touched.
  conversion_reset();
  const std::string name = dir.file("SP.LEX");
  char* argv[] = {const_cast<char*>("tarnconv"), const_cast<char*>(name.c_str())};
  testing::internal::CaptureStdout();
  block_file_fault_arm(FAULT_READ, 2, FAULT_ONCE);
  int status = driver_main(2, argv);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(block_file_fault_fired());
  conversion_reset();
  EXPECT_EQ(out, kRev5 +
                     "conversion to revision 5 custom dictionary in progress ...\n"
                     "can't read the whole dictionary; the file is unchanged\n");
  EXPECT_EQ(status, 5);
  EXPECT_EQ(read_file(dir.file("SP.LEX")), current);
  EXPECT_EQ(snapshot(dir.path()).size(), 1u);
}

}  // namespace
