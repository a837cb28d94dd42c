// What tarn says and the statuses it ends with: the argument parser's
// messages in the tool's own words, counts with their plurals, the
// characters a language cannot hold named by code point, and add and
// remove with -q and --dry-run.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"
#include "tools/lib/word_lists.h"
#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/voice.h"

namespace {

RunResult run_tarn(const std::vector<std::string>& args, const std::string& cwd = std::string()) {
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
       "convert, lookup, suggest)\n"},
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
    RunResult r = run_tarn(c.args, dir.path());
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
  RunResult one = run_tarn({"create", "--language", "1", "--input", dir.file("one.txt"), dir.file("ONE.LEX")});
  EXPECT_EQ(one.out, dir.file("ONE.LEX") + ": 1 word written, 0 left out, 0 empty lines (1 line read)\n");
  RunResult two = run_tarn({"create", "--language", "1", "--input", dir.file("two.txt"), dir.file("TWO.LEX")});
  EXPECT_EQ(two.out, dir.file("TWO.LEX") + ": 2 words written, 0 left out, 2 empty lines (4 lines read)\n");
  RunResult check = run_tarn({"check", dir.file("ONE.LEX")});
  EXPECT_EQ(check.out, dir.file("ONE.LEX") + ": ok, 1 word, 1 block, 1 level\n");
  RunResult merged = run_tarn({"merge", dir.file("ONE.LEX"), "-o", dir.file("M.LEX")});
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
    RunResult r = run_tarn({"create", "--language", std::to_string(c.language), "--input", dir.file("list.txt"), out});
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("line 2: " + c.message), std::string::npos) << r.err;
    RunResult added = run_tarn({"add", out, c.word});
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
  ASSERT_EQ(run_tarn({"create", "--language", "1", "--input", dir.file("list.txt"), file}).status, 0);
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
    RunResult r = run_tarn(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(lines_of(run_tarn({"list", "--sort", file}).out), c.after);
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
    RunResult r = run_tarn(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
      EXPECT_NE(r.err.find("--language: 'klingon' is no language; the languages: 1 english (en_US), 2 german"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(exists(dir.file(c.file)));
      continue;
    }
    EXPECT_EQ(run_tarn({"info", dir.file(c.file)}).out.rfind(dir.file(c.file) + c.info, 0), 0u);
  }
  EXPECT_NE(run_tarn({"create", "--help"}).out.find("6 british (en_GB)"), std::string::npos);
}

// '-' is no dictionary to write: create, merge, add and remove refuse it
// and make no file of that name; export writes its list to standard output.
TEST(TarnVoice, OutMinusIsStandardOutputOnlyForExport) {
  TempDir dir;
  write_text(dir.file("list.txt"), "alpha\n");
  ASSERT_EQ(run_tarn({"create", "--language", "1", "--input", "list.txt", "A.LEX"}, dir.path()).status, 0);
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
    RunResult r = run_tarn(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tarn: -: a dictionary is written to a file, not to standard output (./- names a file called -)\n");
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  RunResult exported = run_tarn({"export", "--to", "text", "A.LEX", "-o", "-"}, dir.path());
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.out, "alpha\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

std::string utf16le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// A list in another encoding: read through iconv when --encoding names it;
// read as UTF-8, its first bad line named with the likely encoding and the
// others counted.
TEST(TarnEncoding, ListsInTheEncodingsPeopleHave) {
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    std::string encoding;
    int status;
    std::vector<std::string> words;  // listed, sorted (UTF-8)
    std::string err;                 // all of standard error, LIST for the list's name
  } cases[] = {
      {"latin1 as latin1", "perro\nni\xF1o\n\xE9t\xE9\n", "latin1", 0, {"niño", "perro", "été"}, ""},
      {"latin1 named otherwise", "perro\nni\xF1o\n", "ISO-8859-1", 0, {"niño", "perro"}, ""},
      {"cp1252 as cp1252", "ca\xF1" "a\nd\xE9j\xE0\n", "cp1252", 0, {"caña", "déjà"}, ""},
      {"utf-16 with its mark", utf16le("perro\ngato\n"), "utf-16", 0, {"gato", "perro"}, ""},
      {"utf-8 named", "ni\xC3\xB1o\n", "UTF8", 0, {"niño"}, ""},
      {"latin1 read as UTF-8", "perro\nni\xF1o\nca\xF1" "a\n\xE9t\xE9\ngato\n", "utf-8", 5, {"gato", "perro"},
       "tarn: LIST: line 2: \"ni\\xF1o\": not UTF-8 (the file looks like latin1: --encoding latin1)\n"
       "tarn: LIST: 2 more lines after line 2 not UTF-8, left out as well\n"},
      {"cp1252 quotes read as UTF-8", "ni\xF1o\nl\x92" "amour\n", "utf-8", 5, {},
       "tarn: LIST: line 1: \"ni\\xF1o\": not UTF-8 (the file looks like cp1252: --encoding cp1252)\n"
       "tarn: LIST: 1 more line after line 1 not UTF-8, left out as well\n"},
      {"utf-16 read as UTF-8", utf16le("perro\n"), "utf-8", 5, {},
       "tarn: LIST: line 1: \"\\xFF\\xFEp\\x00e\\x00r\\x00r\\x00o\\x00\": not UTF-8 (the file looks like utf-16: "
       "--encoding utf-16)\n"
       "tarn: LIST: 1 more line after line 1 not UTF-8, left out as well\n"},
      // A byte cp1252 has no character for: that line alone, named.
      {"a byte cp1252 lacks", "perro\nx\x81y\ngato\n", "cp1252", 5, {"gato", "perro"},
       "tarn: LIST: line 2: \"x\\xFFy\": not cp1252\n"},
      // An odd byte at the end of a UTF-16 list.
      {"utf-16 cut short", utf16le("perro\ngato") + "x", "utf-16", 5, {"perro"},
       "tarn: LIST: line 2: \"gato\\xFF\": not utf-16\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = dir.file("list.txt");
    const std::string out = dir.file("OUT.LEX");
    ::unlink(out.c_str());
    write_text(list, c.bytes);
    RunResult r = run_tarn({"create", "--language", "4", "--encoding", c.encoding, "--input", list, out});
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string err = c.err;
    for (size_t at; (at = err.find("LIST")) != std::string::npos;) err.replace(at, 4, list);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(lines_of(run_tarn({"list", "--sort", out}).out), c.words);
  }
  // add and remove read their --input list the same way.
  const std::string file = dir.file("ES.LEX");
  write_text(dir.file("list.txt"), "perro\n");
  ASSERT_EQ(run_tarn({"create", "--language", "4", "--input", dir.file("list.txt"), file}).status, 0);
  write_text(dir.file("more.txt"), "ni\xF1o\nperro\n");
  RunResult added = run_tarn({"add", file, "--encoding", "latin1", "--input", dir.file("more.txt")});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "added niño\nalready present perro\n");
  RunResult as_utf8 = run_tarn({"remove", file, "--input", dir.file("more.txt")});
  EXPECT_EQ(as_utf8.status, 5);
  EXPECT_NE(as_utf8.err.find("line 1: \"ni\\xF1o\" not removed: not UTF-8"), std::string::npos) << as_utf8.err;
  EXPECT_EQ(as_utf8.out, "removed perro\n");

  RunResult unknown = run_tarn({"create", "--language", "4", "--encoding", "klingon", dir.file("K.LEX")});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("--encoding: 'klingon' is no encoding iconv knows"), std::string::npos) << unknown.err;
  EXPECT_FALSE(exists(dir.file("K.LEX")));
}

// A damaged file of every kind the writers make: list and export name the
// damage in words, never by the engine's numbers.
TEST(TarnVoice, DamageIsNamedInWordsNotCodes) {
  TempDir dir;
  const LegacyDamage damages[] = {LegacyDamage::leaf_chain_loop,  LegacyDamage::link_past_end,
                                  LegacyDamage::drop_too_large,   LegacyDamage::code_outside_table,
                                  LegacyDamage::entry_past_used,  LegacyDamage::length_not_multiple,
                                  LegacyDamage::empty_leaf};
  const std::regex engine_number("code|10[0-9][0-9]|2306");
  int damaged = 0;
  for (LegacyDamage damage : damages) {
    LegacyOptions broken;
    broken.damage = damage;
    broken.node_limit = 200;
    for (int revision : {3, 4}) {
      SCOPED_TRACE(std::to_string(revision) + "/" + std::to_string(static_cast<int>(damage)));
      const LegacyFile f = revision == 3 ? write_rev3_file(sample_words(300, false), broken)
                                         : write_rev4_file(sample_words(300, false), broken);
      ASSERT_TRUE(f.ok);
      const std::string path = dir.file("BROKEN.LEX");
      write_file(path, f.bytes);
      for (const char* command : {"list", "export"}) {
        std::vector<std::string> args = {command, path};
        if (std::string(command) == "export") args = {"export", "--to", "text", path};
        RunResult r = run_tarn(args);
        if (r.status == 0) continue;
        damaged++;
        EXPECT_FALSE(std::regex_search(r.err.substr(r.err.find(path) + path.size()), engine_number)) << r.err;
        EXPECT_EQ(r.err.rfind("tarn: " + path + ": ", 0), 0u) << r.err;
      }
    }
  }
  EXPECT_GT(damaged, 10) << "most damage is found";
}

}  // namespace
