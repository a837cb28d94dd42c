// The tarn executable on real files: every revision's words listed exactly
// as its reader delivers them, the structure check on every kind of damage,
// info against tarnconv's own detection, the exported formats read back,
// and refusals of files that are no dictionaries.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <map>
#include <set>
#include <sstream>

#include "dictionary/dict.h"
#include "dictionary/insert.h"
#include "words/words.h"
#include "language/language.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"
#include "library/text.h"

namespace {

// No working directory is passed on, so the tests give whole paths made with dir.file(). What
// comes back is the exit status and the two output streams, which they check separately.
RunResult tarn(const std::vector<std::string>& args) { return run_program(TARN_EXE, args); }

// Up to `count` words of a UTF-8 list, in the system's set, every tenth.
std::vector<std::string> words_of(const char* list, size_t count) {
  // May come back shorter than `count`: the walk ends with the list, and a word it drops is not
  // replaced by its neighbour. 4000 words need a list of at least 39,991 lines, as the last index
  // taken is 39,990.
  std::vector<std::string> words;
  const std::vector<std::string> all = read_word_list(list);
  for (size_t i = 0; i < all.size() && words.size() < count; i += 10) {
    std::string w;
    if (utf8_to_system(all[i], w) && !w.empty()) words.push_back(w);
  }
  return words;
}

// A revision 5 file in the current encoding of `language`, written by the
// engine; the displayed words it holds, in the system's set (of two words
// that classify alike, the later one).
std::set<std::string> write_current(const std::string& path, int16_t language, const std::vector<std::string>& words) {
  // Stays empty when the dictionary cannot be created. Callers have to check the size, or they
  // would go on to compare nothing with nothing.
  std::set<std::string> stored;
  // Keyed by the classified form, because that is what the dictionary stores: a second word with
  // the same form overwrites the first here, and the set returned counts the two once.
  std::map<std::string, std::string> by_form;
  const Language& own = builtin_language(language);
  CustomDictionary* d = dict_open(path.c_str(), DICT_CREATE, own);
  if (d == nullptr) return stored;
  uint8_t classified[2 * WORD_LIMIT];
  for (const std::string& w : words) {
    // A word counts as stored only if it could be classified (-1 means it could not) and the
    // insert returned 0. Words the engine turns down are thus not expected in the listing either.
    const int16_t flags = classify_word(own, as_bytes(w), classified, WORD_LIMIT);
    if (flags != -1 && dict_insert(classified, flags, d) == 0) by_form[as_string(classified)] = w;
  }
  for (const auto& [form, word] : by_form) stored.insert(word);
  // Closed before the path is handed to tarn, so the command reads a finished file and not one the
  // engine still has open.
  dict_close(d);
  return stored;
}

// One way of making an old file. The damage test also goes by `revision` to choose the node layout
// and the kind of message it expects, so the string is more than a label.
struct Fixture {
  std::string name;
  // Default arguments do not apply through a function pointer: calls made this way pass the
  // options each time, while direct calls to a writer may leave them out.
  LegacyFile (*writer)(const std::vector<std::string>&, const LegacyOptions&);
  const char* list;
  std::string revision;  // as info says
};

const Fixture LEGACY[] = {
    {"rev3", write_rev3_file, AMERICAN_WORDS, "3.1-3.3"},
    {"rev4", write_rev4_file, AMERICAN_WORDS, "4"},
    {"rev5 earlier encoding", write_rev5_source_file, SPANISH_WORDS, "5"},
};

// The UTF-8 lines of `list` give back `expected` exactly, in order, through
// the character table; --json agrees with them.
void expect_listed(const std::string& path, const std::vector<std::string>& expected, const std::string& what) {
  RunResult r = tarn({"list", path});
  // An ASSERT here ends this helper only. The calling test carries on with its own checks after a
  // failure, so those must not rely on the listing having been right.
  ASSERT_EQ(r.status, 0) << what << ": " << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), expected.size()) << what;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string back;
    // The comparison is made on the system's bytes, after turning the printed line back. This way
    // it tests the character table in both directions, not just that some UTF-8 came out.
    ASSERT_EQ(text_from_utf8(lines[i], &back), TextError::none) << what << " line " << i;
    ASSERT_EQ(back, expected[i]) << what << " line " << i << ": " << lines[i];
  }
  RunResult j = tarn({"list", "--json", path});
  ASSERT_EQ(j.status, 0) << what;
  // One object a line, each parsed on its own.
  const std::vector<std::string> objects = lines_of(j.out);
  // Equal counts are required first because the loop below uses one index for both lists.
  ASSERT_EQ(objects.size(), lines.size()) << what;
  for (size_t i = 0; i < lines.size(); i++) {
    const nlohmann::json item = nlohmann::json::parse(objects[i]);
    ASSERT_TRUE(item.is_object()) << what << " " << i << ": " << objects[i];
    ASSERT_EQ(item["word"], lines[i]) << what << " " << i;
  }
  // The third run leaves the character table out altogether. If it passes where the first run
  // failed, the fault lies in the conversion and not in reading the file.
  RunResult raw = tarn({"list", "--encoding", "system", path});
  ASSERT_EQ(raw.status, 0);
  EXPECT_EQ(lines_of(raw.out), expected) << what << ": the raw bytes are the words";
}

}  // namespace

TEST(TarnList, EveryLegacyRevisionGivesTheReadersWordsInOrder) {
  TempDir dir;
  for (const Fixture& f : LEGACY) {
    // The same words are written under two node limits. 1024 is the block size by which the damage
    // test steps through a file; 300 is far below it, so the order has to hold for differently
    // filled nodes too.
    for (int limit : {1024, 300}) {
      LegacyOptions options;
      options.node_limit = limit;
      LegacyFile file = f.writer(words_of(f.list, 4000), options);
      ASSERT_TRUE(file.ok) << f.name << file.error;
      const std::string path = dir.file(f.name + std::to_string(limit));
      write_file(path, file.bytes);
      std::vector<std::string> expected;
      // Taken from the entries the writer reports and not from the words passed in, since the
      // file's own order is what the listing must follow.
      for (const LegacyEntry& e : file.entries) expected.push_back(e.word);
      expect_listed(path, expected, f.name);
      RunResult check = tarn({"check", path});
      EXPECT_EQ(check.status, 0) << f.name << check.out << check.err;
      // The text on both sides of the number keeps a longer count from matching: 990 expected is
      // not found in ": ok, 3990 words".
      EXPECT_NE(check.out.find(": ok, " + std::to_string(expected.size()) + " words"), std::string::npos)
          << check.out;
    }
  }
}

TEST(TarnList, TheSpanishListComesBackInItsOwnUtf8) {
  TempDir dir;
  std::vector<std::string> utf8;
  std::vector<std::string> words;
  const std::vector<std::string> list = read_word_list(SPANISH_WORDS);
  for (const std::string& line : list) {
    std::string w;
    // The high bit is set in each byte of a UTF-8 character beyond ASCII, so one such byte is
    // enough to pick the word. Plain ASCII words would pass even with a wrong character table.
    const bool accented = std::any_of(line.begin(), line.end(), [](char c) { return (c & 0x80) != 0; });
    if (accented && utf8_to_system(line, w) && !w.empty()) {
      words.push_back(w);
    }
    if (words.size() == 2000) break;
  }
  LegacyFile file = write_rev5_source_file(words);
  ASSERT_TRUE(file.ok);
  write_file(dir.file("S.LEX"), file.bytes);
  RunResult r = tarn({"list", dir.file("S.LEX")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  // The loop below asks only whether each line is in the original list. Without this count, a
  // listing that lost half its words would still pass.
  ASSERT_EQ(lines.size(), file.entries.size());
  // Each line is the UTF-8 the word list had (the same word after NFC).
  const std::set<std::string> original(list.begin(), list.end());
  for (const std::string& l : lines) EXPECT_TRUE(original.count(l)) << l;
}

TEST(TarnList, CurrentRevision5FilesOfEveryLanguage) {
  TempDir dir;
  const std::vector<std::string> american = words_of(AMERICAN_WORDS, 3000);
  // Language 7 has no code for the apostrophe: its words cannot be spelled
  // out again (below).
  std::vector<std::string> no_apostrophe;
  for (const std::string& w : american) {
    if (w.find('\'') == std::string::npos) no_apostrophe.push_back(w);
  }
  const std::vector<std::string> spanish = words_of(SPANISH_WORDS, 3000);
  for (int16_t language : BUILTIN_LANGUAGES) {
    const std::string path = dir.file("L" + std::to_string(language));
    const std::set<std::string> stored =
        write_current(path, language, language == 4 ? spanish : language == 7 ? no_apostrophe : american);
    // Guards against an empty set from write_current, and against an encoding that turns down most
    // of the words, which would leave the comparisons below with little to compare.
    ASSERT_GT(stored.size(), 1000u) << language;
    RunResult r = tarn({"list", "--encoding", "system", path});
    ASSERT_EQ(r.status, 0) << language << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    // Sets hide repeats, so the next check compares the counts as well: lines a, b, b equal the
    // set {a, b}, but 3 is not 2.
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), stored) << language;
    EXPECT_EQ(lines.size(), stored.size()) << language;
    RunResult info = tarn({"info", "--json", path});
    ASSERT_EQ(info.status, 0);
    const nlohmann::json o = nlohmann::json::parse(info.out);
    EXPECT_EQ(o["revision"], "5");
    EXPECT_EQ(o["language"], language);
    EXPECT_EQ(o["words"], stored.size());
    // The legacy writer makes revision 5 files too, so the revision number alone does not tell the
    // encodings apart. Here info has to report the current one and say there is nothing to
    // convert.
    if (language == 4) {
      EXPECT_EQ(o["encoding"], "current");
      EXPECT_EQ(o["convertible"], false);
    }
  }
  const std::string path = dir.file("L7'");
  // All three words go in, but the two with an apostrophe cannot come out again. The listing still
  // prints the one that can, counts the other two on standard error and exits with 1.
  ASSERT_EQ(write_current(path, 7, {"can't", "cannot", "won't"}).size(), 3u);
  RunResult r = tarn({"list", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "cannot\n");
  EXPECT_NE(r.err.find("2 of 3 words cannot be spelled out"), std::string::npos) << r.err;
}

TEST(TarnList, SortFlagsAndEscapes) {
  TempDir dir;
  // 0x98 and 0x01 have no code point; "Mr." and "U.S." carry flags.
  const std::vector<std::string> words = {"zebra", "Mr.", "U.S.", "apple", "NASA", "x\x98y", "b\\c"};
  LegacyFile file = write_rev4_file(words);
  ASSERT_TRUE(file.ok);
  write_file(dir.file("F.LEX"), file.bytes);
  RunResult r = tarn({"list", "--sort", "--flags", dir.file("F.LEX")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  std::vector<std::string> sorted = lines;
  // Whole lines are compared, tab and flags included. The order still follows the words, because a
  // tab sorts below the printable characters: "b" and its tab come before "ba".
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(lines, sorted);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Mr.\tcapital,period"), lines.end()) << r.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "U.S.\tupper,abbrev"), lines.end()) << r.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "NASA\tupper"), lines.end()) << r.out;
  // A dash stands for no flags, so the second column is not left empty.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "apple\t-"), lines.end()) << r.out;
  // The output holds a backslash, an x and two hex digits in place of the byte. A real backslash
  // is doubled, as the next check shows, so a word that contains one cannot be taken for an
  // escape.
  EXPECT_NE(r.out.find("x\\x98y\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("b\\\\c\t"), std::string::npos) << r.out;
  // Only the word with 0x98 is counted; the doubled backslash is no loss. Unlike the words that
  // cannot be spelled out in language 7, an escaped byte leaves the exit status at 0.
  EXPECT_NE(r.err.find("1 word holds bytes without a Unicode form"), std::string::npos) << r.err;
}

TEST(TarnCheck, EveryDamageIsFoundAtItsBlock) {
  TempDir dir;
  const LegacyDamage kinds[] = {LegacyDamage::leaf_chain_loop,    LegacyDamage::link_past_end,
                                LegacyDamage::drop_too_large,     LegacyDamage::code_outside_table,
                                LegacyDamage::entry_past_used,    LegacyDamage::length_not_multiple,
                                LegacyDamage::empty_leaf};
  for (const Fixture& f : LEGACY) {
    for (LegacyDamage kind : kinds) {
      LegacyOptions options;
      // An entry takes at least 6 bytes by the walk below, so this many words cannot share one
      // 1024-byte block. The damage to links between leaves needs a chain of several.
      options.node_limit = 400;
      options.damage = kind;
      LegacyFile file = f.writer(words_of(f.list, 2000), options);
      // `damaged` is required as well as `ok`: if the writer found no place for the damage, the
      // file would be intact and the checks below would mean nothing.
      ASSERT_TRUE(file.ok && file.damaged) << f.name << " " << static_cast<int>(kind);
      const std::string what = f.name + " damage " + std::to_string(static_cast<int>(kind));
      const std::string path = dir.file("D");
      write_file(path, file.bytes);
      RunResult r = tarn({"check", path, dir.file("none")});
      EXPECT_EQ(r.status, 3) << what << ": a missing file outranks a damaged one";
      r = tarn({"check", path});
      EXPECT_EQ(r.status, 1) << what << r.out << r.err;
      EXPECT_NE(r.out.find(": damaged: "), std::string::npos) << what << r.out;
      // For this kind the exit status and the word "damaged" are all that is checked; no block is
      // looked for in the message.
      if (kind == LegacyDamage::length_not_multiple) continue;
      if (f.revision == "5") {
        // The engine's checker names the node whose children break the
        // chain, and the link that breaks it.
        const size_t blocks = file.bytes.size() / 1024;
        // Blocks are numbered from 0, so in a file of 20 blocks the number 20 is the first past
        // the end, and 19 is the last block, where the emptied leaf lies. A loop leads back to the
        // first leaf. The other kinds leave the string empty and go on to the block check below.
        const std::string link = kind == LegacyDamage::leaf_chain_loop ? std::to_string(file.leaves.front())
                                 : kind == LegacyDamage::link_past_end ? std::to_string(blocks)
                                 : kind == LegacyDamage::empty_leaf    ? std::to_string(blocks - 1)
                                                                       : std::string();
        if (!link.empty()) {
          // The character required after the number keeps link 2 from matching a message about 20.
          EXPECT_TRUE(std::regex_search(r.out, std::regex("(links to|is) " + link + "[,. ]"))) << what << r.out;
          continue;
        }
      }
      // The leaf at fault: where the reader stops, or the one whose link
      // leads wrong.
      int16_t expected = -1;
      if (kind == LegacyDamage::leaf_chain_loop || kind == LegacyDamage::link_past_end) {
        // Both kinds spoil the link of the last leaf in the chain, so that leaf is the one to be
        // named.
        expected = file.leaves.back();
      } else if (kind == LegacyDamage::empty_leaf) {
        // The emptied leaf is the file's last block, but the chain need not follow block order.
        // With 20 blocks and leaves 3, 7, 19 the expected block is 7, whose link leads to it. If
        // no leaf comes before it, -1 remains and the comparison fails.
        for (size_t i = 1; i < file.leaves.size(); i++) {
          if (file.leaves[i] == static_cast<int16_t>(file.bytes.size() / 1024 - 1)) expected = file.leaves[i - 1];
        }
      } else {
        // Count entries leaf by leaf up to the word the reader fails on.
        const bool rev3 = f.revision == "3.1-3.3";
        // Revision 3 keeps the used length at byte 0 and its entries from byte 6; the others keep
        // the length at byte 2 and the entries from byte 4.
        const int header = rev3 ? 6 : 4;
        const int length_at = rev3 ? 0 : 2;
        // Outside revision 3 the first leaf begins with a sentinel entry that is not among the
        // words. Failing on word 0 therefore means entry 1 of the first leaf.
        size_t items = file.fail_at + (rev3 ? 0 : 1);
        for (int16_t leaf : file.leaves) {
          const uint8_t* node = file.bytes.data() + static_cast<size_t>(leaf) * 1024;
          // Low byte first, with the top bit masked off because it is not part of the length:
          // bytes 0x90 0x81 give 0x8190, and so 0x190, or 400.
          const int used = (node[length_at] | node[length_at + 1] << 8) & 0x7FFF;
          size_t count = 0;
          for (int p = header; p < used;) {
            // Three bytes come before a zero-terminated string, and the next entry starts at an
            // even offset. Five letters at offset 4 end at 4 + 3 + 5 + 1 = 13, so the next entry
            // is at 14.
            p += 3 + static_cast<int>(std::strlen(reinterpret_cast<const char*>(node + p + 3))) + 1;
            p += p & 1;
            count++;
          }
          // `items` counts from 0: with 10 entries in the leaf, item 9 is here and item 10 is the
          // first of the next leaf. For entry_past_used, item 10 still belongs here, since the
          // walk stops at the used length and does not count an entry that starts beyond it.
          if (items < count || (kind == LegacyDamage::entry_past_used && items <= count)) {
            expected = leaf;
            break;
          }
          // Makes the index relative to the next leaf in the chain.
          items -= count;
        }
      }
      // The matches point into r.out, so `r` must not be assigned again before the number has been
      // read.
      std::smatch m;
      ASSERT_TRUE(std::regex_search(r.out, m, std::regex("damaged: block ([0-9]+)"))) << what << r.out;
      EXPECT_EQ(std::stoi(m[1]), expected) << what << ": " << r.out;
    }
  }
}

TEST(TarnInfo, AgreesWithTarnconvOnEveryHeader) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* revision;  // tarn's name; nullptr: not a custom dictionary
    int language;
    const char* tarnconv;  // tarnconv's first line
  };
  // A file of `size` zero bytes with single bytes set, given as position and value. Positions are
  // not checked against the size, so they must lie below it.
  auto image = [](size_t size, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
    Bytes b(size, 0);
    for (auto [at, v] : bytes) b[at] = v;
    return b;
  };
  // Neighbouring cases differ by as little as possible. FF FF at 514 is all that separates 3.0
  // from 3.1-3.3 at full size; byte 0 is the language in revision 4, but 5 there makes it revision
  // 5 with the language in byte 1. Three bytes are too few, four are enough.
  const Case cases[] = {
      {"3 bytes", {0x01, 0x00, 0x00}, nullptr, 0, "can't identify the file (not a custom dictionary file)"},
      {"4-byte rev3 is 3.0", {0x00, 0x00, 0xFF, 0xFF}, "3.0", 1, "custom dictionary was revision 3.0"},
      {"FF FF at 514", image(1024, {{2, 0xFF}, {3, 0xFF}, {514, 0xFF}, {515, 0xFF}}), "3.0", 1,
       "custom dictionary was revision 3.0"},
      {"rev3.1", image(1024, {{2, 0xFF}, {3, 0xFF}}), "3.1-3.3", 1, "custom dictionary was revision 3.1, 3.2 or 3.3"},
      {"rev4 language 1", image(1024, {{0, 1}}), "4", 1, "custom dictionary was revision 4"},
      {"rev4 language 3", image(4, {{0, 3}}), "4", 3, "custom dictionary was revision 4"},
      {"rev5 language 4", image(1024, {{0, 5}, {1, 4}}), "5", 4, "custom dictionary is revision 5"},
      {"rev5 language 2", image(1024, {{0, 5}, {1, 2}}), "5", 2, "custom dictionary is revision 5"},
      {"byte 0 = 6", image(1024, {{0, 6}}), nullptr, 0, "can't identify the file (not a custom dictionary file)"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file("H.LEX");
    write_file(path, c.bytes);
    RunResult r = tarn({"info", "--json", path});
    RunResult conv = run_program(TARNCONV_EXE, {path});
    // `at` throws if tarnconv printed nothing, which fails the test instead of reading past the
    // end.
    EXPECT_EQ(lines_of(conv.out).at(0), c.tarnconv) << c.name;
    if (c.revision == nullptr) {
      EXPECT_EQ(r.status, 3) << c.name;
      EXPECT_EQ(r.out, "") << c.name;
      EXPECT_EQ(r.err, "tarn: " + path + ": not a custom dictionary\n") << c.name;
      continue;
    }
    // Parsing empty output would throw, so this check comes first and shows what tarn wrote on
    // standard error.
    ASSERT_FALSE(r.out.empty()) << c.name << r.err;
    const nlohmann::json o = nlohmann::json::parse(r.out);
    EXPECT_EQ(o["revision"], c.revision) << c.name;
    EXPECT_EQ(o["language"], c.language) << c.name;
  }
}

namespace {

// The UTF-8 `s` (of characters up to U+00FF) in iso-8859-1.
std::string latin1_of(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c >= 0xC0 && i + 1 < s.size()) {
      // The two bytes of one character are joined into a single byte: C3 B1 gives 3 << 6 = C0,
      // plus 31, so F1. Anything above U+00FF would lose its upper bits here.
      out.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<uint8_t>(s[++i]) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

TEST(TarnExport, EveryFormatReadsBack) {
  TempDir dir;
  std::vector<std::string> words = words_of(SPANISH_WORDS, 1500);
  // These two words tell the formats apart: hunspell leaves out the one with a slash, aspell
  // leaves out both, and the other formats carry both.
  words.push_back("and/or");
  words.push_back("new york");
  LegacyFile file = write_rev5_source_file(words);
  ASSERT_TRUE(file.ok);
  const std::string path = dir.file("S.LEX");
  write_file(path, file.bytes);
  const std::vector<std::string> listed = lines_of(tarn({"list", path}).out);
  // The listing is the yardstick for each format below, so it is first held against the number of
  // entries the writer put in.
  ASSERT_EQ(listed.size(), file.entries.size());
  struct Format {
    const char* name;
    std::vector<std::string> header;  // the lines before the words, N for the count
    std::vector<std::string> left_out;  // the words the format cannot carry
  };
  const Format formats[] = {
      {"text", {}, {}},
      {"enchant", {}, {}},
      {"hunspell", {}, {"and/or"}},
      // aspell's rules for Spanish take no blank and no slash.
      {"aspell", {"personal_ws-1.1 es N iso-8859-1"}, {"and/or", "new york"}},
      {"libreoffice", {"OOoUserDict1", "lang: es-ES", "type: positive", "---"}, {}},
  };
  for (const Format& f : formats) {
    const std::string out = dir.file(std::string("out.") + f.name);
    RunResult r = tarn({"export", "--to", f.name, path, "-o", out});
    // A word left out is a word the user of the list would lose.
    ASSERT_EQ(r.status, f.left_out.empty() ? 0 : 5) << f.name << r.err;
    EXPECT_EQ(r.out, "") << f.name;
    // The reader of the format: its header lines, then one word a line.
    const Bytes bytes = read_file(out);
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines = lines_of(text);
    // Must hold before `body` is cut out: with fewer lines than the header has, the start of the
    // range would lie past its end.
    ASSERT_GE(lines.size(), f.header.size());
    std::vector<std::string> body(lines.begin() + static_cast<long>(f.header.size()), lines.end());
    for (size_t i = 0; i < f.header.size(); i++) {
      std::string want = f.header[i];
      const size_t n = want.find(" N ");
      // The count in the header is that of the words really written. For aspell this is two fewer
      // than the listing has.
      if (n != std::string::npos) want.replace(n, 3, " " + std::to_string(body.size()) + " ");
      EXPECT_EQ(lines[i], want) << f.name;
    }
    std::vector<std::string> expected = listed;
    for (const std::string& w : f.left_out) {
      // Removing keeps the order of the rest, and the comparison at the end depends on order.
      expected.erase(std::remove(expected.begin(), expected.end(), w), expected.end());
      EXPECT_NE(r.err.find("left out \"" + w), std::string::npos) << f.name << r.err;
    }
    // aspell's list is in the language's 8-bit set, which the header names.
    if (std::string(f.name) == "aspell") {
      // Done after the removal, because `listed` and `left_out` are both UTF-8 until here.
      for (std::string& w : expected) w = latin1_of(w);
    }
    EXPECT_EQ(body, expected) << f.name;
  }
  // aspell knows a language by its name alone: a region is dropped, and a
  // language it has no rules for here is refused.
  RunResult lang = tarn({"export", "--to", "aspell", "--lang", "es_MX", path});
  ASSERT_EQ(lang.status, 5) << "\"new york\" is left out";
  // rfind with position 0 tests only the start of the line, so es_MX must have become plain "es"
  // right after the format's name.
  EXPECT_EQ(lines_of(lang.out).at(0).rfind("personal_ws-1.1 es ", 0), 0u) << lang.out;
  RunResult french = tarn({"export", "--to", "aspell", "--lang", "fr", path});
  EXPECT_EQ(lines_of(french.out).at(0).rfind("personal_ws-1.1 fr ", 0), 0u) << french.out;
  // Exit status 2 is for a command line tarn will not take: a language without rules, a malformed
  // language name or an unknown format. It differs from 5, where the export was made but words
  // were left out.
  EXPECT_EQ(tarn({"export", "--to", "aspell", "--lang", "pt", path}).status, 2);
  EXPECT_EQ(tarn({"export", "--to", "aspell", "--lang", "es MX", path}).status, 2);
  EXPECT_EQ(tarn({"export", "--to", "nonsense", path}).status, 2);
}

TEST(TarnBadInput, EveryCommandRefusesWhatIsNoDictionary) {
  TempDir dir;
  write_file(dir.file("empty"), {});
  write_file(dir.file("three"), {0x01, 0x00, 0x00});
  const std::string words = "hello\nworld\n";
  write_file(dir.file("text"), Bytes(words.begin(), words.end()));
  // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. A
  // command that opened it in the ordinary way before checking the file type would hang the test.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ::mkdir(dir.file("dir").c_str(), 0700);
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"missing", "No such file or directory"},
      {"dir", "is a directory"},
      {"fifo", "not a regular file"},
      {"empty", "not a custom dictionary (an empty file)"},
      {"three", "not a custom dictionary"},
      {"text", "not a custom dictionary"},
  };
  // The export is given an output file so that the loop can also check that a refused input leaves
  // none behind.
  const std::vector<std::vector<std::string>> commands = {
      {"info"}, {"list"}, {"check"}, {"dump"}, {"export", "--to", "text", "-o", dir.file("out")}};
  for (const Case& c : cases) {
    // A copy for each run, since the file name is appended to it; with a reference, the names
    // would pile up from case to case.
    for (std::vector<std::string> args : commands) {
      args.push_back(dir.file(c.name));
      RunResult r = tarn(args);
      EXPECT_EQ(r.status, 3) << c.name << " " << args[0];
      EXPECT_EQ(r.out, "") << c.name << " " << args[0];
      EXPECT_EQ(r.err, "tarn: " + dir.file(c.name) + ": " + c.message + "\n") << c.name << " " << args[0];
      EXPECT_FALSE(exists(dir.file("out"))) << c.name;
    }
  }
  // No command, no file and an unknown command each count as a wrong command line and exit with 2,
  // not with the 3 used for a bad file.
  EXPECT_EQ(tarn({}).status, 2);
  EXPECT_EQ(tarn({"list"}).status, 2);
  EXPECT_EQ(tarn({"frobnicate"}).status, 2);
  RunResult help = tarn({"check", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--strict"), std::string::npos);
}

TEST(TarnDump, ShowsEveryEntryOfABlock) {
  TempDir dir;
  LegacyFile file = write_rev4_file({"apple", "Mr.", "zebra"});
  ASSERT_TRUE(file.ok);
  write_file(dir.file("F.LEX"), file.bytes);
  RunResult r = tarn({"dump", "--block", "0", dir.file("F.LEX")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u + 4u) << r.out;  // the file, block 0, the sentinel and three words
  EXPECT_NE(lines[1].find("block 0: leaf"), std::string::npos) << r.out;
  EXPECT_NE(lines[1].find("language 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"apple\", value 0x0"), std::string::npos) << r.out;
  // The entry holds the word in lower case and without its period; the value keeps what was taken
  // away. It is the same pair of flags that list --flags prints for "Mr.".
  EXPECT_NE(r.out.find("\"mr\", value 0x6 (capital,period)"), std::string::npos) << r.out;
  // Three words fit in block 0, so block 1 does not exist. Asking for it is treated as a wrong
  // argument and not as damage to the file.
  EXPECT_EQ(tarn({"dump", "--block", "1", dir.file("F.LEX")}).status, 2);
}
