// A file written whole beside its name.
//
// A new file made under a hidden name ".NAME.tarn-XXXXXX" (a random part)
// in a directory held open, written through its descriptor and given NAME
// in one rename in that directory, so that NAME holds the whole old content
// or the whole new one, never a part. The shape of the dictionaries' own
// replacement, for files that are no dictionaries (an export's word list).
//
// While the hidden file exists it is the process's noted temporary file
// (library/signals.h): in a program that catches the cleanup signals
// a signal removes it (only while its name still leads to the file made).

#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

namespace tarn {

struct HiddenFile {
  int directory = -1;     // the directory's descriptor; not owned
  std::string name;       // the final name in it
  std::string temporary;  // the hidden name the file is written under
  int fd = -1;            // open for writing from begin to commit or abandon
  dev_t device = 0;       // the file made, so that only it is ever removed
  ino_t inode = 0;
};

// Creates the hidden file beside `name` in `directory`: exclusively, never
// through a link, private to its owner until commit. 0, or an errno value
// (nothing made).
int hidden_file_begin(HiddenFile* file, int directory, const std::string& name);

// Gives the written file its attributes and its name. With `replaced` (the
// fstat of the file that NAME holds) it takes that file's owner and group
// (where the process may give them; else it stays the process's) and its
// mode bits (07777), and is renamed over NAME, but only while
// `still_named()` says NAME still leads to that file; without, it gets the
// mode 0666 less the umask and takes NAME only where nothing stands under
// it. The data is synced before the rename and the directory after it.
// 0, or an errno value with the hidden file removed and NAME as it was:
// EEXIST (something appeared under NAME), ESTALE (NAME no longer leads to
// the file replaced), or the failing call's.
int hidden_file_commit(HiddenFile* file, const struct stat* replaced, const std::function<bool()>& still_named);

// Closes and removes the hidden file (while its name leads to it).
void hidden_file_abandon(HiddenFile* file);

}  // namespace tarn
