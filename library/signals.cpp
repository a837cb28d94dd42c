// The signal handling of the programs that build files.

#include "library/signals.h"

#include "driver/temporary_file.h"

namespace tarn {

void catch_cleanup_signals() { temporary_file_catch_signals(); }

void discard_temporary() { temporary_file_discard(); }

}  // namespace tarn
