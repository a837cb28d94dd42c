// Faults on purpose: every file operation of a whole conversion, failed in
// turn (once, and for good from then on; a short transfer; a full disk),
// through the file layer's fault seam. After every round the source is
// byte for byte what it was, or the conversion completed and the file under
// the source's name is a valid dictionary with all the words.

#include <gtest/gtest.h>

#include <map>

#include "dictionary/rev5_check.h"
#include "driver/convert.h"
#include "driver/driver.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"

namespace {

// The lines a failed conversion may end with, and the status each goes with.
const std::map<std::string, int> kFailureLines = {
    {"can't identify the file (not a custom dictionary file)", 3},
    {"can't open the file as revision 3.1 custom dictionary", 255},
    {"can't open the file as revision 4 custom dictionary", 255},
    {"can't open the file as revision 5 custom dictionary", 255},
    {"can't choose a temporary file name beside the file", 4},
    {"can't create the new dictionary; the file is unchanged", 4},
    {"can't read the whole dictionary; the file is unchanged", 5},
    {"can't write the new dictionary; the file is unchanged", 6},
    {"the new dictionary would be too large; the file is unchanged", 7},
    {"can't replace the file; it is unchanged", 8},
};

std::string last_line(const std::string& out) {
  if (out.empty()) return out;
  size_t end = out.size() - 1;
  size_t start = out.rfind('\n', end - 1);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

struct Round {
  int status;
  std::string out;
  bool fired;
};

Round run_with_fault(const std::string& path, unsigned mask, long countdown, int kind) {
  conversion_reset();
  block_file_fault_arm(mask, countdown, kind);
  std::string arg = path;
  char name[] = "tarnconv";
  char* argv[] = {name, arg.data(), nullptr};
  testing::internal::CaptureStdout();
  int status = driver_main(2, argv);
  std::string out = testing::internal::GetCapturedStdout();
  Round round{status, out, block_file_fault_fired()};
  block_file_fault_disarm();
  conversion_reset();
  return round;
}

struct SweepCase {
  const char* name;
  LegacyFile (*write)(const std::vector<std::string>&, const LegacyOptions&);
  int16_t language;
};

TEST(FaultSweep, EveryOperationOfAConversionFailsInTurn) {
  const SweepCase cases[] = {
      {"revision 3", write_rev3_file, 1},
      {"revision 4", write_rev4_file, 1},
      {"revision 5", write_rev5_source_file, 4},
  };
  for (const SweepCase& c : cases) {
    LegacyOptions options;
    options.node_limit = 160;  // several levels from a few words
    LegacyFile file = c.write(sample_words(600, c.language == 4), options);
    ASSERT_TRUE(file.ok) << file.error;
    ASSERT_GE(file.levels, 2);
    // What a conversion without a fault stores: every completed round must
    // hold exactly these words.
    int32_t all_words = 0;
    {
      TempDir dir;
      const std::string source = dir.file("USER.LEX");
      write_file(source, file.bytes);
      Round clean = run_with_fault(source, 0, 0, FAULT_ONCE);
      ASSERT_EQ(clean.status, 0) << clean.out;
      all_words = rev5_check_file(source.c_str(), c.language, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr);
      ASSERT_GT(all_words, 100);
    }
    for (const SweepFault& k : SWEEP_FAULTS) {
      long completed_at = 0;
      for (long n = 1; n < 100000 && completed_at == 0; n++) {
        SCOPED_TRACE(std::string(c.name) + " mask " + std::to_string(k.mask) + " kind " +
                     std::to_string(k.kind) + " at operation " + std::to_string(n));
        TempDir dir;
        const std::string source = dir.file("USER.LEX");
        write_file(source, file.bytes);
        Round r = run_with_fault(source, k.mask, n, k.kind);
        if (!r.fired) completed_at = n;
        if (r.status == 0) {
          EXPECT_EQ(last_line(r.out), "conversion complete");
          Rev5CheckResult result;
          int32_t words = rev5_check_file(source.c_str(), c.language, REV5_CHECK_WRITTEN, &result, nullptr, nullptr);
          EXPECT_EQ(words, all_words) << result.message;
          EXPECT_EQ(snapshot(dir.path()).size(), 1u);
        } else {
          EXPECT_EQ(read_file(source), file.bytes);
          if (r.status == 2) {
            EXPECT_EQ(r.out, "can't open\n" + source + "\n");
          } else {
            auto line = kFailureLines.find(last_line(r.out));
            ASSERT_NE(line, kFailureLines.end()) << r.out;
            EXPECT_EQ(r.status & 0xFF, line->second) << r.out;
          }
          // A temporary file may stay beside the source when even its
          // removal failed; nothing but the source is under its name.
        }
        if (testing::Test::HasFailure()) return;
      }
      // The sweep must have gone through a real conversion's worth of
      // operations (a dozen blocks written, more read).
      EXPECT_GT(completed_at, k.mask == FAULT_ALL ? 60 : 8) << c.name;
    }
  }
}

}  // namespace
