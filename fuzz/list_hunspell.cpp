// Fuzz target: a hunspell word list read as tarn create --from hunspell reads
// it (no count line, word/model and *word) into create's judgement of each word
// (tests/support/fuzz_bodies.h, list_hunspell).

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("list_hunspell", fuzz_list_hunspell, data, size);
}
