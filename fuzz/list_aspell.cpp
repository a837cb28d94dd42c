// Fuzz target: a aspell word list read as tarn create --from aspell reads
// it (its header's encoding field or its language's 8-bit set) into create's judgement of each word
// (tests/support/fuzz_bodies.h, list_aspell).

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("list_aspell", fuzz_list_aspell, data, size);
}
