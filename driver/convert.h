// The conversion runs: each moves every word of one source dictionary into
// a new revision 5 dictionary under the temporary name, checks the result,
// and has it take the source's place.
//
// A run, for its revision: select the reader's table, select the source's
// language, create the new dictionary, open the source, then word by word:
// next word, display form, classify, insert. The new dictionary replaces the
// source only when it is complete: every word that should have been stored
// was, the source was read to its end, the new file was written and closed
// without error, and reading it back shows a valid tree holding exactly as
// many words as were stored. Otherwise the source stays as it was and the
// incomplete new file is removed.
#pragma once

#include <string>

#include "driver/detect.h"
#include "driver/status.h"

// Converts `source` (detected as `detection`, a convertible revision) by way
// of `temporary` and replaces the source with the result. Prints the run's
// own messages after the progress line; returns the exit status (0 when
// the new dictionary has taken the source's place).
int convert_and_replace(const Detection& detection, const std::string& source, const std::string& temporary);

// Returns every module of the engine and the readers to its state at
// process start, so that tests can run one conversion after another.
void conversion_reset();
