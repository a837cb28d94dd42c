// Many conversions at once: each file is converted by tarn::convert in a
// process of its own, forked for it, since the engine holds one conversion
// per process (and, as root, a worker takes the rights of the file's owner
// for good). A worker sends what became of its file back over a pipe; the
// results are handed on in the order of the files, whatever order the
// workers end in.
//
// Two files whose new dictionaries would be built under the same temporary
// name (the same directory and the same name up to its last '.', in any
// letter case, once links are followed) never run at the same time: they
// run one after the other in the order of the list, as tarnconv run on each
// file in turn would see them.
//
// The words a conversion leaves out are written by this process, not by the
// worker (tools/tarn/left_out_file.h). A worker whose new dictionary is
// whole and checked sends its words here just before the replacement and
// waits for the answer on a second pipe; only when they are safely in
// their file does it replace the source. When they cannot be written the
// worker gives its conversion up: the source stays as it was.
//
// SIGINT, SIGTERM, SIGHUP and SIGPIPE received while the workers run are
// passed on to each worker still running (each removes its own temporary
// file and ends); no new worker is started, every worker is waited for, and
// the signal is returned to the caller, which ends with 128 + the signal.
// Outside the waits for the workers these signals are held back, so that
// none arrives while a worker is being started.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/convert.h"
#include "tools/tarn/find_dictionaries.h"
#include "tools/tarn/left_out_file.h"

struct FileOutcome {
  tarn::ConvertReport report;          // as tarn::convert filled it; result failed when the
                                       // worker could not finish (see problem)
  std::vector<LeftOutWord> left_out;   // every word left out or merged, in the source's order
  std::string left_out_file;           // where they were written; empty: nowhere
  std::string problem;                 // why the worker could not finish; empty when it did
  bool left_out_unwritable = false;    // the left-out words could not be written: the
                                       // conversion was given up before the replacement
  bool vanished = false;               // a file found below a directory that was gone by
                                       // the time its worker looked (another program
                                       // renamed it away): nothing to report
};

struct BatchOptions {
  bool dry_run = false;
  int jobs = 1;              // workers at a time, at least 1
  std::string left_out_dir;  // empty: no left-out files (never any in a dry run)
  double wait_seconds = 10;  // for a file locked by another program
  bool backup = false;       // keep each original as NAME.orig (ConvertOptions::backup)
};

struct BatchProgress {
  size_t files_done;
  size_t files_total;
  int64_t words_done;  // words read by the conversions finished
  int64_t bytes_done;  // sizes of the files finished
  int64_t bytes_total;
  double seconds;      // since the start
};

// Converts every file of `files` (FoundFile::run false: reported as the
// converter reports a file it cannot open, without a worker). Each worker
// converts with skip_read_only (a read-only file is refused, nothing made
// beside it) and follows a link under the file's name only where the file
// says so. `done` gets each file's outcome, in the order of `files`;
// `progress` (may be empty) is called whenever a file ends and about every
// half second in between. A left-out file written for a conversion that
// then did not replace its source is removed again: nothing of that file
// was lost. Returns 0, or the signal that stopped the run (see above).
int batch_convert(const std::vector<FoundFile>& files, const BatchOptions& options,
                  const std::function<void(size_t index, const FileOutcome&)>& done,
                  const std::function<void(const BatchProgress&)>& progress);
