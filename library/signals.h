// What a program that builds files does about signals: the cleanup signals
// (SIGINT, SIGTERM, SIGHUP, SIGPIPE) remove the file being built and end the
// process with status 128 + the signal; SIGXFSZ is ignored, so that a write
// past the file size limit fails like a full disk.
//
// Signals belong to the process, so the notes of the files being built are
// process-wide (driver/temporary_file.h keeps them, one per thread); a
// program's main function (or a worker it forks) asks for the handling,
// the facade's writers note and forget their files themselves.
#pragma once

#include "driver/temporary_file.h"

namespace tarn {

// For the making of worker threads: every signal is blocked in the calling
// thread while it lives, so the threads made meanwhile take none and leave
// them to the program's own threads. A signal delivered to a worker would
// not wait for the hold under which a writer makes and notes its file.
class WorkerSignals {
 private:
  ThreadSignalsBlocked blocked_;
};

// Installs the handling described above. For main functions and workers.
void catch_cleanup_signals();

// Removes the file this thread is building now, as a signal would, and
// forgets it: for a program leaving by another way (an allocation failure
// thrown past the code that made the file).
void discard_temporary();

}  // namespace tarn
