// File names as tarn shows them to a person. A path may hold any byte but
// NUL; one with a newline, an escape sequence or another control character,
// printed as it is, could break a report's lines or drive the terminal.
// Such a name is shown in double quotes with C's escapes, so that each
// report line stays one line and the bytes can be told back:
//
//   home/a<newline>b         is shown  "home/a\nb"
//   x<escape>[2Jy            is shown  "x\033[2Jy"
//   say "hi"<tab>\ now       is shown  "say \"hi\"\t\\ now"
//   say "hi" \ now           is shown  as it is
//
// \a \b \t \n \v \f \r for those bytes, \" and \\ for the quote and the
// backslash, and a backslash with three octal digits for every other byte
// below 0x20 and for 0x7f. A name without any such control byte is shown
// exactly as it is, quotes and backslashes included; bytes from 0x80 up are
// left alone either way.
#pragma once

#include <string>
#include <string_view>

// Whether `name` holds a byte below 0x20 or the byte 0x7f.
bool name_needs_quoting(std::string_view name);

// `name` as it is, or quoted as above when name_needs_quoting.
std::string quote_name(std::string_view name);
