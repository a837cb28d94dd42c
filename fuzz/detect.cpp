// Fuzz target: revision detection on arbitrary bytes written to a file.
// The body and what it checks: support/fuzz_bodies.h.

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("detect", fuzz_detect, data, size);
}
