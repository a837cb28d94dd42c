// convert_file, the conversion with a report: for every convertible
// revision it leaves the same files as the tarnconv executable on a copy of
// the same source and reports the same lines and status; its counts add up;
// the words it reports left out are exactly the words of the source that
// the converted dictionary does not give back; a dry run changes nothing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>

#include "dictionary/dict.h"
#include "dictionary/rev5_check.h"
#include "words/words.h"
#include "driver/convert.h"
#include "language/language.h"
#include "support/converted_words.h"
#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"
#include "tools/lib/word_lists.h"

namespace {

struct LeftOut {
  std::string word;
  LeftOutReason reason;
  bool operator<(const LeftOut& other) const {
    return word != other.word ? word < other.word : reason < other.reason;
  }
  bool operator==(const LeftOut&) const = default;
};

void PrintTo(const LeftOut& l, std::ostream* os) { *os << show_bytes(l.word) << " (" << static_cast<int>(l.reason) << ")"; }

struct Seen {
  std::vector<LeftOut> left_out;
  std::string lines;  // as the line visitor got them, one per line
};

void note_left_out(void* context, const uint8_t* word, LeftOutReason reason) {
  static_cast<Seen*>(context)->left_out.push_back({as_string(word), reason});
}

void note_line(void* context, const char* line) {
  static_cast<Seen*>(context)->lines += std::string(line) + "\n";
}

struct Converted {
  int status;
  ConvertReport report;
  Seen seen;
};

// convert_file in this process, on `path`, with both visitors.
Converted convert_here(const std::string& path, bool dry_run) {
  conversion_reset();
  Converted c;
  ConvertOptions options;
  options.dry_run = dry_run;
  options.left_out = note_left_out;
  options.line = note_line;
  options.context = &c.seen;
  c.status = convert_file(path, options, &c.report);
  conversion_reset();
  return c;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

struct RevisionCase {
  const char* name;
  std::function<LegacyFile(const std::vector<std::string>&, const LegacyOptions&)> write;
  int16_t language;  // of the converted dictionary
  bool accents;
};

const RevisionCase kRevisions[] = {
    {"revision 3", write_rev3_file, 1, false},
    {"revision 4", write_rev4_file, 1, false},
    {"revision 5, language 4", write_rev5_source_file, 4, true},
};

// Ordinary words with some that revision 5 does not take (too long, a byte
// 8, nothing but a mark, a stored form too long) and some odd ones it does.
std::vector<std::string> mixed_words(bool accents) {
  std::vector<std::string> words = sample_words(700, accents);
  const std::vector<std::string> odd = {std::string(31, 'q'), std::string(32, 'r'), std::string(40, 's') + "t",
                                        "ab\x08" "cd", "\x04", "aBcDeFgHiJkLmNoPqRsTuVwXyZaBcDe",
                                        "..", "x.", "Q.E.D.", "ZZ-top", "it's",
                                        // one entry each in revision 5, where marks do not count
                                        "mark", "m\x05" "ark", "Mark\x06"};
  words.insert(words.end(), odd.begin(), odd.end());
  return words;
}

TEST(ConvertFile, GivesWhatTheConverterGivesAndAccountsForEveryWord) {
  for (const RevisionCase& rc : kRevisions) {
    for (int node_limit : {1024, 200}) {
      SCOPED_TRACE(std::string(rc.name) + ", node limit " + std::to_string(node_limit));
      LegacyOptions options;
      options.node_limit = node_limit;
      LegacyFile file = rc.write(mixed_words(rc.accents), options);
      ASSERT_TRUE(file.ok) << file.error;

      TempDir by_tool;
      TempDir here;
      write_file(by_tool.file("USER.LEX"), file.bytes);
      write_file(here.file("USER.LEX"), file.bytes);
      RunResult tool = run_program(TARNCONV_EXE, {"USER.LEX"}, by_tool.path());
      ASSERT_EQ(tool.status, 0) << tool.out;
      Converted c = convert_here(here.file("USER.LEX"), false);

      EXPECT_EQ(c.status, tool.status);
      EXPECT_EQ(c.report.status, tool.status);
      EXPECT_EQ(c.report.result, ConvertResult::converted);
      EXPECT_EQ(joined(c.report.lines), tool.out);
      EXPECT_EQ(c.seen.lines, tool.out);
      EXPECT_EQ(snapshot(here.path()), snapshot(by_tool.path()));

      const ConvertReport& r = c.report;
      EXPECT_EQ(r.words_read, static_cast<int32_t>(file.entries.size()));
      EXPECT_EQ(r.words_read, r.words_written + r.words_left_out + r.words_merged);
      EXPECT_EQ(r.words_written, rev5_check_file(here.file("USER.LEX").c_str(), rc.language, REV5_CHECK_WRITTEN,
                                                 nullptr, nullptr, nullptr));
      EXPECT_GE(r.words_left_out, 3) << "the odd words did not reach the conversion";
      EXPECT_GE(r.words_merged, 2) << "the words that differ only in marks did not meet";

      std::vector<std::string> source;
      for (const LegacyEntry& e : file.entries) source.push_back(e.word);
      std::vector<std::string> left_out;
      std::vector<std::string> merged;
      for (const LeftOut& l : c.seen.left_out) (l.reason == LeftOutReason::merged ? merged : left_out).push_back(l.word);
      EXPECT_EQ(static_cast<int32_t>(left_out.size()), r.words_left_out);
      EXPECT_EQ(static_cast<int32_t>(merged.size()), r.words_merged);
      EXPECT_EQ(unaccounted_words(here.file("USER.LEX"), rc.language, source, left_out, merged), "");

      // A dry run finds the same and changes nothing.
      TempDir dry;
      write_file(dry.file("USER.LEX"), file.bytes);
      const auto before = snapshot(dry.path());
      Converted d = convert_here(dry.file("USER.LEX"), true);
      EXPECT_EQ(snapshot(dry.path()), before);
      EXPECT_EQ(d.status, 0);
      EXPECT_EQ(d.report.result, ConvertResult::converted);
      EXPECT_EQ(d.report.words_written, r.words_written);
      EXPECT_EQ(d.report.words_left_out, r.words_left_out);
      EXPECT_EQ(d.report.words_merged, r.words_merged);
      EXPECT_EQ(d.seen.left_out, c.seen.left_out);
    }
  }
}

TEST(ConvertFile, EachWordLeftOutHasItsReason) {
  const std::vector<LeftOut> odd = {
      {std::string(32, 'r'), LeftOutReason::too_long},
      {"ab\x08" "cd", LeftOutReason::holds_mark},
      {"\x04", LeftOutReason::unstorable},        // nothing but a mark
      {"\x05\x06", LeftOutReason::unstorable},
      {"aBcDeFgHiJkLmNoPqRsTuVwXyZaBcDe", LeftOutReason::unstorable},  // its stored form passes 65 bytes
  };
  std::vector<std::string> words = {"apple", std::string(31, 'r'), "zebra"};
  for (const LeftOut& l : odd) words.push_back(l.word);
  LegacyFile file = write_rev4_file(words, LegacyOptions{});
  ASSERT_TRUE(file.ok) << file.error;
  ASSERT_EQ(file.entries.size(), words.size()) << "the writer dropped a word";
  TempDir dir;
  write_file(dir.file("USER.LEX"), file.bytes);
  Converted c = convert_here(dir.file("USER.LEX"), false);
  ASSERT_EQ(c.status, 0) << joined(c.report.lines);
  EXPECT_EQ(std::set<LeftOut>(c.seen.left_out.begin(), c.seen.left_out.end()),
            std::set<LeftOut>(odd.begin(), odd.end()));
  EXPECT_EQ(c.seen.left_out.size(), odd.size());
  EXPECT_EQ(c.report.words_left_out, static_cast<int32_t>(odd.size()));
  EXPECT_EQ(c.report.words_written, 3);
}

TEST(ConvertFile, FilesItDoesNotConvertAreReportedSo) {
  LegacyOptions rev4_language2;
  rev4_language2.language = 2;
  LegacyOptions rev5_language1;
  rev5_language1.language = 1;
  LegacyOptions broken;
  broken.damage = LegacyDamage::drop_too_large;
  broken.node_limit = 200;
  const std::vector<std::string> words = sample_words(300, false);

  struct Case {
    const char* name;
    Bytes bytes;
    ConvertResult result;
    int status;
  };
  const Case cases[] = {
      {"revision 3.0", Bytes{0, 0, 0xFF, 0xFF, 0, 0}, ConvertResult::not_convertible, 0},
      {"revision 5 of language 1", write_rev5_source_file(words, rev5_language1).bytes,
       ConvertResult::not_convertible, 0},
      {"revision 4 of language 2", write_rev4_file(words, rev4_language2).bytes, ConvertResult::not_convertible,
       255},
      {"a damaged revision 4 file", write_rev4_file(words, broken).bytes, ConvertResult::failed, 5},
      {"not a dictionary", Bytes(2048, 7), ConvertResult::failed, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool dry_run : {false, true}) {
      SCOPED_TRACE(dry_run ? "dry run" : "run");
      TempDir by_tool;
      TempDir here;
      write_file(by_tool.file("USER.LEX"), c.bytes);
      write_file(here.file("USER.LEX"), c.bytes);
      const auto before = snapshot(here.path());
      RunResult tool = run_program(TARNCONV_EXE, {"USER.LEX"}, by_tool.path());
      Converted got = convert_here(here.file("USER.LEX"), dry_run);
      EXPECT_EQ(got.report.result, c.result);
      EXPECT_EQ(got.status & 0xFF, c.status);
      EXPECT_EQ(tool.status, c.status);
      EXPECT_EQ(joined(got.report.lines), tool.out);
      EXPECT_EQ(snapshot(here.path()), dry_run ? before : snapshot(by_tool.path()));
      // Nothing was stored; a run that failed half-way says how far it got.
      if (c.result != ConvertResult::failed) {
        EXPECT_EQ(got.report.words_written, 0);
      }
    }
  }
}

TEST(ConvertFile, ASecondRunFindsTheFileCurrentWithItsWords) {
  LegacyFile file = write_rev5_source_file(sample_words(500, true), LegacyOptions{});
  ASSERT_TRUE(file.ok);
  TempDir dir;
  write_file(dir.file("SP.LEX"), file.bytes);
  Converted first = convert_here(dir.file("SP.LEX"), false);
  ASSERT_EQ(first.report.result, ConvertResult::converted);
  const Bytes converted = read_file(dir.file("SP.LEX"));
  Converted second = convert_here(dir.file("SP.LEX"), false);
  EXPECT_EQ(second.report.result, ConvertResult::current);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(joined(second.report.lines), "custom dictionary is revision 5\n");
  EXPECT_EQ(second.report.words_read, first.report.words_written);
  EXPECT_EQ(second.report.words_written, first.report.words_written);
  EXPECT_EQ(read_file(dir.file("SP.LEX")), converted);
}

TEST(ConvertFile, AReadOnlySourceFailsWithTheNameOfTheFileLeft) {
  LegacyFile file = write_rev4_file({"alpha", "beta"}, LegacyOptions{});
  TempDir dir;
  write_file(dir.file("USER.LEX"), file.bytes);
  ASSERT_EQ(chmod(dir.file("USER.LEX").c_str(), 0444), 0);
  Converted c = convert_here(dir.file("USER.LEX"), false);
  EXPECT_EQ(c.report.result, ConvertResult::failed);
  EXPECT_EQ(c.status, 8);
  EXPECT_EQ(c.report.temporary, dir.file("USER.BAK"));
  EXPECT_EQ(c.report.lines.back(), "the file is read-only; the converted dictionary is left as " + dir.file("USER.BAK"));
  EXPECT_EQ(read_file(dir.file("USER.LEX")), file.bytes);
}

}  // namespace
