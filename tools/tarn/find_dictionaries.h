// The files `tarn convert` works on: each path named on the command line,
// and for a directory every custom dictionary below it, recognised by its
// header (the converter's own detection).
//
// The search goes through descriptors: each directory is opened in the one
// above it without following a link, its entries are looked at without
// following one, and a file's header is read from the file opened in its
// directory without following one, and only when it is a regular file (so a
// FIFO or a device below a directory is never opened). By default a link
// met during the search is not followed at all, whatever it leads to: it
// counts as one of the other files skipped. With `follow_links`, a link is
// followed to a file or a directory, but only when that lies inside one of
// the directories named (its directory, or it itself, has one of them
// among its ancestors, judged by device and inode, not by name); a link
// that leads outside, or nowhere, counts as skipped, and no directory is
// searched twice, so a link back up the tree ends there.
//
// A name of the form NAME.orig or NAME.orig.N (N digits) beside a regular
// file NAME is the original a conversion with --backup kept: it counts as
// skipped, so that a later run never converts a backup.
//
// A path named on the command line is taken as given: a link named is
// followed (its file is converted where it lies), a directory named, or a
// link to one, is searched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/convert.h"

struct FoundFile {
  std::string path;     // as given, or the directory given joined with the names below it
  tarn::Detection detection;  // unreadable: the file could not be opened or its header read
  int64_t size;         // bytes, for the progress bar; 0 when unknown
  bool run;             // false: a named path that exists but is neither a regular file nor a
                        // directory (a FIFO, a device): reported as the converter reports
                        // what it cannot open, and never opened
  bool named;           // named on the command line, rather than found below a directory
  bool follow_link;     // the conversion may follow a link under this name: a named path,
                        // or a link the search followed
};

struct FoundFiles {
  std::vector<FoundFile> files;  // per path in the order given; a directory's files sorted by path
  int64_t skipped = 0;           // entries below a directory that are no custom dictionary
                                 // (links not followed and backups among them)
  int64_t unreadable_dirs = 0;   // directories that could not be read (said on standard error)
};

struct FindOptions {
  bool follow_links = false;  // follow links inside the directories named (see above)
};

// Looks at every path of `paths` as above: a directory (or a link to one)
// is searched recursively, its regular files taken when their header is a
// custom dictionary's or cannot be read (they may be dictionaries, so they
// are reported rather than skipped), every other entry counted as skipped.
// An entry that vanishes while it is looked at is passed over, uncounted.
// Any other path is taken as it is, whatever it holds.
FoundFiles find_dictionaries(const std::vector<std::string>& paths, const FindOptions& options);
