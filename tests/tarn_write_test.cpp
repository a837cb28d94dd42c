// tarn's writing commands on real files: word lists made into dictionaries
// and listed back (the words stored byte for byte, the others named with
// their reasons), bad input, add, remove and merge against a model of the
// words, and a fault at every file operation of an addition.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "dictionary/dict.h"
#include "dictionary/rev5_check.h"
#include "driver/convert.h"
#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"
#include "language/language.h"
#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/edit.h"
#include "library/text.h"
#include "tools/tarn/word_list.h"

namespace {

RunResult run_tarn(const std::vector<std::string>& args) { return run_program(TARN_EXE, args); }

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// The words of `path` as tarn list gives them, sorted by code point.
std::vector<std::string> listed(const std::string& path) {
  RunResult r = run_tarn({"list", "--sort", path});
  EXPECT_EQ(r.status, 0) << r.err;
  return lines_of(r.out);
}

bool sound(const std::string& path) {
  RunResult r = run_tarn({"check", "--strict", path});
  return r.status == 0;
}

// The words a create run reported as left out: line number -> reason.
std::map<int64_t, std::string> reported(const std::string& err) {
  std::map<int64_t, std::string> lines;
  static const std::regex line(R"(^tarn: .*: line ([0-9]+): ".*": (.*)$)");
  for (const std::string& l : lines_of(err)) {
    std::smatch m;
    if (std::regex_match(l, m, line)) lines[std::stoll(m[1])] = m[2];
  }
  return lines;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// `utf8` in NFC (through the system's set, which holds every stored word).
std::string nfc(const std::string& utf8) {
  std::string bytes;
  EXPECT_EQ(text_from_utf8(utf8, &bytes), TextError::none) << utf8;
  return text_to_utf8(bytes);
}

// Creates OUT from `words` (UTF-8 lines) and checks the round trip: every
// line not reported comes back from list byte for byte (in NFC), every reported one
// has a reason and every duplicate names an earlier stored line of the same
// word. Returns the reasons by line.
std::map<int64_t, std::string> round_trip(const TempDir& dir, const std::vector<std::string>& words, int language,
                                          const std::string& what) {
  const std::string list = dir.file("words.txt");
  const std::string out = dir.file("OUT.LEX");
  write_text(list, join_lines(words));
  ::unlink(out.c_str());
  RunResult r = run_tarn({"create", "--language", std::to_string(language), "--input", list, out});
  const std::map<int64_t, std::string> why = reported(r.err);
  EXPECT_EQ(r.status, why.empty() ? 0 : 5) << what << r.err;
  std::vector<std::string> expected;
  for (size_t i = 0; i < words.size(); i++) {
    const auto reason = why.find(static_cast<int64_t>(i + 1));
    if (reason == why.end()) {
      expected.push_back(nfc(words[i]));
      continue;
    }
    EXPECT_FALSE(reason->second.empty()) << what << " line " << i + 1;
    std::smatch m;
    static const std::regex same(R"(^the same word as line ([0-9]+).*)");
    if (std::regex_match(reason->second, m, same)) {
      const int64_t k = std::stoll(m[1]);
      EXPECT_NE(k, static_cast<int64_t>(i + 1)) << what;
      EXPECT_EQ(why.count(k), 0u) << what << ": line " << i + 1 << " names a line that was left out";
      // Outside a reported conflict, the form kept accepts every spelling
      // of the line folded into it: no word accepted before is refused.
      if (reason->second.find("a conflict") == std::string::npos && k >= 1 && k <= static_cast<int64_t>(words.size())) {
        WordEntry kept{std::string(), 0, 0};
        WordEntry folded{std::string(), 0, 0};
        EXPECT_EQ(tarn::Speller(static_cast<int16_t>(language)).judge(nfc(words[static_cast<size_t>(k - 1)]), &kept), WordVerdict::stored) << what;
        EXPECT_EQ(tarn::Speller(static_cast<int16_t>(language)).judge(nfc(words[i]), &folded), WordVerdict::stored) << what;
        EXPECT_TRUE(word_flags_accept(kept.flags, folded.flags))
            << what << ": line " << k << " \"" << words[static_cast<size_t>(k - 1)] << "\" kept over line " << i + 1
            << " \"" << words[i] << "\"";
      }
    }
  }
  EXPECT_EQ(listed(out), sorted(expected)) << what;
  EXPECT_TRUE(sound(out)) << what;
  EXPECT_NE(r.out.find(std::to_string(expected.size()) + " words written, " + std::to_string(why.size()) + " left out"),
            std::string::npos)
      << what << r.out;
  return why;
}

}  // namespace

TEST(TarnCreate, TheDebianListsComeBackWordForWord) {
  TempDir dir;
  const struct {
    const char* list;
    int language;
  } cases[] = {{AMERICAN_WORDS, 1}, {AMERICAN_WORDS, 6}, {SPANISH_WORDS, 4}, {SPANISH_WORDS, 1}};
  for (const auto& c : cases) {
    const std::vector<std::string> words = read_word_list(c.list);
    ASSERT_GT(words.size(), 80000u) << c.list;
    const auto why = round_trip(dir, words, c.language, std::string(c.list) + " " + std::to_string(c.language));
    // Both lists hold words twice or only in other capitals, and nothing else
    // any of these languages could not hold.
    for (const auto& [line, reason] : why) {
      EXPECT_EQ(reason.rfind("the same word as line", 0), 0u) << c.list << " line " << line << ": " << reason;
    }
  }
}

namespace {

// `word` with its first letter in capitals (`all`: every letter).
std::string recased(const std::string& word, bool all) {
  std::string out;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(word.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(word.size());
  bool first = true;
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) return word;
    if (first || all) cp = utf8proc_toupper(cp);
    first = false;
    utf8proc_uint8_t one[4];
    out.append(reinterpret_cast<const char*>(one), static_cast<size_t>(utf8proc_encode_char(cp, one)));
    p += n;
    left -= n;
  }
  return out;
}

struct StoredLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return stored_word_compare(reinterpret_cast<const uint8_t*>(a.c_str()), reinterpret_cast<const uint8_t*>(b.c_str())) <
           0;
  }
};

// The StoredWord of a UTF-8 line, or the empty string when it is none.
std::string stored_of(const std::string& line, WordEntry* entry) {
  *entry = WordEntry{std::string(), 0, 0};
  std::string bytes;
  if (text_from_utf8(line, &bytes) != TextError::none) return std::string();
  if (tarn::Speller(test_language().record.language).judge(bytes, entry) != WordVerdict::stored) return std::string();
  return entry->stored;
}

// Which of `typed` (UTF-8 lines) the dictionary at `path` accepts, by the
// same-word rule, in the current language.
std::vector<bool> accepted(const std::string& path, const std::vector<std::string>& typed) {
  std::map<std::string, int16_t, StoredLess> held;
  WordEntry entry{std::string(), 0, 0};
  for (const std::string& w : listed(path)) {
    const std::string stored = stored_of(w, &entry);
    EXPECT_FALSE(stored.empty()) << path << ": listed \"" << w << "\" is no word";
    held[stored] = entry.flags;
  }
  std::vector<bool> yes;
  for (const std::string& w : typed) {
    const std::string stored = stored_of(w, &entry);
    const auto found = stored.empty() ? held.end() : held.find(stored);
    yes.push_back(found != held.end() && word_flags_accept(found->second, entry.flags));
  }
  return yes;
}

// The StoredWords of every word a conflict report names: add's "changed W
// (was OLD, a conflict: ...)" and merge's "\"W\" folded into \"KEPT\" of
// FILE: a conflict".
std::set<std::string, StoredLess> conflicts_named(const RunResult& r) {
  static const std::regex changed(R"(^changed (.*) \(was (.*), a conflict: .*\)$)");
  static const std::regex folded(R"x(^tarn: .*: "(.*)" folded into "(.*)" of .*: a conflict, .*$)x");
  std::set<std::string, StoredLess> named;
  WordEntry entry{std::string(), 0, 0};
  for (const std::string& l : lines_of(r.out + r.err)) {
    std::smatch m;
    if (!std::regex_match(l, m, changed) && !std::regex_match(l, m, folded)) continue;
    for (const std::string& w : {m[1].str(), m[2].str()}) {
      const std::string stored = stored_of(w, &entry);
      EXPECT_FALSE(stored.empty()) << "a conflict names \"" << w << "\"";
      named.insert(stored);
    }
  }
  return named;
}

}  // namespace

TEST(TarnEdit, TheDebianListsAddedOrMergedLoseNoWordOutsideAConflict) {
  TempDir dir;
  enum class Recase { none, capital, upper };
  const struct {
    const char* list;
    int language;
    const char* command;
  } cases[] = {{AMERICAN_WORDS, 1, "add"}, {AMERICAN_WORDS, 1, "merge"}, {AMERICAN_WORDS, 6, "merge"},
               {SPANISH_WORDS, 4, "add"},  {SPANISH_WORDS, 4, "merge"}};
  for (const auto& c : cases) {
    if (::access(c.list, R_OK) != 0) GTEST_SKIP() << c.list << " is not installed";
    // A slice of the list that keeps every form of a word together: the
    // words beginning with b, m or s in either capitals; the dictionary
    // holds every other line of it, the rest is added.
    std::vector<std::string> words;
    for (const std::string& w : read_word_list(c.list)) {
      if (!w.empty() && std::string("bmsBMS").find(w[0]) != std::string::npos) words.push_back(w);
    }
    ASSERT_GT(words.size(), 10000u) << c.list;
    std::vector<std::string> first;
    std::vector<std::string> rest;
    for (size_t i = 0; i < words.size(); i++) (i % 2 == 0 ? first : rest).push_back(words[i]);
    const size_t half = first.size();
    for (Recase recase : {Recase::none, Recase::capital, Recase::upper}) {
      const std::string what = std::string(c.command) + " " + c.list + " " + std::to_string(c.language) + " case " +
                               std::to_string(static_cast<int>(recase));
      // The other lines, and with capitals the whole slice in them too: forms
      // of words the dictionary holds, in other capitals.
      std::vector<std::string> more = rest;
      std::vector<std::string> copy;
      if (recase != Recase::none) {
        for (const std::string& w : words) copy.push_back(recased(w, recase == Recase::upper));
        more.insert(more.end(), copy.begin(), copy.end());
      }
      round_trip(dir, first, c.language, what + " (first half)");
      const std::string before = dir.file("BEFORE.LEX");
      ASSERT_EQ(::rename(dir.file("OUT.LEX").c_str(), before.c_str()), 0);
      // Every line of the lists a user could type.
      std::vector<std::string> typed = words;
      typed.insert(typed.end(), copy.begin(), copy.end());
      test_language_select(static_cast<int16_t>(c.language));
      const std::vector<bool> was = accepted(before, typed);
      ASSERT_GT(std::count(was.begin(), was.end(), true), static_cast<std::ptrdiff_t>(half / 2)) << what;

      const std::string list = dir.file("more.txt");
      write_text(list, join_lines(more));
      std::string after = before;
      RunResult r;
      if (std::string(c.command) == "add") {
        r = run_tarn({"add", "--quiet", before, "--input", list});
      } else {
        const std::string other = dir.file("MORE.LEX");
        ::unlink(other.c_str());
        run_tarn({"create", "--language", std::to_string(c.language), "--input", list, other});
        after = dir.file("MERGED.LEX");
        r = run_tarn({"merge", "--force", "-o", after, before, other});
      }
      EXPECT_TRUE(r.status == 0 || r.status == 5) << what << r.err;
      EXPECT_TRUE(sound(after)) << what;
      test_language_select(static_cast<int16_t>(c.language));
      const std::set<std::string, StoredLess> conflict = conflicts_named(r);
      const std::vector<bool> now = accepted(after, typed);
      WordEntry entry{std::string(), 0, 0};
      int lost = 0;
      for (size_t i = 0; i < typed.size(); i++) {
        if (!was[i] || now[i] || conflict.count(stored_of(typed[i], &entry)) != 0) continue;
        if (++lost <= 10) ADD_FAILURE() << what << ": \"" << typed[i] << "\" was accepted and is no longer";
      }
      EXPECT_EQ(lost, 0) << what;
    }
  }
}

TEST(TarnCreate, EveryLanguageWithCapitalsMarksAndAccents) {
  // Words of every kind the classification tells apart, and the accented
  // letters of each language; what a language cannot hold is reported.
  const std::vector<std::string> common = {
      "word", "Word", "WORD", "WoRd", "e.g.", "U.S.A.", "Mr.", "etc.", "don't", "o'clock", "well-known",
      "x-ray", "rock'n'roll", "3D", "mp3", "A4", "'tis", "jack-o'-lantern", "St.Louis", "c/o"};
  const struct {
    int language;
    std::vector<std::string> accented;
  } cases[] = {
      {1, {"café", "naïve", "résumé", "Zoë"}},
      {2, {"Straße", "Äpfel", "über", "Öl", "GRÜN"}},
      {3, {"élève", "Noël", "garçon", "cœur", "ÉTÉ", "aujourd'hui"}},
      {4, {"niño", "Ñandú", "pingüino", "acción", "¿qué?"}},
      {5, {"perché", "città", "più", "Cioè", "l'uomo"}},
      {6, {"colour", "café", "rôle"}},
      {7, {"räksmörgås", "Åsa", "ÖVER", "ärlig"}},
      {10, {"IJsland", "ijs", "één", "café", "coördinatie"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::vector<std::string> words = common;
    words.insert(words.end(), c.accented.begin(), c.accented.end());
    round_trip(dir, words, c.language, "language " + std::to_string(c.language));
  }
}

TEST(TarnCreate, EachWordLeftOutIsNamedWithItsReason) {
  TempDir dir;
  const std::string long_word(32, 'a');
  const std::vector<std::string> words = {
      "apple",             // 1
      "Apple",             // 2 the same word in other capitals
      "apple",             // 3 the same word again
      long_word,           // 4 too long
      std::string(31, 'b'),// 5 the longest word: stored
      "東京",              // 6 no byte in the set
      "\xC3\x28",          // 7 not UTF-8
      "a\x08z",            // 8 the byte 8 (U+0008 has no byte of the set either)
      "e\xCC\x81t\xC3\xA9",// 9 decomposed: NFC gives été, the same word as line 10 after it
      "\xC3\xA9t\xC3\xA9", // 10
  };
  const auto why = round_trip(dir, words, 3, "reasons");
  const std::map<int64_t, std::string> expected = {
      {2, "the same word as line 1 (\"apple\"), which is kept: it accepts every spelling of this one"},
      {3, "the same word as line 1"},
      {4, "too long (at most 31 characters)"},
      {6, "a character language 3 cannot hold (U+6771)"},
      {7, "not UTF-8 (the file looks like latin1: --encoding latin1)"},
      {8, "a character language 3 cannot hold (U+0008)"},
      {10, "the same word as line 9"},
  };
  EXPECT_EQ(why, expected);
}

TEST(TarnCreate, BadInput) {
  const std::string ten_mb(10 * 1024 * 1024, 'x');
  const struct {
    const char* name;
    std::string text;
    int status;
    std::vector<std::string> words;  // listed afterwards, sorted
    std::string message;             // a part of standard error
  } cases[] = {
      {"empty lines", "\n\nalpha\n  \n\t\nbeta\n\n", 0, {"alpha", "beta"}, ""},
      {"no line end at the end", "alpha\nbeta", 0, {"alpha", "beta"}, ""},
      {"CRLF", "alpha\r\nbeta\r\n", 0, {"alpha", "beta"}, ""},
      {"blanks around words", "  alpha \t\nbeta  \n", 0, {"alpha", "beta"}, ""},
      {"byte order mark", "\xEF\xBB\xBF" "alpha\nbeta\n", 0, {"alpha", "beta"}, ""},
      {"a line of 10 MB", "alpha\n" + ten_mb + "\nbeta\n", 5, {"alpha", "beta"},
       "line 2: \"" + std::string(LIST_SHOWN_MAX, 'x') + "...\": too long (a line of 10485760 bytes)"},
      {"NUL bytes", std::string("alpha\nbe\0ta\nbeta\n", 17), 5, {"alpha", "beta"},
       "line 2: \"be\\x00ta\": not a word (it holds a NUL byte)"},
      {"invalid UTF-8", "alpha\n\xE9t\xE9\nbeta\n", 5, {"alpha", "beta"}, "line 2: \"\\xE9t\\xE9\": not UTF-8"},
      {"an empty list", "", 0, {}, ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = dir.file("list.txt");
    const std::string out = dir.file("OUT.LEX");
    ::unlink(out.c_str());
    write_text(list, c.text);
    RunResult r = run_tarn({"create", "--language", "1", "--input", list, out});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(listed(out), c.words);
    EXPECT_TRUE(sound(out));
    // --strict writes nothing when a word is left out.
    ::unlink(out.c_str());
    RunResult strict = run_tarn({"create", "--strict", "--language", "1", "--input", list, out});
    EXPECT_EQ(strict.status, c.status);
    EXPECT_EQ(exists(out), c.status == 0);
    EXPECT_EQ(snapshot(dir.path()).size(), c.status == 0 ? 2u : 1u) << "no temporary file stays";
  }
  // Lists that cannot be read: nothing is written.
  const std::string out = dir.file("NEW.LEX");
  const struct {
    std::string input;
    std::string message;
  } unreadable[] = {{dir.path(), "is a directory, not a word list"}, {dir.file("missing"), "No such file"}};
  for (const auto& u : unreadable) {
    RunResult r = run_tarn({"create", "--language", "1", "--input", u.input, out});
    EXPECT_EQ(r.status, 3) << u.input;
    EXPECT_NE(r.err.find(u.message), std::string::npos) << r.err;
    EXPECT_FALSE(exists(out));
  }
  // Usage errors.
  EXPECT_EQ(run_tarn({"create", "--language", "8", "--input", dir.file("list.txt"), out}).status, 2);
  EXPECT_EQ(run_tarn({"create", "--input", dir.file("list.txt"), out}).status, 2);
}

TEST(TarnCreate, AnExistingOutIsReplacedOnlyWithForce) {
  TempDir dir;
  const std::string list = dir.file("list.txt");
  const std::string out = dir.file("OUT.LEX");
  write_text(list, "alpha\n");
  write_text(out, "not a dictionary");
  ::chmod(out.c_str(), 0640);
  RunResult refused = run_tarn({"create", "--language", "1", "--input", list, out});
  EXPECT_EQ(refused.status, 4);
  EXPECT_NE(refused.err.find("exists already (--force replaces it)"), std::string::npos);
  const Bytes before = read_file(out);
  EXPECT_EQ(std::string(before.begin(), before.end()), "not a dictionary");
  RunResult forced = run_tarn({"create", "--force", "--language", "1", "--input", list, out});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(listed(out), std::vector<std::string>{"alpha"});
  struct stat st;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file keeps its mode";
  EXPECT_EQ(snapshot(dir.path()).size(), 2u);
}

TEST(TarnCreate, ReadsEveryFormatExportWrites) {
  TempDir dir;
  const std::vector<std::string> words = {"alpha", "Beta", "GAMMA", "e.g.", "don't", "niño", "Mr."};
  const std::string list = dir.file("words.txt");
  const std::string source = dir.file("SRC.LEX");
  write_text(list, join_lines(words));
  ASSERT_EQ(run_tarn({"create", "--language", "4", "--input", list, source}).status, 0);
  const std::vector<std::string> expected = listed(source);
  ASSERT_EQ(expected, sorted(words));
  // aspell's rules for Spanish take no period and no apostrophe in a word.
  const std::vector<std::string> aspell_refuses = {"Mr.", "don't", "e.g."};
  for (const char* format : {"text", "aspell", "hunspell", "libreoffice", "enchant"}) {
    SCOPED_TRACE(format);
    const bool aspell = std::string(format) == "aspell";
    const std::string exported = dir.file(std::string(format) + ".txt");
    RunResult e = run_tarn({"export", "--to", format, source, "-o", exported});
    ASSERT_EQ(e.status, aspell ? 5 : 0) << e.err;
    std::vector<std::string> back = expected;
    if (aspell) {
      for (const std::string& w : aspell_refuses) {
        EXPECT_NE(e.err.find("left out \"" + w + "\": aspell's rules for es take no"), std::string::npos) << w << e.err;
        back.erase(std::remove(back.begin(), back.end(), w), back.end());
      }
    }
    for (const std::string from : {"auto", format}) {
      const std::string out = dir.file("OUT.LEX");
      ::unlink(out.c_str());
      RunResult r = run_tarn({"create", "--language", "4", "--from", from, "--input", exported, out});
      EXPECT_EQ(r.status, 0) << from << r.err;
      EXPECT_EQ(listed(out), back) << from;
    }
  }
  // What only the other formats' own files hold.
  const struct {
    const char* from;
    std::string text;
    std::vector<std::string> words;
    int status;
  } others[] = {
      {"hunspell", "3\nalpha/AB\n*wrong\nbeta\n", {"3", "alpha", "beta"}, 5},
      {"libreoffice", "OOoUserDict1\nlang: es-ES\ntype: positive\n---\nhy=phen\n", {"hyphen"}, 0},
      {"libreoffice", "OOoUserDict1\nlang: es-ES\ntype: negative\n---\nwrong\n", {}, 3},
      {"aspell", "alpha\nbeta\n", {}, 3},
  };
  for (const auto& o : others) {
    write_text(list, o.text);
    const std::string out = dir.file("OUT.LEX");
    ::unlink(out.c_str());
    RunResult r = run_tarn({"create", "--language", "4", "--from", o.from, "--input", list, out});
    EXPECT_EQ(r.status, o.status) << o.from << ": " << o.text << r.err;
    if (o.status == 3) {
      EXPECT_FALSE(exists(out));
    } else {
      EXPECT_EQ(listed(out), o.words) << o.text;
    }
  }
}

namespace {

// A dictionary and the words it must hold, changed by the commands and
// compared after each.
struct Model {
  std::string path;
  std::set<std::string> words;  // UTF-8

  void expect_matches(const std::string& what) const {
    EXPECT_EQ(listed(path), std::vector<std::string>(words.begin(), words.end())) << what;
    EXPECT_TRUE(sound(path)) << what;
  }
};

// Distinct words (no two alike to the engine) in UTF-8.
std::vector<std::string> distinct_words(size_t count) {
  std::vector<std::string> words;
  for (const std::string& w : sample_words(count, true)) words.push_back(text_to_utf8(w));
  return words;
}

}  // namespace

TEST(TarnEdit, AddAndRemoveFollowTheModel) {
  TempDir dir;
  const std::vector<std::string> pool = distinct_words(3000);
  Model m{dir.file("USER.LEX"), {}};
  const std::string list = dir.file("list.txt");
  write_text(list, join_lines(std::vector<std::string>(pool.begin(), pool.begin() + 1000)));
  ASSERT_EQ(run_tarn({"create", "--language", "4", "--input", list, m.path}).status, 0);
  m.words.insert(pool.begin(), pool.begin() + 1000);
  m.expect_matches("created");
  ::chmod(m.path.c_str(), 0604);

  // Rounds of additions and removals; each names words present and absent.
  uint32_t seed = 7;
  auto next = [&seed](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 8) % n);
  };
  for (int round = 0; round < 12; round++) {
    const bool add = round % 3 != 2;
    std::vector<std::string> args = {add ? "add" : "remove", m.path};
    std::vector<std::string> expected;
    std::set<std::string> after = m.words;
    bool absent = false;
    for (int i = 0; i < 6; i++) {
      const std::string& w = pool[next(pool.size())];
      args.push_back(w);
      std::string outcome;
      if (add) {
        outcome = after.insert(w).second ? "added " : "already present ";
      } else {
        outcome = after.erase(w) == 1 ? "removed " : "not present ";
        absent = absent || outcome == "not present ";
      }
      expected.push_back(outcome + w);
    }
    RunResult r = run_tarn(args);
    // A word to remove that is absent shows in the status too.
    ASSERT_EQ(r.status, absent ? 6 : 0) << r.err;
    EXPECT_EQ(lines_of(r.out), expected) << "round " << round;
    m.words = after;
    m.expect_matches("round " + std::to_string(round));
  }
  // A list of words, with a line the language cannot hold.
  write_text(list, "zeta\n東京\n" + pool[0] + "\n");
  RunResult r = run_tarn({"remove", m.path, "--input", list});
  EXPECT_EQ(r.status, 6) << "zeta is not there: that outranks the word refused";
  EXPECT_NE(r.err.find(list + ": line 2: \"東京\" not removed: a character no dictionary can hold (U+6771)"),
            std::string::npos)
      << r.err;
  m.words.erase(pool[0]);
  m.expect_matches("removed from a list");
  struct stat st;
  ASSERT_EQ(::stat(m.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u) << "every rebuild keeps the mode";
  EXPECT_EQ(snapshot(dir.path()).size(), 2u) << "no temporary file stays";

  // Another form of a word present that accepts fewer spellings leaves the
  // word as it is.
  const auto small = std::find_if(m.words.begin(), m.words.end(), [](const std::string& w) {
    return std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  });
  ASSERT_NE(small, m.words.end());
  const std::string word = *small;
  std::string upper = word;
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  std::string capital = word;
  capital[0] = upper[0];
  for (const std::string& form : {capital, upper}) {
    RunResult kept = run_tarn({"add", m.path, form});
    EXPECT_EQ(kept.status, 0) << form;
    EXPECT_EQ(kept.out, "already present as " + word + "\n") << form;
    m.expect_matches("kept for " + form);
  }
}

namespace {

size_t bytes_written = 0;

void count_written(void* /*context*/, const BlockFileEvent* event) {
  if (event->kind == BLOCK_EVENT_WRITE) bytes_written += event->count;
}

}  // namespace

// Words added one at a time go into the file where they belong (a copy
// written only where blocks change), and the file lists exactly what a
// dictionary made from all the words at once lists, forms folded alike.
TEST(TarnEdit, WordsAddedOneByOneListAsAFreshCreate) {
  TempDir dir;
  const std::vector<std::string> pool = distinct_words(1200);
  std::vector<std::string> given(pool.begin(), pool.begin() + 1120);
  // Other forms of words given later: capitals first, then the small
  // letters that accept more and take the entry's place; and the reverse,
  // which leaves the entry as it is.
  int forms = 0;
  for (size_t i = 1120; i < pool.size() && forms < 20; i++) {
    const std::string& w = pool[i];
    if (!std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) continue;
    std::string upper = w;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    if (forms % 2 == 0) {
      given.insert(given.begin() + 1040 + forms, upper);
      given.push_back(w);
    } else {
      given.insert(given.begin() + 1040 + forms, w);
      given.push_back(upper);
    }
    forms++;
  }
  ASSERT_EQ(forms, 20);
  const std::string path = dir.file("USER.LEX");
  const std::string list = dir.file("first.txt");
  write_text(list, join_lines(std::vector<std::string>(given.begin(), given.begin() + 1000)));
  ASSERT_EQ(run_tarn({"create", "--language", "1", "--input", list, path}).status, 0);
  for (size_t i = 1000; i < given.size(); i++) {
    RunResult r = run_tarn({"add", path, given[i]});
    ASSERT_EQ(r.status, 0) << given[i] << ": " << r.err;
  }
  const std::string fresh = dir.file("FRESH.LEX");
  write_text(list, join_lines(given));
  // The forms folded into another are named: words left out.
  ASSERT_EQ(run_tarn({"create", "--language", "1", "--input", list, fresh}).status, 5);
  const RunResult added = run_tarn({"list", path});
  const RunResult created = run_tarn({"list", fresh});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(lines_of(added.out), lines_of(created.out));
  EXPECT_EQ(lines_of(added.out).size(), 1120u + 20u);
  EXPECT_TRUE(sound(path));

  // One more word writes a few blocks of the copy, not the whole file.
  const size_t size = read_file(path).size();
  ASSERT_GT(size, 8u * BLOCK_SIZE);
  bytes_written = 0;
  block_file_record(count_written, nullptr);
  EditReport report;
  const int status = edit_dictionary(path, EditKind::add, {"zyzzyvas"}, &report);
  block_file_record(nullptr, nullptr);
  ASSERT_EQ(status, TARN_OK) << report.error;
  EXPECT_TRUE(report.written);
  EXPECT_EQ(report.words_after, report.words_before + 1);
  EXPECT_LE(bytes_written, 4u * BLOCK_SIZE);
  EXPECT_TRUE(sound(path));
}

TEST(TarnEdit, RefusesWhatItCannotChange) {
  TempDir dir;
  const std::string list = dir.file("list.txt");
  write_text(list, "alpha\n");
  const std::string rev5 = dir.file("USER.LEX");
  ASSERT_EQ(run_tarn({"create", "--language", "1", "--input", list, rev5}).status, 0);
  LegacyFile rev4 = write_rev4_file({"alpha", "beta"});
  ASSERT_TRUE(rev4.ok);
  write_file(dir.file("OLD.LEX"), rev4.bytes);
  LegacyOptions german;
  german.language = 2;
  LegacyFile rev4_german = write_rev4_file({"alpha", "beta"}, german);
  ASSERT_TRUE(rev4_german.ok);
  write_file(dir.file("DE.LEX"), rev4_german.bytes);
  LegacyFile earlier = write_rev5_source_file({"alpha", "beta"});
  write_file(dir.file("ES.LEX"), earlier.bytes);
  Bytes damaged = read_file(rev5);
  damaged[3] ^= 0x40;  // the used length of block 0
  write_file(dir.file("BAD.LEX"), damaged);
  write_text(dir.file("TEXT"), "not a dictionary at all");
  ASSERT_EQ(::mkdir(dir.file("FOLDER").c_str(), 0700), 0);
  const struct {
    std::string file;
    int status;
    std::string message;
  } cases[] = {
      {dir.file("OLD.LEX"), 3, "revision 4: only revision 5 is changed (tarnconv converts it"},
      {dir.file("DE.LEX"), 3, "revision 4 of language 2: only revision 5 is changed; tarnconv refuses it (status 255)"},
      {dir.file("ES.LEX"), 3, "earlier language-4 tables; tarnconv converts it first"},
      {dir.file("BAD.LEX"), 1, "damaged"},
      {dir.file("TEXT"), 3, "not a custom dictionary"},
      {dir.file("missing"), 3, "No such file"},
      {dir.file("FOLDER"), 3, "is a directory; it is unchanged"},
  };
  for (const auto& c : cases) {
    const auto before = snapshot(dir.path());
    for (const char* command : {"add", "remove"}) {
      RunResult r = run_tarn({command, c.file, "alpha", "gamma"});
      EXPECT_EQ(r.status, c.status) << c.file << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(snapshot(dir.path()), before) << c.file;
    }
  }
  // A read-only dictionary stays as it is, with nothing beside it.
  ::chmod(rev5.c_str(), 0444);
  const auto before = snapshot(dir.path());
  RunResult r = run_tarn({"add", rev5, "gamma"});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(dir.path()), before);
  EXPECT_EQ(run_tarn({"add", rev5}).status, 2) << "no words";
}

TEST(TarnMerge, TheKindestFormStaysAndEveryRevisionIsRead) {
  TempDir dir;
  const std::vector<std::string> pool = distinct_words(900);
  const std::string list = dir.file("list.txt");
  // A: words 0-499 in language 4; B: words 300-899 in language 1, its
  // first ten small words with a capital (other flags: conflicts).
  std::vector<std::string> a(pool.begin(), pool.begin() + 500);
  std::vector<std::string> b(pool.begin() + 300, pool.end());
  std::set<std::string> model(a.begin(), a.begin() + 300);
  std::vector<size_t> capitalised;
  for (size_t i = 0; i < 200 && capitalised.size() < 10; i++) {
    if (std::all_of(b[i].begin(), b[i].end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      b[i][0] = static_cast<char>(b[i][0] - 'a' + 'A');
      capitalised.push_back(i);
    }
  }
  ASSERT_EQ(capitalised.size(), 10u);
  // A's small forms accept B's capitalised ones: they are kept, no conflict.
  const int64_t conflicts = 0;
  model.insert(b.begin(), b.end());
  for (size_t i : capitalised) {
    model.erase(b[i]);
    model.insert(pool[300 + i]);
  }
  write_text(list, join_lines(a));
  ASSERT_EQ(run_tarn({"create", "--language", "4", "--input", list, dir.file("A.LEX")}).status, 0);
  write_text(list, join_lines(b));
  ASSERT_EQ(run_tarn({"create", "--language", "1", "--input", list, dir.file("B.LEX")}).status, 0);
  // C: a revision 4 file of words already in B.
  std::vector<std::string> c_words;
  for (size_t i = 600; i < 650; i++) {
    std::string bytes;
    ASSERT_EQ(text_from_utf8(pool[i], &bytes), TextError::none);
    if (bytes.find_first_of("\x80\xFF") == std::string::npos) c_words.push_back(bytes);
  }
  LegacyFile c = write_rev4_file(c_words);
  ASSERT_TRUE(c.ok) << c.error;
  write_file(dir.file("C.LEX"), c.bytes);

  const std::string out = dir.file("OUT.LEX");
  RunResult r = run_tarn({"merge", dir.file("A.LEX"), dir.file("B.LEX"), dir.file("C.LEX"), "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(std::to_string(model.size()) + " words from 3 files, language 4; " + std::to_string(conflicts) +
                       " conflicts"),
            std::string::npos)
      << r.out;
  Model m{out, model};
  m.expect_matches("merged");

  // The result exists now: refused without --force; with it, in language 1,
  // B first: A's small forms still stay.
  EXPECT_EQ(run_tarn({"merge", dir.file("B.LEX"), dir.file("A.LEX"), "-o", out}).status, 4);
  r = run_tarn({"merge", "--force", "--language", "1", dir.file("B.LEX"), dir.file("A.LEX"), "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> reversed(b.begin(), b.end());
  for (size_t i : capitalised) reversed.erase(b[i]);
  reversed.insert(a.begin(), a.end());
  m.words = reversed;
  m.expect_matches("merged the other way");
  EXPECT_EQ(run_tarn({"info", out}).out.find("language 1") != std::string::npos, true);

  // A file that cannot be read whole writes nothing.
  write_text(dir.file("TEXT"), "no dictionary");
  ::unlink(out.c_str());
  EXPECT_EQ(run_tarn({"merge", dir.file("A.LEX"), dir.file("TEXT"), "-o", out}).status, 3);
  EXPECT_FALSE(exists(out));
}

TEST(TarnEdit, AFaultAtEveryFileOperationOfAnAddition) {
  TempDir dir;
  const std::string path = dir.file("USER.LEX");
  std::vector<std::string> words = sample_words(700, true);
  const std::vector<std::string> added(words.end() - 20, words.end());
  words.resize(words.size() - 20);
  conversion_reset();
  std::vector<WordEntry> entries;
  for (size_t i = 0; i < words.size(); i++) {
    WordEntry e{std::string(), 0, static_cast<int64_t>(i)};
    ASSERT_EQ(tarn::Speller(4).judge(words[i], &e), WordVerdict::stored);
    entries.push_back(e);
  }
  word_entries_settle(&entries, nullptr, nullptr);
  tarn::TargetOptions options;
  options.may_be_absent = true;
  std::unique_ptr<tarn::Target> target;
  ASSERT_TRUE(tarn::Target::open(path, options, &target).ok());
  ASSERT_FALSE(target->exists());
  const tarn::Status created = tarn::write_entries(entries, target.get(), tarn::WriteKind::create, 4);
  target.reset();
  ASSERT_TRUE(created.ok()) << created.reason;
  const Bytes original = read_file(path);
  const int32_t all = static_cast<int32_t>(words.size() + added.size());

  struct Kind {
    unsigned mask;
    int kind;
  };
  for (const Kind k : {Kind{FAULT_ALL, FAULT_ONCE}, Kind{FAULT_ALL, FAULT_STICKY}, Kind{FAULT_WRITE, FAULT_NOSPACE},
                       Kind{FAULT_READ | FAULT_WRITE, FAULT_SHORT}}) {
    long completed_at = 0;
    int changed = 0;
    int full_disks = 0;
    for (long n = 1; n < 100000 && completed_at == 0; n++) {
      SCOPED_TRACE("kind " + std::to_string(k.kind) + " at operation " + std::to_string(n));
      write_file(path, original);
      conversion_reset();
      block_file_fault_arm(k.mask, n, k.kind);
      EditReport report;
      const int status = edit_dictionary(path, EditKind::add, added, &report);
      const bool fired = block_file_fault_fired();
      block_file_fault_disarm();
      conversion_reset();
      if (!fired) completed_at = n;
      const int32_t words_now = rev5_check_file(path.c_str(), 4, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr);
      if (status == TARN_OK) {
        EXPECT_TRUE(report.written);
        EXPECT_EQ(words_now, all);
        changed++;
      } else {
        EXPECT_EQ(read_file(path), original) << report.error;
      }
      // A full disk is named as the system names it.
      if (k.kind == FAULT_NOSPACE && status == TARN_OUTPUT) {
        EXPECT_NE(report.error.find("No space left on device"), std::string::npos) << report.error;
        full_disks++;
      }
      // Under the dictionary's name: the whole old file or the whole new one.
      EXPECT_TRUE(read_file(path) == original || words_now == all);
      // A temporary file may stay only when even its removal failed.
      if (k.kind == FAULT_ONCE && status != TARN_OK) {
        EXPECT_LE(snapshot(dir.path()).size(), 2u);
      }
      for (const auto& [name, content] : snapshot(dir.path())) {
        if (name != "USER.LEX") ::unlink(dir.file(name).c_str());
      }
      if (testing::Test::HasFailure()) return;
    }
    // A whole addition's worth of operations: the file read and checked,
    // the copy read, written where the words go in, checked, synced and
    // renamed. The copy is written only where blocks change: here the
    // first write of two blocks.
    EXPECT_GT(completed_at, k.mask == FAULT_ALL ? 60 : 2);
    EXPECT_GE(changed, 1);
    if (k.kind == FAULT_NOSPACE) {
      EXPECT_GE(full_disks, 1) << "a full disk was met";
    }
  }
}
