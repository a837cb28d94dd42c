// Fuzz target: a text word list read as tarn create --from text reads
// it (one word a line) into create's judgement of each word
// (tests/support/fuzz_bodies.h, list_text).

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("list_text", fuzz_list_text, data, size);
}
