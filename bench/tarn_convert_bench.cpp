// tarn_convert_bench: how fast `tarn convert` turns a folder of older
// dictionaries into revision 5 with one worker and with one per core, and
// the speed-up of the workers.
//
//   tarn_convert_bench [--files N] [--words N] [--runs N] [--jobs N] [TARN]
//
// Writes N files (200 by default) of revision 4 dictionaries of N words
// (10,000) with the fixture writer, then, per run (3 by default), converts
// a fresh copy of the folder with `tarn convert --jobs 1` and with `--jobs`
// the number of cores (or --jobs), alternately. Prints the median wall
// time of each, the words per second, the speed-up, and whether both left
// the same bytes in every file. Exit status 1 when a run failed or the two
// differ, 2 on a usage error.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"

#ifndef TARN_EXE
#define TARN_EXE ""
#endif

namespace {

struct Settings {
  int files = 200;
  int words = 10000;
  int runs = 3;
  int jobs = 0;
  std::string tarn = TARN_EXE;
};

bool parse(int argc, char** argv, Settings* s) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto number = [&](int* out) {
      if (i + 1 >= argc) return false;
      *out = std::atoi(argv[++i]);
      return *out > 0;
    };
    if (a == "--files") {
      if (!number(&s->files)) return false;
    } else if (a == "--words") {
      if (!number(&s->words)) return false;
    } else if (a == "--runs") {
      if (!number(&s->runs)) return false;
    } else if (a == "--jobs") {
      if (!number(&s->jobs)) return false;
    } else if (!a.empty() && a[0] != '-') {
      s->tarn = a;
    } else {
      return false;
    }
  }
  return !s->tarn.empty();
}

std::string name(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "D%03d.LEX", i);
  return text;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  if (!parse(argc, argv, &s)) {
    std::fprintf(stderr, "usage: tarn_convert_bench [--files N] [--words N] [--runs N] [--jobs N] [TARN]\n");
    return 2;
  }
  const int cores = s.jobs > 0 ? s.jobs : static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  const LegacyFile source = write_rev4_file(sample_words(static_cast<size_t>(s.words), false));
  if (!source.ok) {
    std::fprintf(stderr, "tarn_convert_bench: %s\n", source.error.c_str());
    return 1;
  }
  const double total_words = static_cast<double>(source.entries.size()) * s.files;
  std::printf("%d revision 4 dictionaries of %zu words (%zu bytes each), %d runs, %s\n", s.files,
              source.entries.size(), source.bytes.size(), s.runs, s.tarn.c_str());

  std::map<int, std::vector<double>> seconds;
  std::map<int, std::map<std::string, Bytes>> results;
  bool failed = false;
  for (int run = 0; run < s.runs && !failed; run++) {
    for (int jobs : {1, cores}) {
      TempDir dir;
      for (int i = 0; i < s.files; i++) write_file(dir.file(name(i)), source.bytes);
      const auto t0 = std::chrono::steady_clock::now();
      RunResult r = run_program(s.tarn, {"convert", "--jobs", std::to_string(jobs), dir.path()});
      seconds[jobs].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      if (r.status != 0) {
        std::fprintf(stderr, "tarn convert --jobs %d failed (status %d): %s%s\n", jobs, r.status, r.out.c_str(),
                     r.err.c_str());
        failed = true;
        break;
      }
      results[jobs] = snapshot(dir.path());
    }
  }
  if (failed) return 1;

  std::printf("%-8s %10s %14s %12s\n", "jobs", "median s", "words/s", "ms/file");
  for (int jobs : {1, cores}) {
    const double m = median(seconds[jobs]);
    std::printf("%-8d %10.3f %14.0f %12.2f\n", jobs, m, total_words / m, 1000.0 * m / s.files);
  }
  const double speedup = median(seconds[1]) / median(seconds[cores]);
  const bool same = results[1] == results[cores];
  std::printf("speed-up with %d jobs: %.2fx (%.0f%% of %d)\n", cores, speedup, 100.0 * speedup / cores, cores);
  std::printf("outputs: %s\n", same ? "the same bytes in every file" : "DIFFER");
  return same ? 0 : 1;
}
