// Fuzz target: the revision 3.1-3.3 reader on an arbitrary file, iterated to its end.
// The body and what it checks: support/fuzz_bodies.h.

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("rev3_reader", fuzz_rev3_reader, data, size);
}
