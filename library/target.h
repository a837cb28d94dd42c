// A file reached by its name once: the name resolved component by
// component and from then on the file and the directory that holds it used
// only through descriptors; as root over another user's directory, with
// that user's rights (taken for good); for a writer, locked from its first
// read to its replacement. The facade's form of driver/target_file.h, for
// the tools and the C interface.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "library/library.h"

struct TargetFile;

namespace tarn {

struct TargetOptions {
  bool follow_link = true;     // a link in the last component is followed to its file
  bool lock = false;           // take the exclusive lock (writers)
  double wait_seconds = 10;    // how long a lock held elsewhere is waited for
  bool may_be_absent = false;  // nothing under the name is no failure: a file to be made
  bool as_owner = true;        // as root: take the rights of whoever controls the way
  bool regular_only = true;    // false: a character device or FIFO is opened for writing
};

// Whether a file's state as fstat gives it (device, inode, size and
// modification time) is still the one seen before: the file was neither
// replaced nor written since.
bool same_file_state(const struct stat& a, const struct stat& b);

class Target {
 public:
  // Resolves `path` and opens (and where asked locks) the file. On failure
  // `*out` is empty and the status says why: absent (the system's reason
  // for a missing file), cannot_open (the system's reason, errno in
  // system_error), not_regular ("is a directory", "not a regular file", "a
  // symbolic link"), forbidden (the rule of ownership that refuses it),
  // in_use ("in use by another program"). With `may_be_absent` a name
  // under which nothing stands gives ok and a target whose exists() is false.
  static Status open(const std::string& path, const TargetOptions& options, std::unique_ptr<Target>* out);

  ~Target();
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  bool exists() const;                 // a file stands under the name (fd() >= 0)
  int fd() const;                      // the file, open for reading (writing for a device or FIFO)
  const struct stat& file_status() const;  // fstat of fd(); st_mode 0 when absent
  int directory() const;               // the directory that holds it
  const std::string& name() const;     // its name in that directory
  const std::string& shown_dir() const;  // the directory as messages put it before the name

  // Whether the name still leads to the file opened (or, absent, to nothing).
  bool still_named() const;

  // Closes the file (the lock goes with it) and the directory.
  void close();

  // The engine's record, for the facade's writers.
  TargetFile* file() { return file_.get(); }

 private:
  Target();
  std::unique_ptr<TargetFile> file_;
};

}  // namespace tarn
