// Conversions whose exact bytes are pinned: dictionaries of several
// thousand words of every convertible revision, converted by the real
// executable, must give files with the hashes recorded here. Work that
// moves code around or makes the conversion faster must not change a single
// byte of what it writes; a changed hash says which case moved and prints
// the new value, so a deliberate change of format can update it knowingly.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>

#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"

namespace {

std::string hex(uint64_t h) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, h);
  return text;
}

struct PinnedCase {
  const char* name;
  std::function<LegacyFile(const std::vector<std::string>&, const LegacyOptions&)> write;
  size_t words;
  bool accents;
  int node_limit;
  const char* source_hash;  // the fixture itself, so that a changed writer is told apart
  const char* result_hash;  // the converted dictionary
};

const PinnedCase kCases[] = {
    {"revision 3, full nodes", write_rev3_file, 5000, false, 1024, "59316b0dd983af5c", "b8e789731f6076f7"},
    {"revision 3, small nodes", write_rev3_file, 3000, false, 300, "e7cf4f1903b60aff", "9f460d2e497b3c25"},
    {"revision 4, full nodes", write_rev4_file, 5000, false, 1024, "c8ed9e44bd5552d4", "36e55328ab25296a"},
    {"revision 4, small nodes", write_rev4_file, 3000, false, 300, "1c5e19168bb09298", "9f460d2e497b3c25"},
    {"revision 5 language 4, full nodes", write_rev5_source_file, 5000, true, 1024, "3f48118e64354bba", "0bc2f55e8511afc8"},
    {"revision 5 language 4, small nodes", write_rev5_source_file, 3000, true, 300, "eb570dc58abd75a8", "1593eac7ae227903"},
};

TEST(ConversionHashes, EveryRevisionGivesTheRecordedBytes) {
  for (const PinnedCase& c : kCases) {
    SCOPED_TRACE(c.name);
    LegacyOptions options;
    options.node_limit = c.node_limit;
    LegacyFile file = c.write(sample_words(c.words, c.accents), options);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_EQ(hex(fnv1a(file.bytes)), c.source_hash) << "the fixture writer changed";

    TempDir dir;
    write_file(dir.file("USER.LEX"), file.bytes);
    RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(hex(fnv1a(read_file(dir.file("USER.LEX")))), c.result_hash);
  }
}

}  // namespace
