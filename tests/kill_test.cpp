// Crash safety: the converter killed (SIGKILL) at many moments of a large
// conversion. After each kill the source's name holds either the original
// file, byte for byte, or the complete converted dictionary — never
// neither, never a partial file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "storage/block_file.h"
#include "dictionary/rev5_check.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"

namespace {

pid_t start_converter(const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execl(TARNCONV_EXE, TARNCONV_EXE, "USER.LEX", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void sleep_for(std::chrono::microseconds us) {
  timespec ts{static_cast<time_t>(us.count() / 1000000), static_cast<long>(us.count() % 1000000) * 1000};
  nanosleep(&ts, nullptr);
}

TEST(KillTest, TheSourceNameAlwaysHoldsAWholeDictionary) {
  const LegacyFile file = write_rev4_file(sample_words(60000, false), LegacyOptions{});
  ASSERT_TRUE(file.ok) << file.error;

  TempDir dir;
  const std::string source = dir.file("USER.LEX");
  // How long a whole conversion takes here, to spread the kills over it.
  write_file(source, file.bytes);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = start_converter(dir.path());
  int status = 0;
  waitpid(pid, &status, 0);
  auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const int32_t converted_words = rev5_check_file(source.c_str(), 1, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr);
  ASSERT_GT(converted_words, 50000);

  const int kRounds = 40;
  int original = 0;
  int converted = 0;
  for (int round = 0; round < kRounds; round++) {
    SCOPED_TRACE(round);
    write_file(source, file.bytes);
    file_remove(dir.file("USER.BAK").c_str());
    pid = start_converter(dir.path());
    // Spread over the conversion and a little past its usual end; a busy
    // machine stretches the conversion, so the last rounds wait far longer
    // and always see the replacement done.
    sleep_for(round < kRounds - 2 ? full * round * 6 / (5 * (kRounds - 4)) : full * 6);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    Bytes now = read_file(source);
    if (now == file.bytes) {
      original++;
      continue;
    }
    Rev5CheckResult result;
    int32_t words = rev5_check_file(source.c_str(), 1, REV5_CHECK_WRITTEN, &result, nullptr, nullptr);
    ASSERT_EQ(words, converted_words) << "neither the source nor the whole new dictionary: " << result.message;
    converted++;
  }
  // The kills must have struck both before and after the replacement.
  EXPECT_GT(original, 0);
  EXPECT_GT(converted, 0);
}

}  // namespace
