// Names resolved one component at a time through directory descriptors,
// with the rights of whoever controls each directory on the way.

#include "driver/target_file.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

namespace {

// Credentials are the process's: once taken, another user's rights stay for
// the rest of the process, so the fact is process-wide as well.
struct Acting {
  bool switched = false;
  uid_t user = 0;
};
Acting g_acting;

// Links followed in one resolution before it is given up, as the kernel's
// own limit for one path.
constexpr int LINK_LIMIT = 40;

// Times the last component is opened again when the name moved to another
// file while the lock was being taken.
constexpr int RENAMED_RETRIES = 20;

int refuse(TargetFile* out, int status, const std::string& why) {
  out->why = why;
  return status;
}

int cant_open(TargetFile* out, int error) {
  out->error = error;
  return TARGET_CANT_OPEN;
}

// Takes the rights of `user`: its account's groups, or for a uid without
// an account only `group`. False when the switch did not fully happen, in
// which case nothing more may be done.
bool become(uid_t user, gid_t group) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
  if (found != nullptr) {
    group = found->pw_gid;
    if (initgroups(found->pw_name, group) != 0) return false;
  } else if (setgroups(0, nullptr) != 0) {
    return false;
  }
  if (setresgid(group, group, group) != 0 || setresuid(user, user, user) != 0) return false;
  uid_t r, e, s;
  if (getresuid(&r, &e, &s) != 0 || r != user || e != user || s != user) return false;
  g_acting.switched = true;
  g_acting.user = user;
  return true;
}

bool may_switch(const TargetOptions& options) { return options.as_owner && !g_acting.switched && geteuid() == 0; }

// Before `name` is looked up in `directory`: takes the rights of whoever
// controls that entry, where that is not root. TARGET_OK to go on.
int take_control(int directory, const std::string& name, bool last, const TargetOptions& options,
                 TargetFile* out) {
  if (!may_switch(options)) return TARGET_OK;
  struct stat dir;
  if (fstat(directory, &dir) != 0) return cant_open(out, errno);
  if (dir.st_uid != 0) {
    // A uid without an account has no groups of its own: it works with the
    // group of the file it works on, when that file is its own.
    gid_t group = dir.st_gid;
    struct stat file;
    if (last && fstatat(directory, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode) &&
        file.st_uid == dir.st_uid) {
      group = file.st_gid;
    }
    if (!become(dir.st_uid, group)) return refuse(out, TARGET_REFUSED, "can't take the rights of " + user_name(dir.st_uid));
    return TARGET_OK;
  }
  if ((dir.st_mode & 022) == 0) return TARGET_OK;
  // A root-owned directory others may write: each entry is its owner's.
  struct stat entry;
  if (fstatat(directory, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? TARGET_OK : cant_open(out, errno);
  }
  if (entry.st_uid == 0) {
    // The sticky bit keeps others from renaming root's entries, so a way
    // through a root-owned directory there stays root's; a file to work on
    // there is refused all the same.
    if ((dir.st_mode & S_ISVTX) != 0 && !last) return TARGET_OK;
    return refuse(out, TARGET_REFUSED, "owned by root in a directory others can write");
  }
  if (!become(entry.st_uid, entry.st_gid)) return refuse(out, TARGET_REFUSED, "can't take the rights of " + user_name(entry.st_uid));
  return TARGET_OK;
}

void split(const std::string& text, std::deque<std::string>* parts, bool at_front) {
  std::vector<std::string> found;
  size_t start = 0;
  while (start <= text.size()) {
    size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    if (slash > start) found.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  if (at_front) {
    parts->insert(parts->begin(), found.begin(), found.end());
  } else {
    parts->insert(parts->end(), found.begin(), found.end());
  }
}

void replace_fd(int* fd, int with) {
  if (*fd >= 0) close(*fd);
  *fd = with;
}

// The text of a link; empty on failure.
std::string link_text(int directory, const std::string& name) {
  std::vector<char> buffer(4096);
  const ssize_t n = readlinkat(directory, name.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(n));
}

// Lock results beyond the TargetStatus ones: the name moved on to another
// file while the lock was waited for.
constexpr int LOCK_RENAMED = -1;

// Waits for the exclusive lock of `out->fd` until `deadline`. TARGET_OK,
// LOCK_RENAMED (a waiting writer moves on to the file that replaced this
// one), TARGET_IN_USE, or TARGET_CANT_OPEN.
int lock(std::chrono::steady_clock::time_point deadline, TargetFile* out) {
  for (;;) {
    if (flock(out->fd, LOCK_EX | LOCK_NB) == 0) return TARGET_OK;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return cant_open(out, errno);
    if (!target_still_named(*out)) return LOCK_RENAMED;
    if (std::chrono::steady_clock::now() >= deadline) return TARGET_IN_USE;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Opens the file `name` of the resolved directory, as the options say.
int open_file(const TargetOptions& options, TargetFile* out) {
  FilePlace& place = out->place;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(options.wait_seconds));
  for (int attempt = 0; attempt <= RENAMED_RETRIES; attempt++) {
    replace_fd(&out->fd, -1);
    out->locked = false;
    struct stat seen;
    if (fstatat(place.directory, place.name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return TARGET_ABSENT;
      return cant_open(out, errno);
    }
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const bool in_place = !options.regular_only && (S_ISCHR(seen.st_mode) || S_ISFIFO(seen.st_mode));
    // An output written into a device or a pipe as it stands; a FIFO's
    // writer waits for its reader, as any program writing to it does.
    if (in_place) flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (S_ISFIFO(seen.st_mode) ? 0 : O_NONBLOCK);
    if (!S_ISREG(seen.st_mode) && !in_place) {
      out->st = seen;
      return refuse(out, TARGET_NOT_REGULAR, S_ISDIR(seen.st_mode) ? "is a directory" : "not a regular file");
    }
    const int fd = openat(place.directory, place.name.c_str(), flags);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      if (errno == ELOOP) return refuse(out, TARGET_NOT_REGULAR, "a symbolic link");
      return cant_open(out, errno);
    }
    out->fd = fd;
    if (fstat(fd, &out->st) != 0) return cant_open(out, errno);
    if (S_ISREG(out->st.st_mode)) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else if (!(in_place && (S_ISCHR(out->st.st_mode) || S_ISFIFO(out->st.st_mode)))) {
      return refuse(out, TARGET_NOT_REGULAR, "not a regular file");
    }
    // After the rights of a user were taken, her directory may hold only
    // her own files for this work: anyone else's would be given into her
    // hands.
    if (g_acting.switched && out->st.st_uid != g_acting.user) {
      return refuse(out, TARGET_REFUSED,
                    "owned by " + user_name(out->st.st_uid) + " in a directory " + user_name(g_acting.user) +
                        " controls");
    }
    if (!options.lock || !S_ISREG(out->st.st_mode)) return TARGET_OK;
    const int locked = lock(deadline, out);
    if (locked == LOCK_RENAMED) continue;
    if (locked != TARGET_OK) return locked;
    out->locked = true;
    // The file may have been replaced while the lock was waited for: the
    // lock must be the one of the file the name now leads to.
    if (target_still_named(*out)) return TARGET_OK;
  }
  return TARGET_IN_USE;
}

// The path of the open directory as the kernel knows it, ending in '/';
// `fallback` when it cannot be told.
std::string directory_path(int directory, const std::string& fallback) {
  std::vector<char> buffer(PATH_MAX);
  const std::string link = "/proc/self/fd/" + std::to_string(directory);
  const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size() || buffer[0] != '/') return fallback;
  std::string path(buffer.data(), static_cast<size_t>(n));
  return path == "/" ? path : path + "/";
}

// A directory descriptor that can also be synced; the searching one when
// the directory may not be read.
int usable_directory(int path_fd) {
  const int fd = openat(path_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return path_fd;
  close(path_fd);
  return fd;
}

}  // namespace

int target_open(const std::string& path, const TargetOptions& options, TargetFile* out) {
  target_close(out);
  *out = TargetFile{};
  if (path.empty()) return cant_open(out, ENOENT);
  std::deque<std::string> parts;
  split(path, &parts, false);
  const bool trailing_slash = path.back() == '/';
  if (parts.empty() || trailing_slash) return refuse(out, TARGET_NOT_REGULAR, "is a directory");

  FilePlace& place = out->place;
  const bool absolute = path[0] == '/';
  place.directory = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (place.directory < 0) return cant_open(out, errno);
  place.shown_dir = absolute ? "/" : "";
  int links = 0;

  while (!parts.empty()) {
    const std::string part = parts.front();
    parts.pop_front();
    const bool last = parts.empty();
    if (part == "." && !last) {
      place.shown_dir += "./";
      continue;
    }
    const int controlled = take_control(place.directory, part, last, options, out);
    if (controlled != TARGET_OK) return controlled;
    struct stat entry;
    if (fstatat(place.directory, part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) {
        place.name = part;
        place.directory = usable_directory(place.directory);
        return options.may_be_absent ? TARGET_ABSENT : cant_open(out, ENOENT);
      }
      return cant_open(out, errno);
    }
    if (S_ISLNK(entry.st_mode)) {
      if (last && !options.follow_link) {
        place.name = part;
        return refuse(out, TARGET_NOT_REGULAR, "a symbolic link");
      }
      // A link is followed with the rights of its owner where that is not
      // the one running (the owner chose where it leads).
      if (may_switch(options) && entry.st_uid != 0 && !become(entry.st_uid, entry.st_gid)) {
        return refuse(out, TARGET_REFUSED, "can't take the rights of " + user_name(entry.st_uid));
      }
      const std::string text = link_text(place.directory, part);
      if (text.empty() || ++links > LINK_LIMIT) return cant_open(out, text.empty() ? EINVAL : ELOOP);
      split(text, &parts, true);
      if (text[0] == '/') {
        replace_fd(&place.directory, open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (place.directory < 0) return cant_open(out, errno);
        place.shown_dir = "/";
      }
      if (parts.empty()) return refuse(out, TARGET_NOT_REGULAR, "is a directory");
      continue;
    }
    if (last) {
      place.name = part;
      break;
    }
    const int next = openat(place.directory, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return cant_open(out, errno);
    replace_fd(&place.directory, next);
    place.shown_dir += part + "/";
  }
  if (place.name == "." || place.name == "..") return refuse(out, TARGET_NOT_REGULAR, "is a directory");
  place.directory = usable_directory(place.directory);
  // Past a link, messages name the directory where the file really lies.
  if (links > 0) place.shown_dir = directory_path(place.directory, place.shown_dir);
  return open_file(options, out);
}

bool target_still_named(const TargetFile& target) {
  struct stat now;
  if (fstatat(target.place.directory, target.place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT && target.fd < 0;
  }
  return target.fd >= 0 && now.st_dev == target.st.st_dev && now.st_ino == target.st.st_ino;
}

void target_close(TargetFile* target) {
  if (target->fd >= 0) close(target->fd);
  if (target->place.directory >= 0) close(target->place.directory);
  target->fd = -1;
  target->place.directory = -1;
  target->locked = false;
}

uid_t target_acting_user() { return g_acting.switched ? g_acting.user : getuid(); }

bool target_rights_taken() { return g_acting.switched; }

std::string user_name(uid_t user) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
  if (found != nullptr) return found->pw_name;
  return "uid " + std::to_string(user);
}
