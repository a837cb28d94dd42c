// Fuzz target: the whole conversion of an arbitrary file through the
// driver, in a directory of its own.
// The body and what it checks: support/fuzz_bodies.h.

#include <cstdio>

#include "fuzz/fuzz_target.h"

// The driver's messages would flood the fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("convert", fuzz_convert, data, size);
}
