// Whole-file reads and writes for the tools and the tests, and the hidden
// file that takes its name whole.

#include "tools/lib/files.h"

#include "storage/block_file.h"
#include "driver/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void write_file(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

Bytes read_file(const std::string& path) {
  Bytes bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  unsigned char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool write_fully(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// ---- A file written whole beside its name ----------------------------------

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
