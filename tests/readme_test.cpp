// The README's examples, run as a reader would run them: every section's
// `sh setup` blocks make its files in a fresh folder, then each `$` line of
// its transcripts runs there with the built tools on the PATH, and what it
// prints must be the lines the README shows under it.
//
// The README is read when the test runs, so an edit of an example is checked
// as it stands. The one machine-dependent part an example may hold is the
// folder it runs in, written `$PWD`; the actual folder in the output is
// replaced by that before the comparison.

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

struct Command {
  std::string line;                     // after the "$ "
  std::vector<std::string> expected;    // the lines shown under it
};

// A fenced block of a section, in the order of the README.
struct Block {
  bool setup = false;          // a ```sh setup block: run, its output not compared
  std::string script;          // the set-up commands
  std::vector<Command> commands;  // a transcript's commands
};

struct Section {
  std::string title;
  std::vector<Block> blocks;
  bool has_transcript() const {
    for (const Block& b : blocks)
      if (!b.setup) return true;
    return false;
  }
};

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sections ("## " headings) with their set-up blocks and transcripts: a
// fence without an info string whose first line starts with "$ " is a
// transcript; other blocks (the build commands, the demo's output) are
// left alone.
std::vector<Section> parse_readme(const std::string& text) {
  std::vector<Section> sections(1);
  const std::vector<std::string> lines = lines_of(text);
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& l = lines[i];
    if (l.rfind("## ", 0) == 0) {
      sections.push_back(Section{l.substr(3), {}});
      continue;
    }
    if (l.rfind("```", 0) != 0) continue;
    const std::string info = l.substr(3);
    std::vector<std::string> body;
    for (i++; i < lines.size() && lines[i].rfind("```", 0) != 0; i++) body.push_back(lines[i]);
    Block b;
    if (info == "sh setup") {
      b.setup = true;
      for (const std::string& s : body) b.script += s + "\n";
    } else if (info.empty() && !body.empty() && body[0].rfind("$ ", 0) == 0) {
      for (const std::string& s : body) {
        if (s.rfind("$ ", 0) == 0) {
          b.commands.push_back(Command{s.substr(2), {}});
        } else {
          b.commands.back().expected.push_back(s);
        }
      }
    } else {
      continue;
    }
    sections.back().blocks.push_back(std::move(b));
  }
  return sections;
}

std::string directory_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Runs `script` with bash in `dir`, with the built tools first on the PATH
// and standard error joined to standard output, as a terminal shows both.
RunResult run_shell(const std::string& dir, const std::string& script) {
  const std::string path = directory_of(TARN_EXE) + ":" + directory_of(TARNCONV_EXE) + ":" +
                           directory_of(MAKE_SAMPLE_EXE) + ":/usr/local/bin:/usr/bin:/bin";
  const std::string prelude = "export PATH='" + path + "' LC_ALL=C.UTF-8\nexec 2>&1\n";
  return run_program("/bin/bash", {"-c", prelude + script}, dir);
}

// `text` with every occurrence of the folder `dir` written as `$PWD`.
std::string normalise(std::string text, const std::string& dir) {
  for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at)) {
    text.replace(at, dir.size(), "$PWD");
    at += 4;
  }
  return text;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(Readme, ParsesTheExamplesItHolds) {
  // A change of the README's layout that hid its examples from the test
  // below would make that test pass on nothing; this one fails instead.
  const std::vector<Section> sections = parse_readme(read_text(std::string(TARN_SOURCE_DIR) + "/README.md"));
  size_t setups = 0, commands = 0;
  for (const Section& s : sections) {
    for (const Block& b : s.blocks) {
      if (b.setup) setups++;
      commands += b.commands.size();
      for (const Command& c : b.commands) EXPECT_FALSE(c.line.empty()) << s.title;
    }
  }
  EXPECT_GE(setups, 3u);
  EXPECT_GE(commands, 15u);
}

TEST(Readme, EveryTranscriptPrintsWhatItShows) {
  const std::vector<Section> sections = parse_readme(read_text(std::string(TARN_SOURCE_DIR) + "/README.md"));
  TempDir tmp;
  int n = 0;
  for (const Section& section : sections) {
    if (!section.has_transcript()) continue;
    // Each section in a folder of its own, named by its canonical path so
    // that the tools' absolute names match it.
    const std::string made = tmp.file("section" + std::to_string(++n));
    ASSERT_EQ(mkdir(made.c_str(), 0755), 0);
    char real[PATH_MAX];
    ASSERT_NE(realpath(made.c_str(), real), nullptr);
    const std::string dir = real;
    for (const Block& block : section.blocks) {
      if (block.setup) {
        const RunResult r = run_shell(dir, "set -e\n" + block.script);
        ASSERT_EQ(r.status, 0) << section.title << ": the set-up failed:\n" << block.script << r.out;
        continue;
      }
      for (const Command& c : block.commands) {
        const RunResult r = run_shell(dir, c.line);
        EXPECT_EQ(normalise(r.out, dir), joined(c.expected)) << section.title << ": $ " << c.line;
      }
    }
  }
  EXPECT_GT(n, 0) << "no section of the README holds a transcript";
}

}  // namespace
