// File and process helpers for tests.

#include "support/test_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/block_file.h"

namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Reads both pipes to their ends together: a program that fills one while
// the other is read would otherwise wait for ever.
void read_both(int out_fd, int err_fd, std::string* out, std::string* err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {out, err};
  int open = 2;
  char chunk[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        texts[i]->append(chunk, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        open--;
      }
    }
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnconv-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  // The path as the kernel tells it (no link, no doubled or trailing '/'),
  // the form the recording seam gives for names found through a directory
  // descriptor.
  char* resolved = realpath(buf.data(), nullptr);
  path_ = resolved != nullptr ? resolved : buf.data();
  std::free(resolved);
}

TempDir::~TempDir() {
  // Restore write permission first, so that tests which take it away still
  // leave nothing behind.
  ::chmod(path_.c_str(), 0700);
  nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

uint64_t fnv1a(const Bytes& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::map<std::string, Bytes> snapshot(const std::string& dir) {
  std::map<std::string, Bytes> entries;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return entries;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      Bytes content = read_file(path);
      std::string mode = "mode:" + std::to_string(st.st_mode & 07777);
      content.insert(content.begin(), mode.begin(), mode.end());
      entries[name] = content;
    } else {
      std::string kind = S_ISLNK(st.st_mode) ? "<link>" : S_ISDIR(st.st_mode) ? "<dir>" : "<other>";
      entries[name] = Bytes(kind.begin(), kind.end());
    }
  }
  ::closedir(d);
  return entries;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      int as_uid) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    if (as_uid >= 0 && (::setgid(static_cast<gid_t>(as_uid)) != 0 || ::setuid(static_cast<uid_t>(as_uid)) != 0)) {
      ::_exit(127);
    }
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  RunResult result;
  read_both(out_pipe[0], err_pipe[0], &result.out, &result.err);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

const SweepFault SWEEP_FAULTS[4] = {
    {FAULT_ALL, FAULT_ONCE},
    {FAULT_ALL, FAULT_STICKY},
    {FAULT_READ | FAULT_WRITE, FAULT_SHORT},
    {FAULT_WRITE, FAULT_NOSPACE},
};

std::vector<std::string> pseudo_words(uint32_t seed, int count, const PseudoWordShape& shape) {
  std::vector<std::string> words;
  uint32_t x = seed;
  for (int i = 0; i < count; i++) {
    std::string w;
    x = x * 1103515245u + 12345u;
    const int length = shape.shortest + static_cast<int>((x >> 16) % static_cast<uint32_t>(shape.spread));
    for (int k = 0; k < length; k++) {
      x = x * 1103515245u + 12345u;
      w += static_cast<char>('a' + (x >> 16) % 26);
    }
    if (i % shape.capital_every == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    if (shape.period_every != 0 && i % shape.period_every == 0) w += '.';
    words.push_back(w);
  }
  return words;
}
