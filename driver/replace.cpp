// The atomic replacement of the source by the new dictionary.

#include "driver/replace.h"

#include <sys/stat.h>

#include "dictionary/storage/block_file.h"

int file_permission_bits(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

ReplaceResult replace_source(const std::string& source, const std::string& temporary, int source_mode) {
  // A file without write permission cannot be deleted and so cannot be
  // replaced where these dictionaries come from; it is not replaced here
  // either, even where the directory would allow it (as for root). The new
  // dictionary then stays beside it, private, but made as durable as one
  // that replaces its source.
  const bool read_only = source_mode >= 0 && (source_mode & 0222) == 0;

  BlockFile* file = block_file_open(temporary.c_str(), OPEN_UPDATE);
  if (file == nullptr) return ReplaceResult::failed;
  bool ok = read_only || source_mode < 0 || block_file_set_mode(file, source_mode) == 0;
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
