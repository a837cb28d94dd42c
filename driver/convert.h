// The conversion runs: each moves every word of one source dictionary into a
// new revision 5 dictionary under the temporary name, and then has the new
// file take the source's place.
#pragma once

#include <string>

#include "driver/detect.h"

// Converts `source` (detected as `detection`) by way of `temporary` and
// replaces the source with the result. Prints the run's own messages after
// the progress line; returns the exit status.
int convert_and_replace(const Detection& detection, const std::string& source, const std::string& temporary);
