// make_fuzz_corpus: writes the seed inputs of the fuzz targets, one
// directory per target.
//
//   make_fuzz_corpus OUTDIR [TARGET ...]
//
// Makes OUTDIR/<target>/ for each target named (every target when none is)
// and writes that target's seeds into it, one file each. Existing files of
// the same names are replaced; other files are left alone, so a corpus the
// fuzzer has grown there keeps its inputs.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/fuzz_bodies.h"
#include "support/fuzz_corpus.h"
#include "support/test_files.h"

namespace {

bool make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "make_fuzz_corpus: cannot make %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus OUTDIR [TARGET ...]\n");
    return 2;
  }
  const std::string out = argv[1];
  std::vector<std::string> targets(argv + 2, argv + argc);
  if (targets.empty()) {
    for (size_t i = 0; i < FUZZ_TARGET_COUNT; i++) targets.push_back(FUZZ_TARGETS[i].name);
  }
  if (!make_directory(out)) return 1;
  for (const std::string& target : targets) {
    std::vector<FuzzSeed> seeds = fuzz_seeds(target);
    if (seeds.empty()) {
      std::fprintf(stderr, "make_fuzz_corpus: no seeds for target %s\n", target.c_str());
      return 1;
    }
    const std::string dir = out + "/" + target;
    if (!make_directory(dir)) return 1;
    for (const FuzzSeed& seed : seeds) write_file(dir + "/" + seed.name, seed.bytes);
    std::printf("%s: %zu seeds\n", dir.c_str(), seeds.size());
  }
  return 0;
}
