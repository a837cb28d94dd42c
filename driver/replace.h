// Putting a finished new dictionary in the place of its source.
//
// The new dictionary is built under the temporary name beside the source.
// Once it is complete and checked, it reaches stable storage, takes the
// source's permission bits, and then takes the source's name in one atomic
// rename, after which the directory itself is synced. It gets the source's
// owner and group too, where the process may give them (an administrator
// converting a user's file leaves it the user's). At no moment is there
// no file under the source's name, and that file is always either the whole
// source or the whole new dictionary.
#pragma once

#include <string>

enum class ReplaceResult {
  replaced,    // the new dictionary is now under the source's name
  read_only,   // the source is read-only: both files stay, nothing renamed
  failed,      // something failed before or at the rename: the source is unchanged
};

// What the new dictionary takes over from its source.
struct SourceAttributes {
  int mode;    // permission bits, setuid, setgid and sticky (07777); -1 when unknown
  long user;   // owner and group; -1 when unknown
  long group;
};

// The attributes of `path` (following links); mode -1 when it cannot be
// examined.
SourceAttributes source_attributes(const std::string& path);

// Replaces `source` by `temporary` as described above. `source` holds the
// source's attributes, noted before the conversion began. Owner and group
// are given where the process may (else the new file stays the caller's,
// or keeps at least the source's group), then the mode bits. A source
// whose write permission bits are all off is not replaced (read_only): the
// new dictionary, with the same owner and bits, is synced and stays under
// the temporary name. On any failure the temporary file is left for the
// caller to remove.
ReplaceResult replace_source(const std::string& source, const std::string& temporary,
                             const SourceAttributes& attributes);
