// Fuzz target: a libreoffice word list read as tarn create --from libreoffice reads
// it (its header to ---, comment lines, == replacements and hyphenation marks) into create's judgement of each word
// (tests/support/fuzz_bodies.h, list_libreoffice).

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("list_libreoffice", fuzz_list_libreoffice, data, size);
}
