// What the engine still keeps once per process: the older readers
// (revisions 3.1-3.3 and 4, and language-4 files of the earlier encoding)
// each walk one source at a time, and the facade's open asks them too
// (tarnconv's verdict); a conversion runs one at a time; a new dictionary
// is built one at a time (driver/new_dictionary.h). Callers that may run
// on several threads take this lock around every such use.
#pragma once

#include <mutex>

namespace tarn {

std::recursive_mutex& shared_engine_lock();

}  // namespace tarn
