// The files `tarn convert` works on: each path named on the command line,
// and for a directory every custom dictionary below it, recognised by its
// header (the converter's own detection), never by its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/detect.h"

struct FoundFile {
  std::string path;     // as given, or the directory given joined with the names below it
  Detection detection;  // Revision::unreadable: the file could not be opened or its header read
  int64_t size;         // bytes, for the progress bar; 0 when unknown
  bool run;             // false: a named path that exists but is neither a regular file nor a
                        // directory (a FIFO, a device): reported as the converter reports
                        // what it cannot open, and never opened
};

struct FoundFiles {
  std::vector<FoundFile> files;  // per path in the order given; a directory's files sorted by path
  int64_t skipped = 0;           // files below a directory that are no custom dictionary
  int64_t unreadable_dirs = 0;   // directories that could not be read (said on standard error)
};

// Looks at every path of `paths`. A path that is a directory (or a link to
// one) is searched recursively: its regular files (and links to them) are
// taken when their header is a custom dictionary's or cannot be read (they
// may be dictionaries, so they are reported rather than skipped); every
// other file is counted as skipped. Links to directories are followed, but
// no directory is entered twice, so a link that leads back up the tree
// ends there. Any other path is taken as it is, whatever it holds.
FoundFiles find_dictionaries(const std::vector<std::string>& paths);
