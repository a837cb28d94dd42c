// The search for dictionaries below the directories given, by descriptors.

#include "tools/tarn/find_dictionaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "tools/tarn/dictionary_file.h"

namespace {

using InodeId = std::pair<dev_t, ino_t>;

// The most links one name may go through before it counts as a loop, as
// the kernel counts them.
constexpr int LINK_HOPS = 40;

// A descriptor closed when it goes.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string joined(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Whether `name` in `directory` is NAME.orig or NAME.orig.N beside a
// regular file NAME.
bool is_backup(int directory, const std::string& name) {
  size_t end = name.size();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') end--;
  if (end < name.size()) {
    if (end == 0 || name[end - 1] != '.') return false;
    end--;
  }
  const std::string suffix = ".orig";
  if (end <= suffix.size() || name.compare(end - suffix.size(), suffix.size(), suffix) != 0) return false;
  const std::string original = name.substr(0, end - suffix.size());
  struct stat st;
  return ::fstatat(directory, original.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

struct Search {
  const FindOptions& options;
  FoundFiles* out;
  std::set<InodeId> roots;    // the directories named
  std::set<InodeId> entered;  // every directory searched
  std::vector<FoundFile> below;  // the files found below the current path argument
};

// Whether the directory open as `directory` is one of the directories
// named or lies below one: its own inode and those of its parents, up to
// the top of the hierarchy, by "..", which the kernel resolves, not a name.
bool inside_roots(const Search& s, int directory) {
  Fd at(::openat(directory, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (int depth = 0; at.fd >= 0 && depth < 4096; depth++) {
    struct stat st;
    if (::fstat(at.fd, &st) != 0) return false;
    if (s.roots.count({st.st_dev, st.st_ino}) != 0) return true;
    Fd parent(::openat(at.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat up;
    if (parent.fd < 0 || ::fstat(parent.fd, &up) != 0) return false;
    if (up.st_dev == st.st_dev && up.st_ino == st.st_ino) return false;  // the top
    at = std::move(parent);
  }
  return false;
}

// Follows the link `name` in `directory` to what it finally leads to: the
// directory that holds that (in `*where`, an O_PATH descriptor) and its
// name there, which is no link. False when the way is broken or loops.
bool resolve_link(int directory, const std::string& name, Fd* where, std::string* last) {
  Fd dir(::openat(directory, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string base = name;
  for (int hop = 0; dir.fd >= 0 && hop <= LINK_HOPS; hop++) {
    struct stat st;
    if (::fstatat(dir.fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(st.st_mode)) {
      *where = std::move(dir);
      *last = base;
      return true;
    }
    char buffer[4096];
    const ssize_t n = ::readlinkat(dir.fd, base.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
    std::string target(buffer, static_cast<size_t>(n));
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) {
      base = target;
      continue;
    }
    const std::string up = slash == 0 ? std::string("/") : target.substr(0, slash);
    base = target.substr(slash + 1);
    if (base.empty()) base = ".";  // the link leads to "/"
    dir = Fd(::openat(target[0] == '/' ? AT_FDCWD : dir.fd, up.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return false;
}

void search(Search& s, Fd dir, const std::string& path);

// The regular file `name` in `directory`, found as `path`: taken when its
// header is a dictionary's or cannot be read.
void take_file(Search& s, int directory, const std::string& name, const std::string& path, bool through_link) {
  Fd file(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (file.fd < 0) {
    if (errno == ENOENT) return;  // gone since its directory was read
    // A file that is there but cannot be opened may be a dictionary; one
    // that became a link or something else since is no file to read.
    if (errno == ELOOP || errno == ENXIO || errno == EWOULDBLOCK) {
      s.out->skipped++;
      return;
    }
    s.below.push_back(FoundFile{path, tarn::Detection{}, 0, true, false, through_link});
    return;
  }
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    s.out->skipped++;
    return;
  }
  const tarn::Detection detection = tarn::detect_descriptor(file.fd);
  if (!detection.unreadable && detection.revision == tarn::Revision::unidentified) {
    s.out->skipped++;
    return;
  }
  s.below.push_back(FoundFile{path, detection, static_cast<int64_t>(st.st_size), true, false, through_link});
}

// The directory `name` in `directory`, found as `path`.
void enter(Search& s, int directory, const std::string& name, const std::string& path) {
  Fd sub(::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (sub.fd < 0) {
    if (errno == ENOENT) return;
    if (errno == ELOOP || errno == ENOTDIR) {  // no longer a directory
      s.out->skipped++;
      return;
    }
    complain(path, std::string("cannot be searched: ") + std::strerror(errno));
    s.out->unreadable_dirs++;
    return;
  }
  search(s, std::move(sub), path);
}

// The link `name` in `directory`, with -L: followed when it leads inside
// the directories named.
void follow(Search& s, int directory, const std::string& name, const std::string& path) {
  Fd where;
  std::string last;
  struct stat st;
  if (!resolve_link(directory, name, &where, &last) ||
      ::fstatat(where.fd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    s.out->skipped++;
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    Fd sub(::openat(where.fd, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.fd < 0 || !inside_roots(s, sub.fd)) {
      s.out->skipped++;
      return;
    }
    search(s, std::move(sub), path);
  } else if (S_ISREG(st.st_mode) && inside_roots(s, where.fd)) {
    take_file(s, where.fd, last, path, true);
  } else {
    s.out->skipped++;
  }
}

void search(Search& s, Fd dir, const std::string& path) {
  struct stat st;
  if (::fstat(dir.fd, &st) != 0 || !s.entered.insert({st.st_dev, st.st_ino}).second) return;
  std::vector<std::string> names;
  {
    const int copy = ::dup(dir.fd);
    DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (d == nullptr) {
      const int error = errno;
      if (copy >= 0) ::close(copy);
      complain(path, std::string("cannot be searched: ") + std::strerror(error));
      s.out->unreadable_dirs++;
      return;
    }
    errno = 0;
    while (struct dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    ::closedir(d);
    if (error != 0) {
      complain(path, std::string("cannot be searched: ") + std::strerror(error));
      s.out->unreadable_dirs++;
    }
  }
  for (const std::string& name : names) {
    const std::string entry_path = joined(path, name);
    struct stat entry;
    if (::fstatat(dir.fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) s.out->skipped++;
      continue;
    }
    if (S_ISLNK(entry.st_mode)) {
      if (s.options.follow_links) {
        follow(s, dir.fd, name, entry_path);
      } else {
        s.out->skipped++;
      }
    } else if (S_ISDIR(entry.st_mode)) {
      enter(s, dir.fd, name, entry_path);
    } else if (S_ISREG(entry.st_mode) && !is_backup(dir.fd, name)) {
      take_file(s, dir.fd, name, entry_path, false);
    } else {
      s.out->skipped++;
    }
  }
}

// A path named that is no directory: it gets its line whatever it is. One
// that does not exist is run, and the converter says it cannot open it.
FoundFile named_file(const std::string& path) {
  FoundFile found{path, tarn::Detection{}, 0, true, true, true};
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return found;
  if (!S_ISREG(st.st_mode)) {
    found.run = false;
    return found;
  }
  Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) return found;
  if (!S_ISREG(st.st_mode)) {
    found.run = false;
    return found;
  }
  found.detection = tarn::detect_descriptor(file.fd);
  found.size = static_cast<int64_t>(st.st_size);
  return found;
}

}  // namespace

FoundFiles find_dictionaries(const std::vector<std::string>& paths, const FindOptions& options) {
  FoundFiles found;
  Search s{options, &found, {}, {}, {}};
  // Every directory named is opened first: a link in one may lead into
  // another.
  struct Named {
    bool directory = false;
    Fd fd;  // -1 for a directory that cannot be opened
  };
  std::vector<Named> named(paths.size());
  for (size_t i = 0; i < paths.size(); i++) {
    struct stat st;
    if (::stat(paths[i].c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    named[i].directory = true;
    named[i].fd = Fd(::open(paths[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (named[i].fd.fd < 0 || ::fstat(named[i].fd.fd, &st) != 0) {
      complain(paths[i], std::string("cannot be searched: ") + std::strerror(errno));
      found.unreadable_dirs++;
      named[i].fd = Fd();
      continue;
    }
    s.roots.insert({st.st_dev, st.st_ino});
  }
  for (size_t i = 0; i < paths.size(); i++) {
    if (!named[i].directory) {
      found.files.push_back(named_file(paths[i]));
      continue;
    }
    if (named[i].fd.fd < 0) continue;
    s.below.clear();
    search(s, std::move(named[i].fd), paths[i]);
    std::sort(s.below.begin(), s.below.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
    found.files.insert(found.files.end(), s.below.begin(), s.below.end());
  }
  return found;
}
