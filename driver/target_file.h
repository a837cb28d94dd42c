// A dictionary reached safely by its name: the name is resolved once,
// component by component, and from then on the file and the directory that
// holds it are used only through descriptors.
//
// Who controls a name matters when the tool runs as root over directories
// that other users own: a user who may rename entries of a directory on the
// way can point a later lookup of the same name somewhere else. So, walking
// the name as root, each directory is looked at before anything is looked
// up in it, and where someone else controls its entries the process takes
// that user's rights first (uid, gid and supplementary groups; for a uid
// without an account, the group of the object that decided and no other):
//   - a directory owned by another user: its owner controls it;
//   - a root-owned directory that others may write (a shared scratch
//     directory): each entry is controlled by the entry's owner, and a
//     root-owned entry there is refused.
// The switch cannot be undone: a process converts one file in this way, or
// forks a worker per file. A process that does not run as root never
// switches; the kernel's checks of its own rights are enough.
//
// Once the file is found, it is opened without following a link (a link in
// the last component is followed only where the options allow, and then
// resolved by the same rules), checked to be a regular file, and, as root
// after a switch, to be owned by the user whose rights the process took:
// a file owned by someone else in a user's directory is refused rather than
// handed to that user.
//
// A writer locks the file (flock, exclusive) from its first read to the
// moment its replacement takes the name, and after taking the lock checks
// that the name still leads to the locked file; when it no longer does (the
// file was replaced in the meantime), the new file under the name is opened
// and locked instead. A lock held by another program is waited for up to a
// given time. Readers take no lock: replacements are atomic renames.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// The directory that holds a file, open, and the file's own name in it.
struct FilePlace {
  int directory = -1;     // O_RDONLY | O_DIRECTORY descriptor; -1 when none
  std::string name;       // one component, never holding '/'
  std::string shown_dir;  // the directory as it would be written before the name in
                          // messages: the given name's directory part with a
                          // followed link's target put in ("" or ending in '/')
};

// Results of target_open; 0 is success.
enum TargetStatus : int {
  TARGET_OK = 0,
  TARGET_ABSENT,       // nothing stands under the name (its directory was found)
  TARGET_CANT_OPEN,    // the name cannot be resolved or the file opened (`error` holds errno)
  TARGET_NOT_REGULAR,  // a directory, a device, a FIFO, a socket, or a link not to be followed
  TARGET_REFUSED,      // the rules of ownership above forbid it; `why` says how
  TARGET_IN_USE,       // another program holds the file's lock past the wait
};

struct TargetOptions {
  bool follow_link = true;    // a link in the last component is followed to its file
  bool lock = false;          // take the exclusive lock (writers)
  double wait_seconds = 10;   // how long a lock held elsewhere is waited for
  bool may_be_absent = false; // TARGET_ABSENT keeps the place open (for a file to be made)
  bool as_owner = true;       // as root: take the rights of whoever controls the way
  bool regular_only = true;   // TARGET_NOT_REGULAR for anything but a regular file;
                              // false: a character device or FIFO is opened for writing
                              // as it is (an export's output), in `fd`
};

// A resolved, opened (and perhaps locked) file.
struct TargetFile {
  FilePlace place;
  int fd = -1;              // the file open for reading (writing, for a device or FIFO
                            // with regular_only false); -1 when absent
  struct stat st = {};      // fstat of fd; st_mode 0 when absent
  bool locked = false;
  int error = 0;            // errno of TARGET_CANT_OPEN
  std::string why;          // TARGET_REFUSED and TARGET_NOT_REGULAR: what is wrong, in words
};

// Resolves `path`, opens the file and, where asked, locks it, following the
// rules above. Fills `out` in every case (on failure with what was found;
// target_close releases it). Returns a TargetStatus.
int target_open(const std::string& path, const TargetOptions& options, TargetFile* out);

// Whether the name in the place still leads to the file open as `fd` (or,
// with fd -1, leads to nothing).
bool target_still_named(const TargetFile& target);

// Closes the file and the directory; the lock goes with the descriptor.
void target_close(TargetFile* target);

// The user whose rights this process took (the real uid when none was taken).
uid_t target_acting_user();

// Whether this process took another user's rights (as root, for good).
bool target_rights_taken();

// The account name of `user`, or "uid N".
std::string user_name(uid_t user);
