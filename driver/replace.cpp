// The atomic replacement of the source by the new dictionary.

#include "driver/replace.h"

#include <sys/stat.h>

#include "dictionary/storage/block_file.h"

SourceAttributes source_attributes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return SourceAttributes{-1, -1, -1};
  return SourceAttributes{static_cast<int>(st.st_mode & 07777), static_cast<long>(st.st_uid),
                          static_cast<long>(st.st_gid)};
}

namespace {

// Gives `file` the source's owner and group, or, where the process may not
// give a file away, at least the group when it may. Not being allowed is no
// failure: the file then stays the caller's, as any file it makes.
void take_owner(BlockFile* file, const SourceAttributes& source) {
  if (source.user < 0) return;
  if (block_file_set_owner(file, source.user, source.group) == 0) return;
  block_file_set_owner(file, -1, source.group);
}

}  // namespace

ReplaceResult replace_source(const std::string& source, const std::string& temporary,
                             const SourceAttributes& attributes) {
  const int source_mode = attributes.mode;
  // A file without write permission cannot be deleted and so cannot be
  // replaced where these dictionaries come from; it is not replaced here
  // either, even where the directory would allow it (as for root). The new
  // dictionary then stays beside it, with the source's owner and bits, made
  // as durable as one that replaces its source.
  const bool read_only = source_mode >= 0 && (source_mode & 0222) == 0;

  BlockFile* file = block_file_open(temporary.c_str(), OPEN_UPDATE);
  if (file == nullptr) return ReplaceResult::failed;
  // The owner first: giving a file away clears its setuid and setgid bits.
  take_owner(file, attributes);
  bool ok = source_mode < 0 || block_file_set_mode(file, source_mode) == 0;
  ok = block_file_sync(file) == 0 && ok;
  ok = block_file_close(file) == 0 && ok;
  if (!ok) return ReplaceResult::failed;
  if (read_only) {
    file_sync_directory(temporary.c_str());
    return ReplaceResult::read_only;
  }

  if (file_rename(temporary.c_str(), source.c_str()) != 0) return ReplaceResult::failed;
  // The rename has happened; a failed directory sync only means it might not
  // survive a crash, in which case the source is what remains.
  file_sync_directory(source.c_str());
  return ReplaceResult::replaced;
}
