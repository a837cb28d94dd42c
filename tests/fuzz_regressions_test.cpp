// Replays through the fuzz target bodies every input kept under
// fuzz/regressions/<target>/ (each a past finding) and every seed the corpus
// tool writes, so that the ordinary test run proves the faults stay mended
// and that valid files of every revision pass every check of the bodies.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/fuzz_bodies.h"
#include "support/fuzz_corpus.h"
#include "support/test_files.h"

namespace {

// Sends standard output to /dev/null while it lives: the convert body runs
// the driver, which prints its messages there.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

const char* run_quietly(FuzzBody body, const Bytes& bytes) {
  QuietStdout quiet;
  return body(bytes.data(), bytes.size());
}

TEST(FuzzReplay, KeptFindingsPassTheirBodies) {
  const std::filesystem::path root = std::filesystem::path(TARN_SOURCE_DIR) / "fuzz" / "regressions";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no findings kept yet";
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    ASSERT_TRUE(entry.is_directory()) << entry.path() << " is not a target's directory";
    const std::string target = entry.path().filename().string();
    FuzzBody body = nullptr;
    for (size_t i = 0; i < FUZZ_TARGET_COUNT; i++) {
      if (target == FUZZ_TARGETS[i].name) body = FUZZ_TARGETS[i].body;
    }
    ASSERT_NE(body, nullptr) << "no fuzz target named " << target;
    for (const auto& input : std::filesystem::directory_iterator(entry.path())) {
      const Bytes bytes = read_file(input.path().string());
      const char* failure = run_quietly(body, bytes);
      EXPECT_EQ(failure, nullptr) << input.path() << ": " << failure;
    }
  }
}

TEST(FuzzReplay, SeedsPassTheirBodies) {
  for (size_t i = 0; i < FUZZ_TARGET_COUNT; i++) {
    const std::vector<FuzzSeed> seeds = fuzz_seeds(FUZZ_TARGETS[i].name);
    EXPECT_FALSE(seeds.empty()) << FUZZ_TARGETS[i].name << " has no seeds";
    for (const FuzzSeed& seed : seeds) {
      const char* failure = run_quietly(FUZZ_TARGETS[i].body, seed.bytes);
      EXPECT_EQ(failure, nullptr) << FUZZ_TARGETS[i].name << "/" << seed.name << ": " << failure;
    }
  }
}

}  // namespace
