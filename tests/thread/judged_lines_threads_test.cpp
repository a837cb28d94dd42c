// The lines of a word list judged on other threads must be the lines read
// and judged one by one: the same lines in the same order, each with the
// same verdict and entry, and the same end, whatever the batch and the
// number of judges, and however early the reader is given up. The thread
// sanitizer build runs this too.

#include "tools/tarn/judged_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

void write_text_file(const std::string& path, const std::string& text) {
  write_file(path, Bytes(text.begin(), text.end()));
}

// One line and what was said of it, as one text.
std::string told(const ListLine& l, WordVerdict verdict, const WordEntry* entry) {
  std::string s = std::to_string(l.number) + "|" + l.word + "|" + l.shown + "|" +
                  std::to_string(static_cast<int>(l.problem)) + "|" + std::to_string(l.code_point) + "|" +
                  std::to_string(l.length) + "|" + l.raw + "|" + std::to_string(static_cast<int>(l.note));
  if (l.problem == LineProblem::none) {
    s += "|" + std::to_string(static_cast<int>(verdict));
    if (verdict == WordVerdict::stored) s += "|" + entry->stored + "|" + std::to_string(entry->flags);
  }
  return s;
}

// The lines of the list, and its end, read and judged one by one.
std::vector<std::string> one_by_one(int fd, ListFormat format, const tarn::Speller& speller) {
  WordList list;
  std::string why;
  std::vector<std::string> out;
  if (word_list_open_descriptor(&list, fd, "list", format, ListEncoding(), &why) != 0) return {"open: " + why};
  ListLine line;
  WordEntry entry{std::string(), 0, 0};
  int got;
  while ((got = word_list_next(&list, &line, &why)) == 1) {
    const WordVerdict verdict =
        line.problem == LineProblem::none ? speller.judge(line.word, &entry) : WordVerdict::empty;
    out.push_back(told(line, verdict, &entry));
  }
  out.push_back("end " + std::to_string(got) + (got < 0 ? ": " + why : std::string()));
  word_list_close(&list);
  return out;
}

// The same through JudgedLines, stopping after `take` lines (-1: all).
std::vector<std::string> judged(int fd, ListFormat format, const tarn::Speller& speller, int batch, int judges,
                                int take) {
  WordList list;
  std::string why;
  std::vector<std::string> out;
  if (word_list_open_descriptor(&list, fd, "list", format, ListEncoding(), &why) != 0) return {"open: " + why};
  {
    JudgedLines lines(&list, speller, batch, judges);
    const ListLine* line = nullptr;
    const WordEntry* entry = nullptr;
    WordVerdict verdict = WordVerdict::empty;
    int got = 1;
    int taken = 0;
    while ((take < 0 || taken < take) && (got = lines.next(&line, &verdict, &entry, &why)) == 1) {
      out.push_back(told(*line, verdict, entry));
      taken++;
    }
    if (got != 1) out.push_back("end " + std::to_string(got) + (got < 0 ? ": " + why : std::string()));
  }
  word_list_close(&list);
  return out;
}

TEST(JudgedLines, TheLinesAndVerdictsOfReadingOneByOne) {
  TempDir dir;
  std::string mixed;
  for (int i = 0; i < 700; i++) {
    static const char* const lines[] = {"perro", "Perro", "", "  spaced  ", "caf\xC3\xA9", "cafe\xCC\x81",
                                        "x\xE2\x82\xACy", "bad\xFF", "etc.", ".", "tab\there\r", "zz\x01zz",
                                        "rock'n'roll"};
    mixed += std::string(lines[i % 13]) + std::to_string(i % 5 == 0 ? i : 0) + "\n";
  }
  mixed += std::string(2000, 'a') + "\nlast without an end";
  std::string even;
  for (int i = 0; i < 128; i++) even += "w" + std::to_string(i) + "\n";
  write_text_file(dir.file("mixed.txt"), mixed);
  write_text_file(dir.file("even.txt"), even);  // 128 lines: a whole number of batches of 1, 2, 64
  write_text_file(dir.file("empty.txt"), "");
  const tarn::Speller speller(1);
  const struct {
    const char* name;
    const char* file;
    ListFormat format;
    bool write_only;  // opened for writing only: the first read fails
  } lists[] = {
      {"mixed", "mixed.txt", ListFormat::text, false},
      {"a whole number of batches", "even.txt", ListFormat::text, false},
      {"empty", "empty.txt", ListFormat::text, false},
      {"not the header the format needs", "even.txt", ListFormat::aspell, false},
      {"a read that fails", "even.txt", ListFormat::text, true},
  };
  for (const auto& l : lists) {
    const std::string path = dir.file(l.file);
    const int flags = l.write_only ? O_WRONLY : O_RDONLY;
    const std::vector<std::string> want = one_by_one(::open(path.c_str(), flags), l.format, speller);
    ASSERT_FALSE(want.empty());
    if (l.write_only) {
      EXPECT_EQ(want.back().rfind("end -1: cannot be read", 0), 0u) << want.back();
    }
    for (int batch : {1, 2, 64, JUDGED_BATCH}) {
      for (int judges : {1, 2, JUDGED_MAX_JUDGES}) {
        SCOPED_TRACE(std::string(l.name) + ", batch " + std::to_string(batch) + ", judges " + std::to_string(judges));
        EXPECT_EQ(judged(::open(path.c_str(), flags), l.format, speller, batch, judges, -1), want);
        // Given up early: the lines so far are the same, and the judges stop.
        const std::vector<std::string> part = judged(::open(path.c_str(), flags), l.format, speller, batch, judges, 3);
        EXPECT_EQ(part, want.size() - 1 < 3 ? want : std::vector<std::string>(want.begin(), want.begin() + 3));
      }
    }
  }
}

}  // namespace
