// How tarn words what it counts: "1 word", "2 words", "32,768".
#pragma once

#include <cstdint>
#include <string>

// `n` with `one` or `many` after it: counted(1, "word", "words") is
// "1 word", counted(2, ...) "2 words", counted(0, ...) "0 words".
std::string counted(int64_t n, const std::string& one, const std::string& many);

// `n` with a comma between groups of three digits: "32,768", "-1,024".
std::string with_thousands(int64_t n);
