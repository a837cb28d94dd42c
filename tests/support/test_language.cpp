// The tests' language of the moment.

#include "support/test_language.h"

namespace {
// Test-only state (see the header): the tests of one process run one after
// another, each choosing its language before it uses it.
Language g_test_language = {};
}  // namespace

const Language& builtin_language(int16_t code) {
  static const Language none = {};
  const Language* l = language_builtin(language_for_source(code));
  return l != nullptr ? *l : none;
}

const Language& test_language() { return g_test_language; }

bool test_language_load(int16_t code) { return language_load(&g_test_language, code) == 0; }

void test_language_use(const Language& language) { g_test_language = language; }

void test_language_select(int16_t code) {
  const Language* l = language_builtin(language_for_source(code));
  if (l != nullptr) g_test_language = *l;
}
