// Fuzz target: word lists read the ways tarn create reads them (UTF-8, the
// system's bytes, any of several encodings through iconv) into create's
// judgement of each word (tests/support/fuzz_bodies.h, word_list).

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("word_list", fuzz_word_list, data, size);
}
