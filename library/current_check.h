// The structure check of a file read as a current revision 5 dictionary of
// a language the caller names (which need not be the one its header
// gives), with the rule that the unused tail of every node is zero. For
// tools that judge a file they made or were handed, before any other
// question is asked of it; the Dictionary's check() judges a file as its
// header describes it.
#pragma once

#include <cstdint>
#include <string>

#include "library/library.h"

namespace tarn {

// Checks the file `path` as a revision 5 dictionary of `language`, or, when
// `language` is negative, of the language its header's second byte gives
// (0 when the header cannot be read). `*language_used` receives the
// language checked against. `out` holds the verdict: sound, words, blocks,
// levels, and for a broken rule its block and the rule. ok when the file is
// sound; damaged with the rule as the reason otherwise (also when it cannot
// be read: `out->unreadable` then).
Status check_current_file(const std::string& path, int16_t language, int16_t* language_used, CheckReport* out);

}  // namespace tarn
