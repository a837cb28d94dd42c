// tarn_bench: how fast tarn's writing commands run on large inputs, with
// the real executable.
//
//   tarn_bench [--runs N] [--words N] [TARN]
//
// create: a word list of N (1,000,000 by default) generated pseudo-words
// (sample_words, with language 4's accented letters), one a line in UTF-8,
// made into a language-4 dictionary by `tarn create` R times (3 by
// default) in a private temporary directory (under $TMPDIR, else /tmp).
// Prints the median wall time, words per second, the largest peak resident
// set (wait4) and the words the dictionary holds (tarn check). Exit status
// 1 when a run failed, 2 on a usage error.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"
#include "library/text.h"

#ifndef TARN_EXE
#define TARN_EXE ""
#endif

namespace {

struct Run {
  int status;
  double seconds;
  long peak_kb;
};

// Runs `args` with standard output and error to /dev/null.
Run run(const std::vector<std::string>& args) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds, usage.ru_maxrss};
}

int bench_create(const std::string& tarn, size_t count, int runs) {
  TempDir dir;
  const std::string list = dir.file("words.txt");
  {
    std::ofstream out(list, std::ios::binary);
    for (const std::string& w : sample_words(count, true)) out << text_to_utf8(w) << '\n';
  }
  std::vector<double> times;
  long peak = 0;
  for (int i = 0; i < runs; i++) {
    const std::string dict = dir.file("OUT.LEX");
    unlink(dict.c_str());
    const Run r = run({tarn, "create", "--language", "4", "--input", list, dict});
    if (r.status != 0) {
      std::fprintf(stderr, "tarn_bench: tarn create ended with status %d\n", r.status);
      return 1;
    }
    times.push_back(r.seconds);
    peak = std::max(peak, r.peak_kb);
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  RunResult check = run_program(tarn, {"check", "--strict", dir.file("OUT.LEX")});
  std::printf("create: %zu words, %d runs: median %.3f s, %.0f words/s, peak RSS %ld KB\n", count, runs, median,
              static_cast<double>(count) / median, peak);
  std::printf("        %s", check.out.c_str());
  return check.status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  size_t words = 1000000;
  std::string tarn = TARN_EXE;
  for (int i = 1; i < argc; i++) {
    const bool value = i + 1 < argc;
    if (std::strcmp(argv[i], "--runs") == 0 && value) {
      runs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--words") == 0 && value) {
      words = static_cast<size_t>(std::atol(argv[++i]));
    } else if (argv[i][0] != '-') {
      tarn = argv[i];
    } else {
      std::fprintf(stderr, "usage: tarn_bench [--runs N] [--words N] [TARN]\n");
      return 2;
    }
  }
  if (runs < 1 || words < 1 || tarn.empty()) {
    std::fprintf(stderr, "usage: tarn_bench [--runs N] [--words N] [TARN]\n");
    return 2;
  }
  return bench_create(tarn, words, runs);
}
