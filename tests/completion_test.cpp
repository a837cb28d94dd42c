// The bash completion of tarn and tarnconv, run by bash as a completion
// would run it: names with blanks come back whole, a folder is offered to go
// on into, options and commands are completed, tarnconv takes one file.
// Each case runs with the file sourced alone and, where bash-completion is
// installed, after bash-completion's helpers, which the file then uses.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

const char* const HELPERS = "/usr/share/bash-completion/bash_completion";

struct Case {
  std::vector<std::string> words;      // the command line, the last word being completed
  std::vector<std::string> expected;   // COMPREPLY, sorted
};

const Case CASES[] = {
    {{"tarn", "info", "My"}, {"My Dicts"}},
    {{"tarn", "info", "My\\ Dicts/"}, {"My Dicts/USER.LEX"}},
    {{"tarn", "list", "'My Dicts/U"}, {"My Dicts/USER.LEX"}},
    {{"tarn", "check", "a"}, {"a b.LEX"}},
    {{"tarn", "convert", "--left-out", ""}, {"My Dicts", "sub"}},
    {{"tarn", "export", "-o", "s"}, {"sub"}},
    {{"tarn", "li"}, {"list"}},
    {{"tarn", "list", "--j"}, {"--json"}},
    {{"tarn", "export", "--to", "asp"}, {"aspell"}},
    {{"tarn", "add", "--q"}, {"--quiet"}},
    {{"tarn", "remove", "--d"}, {"--dry-run"}},
    {{"tarn", "add", "--encoding", "u"}, {"utf-16", "utf-8"}},
    {{"tarn", "create", "--encoding", "cp"}, {"cp1252"}},
    {{"tarn", "list", "--encoding", ""}, {"system", "utf-8"}},
    {{"tarn", "merge", "--language", "s"}, {"spanish", "swedish"}},
    {{"tarn", "create", "--language", "1"}, {"1", "10"}},
    {{"tarn", "convert", "--f"}, {"--follow"}},
    {{"tarn", "export", "--f"}, {"--force"}},
    {{"tarn", "export", "--m"}, {"--merge"}},
    {{"tarn", "export", "--lang", "s"}, {"sv"}},
    {{"tarn", "create", "--from", "hun"}, {"hunspell", "hunspell-dic"}},
    {{"tarnconv", "a"}, {"a b.LEX"}},
    {{"tarnconv", "My\\ Dicts/"}, {"My Dicts/USER.LEX"}},
    {{"tarnconv", "a b.LEX", ""}, {}},
};

// Single quotes for bash around `s`.
std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// COMPREPLY, sorted, for the command line `words` completed in `dir`.
RunResult complete(const std::string& dir, const std::vector<std::string>& words, bool helpers) {
  std::string line, array;
  for (const std::string& w : words) {
    line += (line.empty() ? "" : " ") + w;
    array += " " + shell_quoted(w);
  }
  std::string script;
  if (helpers) script += std::string("source ") + HELPERS + "\n";
  script += "source " + shell_quoted(std::string(TARN_SOURCE_DIR) + "/scripts/tarn.bash-completion") + "\n";
  script += "COMP_WORDS=(" + array + ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) + "\n";
  script += "COMP_LINE=" + shell_quoted(line) + "\nCOMP_POINT=${#COMP_LINE}\n";
  script += "fn=$(complete -p " + words[0] + " | sed 's/.*-F \\([^ ]*\\) .*/\\1/')\n";
  script += "\"$fn\" " + words[0] + " \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n";
  script += "[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort\n";
  return run_program("/bin/bash", {"--norc", "--noprofile", "-c", script}, dir);
}

TEST(BashCompletion, CompletesNamesCommandsAndOptions) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("My Dicts").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  write_file(dir.file("My Dicts/USER.LEX"), Bytes{});
  write_file(dir.file("a b.LEX"), Bytes{});
  std::vector<bool> variants = {false};
  if (access(HELPERS, R_OK) == 0) variants.push_back(true);
  for (bool helpers : variants) {
    for (const Case& c : CASES) {
      std::string line;
      for (const std::string& w : c.words) line += "[" + w + "]";
      const RunResult r = complete(dir.path(), c.words, helpers);
      ASSERT_EQ(r.status, 0) << line << r.err;
      EXPECT_EQ(lines_of(r.out), c.expected) << line << (helpers ? " with bash-completion" : " alone") << r.err;
    }
  }
}

}  // namespace
