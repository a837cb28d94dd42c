// Fuzz target: insertion of arbitrary word sequences into a fresh dictionary, checked afterwards.
// The body and what it checks: support/fuzz_bodies.h.

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("insert", fuzz_insert, data, size);
}
