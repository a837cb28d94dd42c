// Words added to and removed from a current revision 5 dictionary as one
// change: the facade's write side as the C interface uses it.
//
// The file is resolved once by its name and locked (driver/target_file.h);
// it must still be the very file (device, inode, size and modification
// time) that was opened to stage the changes, else nothing is written. Its
// words are read through the structure checker, the changes applied in
// their order, and a new dictionary with the result replaces the file
// through the safe replacement (driver/new_dictionary.h). On any failure
// the file is as it was. The library never takes another user's rights:
// run as root, the name is opened with root's.
//
// Words are the same word when the engine takes them for one entry (the
// same StoredWord). Adding another form of a word present keeps the form
// that accepts every spelling of the other (the one present when both do),
// else the form added.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

struct StagedChange {
  bool add = true;
  std::string word;  // display form, system character set
};

enum class CommitResult {
  done,          // written (or nothing to write)
  in_use,        // another program held the lock past the wait
  changed,       // the file is no longer the one opened
  not_current,   // not a revision 5 file of a language with tables in the current encoding
  damaged,       // the structure checker refuses it
  cannot_open,   // the name cannot be resolved or the file read
  cannot_write,  // the new file could not be written or put in place
};

struct CommitReport {
  CommitResult result = CommitResult::done;
  std::string reason;        // in words, for every result but done
  int32_t words_before = 0;
  int32_t words_after = 0;
  bool written = false;
};

// Whether a file's state as fstat gives it is still the one opened.
bool same_file_state(const struct stat& a, const struct stat& b);

// Applies `changes` to the dictionary `path`, which was `opened` when the
// changes were staged, waiting up to `wait_seconds` for its lock.
CommitReport commit_changes(const std::string& path, const struct stat& opened,
                            const std::vector<StagedChange>& changes, double wait_seconds);

}  // namespace tarn
