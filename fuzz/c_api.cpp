// Fuzz target: the C interface on an arbitrary file of any revision: opened,
// its facts, its words walked, looked up and their sounds-alike words asked
// for, checked. The body and what it checks: support/fuzz_c_api.cpp.

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("c_api", fuzz_c_api, data, size);
}
