// Left-out words, one file per dictionary, never over another file and
// never through a link.

#include "tools/tarn/left_out_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/lib/files.h"

namespace {

// The components of `path` with "." and ".." taken out (a ".." takes the
// component before it away), as names, not as links followed.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  return parts;
}

std::string absolute(const std::string& cwd, const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
}

std::string without_trailing_slashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? dir + name : dir + "/" + name;
}

bool is_link(int directory, const std::string& name) {
  struct stat st;
  return ::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

std::string what_is_wrong(int directory, const std::string& name, int error) {
  if (is_link(directory, name)) return "is a symbolic link, not followed";
  return std::strerror(error);
}

// Opens the directory `name` in `*directory`, making it first (0700) when
// it is missing, and puts it in `*directory`'s place. `follow`: a link is
// followed (a component of DIR, which is taken as given); otherwise a link
// makes it fail. False with `*error` set.
bool enter(int* directory, const std::string& name, bool follow, const std::string& shown, std::string* error) {
  const bool made = ::mkdirat(*directory, name.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) {
    *error = shown + ": " + std::strerror(errno);
    return false;
  }
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  const int fd = ::openat(*directory, name.c_str(), flags);
  if (fd < 0) {
    *error = shown + ": " + what_is_wrong(*directory, name, errno);
    return false;
  }
  if (made) {
    // Exactly 0700 whatever the umask, and the new entry made lasting.
    ::fchmod(fd, 0700);
    ::fsync(*directory);
  }
  if (*directory != AT_FDCWD) ::close(*directory);
  *directory = fd;
  return true;
}

bool open_dir(LeftOutDir* dir, std::string* error) {
  if (dir->fd >= 0) return true;
  const std::string& path = dir->path;
  int fd = AT_FDCWD;
  if (!path.empty() && path[0] == '/') {
    fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *error = std::string("/: ") + std::strerror(errno);
      return false;
    }
  }
  // Component by component, so that a missing part is made; ".." and links
  // are taken as the name given says.
  std::string shown = path.empty() || path[0] != '/' ? "" : "/";
  bool any = false;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    at = slash + 1;
    if (part.empty()) continue;
    shown += (shown.empty() || shown.back() == '/' ? "" : "/") + part;
    if (!enter(&fd, part, true, shown, error)) {
      if (fd != AT_FDCWD) ::close(fd);
      return false;
    }
    any = true;
  }
  if (!any) {
    // "/" or "." alone.
    const int self = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd != AT_FDCWD) ::close(fd);
    if (self < 0) {
      *error = path + ": " + std::strerror(errno);
      return false;
    }
    fd = self;
  }
  dir->fd = fd;
  return true;
}

std::string lines_of(const std::vector<LeftOutWord>& words) {
  std::string text;
  for (const LeftOutWord& w : words) text += w.word + "\t" + tarn::left_out_text(w.reason) + "\n";
  return text;
}

}  // namespace


bool left_out_write(LeftOutDir* dir, const std::string& cwd, const std::string& dictionary,
                    const std::vector<LeftOutWord>& words, LeftOutFile* file, std::string* error) {
  *file = LeftOutFile{};
  if (!open_dir(dir, error)) return false;
  std::vector<std::string> parts = components(absolute(cwd, dictionary));
  if (parts.empty()) {
    *error = dictionary + ": no file name";
    return false;
  }
  const std::string stem = parts.back() + ".left-out";
  parts.pop_back();

  int directory = ::dup(dir->fd);
  if (directory < 0) {
    *error = dir->path + ": " + std::strerror(errno);
    return false;
  }
  std::string shown = without_trailing_slashes(dir->path);
  for (const std::string& part : parts) {
    shown = joined(shown, part);
    if (!enter(&directory, part, false, shown, error)) {
      ::close(directory);
      return false;
    }
  }

  int fd = -1;
  std::string name;
  for (long n = 0; fd < 0; n++) {
    name = n == 0 ? stem + ".txt" : stem + "." + std::to_string(n) + ".txt";
    fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A file that stands there is someone's: the next name is tried. A
    // link is not: it was put there to send the words elsewhere.
    if (fd < 0 && (errno != EEXIST || is_link(directory, name))) {
      *error = joined(shown, name) + ": " + what_is_wrong(directory, name, errno);
      ::close(directory);
      return false;
    }
  }
  struct stat st;
  ::fchmod(fd, 0600);
  const bool ok = ::fstat(fd, &st) == 0 && write_fully(fd, lines_of(words)) && ::fsync(fd) == 0 &&
                  ::fsync(directory) == 0;
  const int write_error = errno;
  if (::close(fd) != 0 || !ok) {
    *error = joined(shown, name) + ": " + std::strerror(ok ? errno : write_error);
    ::unlinkat(directory, name.c_str(), 0);
    ::close(directory);
    return false;
  }
  *file = LeftOutFile{joined(shown, name), directory, name, st.st_dev, st.st_ino};
  return true;
}

void left_out_close(LeftOutFile* file, bool remove) {
  if (file->directory < 0) return;
  struct stat st;
  if (remove && ::fstatat(file->directory, file->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      st.st_dev == file->device && st.st_ino == file->inode) {
    ::unlinkat(file->directory, file->name.c_str(), 0);
  }
  ::close(file->directory);
  file->directory = -1;
}

void left_out_dir_close(LeftOutDir* dir) {
  if (dir->fd >= 0) ::close(dir->fd);
  dir->fd = -1;
}
