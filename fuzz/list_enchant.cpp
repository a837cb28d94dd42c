// Fuzz target: a enchant word list read as tarn create --from enchant reads
// it (comment lines) into create's judgement of each word
// (tests/support/fuzz_bodies.h, list_enchant).

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("list_enchant", fuzz_list_enchant, data, size);
}
