// Helpers for tests that work with real files: a private temporary
// directory, whole-file reads and writes, directory listings and running the
// tarnconv executable with its output captured.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/lib/files.h"

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// FNV-1a, 64 bits, of `bytes`: enough to tell two files apart, and simple
// to state, for hashes recorded in tests and benchmarks.
uint64_t fnv1a(const Bytes& bytes);

// Every name in `dir` (not "." and "..") with the content of regular files;
// other kinds of entry map to a marker string. For before/after comparisons.
std::map<std::string, Bytes> snapshot(const std::string& dir);

// The lines of `text`, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The shape of pseudo_words: a word's length lies from `shortest` to
// `shortest + spread - 1`; every `capital_every`-th word (from the first)
// begins with a capital, and every `period_every`-th ends with a period
// (0: none).
struct PseudoWordShape {
  int shortest = 3;
  int spread = 9;
  int capital_every = 7;
  int period_every = 0;
};

// Reproducible pseudo-words of the letters a to z, from `seed`.
std::vector<std::string> pseudo_words(uint32_t seed, int count, const PseudoWordShape& shape = {});

struct RunResult {
  int status;          // exit status as a parent sees it (0 to 255), or -1
  std::string out;     // everything written to standard output
  std::string err;     // everything written to standard error
};

// Runs `program` with `args` in the working directory `cwd` (empty: the
// current one), with no standard input, and captures its output. With
// `as_uid` >= 0 the program runs as that user (needs root); a run that could
// not be started has status 127.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd = std::string(), int as_uid = -1);

// The ways a fault sweep fails the N-th file operation, for the sweeps
// over a conversion and over a build: any operation once, any for good, a
// short read or write, a full disk.
struct SweepFault {
  unsigned mask;
  int kind;
};
extern const SweepFault SWEEP_FAULTS[4];
