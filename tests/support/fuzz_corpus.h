// Seed inputs of the fuzz targets (support/fuzz_bodies.h), made by the
// project's own writers: valid files of every revision and each kind of
// damage the legacy writers know, revision 5 files written by the engine,
// header samples of every revision detection tells apart, and word lists in
// every built-in language. fuzz/seeds/make_fuzz_corpus writes them out for the
// fuzzers; the test suite runs each through its body.
#pragma once

#include <string>
#include <vector>

#include "support/test_files.h"

struct FuzzSeed {
  std::string name;  // a file name, unique within its target
  Bytes bytes;
};

// The seeds of the target named `target` (a name in FUZZ_TARGETS); none for
// another name. The same seeds on every call.
std::vector<FuzzSeed> fuzz_seeds(const std::string& target);

// A revision 5 dictionary of `language` written by the engine itself (create,
// insert `words` as displayed words, close), as the bytes of its file. Empty
// when the language has no tables or a step fails. Resets the engine's
// modules before and after.
Bytes engine_rev5_file(int16_t language, const std::vector<std::string>& words);
