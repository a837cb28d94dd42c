// Every statement about a file's fate agrees with what tarnconv does: over
// every kind of file the tests make (each revision and language, both
// language-4 encodings, each kind of damage, a tree deeper than this
// engine's writer makes), tarn info --json, tarn check, tarn add's refusal
// and tarnconv itself are run on copies of one file and must tell one story.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"

namespace {

RunResult tarn(const std::vector<std::string>& args) { return run_program(TARN_EXE, args); }

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What tarnconv does, as its status and lines show it.
enum class Outcome { converted, left, refused, failed, unknown };

const char* name_of(Outcome o) {
  switch (o) {
    case Outcome::converted:
      return "converted";
    case Outcome::left:
      return "left as it is";
    case Outcome::refused:
      return "refused (255)";
    case Outcome::failed:
      return "failed";
    default:
      return "not a dictionary";
  }
}

Outcome tarnconv_outcome(const RunResult& r) {
  if (r.status == 0) return holds(r.out, "conversion complete") ? Outcome::converted : Outcome::left;
  if (r.status == 255) return Outcome::refused;
  if (r.status == 3) return Outcome::unknown;
  return Outcome::failed;
}

struct Case {
  std::string name;
  Bytes bytes;
  Outcome expected;  // what the fixture is made to be, so that the table covers every outcome
};

Bytes legacy(LegacyFile (*writer)(const std::vector<std::string>&, const LegacyOptions&), int language,
             LegacyDamage damage = LegacyDamage::none, int node_limit = 1024, size_t words = 60) {
  LegacyOptions options;
  options.language = language;
  options.damage = damage;
  options.node_limit = node_limit;
  LegacyFile f = writer(sample_words(words, false), options);
  EXPECT_TRUE(f.ok) << f.error;
  if (damage != LegacyDamage::none) {
    EXPECT_TRUE(f.damaged);
  }
  return f.bytes;
}

Bytes created(const TempDir& dir, int language) {
  const std::string list = dir.file("list.txt");
  write_text(list, "alpha\nbeta\ngamma\n");
  const std::string out = dir.file("made.dic");
  ::unlink(out.c_str());
  RunResult r = tarn({"create", "--language", std::to_string(language), "--input", list, out});
  EXPECT_EQ(r.status, 0) << r.err;
  return read_file(out);
}

std::vector<Case> every_kind_of_file(const TempDir& dir) {
  std::vector<Case> cases;
  Bytes rev30 = legacy(write_rev3_file, -1);
  rev30.resize(std::max<size_t>(rev30.size(), 1024), 0);
  rev30[514] = 0xFF;
  rev30[515] = 0xFF;
  cases.push_back({"revision 3.0", rev30, Outcome::left});
  cases.push_back({"revision 3.1", legacy(write_rev3_file, -1), Outcome::converted});
  cases.push_back({"revision 4, language 1", legacy(write_rev4_file, 1), Outcome::converted});
  cases.push_back({"revision 4, language 2", legacy(write_rev4_file, 2), Outcome::refused});
  cases.push_back({"revision 4, language 3", legacy(write_rev4_file, 3), Outcome::refused});
  cases.push_back({"revision 5, language 4, earlier", legacy(write_rev5_source_file, 4), Outcome::converted});
  LegacyOptions tall;
  tall.node_limit = 0;
  const LegacyFile deep = write_rev5_source_file(sample_words(200, false), tall);
  EXPECT_GT(deep.levels, 6) << "the deep fixture is not deep";
  cases.push_back({"revision 5, language 4, earlier, deeper than six levels", deep.bytes, Outcome::converted});
  cases.push_back({"revision 5, language 4, current", created(dir, 4), Outcome::left});
  for (int language : {1, 2, 3, 5, 6, 7, 10}) {
    cases.push_back({"revision 5, language " + std::to_string(language), created(dir, language), Outcome::left});
  }
  const struct {
    const char* name;
    LegacyDamage damage;
  } damages[] = {
      {"leaf chain loop", LegacyDamage::leaf_chain_loop},     {"link past the end", LegacyDamage::link_past_end},
      {"drop too large", LegacyDamage::drop_too_large},       {"code outside the table", LegacyDamage::code_outside_table},
      {"entry past the used length", LegacyDamage::entry_past_used},
      {"length not a multiple", LegacyDamage::length_not_multiple}, {"empty leaf", LegacyDamage::empty_leaf},
  };
  for (const auto& d : damages) {
    // Small nodes give several leaves and levels for every damage to touch.
    cases.push_back({std::string("revision 3.1, ") + d.name, legacy(write_rev3_file, -1, d.damage, 200), Outcome::failed});
    cases.push_back({std::string("revision 4, ") + d.name, legacy(write_rev4_file, 1, d.damage, 200), Outcome::failed});
    cases.push_back({std::string("revision 5 earlier, ") + d.name, legacy(write_rev5_source_file, 4, d.damage, 200),
                     Outcome::failed});
  }
  Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'd', 'i', 'c', 't', 'i', 'o', 'n', 'a', 'r', 'y'};
  cases.push_back({"a text file", text, Outcome::unknown});
  return cases;
}

TEST(Agreement, InfoCheckAddAndTarnconvTellOneStory) {
  TempDir dir;
  const std::vector<Case> cases = every_kind_of_file(dir);
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string base = dir.file("case" + std::to_string(i));
    write_file(base + ".info", c.bytes);
    write_file(base + ".add", c.bytes);
    write_file(base + ".conv", c.bytes);

    const RunResult converted = run_program(TARNCONV_EXE, {base + ".conv"});
    const Outcome outcome = tarnconv_outcome(converted);
    // A damaged file the reader refuses at once is refused (255), one it
    // opens fails further on: either is tarnconv failing on damage.
    const bool as_made = outcome == c.expected ||
                         (c.expected == Outcome::failed && outcome == Outcome::refused);
    EXPECT_TRUE(as_made) << "tarnconv " << name_of(outcome) << ", status " << converted.status << "\n"
                         << converted.out;

    const RunResult info = tarn({"info", "--json", base + ".info"});
    const RunResult check = tarn({"check", base + ".info"});
    const RunResult add = tarn({"add", base + ".add", "zzyzx"});
    const std::string said = add.err + add.out;

    if (outcome == Outcome::unknown) {
      EXPECT_EQ(info.status, 3) << info.err;
      EXPECT_EQ(check.status, 3) << check.err;
      EXPECT_EQ(add.status, 3) << said;
      EXPECT_TRUE(holds(said, "not a custom dictionary")) << said;
      continue;
    }
    ASSERT_FALSE(info.out.empty()) << info.err;
    const nlohmann::json j = nlohmann::json::parse(lines_of(info.out).front());
    const std::string fate = j["tarnconv"];
    switch (outcome) {
      case Outcome::converted:
        EXPECT_EQ(fate, "converts");
        EXPECT_TRUE(j["convertible"].get<bool>());
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        EXPECT_TRUE(holds(check.out, ": ok,")) << check.out << check.err;
        EXPECT_EQ(add.status, 3) << said;
        EXPECT_TRUE(holds(said, "tarnconv converts it")) << said;
        break;
      case Outcome::left:
        EXPECT_EQ(fate, "leaves");
        EXPECT_FALSE(j["convertible"].get<bool>());
        // Revision 3.0 has no reader to check with; the others are sound.
        EXPECT_TRUE(check.status == 0 || holds(check.err, "cannot be checked")) << check.out << check.err;
        // A revision 5 file takes the word; another says tarnconv leaves it.
        EXPECT_TRUE(add.status == 0 || holds(said, "tarnconv leaves it as it is")) << said;
        break;
      case Outcome::refused:
        EXPECT_EQ(fate, "refuses");
        EXPECT_FALSE(j["convertible"].get<bool>());
        EXPECT_NE(add.status, 0) << said;
        // The language is no damage: only the damaged files are damaged to check.
        if (c.expected == Outcome::failed) {
          EXPECT_EQ(check.status, 1) << check.out << check.err;
          EXPECT_TRUE(holds(said, "damaged") || holds(said, "tarnconv refuses it (status 255)")) << said;
        } else {
          EXPECT_TRUE(holds(said, "tarnconv refuses it (status 255)")) << said;
        }
        break;
      case Outcome::failed:
        EXPECT_EQ(fate, "fails");
        EXPECT_FALSE(j["convertible"].get<bool>());
        EXPECT_EQ(check.status, 1) << check.out << check.err;
        EXPECT_TRUE(holds(check.out, "damaged")) << check.out;
        EXPECT_EQ(add.status, 1) << said;
        EXPECT_TRUE(holds(said, "damaged") || holds(said, "tarnconv fails on it")) << said;
        break;
      default:
        break;
    }
  }
}

}  // namespace
