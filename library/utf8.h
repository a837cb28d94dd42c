// Words between the system's single-byte character set and UTF-8 for the C
// interface, with the rules the tarn command keeps: out, a byte without a
// code point is \xNN and a backslash \\; in, the text must be UTF-8, is
// put in NFC, and every character needs a byte of the set.
#pragma once

#include <string>
#include <string_view>

namespace tarn {

std::string utf8_from_system(std::string_view word);

// false when `text` is not UTF-8 or holds a NUL or a character the set
// lacks (`*why` says which).
bool system_from_utf8(std::string_view text, std::string* out, std::string* why);

}  // namespace tarn
