// The entry point every fuzz target shares: runs the target's body on the
// input and stops the fuzzer when a property broke, saying which, so that
// libFuzzer keeps the input as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "support/fuzz_bodies.h"

inline int fuzz_run(const char* target, FuzzBody body, const uint8_t* data, size_t size) {
  if (const char* failure = body(data, size)) {
    std::fprintf(stderr, "fuzz_%s: %s\n", target, failure);
    __builtin_trap();
  }
  return 0;
}
