// The language a test judges, encodes and shows words in, when the test
// works in one language at a time and its helpers do not take one.
//
// Test-only: one per process, mutable, chosen by the test. The tools and
// the facade keep none (each of their objects carries its own Language),
// and the engine's calls all take theirs as an argument.
#pragma once

#include <cstdint>

#include "language/language.h"

// The built-in language a header's `code` stands for (8, 9, 11 and 12:
// language 1), constant and shared; a zero Language (no usable tables) for
// a code without tables. For a test or a fixture that holds its language
// itself: nothing is changed.
const Language& builtin_language(int16_t code);

// The alternative for tests whose helpers take no language:
// The test's language; zero (no usable tables) until one is chosen.
const Language& test_language();

// Makes the built-in language `code` the test's language. False when that
// language's tables are not built in (the test's language is then zero).
bool test_language_load(int16_t code);

// Makes `language` (a copy) the test's language.
void test_language_use(const Language& language);

// Makes the language a source header's `code` stands for (8, 9, 11 and 12:
// language 1) the test's language; a code without tables changes nothing.
void test_language_select(int16_t code);
