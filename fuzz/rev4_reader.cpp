// Fuzz target: the revision 4 reader on an arbitrary file, iterated to its end.
// The body and what it checks: support/fuzz_bodies.h.

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("rev4_reader", fuzz_rev4_reader, data, size);
}
