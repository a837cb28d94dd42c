// What tarn says and the statuses it ends with: the argument parser's
// messages in the tool's own words, counts with their plurals, the
// characters a language cannot hold named by code point, and add and
// remove with -q and --dry-run.

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_files.h"
#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/voice.h"

namespace {

RunResult tarn(const std::vector<std::string>& args, const std::string& cwd = std::string()) {
  return run_program(TARN_EXE, args, cwd);
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(TarnVoice, CountsAndThousands) {
  EXPECT_EQ(counted(0, "word", "words"), "0 words");
  EXPECT_EQ(counted(1, "word", "words"), "1 word");
  EXPECT_EQ(counted(2, "word", "words"), "2 words");
  EXPECT_EQ(counted(-1, "word", "words"), "-1 words");
  const struct {
    int64_t n;
    const char* shown;
  } numbers[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {32768, "32,768"}, {1234567, "1,234,567"}, {-1024, "-1,024"}};
  for (const auto& n : numbers) EXPECT_EQ(with_thousands(n.n), n.shown);
}

// Every usage error is one line of tarn's own, status 2.
TEST(TarnVoice, UsageErrorsInTheToolsOwnWords) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"lsit", "x"}, "tarn: unknown command 'lsit' (did you mean 'list'?)\n"},
      {{"creat"}, "tarn: unknown command 'creat' (did you mean 'create'?)\n"},
      {{"conevrt", "."}, "tarn: unknown command 'conevrt' (did you mean 'convert'?)\n"},
      {{"xyzzy"},
       "tarn: unknown command 'xyzzy' (the commands: info, list, export, check, dump, create, add, remove, merge, "
       "convert)\n"},
      {{}, "tarn: no command given (tarn --help lists them)\n"},
      {{"--frob"}, "tarn: unknown option '--frob' (a command comes first: tarn --help lists them)\n"},
      {{"list", "--sotr", "x"}, "tarn: list: unknown option '--sotr' (did you mean '--sort'?)\n"},
      {{"list", "--frobnicate", "x"}, "tarn: list: unknown option '--frobnicate' (tarn list --help tells more)\n"},
      {{"list", "a", "b"}, "tarn: list: one argument too many: 'b' (tarn list --help tells more)\n"},
      {{"info"}, "tarn: info: FILE is required (tarn info --help tells more)\n"},
      {{"create", "OUT"}, "tarn: create: --language is required (tarn create --help tells more)\n"},
      {{"convert", "--jobs", "0", "."},
       "tarn: convert: --jobs: value 0 not in range 1 to 4096 (tarn convert --help tells more)\n"},
      {{"add", "--wait", "soon", "F", "w"},
       "tarn: add: --wait: 'soon' is not a number of 0 or more (tarn add --help tells more)\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    RunResult r = tarn(c.args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(snapshot(dir.path()).size(), 0u) << "a usage error makes nothing";
}

TEST(TarnVoice, CountsInReportsTakeTheirPlural) {
  TempDir dir;
  write_text(dir.file("one.txt"), "alpha\n");
  write_text(dir.file("two.txt"), "alpha\n\nbeta\n\n");
  RunResult one = tarn({"create", "--language", "1", "--input", dir.file("one.txt"), dir.file("ONE.LEX")});
  EXPECT_EQ(one.out, dir.file("ONE.LEX") + ": 1 word written, 0 left out, 0 empty lines (1 line read)\n");
  RunResult two = tarn({"create", "--language", "1", "--input", dir.file("two.txt"), dir.file("TWO.LEX")});
  EXPECT_EQ(two.out, dir.file("TWO.LEX") + ": 2 words written, 0 left out, 2 empty lines (4 lines read)\n");
  RunResult check = tarn({"check", dir.file("ONE.LEX")});
  EXPECT_EQ(check.out, dir.file("ONE.LEX") + ": ok, 1 word, 1 block, 1 level\n");
  RunResult merged = tarn({"merge", dir.file("ONE.LEX"), "-o", dir.file("M.LEX")});
  EXPECT_EQ(merged.out.substr(0, merged.out.find(';')), dir.file("M.LEX") + ": 1 word from 1 file, language 1");
  EXPECT_NE(merged.out.find("0 conflicts"), std::string::npos) << merged.out;
}

// A character the language has no code for is named by its code point,
// whether it is outside the system's set or inside it but not in the
// language's tables (language 7 has no apostrophe).
TEST(TarnVoice, ACharacterALanguageCannotHoldIsNamedByItsCodePoint) {
  TempDir dir;
  const struct {
    int language;
    std::string word;
    std::string message;  // create's
    std::string added;    // add's
  } cases[] = {
      {7, "don't", "\"don't\": a character language 7 cannot hold (U+0027)",
       "\"don't\" not added: a character language 7 cannot hold (U+0027)"},
      {4, "東京", "\"東京\": a character language 4 cannot hold (U+6771)",
       "\"東京\" not added: a character no dictionary can hold (U+6771)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    write_text(dir.file("list.txt"), "abc\n" + c.word + "\n");
    const std::string out = dir.file("L" + std::to_string(c.language) + ".LEX");
    RunResult r = tarn({"create", "--language", std::to_string(c.language), "--input", dir.file("list.txt"), out});
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("line 2: " + c.message), std::string::npos) << r.err;
    RunResult added = tarn({"add", out, c.word});
    EXPECT_EQ(added.status, 5);
    EXPECT_NE(added.err.find(c.added), std::string::npos) << added.err;
  }
}

// -q leaves out the lines of the words, --dry-run the writing; the status
// is the same either way, 6 when a word to remove is not there.
TEST(TarnVoice, AddAndRemoveQuietAndDryRun) {
  TempDir dir;
  write_text(dir.file("list.txt"), "alpha\nbeta\n");
  const std::string file = dir.file("USER.LEX");
  ASSERT_EQ(tarn({"create", "--language", "1", "--input", dir.file("list.txt"), file}).status, 0);
  const struct {
    std::vector<std::string> args;  // FILE goes second
    int status;
    std::string out;
    std::vector<std::string> after;  // tarn list afterwards
  } cases[] = {
      {{"add", "--dry-run", "gamma", "alpha"}, 0, "would add gamma\nalready present alpha\n", {"alpha", "beta"}},
      {{"remove", "--dry-run", "beta", "delta"}, 6, "would remove beta\nnot present delta\n", {"alpha", "beta"}},
      {{"add", "--dry-run", "-q", "gamma"}, 0, "", {"alpha", "beta"}},
      {{"add", "-q", "gamma"}, 0, "", {"alpha", "beta", "gamma"}},
      {{"remove", "delta"}, 6, "not present delta\n", {"alpha", "beta", "gamma"}},
      {{"remove", "-q", "delta", "gamma"}, 6, "", {"alpha", "beta"}},
      {{"remove", "--quiet", "beta"}, 0, "", {"alpha"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, file);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const auto before = snapshot(dir.path());
    RunResult r = tarn(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(lines_of(tarn({"list", "--sort", file}).out), c.after);
    bool dry = false;
    for (const std::string& a : c.args) dry = dry || a == "--dry-run";
    if (dry) {
      EXPECT_EQ(snapshot(dir.path()), before) << "a dry run writes nothing";
    }
  }
}

TEST(TarnLanguage, ANumberANameOrATag) {
  const struct {
    const char* given;
    int16_t language;  // 0: none
  } cases[] = {
      {"1", 1},          {"en", 1},        {"en_US", 1},       {"english", 1},   {"English", 1},
      {"en-US", 1},      {"en_US.UTF-8", 1}, {"en_CA", 1},     {"en_GB", 6},     {"en-gb", 6},
      {"british", 6},    {"6", 6},         {"es", 4},          {"es_MX", 4},     {"spanish", 4},
      {"de_DE", 2},      {"de_AT", 2},     {"german", 2},      {"fr", 3},        {"it_IT", 5},
      {"sv", 7},         {"swedish", 7},   {"nl_NL", 10},      {"dutch", 10},    {"10", 10},
      {"de_DE@euro", 2}, {"0", 0},         {"8", 0},           {"11", 0},        {"100", 0},
      {"", 0},           {"klingon", 0},   {"xx", 0},          {"e", 0},         {"en_USA", 0},
      {"engl", 0},       {"pt_BR", 0},     {"-1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(language_from_name(c.given), c.language) << c.given;
  // Every tag and name of the table names its own language.
  for (const LanguageName& l : LANGUAGE_NAMES) {
    EXPECT_EQ(language_from_name(l.tag), l.number);
    EXPECT_EQ(language_from_name(l.name), l.number);
    EXPECT_EQ(language_tag(l.number), l.tag) << "the tag export writes";
  }
}

TEST(TarnLanguage, CreateAndMergeTakeItOnTheCommandLine) {
  TempDir dir;
  write_text(dir.file("list.txt"), "colour\n");
  const struct {
    std::vector<std::string> args;
    std::string file;
    int status;
    std::string info;  // the start of info's line after the name
  } cases[] = {
      {{"create", "--language", "en_GB", "--input", dir.file("list.txt"), dir.file("GB.LEX")}, "GB.LEX", 0,
       ": revision 5, language 6,"},
      {{"create", "--language", "english", "--input", dir.file("list.txt"), dir.file("US.LEX")}, "US.LEX", 0,
       ": revision 5, language 1,"},
      {{"merge", dir.file("GB.LEX"), "--language", "nl", "-o", dir.file("NL.LEX")}, "NL.LEX", 0,
       ": revision 5, language 10,"},
      {{"create", "--language", "klingon", "--input", dir.file("list.txt"), dir.file("K.LEX")}, "K.LEX", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = tarn(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
      EXPECT_NE(r.err.find("--language: 'klingon' is no language; the languages: 1 english (en_US), 2 german"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(exists(dir.file(c.file)));
      continue;
    }
    EXPECT_EQ(tarn({"info", dir.file(c.file)}).out.rfind(dir.file(c.file) + c.info, 0), 0u);
  }
  EXPECT_NE(tarn({"create", "--help"}).out.find("6 british (en_GB)"), std::string::npos);
}

// '-' is no dictionary to write: create, merge, add and remove refuse it
// and make no file of that name; export writes its list to standard output.
TEST(TarnVoice, OutMinusIsStandardOutputOnlyForExport) {
  TempDir dir;
  write_text(dir.file("list.txt"), "alpha\n");
  ASSERT_EQ(tarn({"create", "--language", "1", "--input", "list.txt", "A.LEX"}, dir.path()).status, 0);
  const auto before = snapshot(dir.path());
  const std::vector<std::string> refused[] = {
      {"create", "--language", "1", "--input", "list.txt", "-"},
      {"create", "--force", "--language", "1", "--input", "list.txt", "-"},
      {"merge", "A.LEX", "-o", "-"},
      {"add", "-", "beta"},
      {"remove", "-", "alpha"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args[0]);
    RunResult r = tarn(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tarn: -: a dictionary is written to a file, not to standard output (./- names a file called -)\n");
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  RunResult exported = tarn({"export", "--to", "text", "A.LEX", "-o", "-"}, dir.path());
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.out, "alpha\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
