// Fuzz target: classification and StoredWords of arbitrary words in every built-in language.
// The body and what it checks: support/fuzz_bodies.h.

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("encode", fuzz_encode, data, size);
}
