// A file written whole beside its name: made hidden, noted for the signals,
// renamed over its name or removed.

#include "library/side_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "driver/temporary_file.h"
#include "storage/block_file.h"

namespace tarn {

namespace {

// Tries of fresh hidden names before giving up.
constexpr int HIDDEN_TRIES = 100;

int fail(HiddenFile* file, int error) {
  hidden_file_abandon(file);
  return error;
}

}  // namespace

int hidden_file_begin(HiddenFile* file, int directory, const std::string& name) {
  *file = HiddenFile{};
  file->directory = directory;
  file->name = name;
  for (int attempt = 0; attempt < HIDDEN_TRIES; attempt++) {
    const std::string temporary = temporary_hidden_name(name);
    // Made and noted for the signals in one step.
    SignalHold hold;
    const int fd = ::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int error = errno;
      ::unlinkat(directory, temporary.c_str(), 0);
      ::close(fd);
      return error;
    }
    file->temporary = temporary;
    file->fd = fd;
    file->device = st.st_dev;
    file->inode = st.st_ino;
    temporary_file_note(directory, temporary, st.st_dev, st.st_ino);
    return 0;
  }
  return EEXIST;
}

int hidden_file_commit(HiddenFile* file, const struct stat* replaced, const std::function<bool()>& still_named) {
  if (replaced != nullptr) {
    // The owner first: giving a file away clears its setuid and setgid
    // bits. Where the process may not give it away, it keeps what it may.
    if (::fchown(file->fd, replaced->st_uid, replaced->st_gid) != 0) {
      ::fchown(file->fd, static_cast<uid_t>(-1), replaced->st_gid);
    }
    if (::fchmod(file->fd, replaced->st_mode & 07777) != 0) return fail(file, errno);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file->fd, 0666 & ~mask) != 0) return fail(file, errno);
  }
  if (::fsync(file->fd) != 0) return fail(file, errno);
  const int fd = file->fd;
  file->fd = -1;
  if (::close(fd) != 0) return fail(file, errno);
  if (replaced != nullptr) {
    if (still_named && !still_named()) return fail(file, ESTALE);
    if (file_rename_at(file->directory, file->temporary.c_str(), file->name.c_str()) != 0) return fail(file, errno);
  } else if (file_rename_new_at(file->directory, file->temporary.c_str(), file->name.c_str()) != 0) {
    return fail(file, errno);
  }
  temporary_file_forget();
  // The rename has happened; a failed sync of the directory could only
  // bring the old name back after a crash.
  file_sync_directory_fd(file->directory);
  return 0;
}

void hidden_file_abandon(HiddenFile* file) {
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
  if (!file->temporary.empty()) {
    file_remove_at(file->directory, file->temporary.c_str(), static_cast<uint64_t>(file->device),
                   static_cast<uint64_t>(file->inode));
  }
  temporary_file_forget();
}

}  // namespace tarn
