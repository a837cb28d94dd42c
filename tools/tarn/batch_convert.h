// Many conversions at once: each file is converted by convert_file in a
// process of its own, forked for it, since the engine holds one conversion
// per process. A worker sends what became of its file back over a pipe; the
// results are handed on in the order of the files, whatever order the
// workers end in.
//
// Two files whose new dictionaries would be built under the same temporary
// name (the same directory and the same name up to its last '.', in any
// letter case, once links are followed) never run at the same time: they
// run one after the other in the order of the list, as tarnconv run on each
// file in turn would see them. So every file ends exactly as `tarnconv
// FILE` run on the files one by one leaves it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/convert.h"
#include "tools/tarn/find_dictionaries.h"

struct LeftOutWord {
  std::string word;  // UTF-8, with the escapes of text.h
  LeftOutReason reason;
};

struct FileOutcome {
  ConvertReport report;                // as convert_file filled it; result failed when the
                                       // worker could not finish (see problem)
  std::vector<LeftOutWord> left_out;   // every word left out or merged, in the source's order
  std::string left_out_file;           // where they were written; empty: nowhere
  std::string problem;                 // why the worker could not finish; empty when it did
  bool left_out_unwritable = false;    // the left-out words could not be written: the
                                       // conversion was given up before the replacement
};

struct BatchOptions {
  bool dry_run = false;
  int jobs = 1;              // workers at a time, at least 1
  std::string left_out_dir;  // empty: no left-out files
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
// converter reports a file it cannot open, without a worker). `done` gets
// each file's outcome, in the order of `files`; `progress` (may be empty) is
// called whenever a file ends and about every half second in between.
// A worker that wrote a left-out file for a conversion that left no
// converted dictionary (in the file's place, or beside a read-only file)
// removes it again: nothing of such a file was lost.
void batch_convert(const std::vector<FoundFile>& files, const BatchOptions& options,
                   const std::function<void(size_t index, const FileOutcome&)>& done,
                   const std::function<void(const BatchProgress&)>& progress);
