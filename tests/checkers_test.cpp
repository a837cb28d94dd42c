// The personal word lists tarn writes and reads, checked two ways: the
// checkers' rules as tarn keeps them, case by case against what aspell
// 0.60.8 itself answers for each word; and the real aspell, hunspell and
// enchant programs given tarn's lists of English, Spanish, French and
// German dictionaries (scripts/checker-lists.sh), skipped only when the
// program is not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "tools/tarn/checker_rules.h"

namespace {

RunResult tarn(const std::vector<std::string>& args) { return run_program(TARN_EXE, args); }

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string read_text(const std::string& path) {
  const Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

std::vector<std::string> listed(const std::string& path) {
  RunResult r = tarn({"list", "--sort", path});
  EXPECT_EQ(r.status, 0) << r.err;
  return lines_of(r.out);
}

bool installed(const std::string& program) {
  const RunResult r = run_program("/bin/sh", {"-c", "command -v " + program});
  return r.status == 0;
}

// A dictionary of `language` made of `words` (UTF-8) in `dir`.
std::string dictionary(const TempDir& dir, const std::string& name, const char* language,
                       const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += w + "\n";
  write_text(dir.file(name + ".txt"), text);
  const std::string path = dir.file(name);
  const RunResult r = tarn({"create", "--language", language, "--input", dir.file(name + ".txt"), path});
  EXPECT_EQ(r.status, 0) << r.err;
  return path;
}

}  // namespace

// What aspell answers for a word in a personal list of each language
// (found by giving aspell 0.60.8 a list of the one word): accepted, or
// refused and the whole list with it.
TEST(CheckerRules, AspellTakesWhatItsLanguageDataAllows) {
  const struct {
    const char* language;
    const char* word;
    bool taken;
  } cases[] = {
      {"en", "O'Neill", true},       {"en", "c'", false},          {"en", "e-mail", false},
      {"en", "etc.", false},         {"en", "MP3", false},         {"en", "3D", false},
      {"en", "B2B", false},          {"en", "Wałęsa", false},      {"en", "Gdańsk", false},
      {"en", "Zoë", true},           {"en", "a''b", false},        {"en", "ª", false},
      {"en", "µm", false},           {"en", "new york", false},    {"de", "e-mail", false},
      {"de", "z.B.", false},         {"de", "O'Neill", false},     {"de", "Straße", true},
      {"fr", "etc.", false},         {"fr", "quasi-", false},      {"fr", "d'", false},
      {"fr", "a-b", true},           {"fr", "a.-b", false},        {"fr", "a--b", false},
      {"fr", "aujourd'hui", true},   {"es", "EE.UU.", false},      {"es", "e-mail", false},
      {"es", "ñandú", true},         {"it", "Forlì-Cesena", false}, {"it", "dell'", true},
      {"it", "l''", false},          {"it", "'", false},           {"it", "Œuvre", true},
      {"sv", "a:b", true},           {"sv", "a::b", false},        {"sv", "ab-", true},
      {"sv", "a-.", false},          {"nl", "a&b", true},          {"nl", "'-t", false},
      {"nl", "-ab", false},          {"nl", "'", false},
  };
  for (const auto& c : cases) {
    const AspellLanguage* language = aspell_language(c.language);
    ASSERT_NE(language, nullptr) << c.language;
    const std::string why = aspell_refusal(*language, c.word);
    EXPECT_EQ(why.empty(), c.taken) << c.language << " \"" << c.word << "\": " << why;
  }
  // iso-8859-15 holds Œ where iso-8859-1 has none.
  EXPECT_NE(aspell_refusal(*aspell_language("en"), "Œuvre"), "");
  EXPECT_NE(aspell_refusal(*aspell_language("en"), "Œuvre").find("iso-8859-1, which has no Œ (U+0152)"),
            std::string::npos);
  EXPECT_EQ(aspell_language_of(6), aspell_language("en")) << "British English is aspell's en";
  EXPECT_EQ(aspell_language_of(10), aspell_language("nl"));
}

TEST(CheckerRules, EachListRefusesWhatItsCheckerReadsOtherwise) {
  const struct {
    ListKind kind;
    const char* word;
    const char* why;  // a part of the reason, or "" for a word the list carries
  } cases[] = {
      {ListKind::hunspell, "and/or", "model word"},   {ListKind::hunspell, "*star", "marked wrong"},
      {ListKind::hunspell, "#hash", ""},              {ListKind::hunspell, "a*b", ""},
      {ListKind::enchant, "#hash", "comment"},        {ListKind::enchant, "a#b", ""},
      {ListKind::libreoffice, "#hash", "comment"},    {ListKind::libreoffice, "a=b", "hyphenation point"},
      {ListKind::libreoffice, "x[y]z", "hyphenation"}, {ListKind::libreoffice, "x]", "hyphenation"},
      {ListKind::libreoffice, "a/b", ""},             {ListKind::text, "#hash", ""},
      {ListKind::text, "a\nb", "line break"},
  };
  for (const auto& c : cases) {
    const std::string why = list_refusal(c.kind, c.word);
    if (std::string(c.why).empty()) {
      EXPECT_EQ(why, "") << c.word;
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.word << ": " << why;
    }
  }
}

// The lists as the checkers write them come back as the checkers read them.
TEST(CheckerLists, CreateReadsEachListAsItsCheckerWritesIt) {
  TempDir dir;
  const struct {
    const char* what;
    const char* from;
    std::vector<std::string> extra;  // more arguments
    std::string text;
    std::vector<std::string> words;  // listed, sorted
    const char* note;                // a part of a note on standard error, or ""
  } cases[] = {
      // aspell writes its lists in the language's set, naming it or not.
      {"aspell without an encoding field", "auto", {}, "personal_ws-1.1 es 2 \nni\xF1o\na\xF1" "adir\n",
       {"añadir", "niño"}, ""},
      {"aspell naming latin1", "aspell", {}, "personal_ws-1.1 es 1 iso-8859-1\nni\xF1o\n", {"niño"}, ""},
      {"aspell naming utf-8", "auto", {}, "personal_ws-1.1 es 1 utf-8\nni\xC3\xB1o\n", {"niño"}, ""},
      {"aspell italian, iso-8859-15", "auto", {}, "personal_ws-1.1 it 1\n\xBC" "uvre\n", {}, "U+0152"},
      {"--encoding wins over the header", "auto", {"--encoding", "utf-8"},
       "personal_ws-1.1 es 1 iso-8859-1\nni\xC3\xB1o\n", {"niño"}, ""},
      // A hunspell personal list has no count line.
      {"hunspell digits first", "hunspell", {}, "123\nabc/X\n*wrong\n", {"123", "abc"}, "marked as a wrong word"},
      {"hunspell-dic count line", "hunspell-dic", {}, "2\nabc/X\tpo:noun\na\\/b\n", {"a/b", "abc"}, ""},
      // libreoffice's comments, replacements and hyphenation marks.
      {"libreoffice comment", "auto", {}, "OOoUserDict1\nlang: de-DE\n# a note\ntype: positive\n---\n# comment\nword\n",
       {"word"}, "1 comment line"},
      {"libreoffice replacement", "auto", {}, "OOoUserDict1\nlang: en-GB\ntype: positive\n---\ncolour==color\n",
       {"colour"}, "the replacement dropped"},
      {"libreoffice hyphenation", "auto", {}, "OOoUserDict1\nlang: de-DE\ntype: positive\n---\nSchif[f]fahrt\nhy=phen\n",
       {"Schiffahrt", "hyphen"}, "2 words with hyphenation marks"},
      {"libreoffice stray bracket", "auto", {}, "OOoUserDict1\nlang: de-DE\ntype: positive\n---\nchistist]\n",
       {"chistist"}, "1 word with hyphenation marks"},
      // A line is a comment by its own first character: one that begins
      // with a mark is an entry, and its word may begin with a '#'.
      {"libreoffice # first once the marks are off", "auto", {},
       "OOoUserDict1\nlang: de-DE\ntype: positive\n---\n=#b\n]#x\n[y]#z\n#c\n  #d\nword\n",
       {"#b", "#x", "#z", "word"}, "\"=#b\" as \"#b\""},
      {"enchant comment", "enchant", {}, "#hash\nword\n", {"word"}, "as enchant reads them"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = dir.file("list");
    write_text(input, c.text);
    const std::string out = dir.file("OUT.LEX");
    ::unlink(out.c_str());
    std::vector<std::string> args = {"create", "--language", "4", "--from", c.from, "--input", input};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(out);
    const RunResult r = tarn(args);
    if (c.words.empty()) {
      EXPECT_NE(r.status, 0);
    } else {
      EXPECT_EQ(listed(out), c.words) << r.err;
    }
    if (std::string(c.note).empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    }
  }
}

// A word that begins with a '#' once libreoffice's marks are off comes in
// from a libreoffice list, is left out of the lists that would read it as
// a comment, and what is written reads back as written. export --merge
// reads the words a list holds by the rule create reads them by.
TEST(CheckerLists, AWordBeginningWithAHashGoesThroughTheListsItCanAndNoOther) {
  TempDir dir;
  const std::string header = "OOoUserDict1\nlang: es-ES\ntype: positive\n---\n";
  const std::string list = dir.file("in.dic");
  write_text(list, header + "=#b\nchistist]\nni=\xC3\xB1o\n");
  const std::string dict = dir.file("ES.LEX");
  RunResult r = tarn({"create", "--language", "4", "--from", "libreoffice", "--input", list, dict});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(listed(dict), (std::vector<std::string>{"#b", "chistist", "niño"}));
  for (const char* format : {"libreoffice", "enchant"}) {
    SCOPED_TRACE(format);
    const std::string out = dir.file(std::string(format) + ".txt");
    r = tarn({"export", "--to", format, dict, "-o", out});
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_NE(r.err.find(std::string("left out \"#b\": ") + format + " reads a line beginning with # as a comment"),
              std::string::npos)
        << r.err;
    const std::string back = dir.file(std::string(format) + ".LEX");
    r = tarn({"create", "--language", "4", "--from", format, "--input", out, back});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listed(back), (std::vector<std::string>{"chistist", "niño"}));
  }
  // A list that holds the other two words, marked: nothing to add.
  const std::string marked = dir.file("marked.dic");
  write_text(marked, header + "chistist]\n= ni\xC3\xB1o\n");
  r = tarn({"export", "--to", "libreoffice", "--merge", dict, "-o", marked});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(read_text(marked), header + "chistist]\n= ni\xC3\xB1o\n");
}

TEST(CheckerLists, MergeKeepsTheListAndAddsTheWords) {
  TempDir dir;
  const std::string dict = dictionary(dir, "ES.LEX", "4", {"casa", "niño", "perro", "e-mail"});
  // aspell's own list, in its set and without an encoding field.
  const std::string pws = dir.file(".aspell.es.pws");
  write_text(pws, "personal_ws-1.1 es 2 \nperro\nca\xF1" "on\n");
  RunResult r = tarn({"export", "--to", "aspell", "--merge", dict, "-o", pws});
  EXPECT_EQ(r.status, 5) << "e-mail is left out: " << r.err;
  EXPECT_NE(r.err.find("left out \"e-mail\""), std::string::npos) << r.err;
  EXPECT_EQ(read_text(pws), "personal_ws-1.1 es 4 \nperro\nca\xF1" "on\ncasa\nni\xF1o\n");
  // Once more: nothing new, and the file the same.
  r = tarn({"export", "--to", "aspell", "--merge", dict, "-o", pws});
  EXPECT_EQ(read_text(pws), "personal_ws-1.1 es 4 \nperro\nca\xF1" "on\ncasa\nni\xF1o\n");
  // A file that is no aspell list is left as it is.
  const std::string other = dir.file("other");
  write_text(other, "casa\n");
  r = tarn({"export", "--to", "aspell", "--merge", dict, "-o", other});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(read_text(other), "casa\n");
  // hunspell: a word already there with a model is not added again; the
  // new words follow in the dictionary's order.
  const std::string personal = dir.file("personal");
  write_text(personal, "casa/X\n*mal\n");
  r = tarn({"export", "--to", "hunspell", "--merge", dict, "-o", personal});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_text(personal), "casa/X\n*mal\nperro\nniño\ne-mail\n");
  // libreoffice: the header kept, a hyphenated form counts as the word.
  const std::string lo = dir.file("standard.dic");
  write_text(lo, "OOoUserDict1\nlang: es-ES\ntype: positive\n---\n# mine\npe=rro\n");
  r = tarn({"export", "--to", "libreoffice", "--merge", dict, "-o", lo});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_text(lo), "OOoUserDict1\nlang: es-ES\ntype: positive\n---\n# mine\npe=rro\ncasa\nniño\ne-mail\n");
  EXPECT_EQ(tarn({"export", "--to", "text", "--merge", dict}).status, 2) << "--merge needs -o";
}

TEST(CheckerLists, LibreofficeListsStayWithinItsEntryLimit) {
  TempDir dir;
  // More words than one libreoffice dictionary takes.
  std::vector<std::string> words;
  for (size_t i = 0; words.size() < LIBREOFFICE_ENTRY_LIMIT + 5; i++) {
    std::string w;
    for (size_t n = i; ; n /= 26) {
      w.push_back(static_cast<char>('a' + n % 26));
      if (n < 26) break;
    }
    words.push_back("q" + w);
  }
  const std::string dict = dictionary(dir, "BIG.LEX", "1", words);
  const std::string out = dir.file("big.dic");
  const RunResult r = tarn({"export", "--to", "libreoffice", dict, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("written as 2 dictionaries, " + out + ", " + out + "-2"), std::string::npos) << r.err;
  const std::vector<std::string> first = lines_of(read_text(out));
  const std::vector<std::string> second = lines_of(read_text(out + "-2"));
  ASSERT_EQ(first.size(), 4 + LIBREOFFICE_ENTRY_LIMIT);
  ASSERT_EQ(second.size(), 4u + 5u);
  EXPECT_EQ(second[0], "OOoUserDict1");
  EXPECT_EQ(second[3], "---");
  // Together they hold every word once.
  std::vector<std::string> all(first.begin() + 4, first.end());
  all.insert(all.end(), second.begin() + 4, second.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, listed(dict));
  // To standard output the parts cannot be told apart: refused.
  EXPECT_EQ(tarn({"export", "--to", "libreoffice", dict}).status, 2);
}

// The real programs, each with its own temporary HOME, for English,
// Spanish, French and German (the script's checks; its table is printed).
class RealChecker : public testing::TestWithParam<const char*> {};

TEST_P(RealChecker, TakesEveryExportedWordAndGivesItsOwnListBack) {
  const std::string checker = GetParam();
  const std::string program = checker == "enchant" ? "enchant-2" : checker;
  if (!installed(program)) GTEST_SKIP() << program << " is not installed (scripts/install-deps.sh installs it)";
  for (const char* dict : {"/usr/share/dict/american-english", "/usr/share/dict/spanish",
                           "/usr/share/hunspell/fr_FR.dic", "/usr/share/hunspell/de_DE.dic"}) {
    if (::access(dict, R_OK) != 0) GTEST_SKIP() << dict << " is not installed";
  }
  const RunResult r = run_program(std::string(TARN_SOURCE_DIR) + "/scripts/checker-lists.sh",
                                  {"-t", TARN_EXE, "-n", "2000", checker});
  std::cout << r.out;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(lines_of(r.out).size(), 5u) << "a header and a row per language: " << r.out;
}

INSTANTIATE_TEST_SUITE_P(Programs, RealChecker, testing::Values("aspell", "hunspell", "enchant"));
