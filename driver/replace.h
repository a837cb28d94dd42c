// Putting a finished new dictionary in the place of its source.
//
// The new dictionary is built under the temporary name beside the source.
// Once it is complete and checked, it reaches stable storage, takes the
// source's permission bits, and then takes the source's name in one atomic
// rename, after which the directory itself is synced. At no moment is there
// no file under the source's name, and that file is always either the whole
// source or the whole new dictionary.
#pragma once

#include <string>

enum class ReplaceResult {
  replaced,    // the new dictionary is now under the source's name
  read_only,   // the source is read-only: both files stay, nothing renamed
  failed,      // something failed before or at the rename: the source is unchanged
};

// The permission bits of `path` (following links), or -1.
int file_permission_bits(const std::string& path);

// Replaces `source` by `temporary` as described above. `source_mode` is the
// source's permission bits, noted before the conversion began. A source
// whose write permission bits are all off is not replaced (read_only): the
// new dictionary is synced and stays under the temporary name, private to
// its owner. On any failure the temporary file is left for the caller to
// remove.
ReplaceResult replace_source(const std::string& source, const std::string& temporary, int source_mode);
