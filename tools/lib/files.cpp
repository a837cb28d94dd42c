// Whole-file reads and writes for the tools and the tests, and the hidden
// file that takes its name whole.

#include "tools/lib/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

// The hidden file a signal removes: set with the signals blocked, read by
// the handler. A name beside a directory entry fits NAME_MAX bytes.
volatile sig_atomic_t g_armed = 0;
int g_directory = -1;
char g_temporary[NAME_MAX + 1];
dev_t g_device = 0;
ino_t g_inode = 0;

constexpr int CAUGHT[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction g_before[sizeof CAUGHT / sizeof CAUGHT[0]];
bool g_installed[sizeof CAUGHT / sizeof CAUGHT[0]];

void remove_armed() {
  if (g_armed == 0) return;
  struct stat st;
  if (::fstatat(g_directory, g_temporary, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == g_device &&
      st.st_ino == g_inode) {
    ::unlinkat(g_directory, g_temporary, 0);
  }
  g_armed = 0;
}

// Removes the hidden file, then gives the signal back to what handled it
// before: it is blocked while this runs and comes again on return.
void on_signal(int sig) {
  const int saved = errno;
  remove_armed();
  for (size_t i = 0; i < sizeof CAUGHT / sizeof CAUGHT[0]; i++) {
    if (CAUGHT[i] == sig && g_installed[i]) {
      ::sigaction(sig, &g_before[i], nullptr);
      g_installed[i] = false;
    }
  }
  ::raise(sig);
  errno = saved;
}

sigset_t caught_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : CAUGHT) sigaddset(&set, sig);
  return set;
}

void install_handlers() {
  for (size_t i = 0; i < sizeof CAUGHT / sizeof CAUGHT[0]; i++) {
    struct sigaction before;
    if (::sigaction(CAUGHT[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction mine = {};
    mine.sa_handler = on_signal;
    sigfillset(&mine.sa_mask);
    if (::sigaction(CAUGHT[i], &mine, &g_before[i]) == 0) g_installed[i] = true;
  }
}

void restore_handlers() {
  for (size_t i = 0; i < sizeof CAUGHT / sizeof CAUGHT[0]; i++) {
    if (g_installed[i]) ::sigaction(CAUGHT[i], &g_before[i], nullptr);
    g_installed[i] = false;
  }
}

// Disarms the handler and puts the earlier ones back, with the signals
// blocked so that none finds the record half changed.
void disarm() {
  const sigset_t set = caught_set();
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &set, &old);
  g_armed = 0;
  restore_handlers();
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

std::string random_part() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t bytes[6];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No randomness to be had: the time and the process still differ
    // between runs, and the creation is exclusive either way.
    uint64_t x = static_cast<uint64_t>(::time(nullptr)) * 6364136223846793005u + static_cast<uint64_t>(::getpid());
    static uint64_t counter = 0;
    x += ++counter * 1442695040888963407u;
    for (uint8_t& b : bytes) {
      b = static_cast<uint8_t>(x >> 56);
      x *= 6364136223846793005u;
      x += 1442695040888963407u;
    }
  }
  std::string part;
  for (uint8_t b : bytes) part += alphabet[b % (sizeof alphabet - 1)];
  return part;
}

void remove_hidden(HiddenFile* file) {
  struct stat st;
  if (::fstatat(file->directory, file->temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      st.st_dev == file->device && st.st_ino == file->inode) {
    ::unlinkat(file->directory, file->temporary.c_str(), 0);
  }
}

int fail(HiddenFile* file, int error) {
  hidden_file_abandon(file);
  return error;
}

// NAME given to the file only where nothing stands under it: the rename
// that never replaces, or, where the file system has none, a second name
// and the removal of the first.
int rename_new(HiddenFile* file) {
  if (::renameat2(file->directory, file->temporary.c_str(), file->directory, file->name.c_str(), RENAME_NOREPLACE) ==
      0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(file->directory, file->temporary.c_str(), file->directory, file->name.c_str(), 0) != 0) return errno;
  ::unlinkat(file->directory, file->temporary.c_str(), 0);
  return 0;
}

}  // namespace

int hidden_file_begin(HiddenFile* file, int directory, const std::string& name) {
  *file = HiddenFile{};
  file->directory = directory;
  file->name = name;
  const sigset_t set = caught_set();
  for (int attempt = 0; attempt < 100; attempt++) {
    const std::string temporary = "." + name + ".tarn-" + random_part();
    if (temporary.size() > NAME_MAX) return ENAMETOOLONG;
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &set, &old);
    const int fd = ::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error = errno;
      ::sigprocmask(SIG_SETMASK, &old, nullptr);
      if (error == EEXIST) continue;
      return error;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int error = errno;
      ::unlinkat(directory, temporary.c_str(), 0);
      ::close(fd);
      ::sigprocmask(SIG_SETMASK, &old, nullptr);
      return error;
    }
    file->temporary = temporary;
    file->fd = fd;
    file->device = st.st_dev;
    file->inode = st.st_ino;
    g_directory = directory;
    std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
    g_device = st.st_dev;
    g_inode = st.st_ino;
    install_handlers();
    g_armed = 1;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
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
    if (::renameat(file->directory, file->temporary.c_str(), file->directory, file->name.c_str()) != 0) {
      return fail(file, errno);
    }
  } else {
    const int renamed = rename_new(file);
    if (renamed != 0) return fail(file, renamed);
  }
  disarm();
  // The rename has happened; a failed sync of the directory could only
  // bring the old name back after a crash.
  ::fsync(file->directory);
  return 0;
}

void hidden_file_abandon(HiddenFile* file) {
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
  if (!file->temporary.empty()) remove_hidden(file);
  disarm();
}
