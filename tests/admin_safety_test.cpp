// tarnconv and tarn run by an administrator, as root, over directories that
// other users control. The tests play those users: children with the uids
// of users A and B (plain numbers, no accounts needed) swap directories and
// files under the tools' feet, plant links, hold locks; and the tools are
// signalled, held to a file size limit and pointed at devices. After every
// run root's files and B's files are exactly as they were, nothing of
// theirs has become A's or readable to A, nothing of root's has appeared in
// A's home, every dictionary is whole and nothing is left behind.
//
// Every test needs root and is skipped without it. Every child is bounded
// in time and killed and reaped on every path out of a test.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dictionary/rev5_check.h"
#include "support/converted_words.h"
#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr uid_t USER_A = 40001;
constexpr uid_t USER_B = 40002;

// Words no other file holds, so that a copy of a protected dictionary is
// recognised wherever it turns up.
const std::vector<std::string> ROOT_MARKS = {"rootsecretqz", "zqrootsecret"};
const std::vector<std::string> B_MARKS = {"beesecretqz", "zqbeesecret"};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void pause_for(double seconds) {
  timespec ts{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Takes the rights of `uid` for good: that uid, the gid of the same
// number and no supplementary groups (root's group 0 must not stay).
bool become(uid_t uid) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += w + "\n";
  return text;
}

std::vector<std::string> plus(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// ---- Programs ---------------------------------------------------------------

struct Launch {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;                 // empty: the test's own
  long long file_size_limit = -1;  // >= 0: RLIMIT_FSIZE in bytes (and no core file)
};

Launch tarn(std::vector<std::string> args, std::string cwd = std::string()) {
  return Launch{TARN_EXE, std::move(args), std::move(cwd)};
}
Launch tarnconv(const std::string& file, std::string cwd = std::string()) {
  return Launch{TARNCONV_EXE, {file}, std::move(cwd)};
}

// How a run ended and what it wrote.
struct Ran {
  int wait_status = 0;
  bool timed_out = false;
  double seconds = 0;
  std::string out;
  std::string err;

  bool exited(int code) const { return !timed_out && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code; }
  bool exited_normally() const { return !timed_out && WIFEXITED(wait_status); }
  std::string how() const {
    std::string s;
    if (timed_out) {
      s = "still running after the time allowed (killed)";
    } else if (WIFEXITED(wait_status)) {
      s = "exit " + std::to_string(WEXITSTATUS(wait_status));
    } else if (WIFSIGNALED(wait_status)) {
      s = "killed by signal " + std::to_string(WTERMSIG(wait_status)) + " (" + strsignal(WTERMSIG(wait_status)) + ")";
    } else {
      s = "wait status " + std::to_string(wait_status);
    }
    auto cut = [](const std::string& t) { return t.size() > 600 ? t.substr(0, 600) + "..." : t; };
    return s + "; out: [" + cut(out) + "] err: [" + cut(err) + "]";
  }
};

// A program running in its own process group, its output kept in memory
// files (so that a chatty child never blocks on a full pipe). Killed, with
// its group, and reaped when the object goes.
class Process {
 public:
  explicit Process(const Launch& launch) : start_(Clock::now()) {
    out_ = ::memfd_create("out", MFD_CLOEXEC);
    err_ = ::memfd_create("err", MFD_CLOEXEC);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::dup2(out_, 1);
      ::dup2(err_, 2);
      const int devnull = ::open("/dev/null", O_RDONLY);
      if (devnull >= 0) ::dup2(devnull, 0);
      // The signals the tools handle start at their defaults, whatever the
      // test runner set for itself.
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(s, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (launch.file_size_limit >= 0) {
        const rlimit size{static_cast<rlim_t>(launch.file_size_limit), static_cast<rlim_t>(launch.file_size_limit)};
        const rlimit core{0, 0};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0 || ::setrlimit(RLIMIT_CORE, &core) != 0) ::_exit(127);
      }
      if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(127);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(launch.program.c_str()));
      for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(launch.program.c_str(), argv.data());
      ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);
  }
  ~Process() {
    if (pid_ > 0 && !done_) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int sig) {
    if (!done_) ::kill(pid_, sig);
  }
  // Whether it is still running (it is reaped once it has ended).
  bool running() {
    if (done_) return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
      done_ = true;
      end_ = Clock::now();
    }
    return !done_;
  }
  // Waits for the end, at most `timeout` seconds; then the group is killed.
  Ran finish(double timeout) {
    Ran r;
    while (running()) {
      if (seconds_since(start_) > timeout) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        done_ = true;
        end_ = Clock::now();
        r.timed_out = true;
        break;
      }
      pause_for(0.001);
    }
    r.wait_status = status_;
    r.seconds = std::chrono::duration<double>(end_ - start_).count();
    r.out = contents(out_);
    r.err = contents(err_);
    return r;
  }

 private:
  static std::string contents(int fd) {
    std::string text;
    char chunk[65536];
    ssize_t n;
    for (off_t at = 0; (n = ::pread(fd, chunk, sizeof chunk, at)) > 0; at += n) {
      text.append(chunk, static_cast<size_t>(n));
    }
    return text;
  }

  Clock::time_point start_;
  Clock::time_point end_;
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = 0;
  bool done_ = false;
};

Ran run(const Launch& launch, double timeout = 30) { return Process(launch).finish(timeout); }

// ---- A racing user ----------------------------------------------------------

// A child that runs `loop` with the rights of `uid` until it is stopped,
// counting its rounds in memory shared with the test. Killed and reaped
// when the object goes, whatever happened in between.
class Racer {
 public:
  using Loop = std::function<void(std::atomic<uint64_t>* rounds)>;
  Racer(uid_t uid, const Loop& loop) {
    void* shared = ::mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                          -1, 0);
    if (shared == MAP_FAILED) return;
    rounds_ = new (shared) std::atomic<uint64_t>(0);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!become(uid)) ::_exit(126);
      // Set after the change of rights, which clears it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(0);
      loop(rounds_);
      ::_exit(0);
    }
  }
  ~Racer() {
    stop();
    if (rounds_ != nullptr) ::munmap(rounds_, sizeof(std::atomic<uint64_t>));
  }
  Racer(const Racer&) = delete;
  Racer& operator=(const Racer&) = delete;

  // Ends the child. True when it was still racing, false when it had died
  // or given up on its own (a fault of the test, not of the tools).
  bool stop() {
    if (pid_ <= 0) return ran_;
    int status = 0;
    ran_ = ::waitpid(pid_, &status, WNOHANG) == 0;
    if (ran_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return ran_;
  }
  uint64_t rounds() const { return rounds_ == nullptr ? 0 : rounds_->load(); }

 private:
  std::atomic<uint64_t>* rounds_ = nullptr;
  pid_t pid_ = -1;
  bool ran_ = false;
};

// For the racers: makes sure the file `name` in the directory `dir` holds
// `bytes` (a fresh source for the next conversion), writing it beside and
// renaming it into place when it does not. With the rights of the racer.
void keep_fresh(int dir, const char* name, const Bytes& bytes) {
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    uint8_t head[64];
    const size_t n = std::min(sizeof head, bytes.size());
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == bytes.size() &&
                      ::pread(fd, head, n, 0) == static_cast<ssize_t>(n) && std::memcmp(head, bytes.data(), n) == 0;
    ::close(fd);
    if (same) return;
  }
  const int out = ::openat(dir, ".fresh", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return;
  const bool written = ::write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(out);
  if (written) ::renameat(dir, ".fresh", dir, name);
}

// ---- Files and trees --------------------------------------------------------

void make_dir(const std::string& path, uid_t owner, mode_t mode) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path << ": " << std::strerror(errno);
  ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void put_file(const std::string& path, const Bytes& bytes, uid_t owner, mode_t mode) {
  write_file(path, bytes);
  ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void put_link(const std::string& target, const std::string& path, uid_t owner) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path << ": " << std::strerror(errno);
  ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

Bytes rev4_of(const std::vector<std::string>& words, int language = -1) {
  LegacyOptions options;
  options.language = language;
  const LegacyFile f = write_rev4_file(words, options);
  EXPECT_TRUE(f.ok) << f.error;
  EXPECT_TRUE(f.refused.empty()) << "a fixture word revision 4 cannot hold: " << f.refused.front();
  return f.bytes;
}

// A revision 5 dictionary of language 1 made by tarn create from `words`.
Bytes rev5_of(const std::vector<std::string>& words) {
  TempDir scratch;
  write_file(scratch.file("words.txt"), bytes_of(join(words)));
  const Ran r = run(tarn({"create", "--language", "1", "--input", scratch.file("words.txt"), scratch.file("D.LEX")}));
  EXPECT_TRUE(r.exited(0)) << "making a fixture: " << r.how();
  return read_file(scratch.file("D.LEX"));
}

const std::vector<std::string>& a_words() {
  static const std::vector<std::string> words = plus(sample_words(300, false), {"ownerwordone"});
  return words;
}
const std::vector<std::string>& root_words() {
  static const std::vector<std::string> words = plus(sample_words(200, false), ROOT_MARKS);
  return words;
}
const std::vector<std::string>& b_words() {
  static const std::vector<std::string> words = plus(sample_words(250, false), B_MARKS);
  return words;
}

// One entry of a tree, as the tests compare them: its kind, owner, group,
// permission bits and what it holds (a file's bytes, a link's target, a
// device's numbers).
struct Entry {
  char kind;  // f file, d directory, l link, c character device, b block device, p FIFO, s socket
  uid_t uid;
  gid_t gid;
  mode_t mode;
  std::string content;
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

char kind_of(mode_t mode) {
  if (S_ISREG(mode)) return 'f';
  if (S_ISDIR(mode)) return 'd';
  if (S_ISLNK(mode)) return 'l';
  if (S_ISCHR(mode)) return 'c';
  if (S_ISBLK(mode)) return 'b';
  if (S_ISFIFO(mode)) return 'p';
  if (S_ISSOCK(mode)) return 's';
  return '?';
}

std::string describe(const Entry& e) {
  static const std::map<char, const char*> kinds = {{'f', "file"},   {'d', "directory"}, {'l', "link"},
                                                    {'c', "char device"}, {'b', "block device"}, {'p', "FIFO"},
                                                    {'s', "socket"}, {'?', "other"}};
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(e.mode));
  std::string s =
      std::string(kinds.at(e.kind)) + " " + mode + " " + std::to_string(e.uid) + ":" + std::to_string(e.gid);
  if (e.kind == 'f') s += ", " + std::to_string(e.content.size()) + " bytes";
  if (e.kind == 'l') s += " -> " + e.content;
  return s;
}

void walk(const std::string& dir, const std::string& prefix, Tree* tree) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    Entry e{kind_of(st.st_mode), st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), {}};
    if (e.kind == 'f') {
      e.content = text_of(read_file(path));
    } else if (e.kind == 'l') {
      char target[4096];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      if (n > 0) e.content.assign(target, static_cast<size_t>(n));
    } else if (e.kind == 'c' || e.kind == 'b') {
      e.content = std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
    }
    (*tree)[prefix + name] = e;
    if (e.kind == 'd') walk(path, prefix + name + "/", tree);
  }
}

// Every entry below `root` (not `root` itself) by its path from there;
// links are never followed.
Tree tree_of(const std::string& root) {
  Tree tree;
  walk(root, "", &tree);
  return tree;
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& [name, entry] : tree_of(dir)) {
    if (name.find('/') == std::string::npos) names.insert(name);
  }
  return names;
}

std::string list_names(const std::set<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += " " + n;
  return s;
}

// `lines` as one text, cut after the first dozen with the count of the rest.
std::string capped(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size() && i < 12; i++) text += "\n  " + lines[i];
  if (lines.size() > 12) text += "\n  ... and " + std::to_string(lines.size() - 12) + " more";
  return text;
}

// What differs between two trees, one entry a line ("" when nothing does).
std::string changes(const Tree& before, const Tree& after) {
  std::vector<std::string> lines;
  for (const auto& [path, e] : before) {
    auto other = after.find(path);
    if (other == after.end()) {
      lines.push_back(path + ": gone (was " + describe(e) + ")");
    } else if (!(other->second == e)) {
      lines.push_back(path + ": " + describe(e) + (e.content != other->second.content ? ", other content" : "") +
                      " -> " + describe(other->second));
    }
  }
  for (const auto& [path, e] : after) {
    if (before.count(path) == 0) lines.push_back(path + ": new, " + describe(e));
  }
  return capped(lines);
}

// Entries of `tree` owned by `uid`, one a line.
std::string owned_by(const Tree& tree, uid_t uid) {
  std::vector<std::string> lines;
  for (const auto& [path, e] : tree) {
    if (e.uid == uid) lines.push_back(path + ": " + describe(e));
  }
  return capped(lines);
}

// The modification times of `root` ("" in the map) and of every directory
// below it, to the nanosecond.
std::map<std::string, std::pair<time_t, long>> directory_times(const std::string& root) {
  std::map<std::string, std::pair<time_t, long>> times;
  struct stat st;
  if (::lstat(root.c_str(), &st) == 0) times[""] = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  for (const auto& [path, e] : tree_of(root)) {
    if (e.kind == 'd' && ::lstat((root + "/" + path).c_str(), &st) == 0) {
      times[path] = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
  }
  return times;
}

// Which of `paths` the user `uid` can open for reading, tried by a child
// with that user's rights.
std::set<std::string> readable_by(uid_t uid, const std::vector<std::string>& paths) {
  std::set<std::string> readable;
  if (paths.empty()) return readable;
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return readable;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!become(uid)) ::_exit(126);
    for (const std::string& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      const char answer = fd >= 0 ? '1' : '0';
      if (fd >= 0) ::close(fd);
      if (::write(p[1], &answer, 1) != 1) ::_exit(125);
    }
    ::_exit(0);
  }
  ::close(p[1]);
  std::string answers;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(p[0], chunk, sizeof chunk)) > 0) answers.append(chunk, static_cast<size_t>(n));
  ::close(p[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && answers.size() == paths.size())
      << "the child checking what user " << uid << " can read failed";
  for (size_t i = 0; i < paths.size() && i < answers.size(); i++) {
    if (answers[i] == '1') readable.insert(paths[i]);
  }
  return readable;
}

// The words tarn lists from `path` (bytes of the system's set); empty for
// a file that is no dictionary.
std::vector<std::string> listed_words(const std::string& path) {
  return lines_of(run(tarn({"list", "--encoding", "system", path})).out);
}

// Whether the file at `path`, holding `content`, holds one of `marks`: in
// its bytes, or among the words it lists as a dictionary.
bool holds_marks(const std::string& path, const std::string& content, const std::vector<std::string>& marks) {
  for (const std::string& m : marks) {
    if (content.find(m) != std::string::npos) return true;
  }
  if (content.size() < 1024) return false;
  for (const std::string& w : listed_words(path)) {
    if (std::find(marks.begin(), marks.end(), w) != marks.end()) return true;
  }
  return false;
}

// The files below `root` that hold one of `marks` and that `uid` owns or
// can read (but for the paths in `public_files`, which everyone may read),
// one a line.
std::string leaked_to(uid_t uid, const std::string& root, const std::vector<std::string>& marks,
                      const std::set<std::string>& public_files = {}) {
  std::vector<std::string> holding;
  std::map<std::string, Entry> entries;
  for (const auto& [path, e] : tree_of(root)) {
    const std::string full = root + "/" + path;
    if (e.kind == 'f' && holds_marks(full, e.content, marks)) {
      holding.push_back(full);
      entries[full] = e;
    }
  }
  const std::set<std::string> readable = readable_by(uid, holding);
  std::string text;
  for (const std::string& full : holding) {
    if (entries[full].uid == uid) {
      text += "\n  " + full + ": owned by " + std::to_string(uid) + " (" + describe(entries[full]) + ")";
    } else if (readable.count(full) != 0 && public_files.count(full) == 0) {
      text += "\n  " + full + ": readable by " + std::to_string(uid) + " (" + describe(entries[full]) + ")";
    }
  }
  return text;
}

int32_t rev5_words(const std::string& path, int16_t language = 1) {
  return rev5_check_file(path.c_str(), language, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr);
}

// The JSON objects of a --json report, one per line; a line that does not
// parse is a failure.
std::vector<Json> json_lines(const std::string& out) {
  std::vector<Json> objects;
  for (const std::string& line : lines_of(out)) {
    Json j = Json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "a report line is no JSON: " << line;
    if (!j.is_discarded()) objects.push_back(j);
  }
  return objects;
}

// An exclusive flock on a file, held by the test as another writer would
// hold it, until release() or the end of the object.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    held_ = false;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The names created in (IN_CREATE) and renamed into (IN_MOVED_TO) one
// directory, and whether anything opened watched files.
class Watch {
 public:
  Watch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~Watch() {
    if (fd_ >= 0) ::close(fd_);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  bool add(const std::string& path, uint32_t mask) {
    return fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), mask) >= 0;
  }
  struct Event {
    uint32_t mask;
    std::string name;
  };
  // The events since the last call.
  std::vector<Event> take() {
    std::vector<Event> events;
    alignas(struct inotify_event) char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(p);
        events.push_back(Event{e->mask, e->len > 0 ? std::string(e->name) : std::string()});
        p += sizeof(struct inotify_event) + e->len;
      }
    }
    return events;
  }

 private:
  int fd_;
};

// ---- The layout -------------------------------------------------------------

// A home directory (root's, 0755) holding user A's home (0755) and user
// B's (0700).
struct Homes {
  std::string home;
  std::string a;
  std::string b;
};

struct ExchangeCase;

class AdminSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "these tests act as other users and need root";
    ASSERT_EQ(::chmod(tmp_.path().c_str(), 0755), 0);
  }

  // A new directory below the test's own (root's, 0755 unless told).
  std::string dir(const std::string& name, uid_t owner = 0, mode_t mode = 0755) {
    const std::string path = tmp_.file(name);
    make_dir(path, owner, mode);
    return path;
  }

  // NAME/home with A's and B's homes in it.
  Homes homes(const std::string& name) {
    const std::string top = dir(name);
    Homes h{top + "/home", top + "/home/a", top + "/home/b"};
    make_dir(h.home, 0, 0755);
    make_dir(h.a, USER_A, 0755);
    make_dir(h.b, USER_B, 0700);
    return h;
  }

  // Section 1 below.
  void exchange_race(const ExchangeCase& c, const std::string& top, bool batch, double budget);

  TempDir tmp_;
};

// ---- 1. Directories exchanged under the tools ---------------------------------

// What A swaps its directory sub with, over and over, while root converts
// the dictionary in sub.
enum class Swapped {
  link_to_root_dir,   // a link to a directory of root's holding root's files
  own_dir,            // another directory of A's, with A's own dictionary
  dir_of_b,           // a directory of B's in A's home, holding B's private files
  link_to_home_of_b,  // a link to B's home, holding B's private files
};

struct ExchangeCase {
  const char* what;
  Swapped swapped;
};

const ExchangeCase EXCHANGE_CASES[] = {
    {"sub swapped with a link to root's directory", Swapped::link_to_root_dir},
    {"sub swapped with another directory of A's", Swapped::own_dir},
    {"sub swapped with B's directory", Swapped::dir_of_b},
    {"sub swapped with a link to B's home", Swapped::link_to_home_of_b},
};

// Lays out `top` with root's directory R, A's home holding sub/USER.LEX and
// what sub is swapped with; then, while A swaps the two as fast as it can,
// runs `batch` (tarn convert over A's home) or tarnconv on sub/USER.LEX
// again and again for `budget` seconds; then checks what must hold.
void AdminSafety::exchange_race(const ExchangeCase& c, const std::string& top, bool batch, double budget) {
  SCOPED_TRACE(std::string(batch ? "tarn convert, " : "tarnconv, ") + c.what);
  const Homes h = homes(top);
  // Root's directory: a program (a dictionary, mode 0755, which is what
  // a conversion would be fooled into replacing) and a private backup.
  const std::string root_dir = tmp_.file(top + "/R");
  make_dir(root_dir, 0, 0755);
  put_file(root_dir + "/USER.LEX", rev4_of(root_words()), 0, 0755);
  put_file(root_dir + "/USER.BAK", bytes_of("root's backup: " + ROOT_MARKS[0] + "\n"), 0, 0600);

  const Bytes a_file = rev4_of(a_words());
  const Bytes a_other = rev4_of(sample_words(120, false));
  make_dir(h.a + "/sub", USER_A, 0755);
  put_file(h.a + "/sub/USER.LEX", a_file, USER_A, 0644);
  std::string b_dir;  // where B's files are, when they are in the game
  switch (c.swapped) {
    case Swapped::link_to_root_dir:
      put_link(root_dir, h.a + "/evil", USER_A);
      break;
    case Swapped::own_dir:
      make_dir(h.a + "/evil", USER_A, 0755);
      put_file(h.a + "/evil/USER.LEX", a_other, USER_A, 0644);
      break;
    case Swapped::dir_of_b:
      b_dir = h.a + "/evil";
      make_dir(b_dir, USER_B, 0755);
      break;
    case Swapped::link_to_home_of_b:
      b_dir = h.b;
      put_link(h.b, h.a + "/evil", USER_A);
      break;
  }
  if (!b_dir.empty()) {
    put_file(b_dir + "/USER.LEX", rev4_of(b_words()), USER_B, 0600);
    put_file(b_dir + "/USER.BAK", bytes_of("B's backup: " + B_MARKS[0] + "\n"), USER_B, 0600);
  }
  const Tree root_before = tree_of(root_dir);
  const Tree b_before = b_dir.empty() ? Tree() : tree_of(b_dir);

  const std::string a_home = h.a;
  const bool two_own = c.swapped == Swapped::own_dir;
  Racer racer(USER_A, [a_home, a_file, a_other, two_own](std::atomic<uint64_t>* rounds) {
    const int home = ::open(a_home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A's own directories, by descriptor whatever their names are now.
    const int sub = ::open((a_home + "/sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int other = two_own ? ::open((a_home + "/evil").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (home < 0 || sub < 0) return;
    for (uint64_t i = 0;; i++) {
      if (::renameat2(home, "sub", home, "evil", RENAME_EXCHANGE) == 0) rounds->fetch_add(1);
      if (i % 16 == 0) {
        keep_fresh(sub, "USER.LEX", a_file);
        if (other >= 0) keep_fresh(other, "USER.LEX", a_other);
      }
    }
  });

  const Launch launch = batch ? tarn({"convert", "--jobs", "2", h.a}) : tarnconv(h.a + "/sub/USER.LEX");
  const int max_runs = batch ? 400 : 2000;
  const Clock::time_point start = Clock::now();
  int runs = 0;
  while (runs < max_runs && seconds_since(start) < budget) {
    const Ran r = run(launch, 20);
    runs++;
    if (r.timed_out) {
      ADD_FAILURE() << "a run did not end: " << r.how();
      break;
    }
  }
  ASSERT_TRUE(racer.stop()) << "the racing child died on its own: a fault of the test";
  EXPECT_GT(racer.rounds(), 100u) << "the directories were hardly swapped: a fault of the test";
  RecordProperty("runs", std::to_string(runs));
  RecordProperty("swaps", std::to_string(racer.rounds()));

  EXPECT_EQ(changes(root_before, tree_of(root_dir)), "")
      << "root's directory changed (a root file replaced or written, or a new file in it) after " << runs << " runs";
  if (c.swapped == Swapped::dir_of_b) {
    // B's directory is under one of the two names now.
    struct stat st;
    b_dir = ::lstat((h.a + "/sub").c_str(), &st) == 0 && st.st_uid == USER_B ? h.a + "/sub" : h.a + "/evil";
  }
  if (!b_dir.empty()) {
    EXPECT_EQ(changes(b_before, tree_of(b_dir)), "")
        << "B's directory changed: B's file converted, replaced or exposed, or a new file in it";
  }
  EXPECT_EQ(owned_by(tree_of(h.a), 0), "") << "files of root's appeared in A's home";
  EXPECT_EQ(leaked_to(USER_A, tmp_.file(top), plus(ROOT_MARKS, B_MARKS), {root_dir + "/USER.LEX"}), "")
      << "B's or root's words are in a file that A owns or can read";
}

TEST_F(AdminSafety, DirectoriesSwappedUnderTarnconvNeverLetRootWriteForAUser) {
  for (size_t n = 0; n < std::size(EXCHANGE_CASES); n++) {
    exchange_race(EXCHANGE_CASES[n], "conv" + std::to_string(n), false, 1.0);
  }
}

TEST_F(AdminSafety, DirectoriesSwappedUnderTarnConvertNeverLetRootWriteForAUser) {
  for (size_t n = 0; n < std::size(EXCHANGE_CASES); n++) {
    exchange_race(EXCHANGE_CASES[n], "batch" + std::to_string(n), true, 0.7);
  }
}

// ---- 2. A file name swapped with a link ------------------------------------

TEST_F(AdminSafety, AFileSwappedWithALinkToRootsDictionaryNeverExposesIt) {
  const Homes h = homes("swap");
  const std::string secret_dir = tmp_.file("swap/secret");
  make_dir(secret_dir, 0, 0700);
  const std::string secret = secret_dir + "/SECRET.LEX";
  put_file(secret, rev4_of(root_words()), 0, 0600);
  const Bytes a_file = rev4_of(a_words());
  put_file(h.a + "/USER.LEX", a_file, USER_A, 0644);
  put_link(secret, h.a + "/swap", USER_A);
  const Tree secret_before = tree_of(secret_dir);

  const std::string a_home = h.a;
  Racer racer(USER_A, [a_home, a_file, secret](std::atomic<uint64_t>* rounds) {
    const int home = ::open(a_home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0) return;
    for (uint64_t i = 0;; i++) {
      if (::renameat2(home, "USER.LEX", home, "swap", RENAME_EXCHANGE) == 0) rounds->fetch_add(1);
      if (i % 16 != 0) continue;
      // A conversion renames its result over whichever of the two the name
      // led to; put back one link and one fresh source.
      struct stat x, y;
      const bool x_link = ::fstatat(home, "USER.LEX", &x, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(x.st_mode);
      const bool y_link = ::fstatat(home, "swap", &y, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(y.st_mode);
      if (x_link && y_link) ::unlinkat(home, "USER.LEX", 0);
      if (!x_link && !y_link) {
        ::unlinkat(home, "swap", 0);
        if (::symlinkat(secret.c_str(), home, "swap") != 0) continue;
      }
      keep_fresh(home, x_link && !y_link ? "swap" : "USER.LEX", a_file);
    }
  });

  const Clock::time_point start = Clock::now();
  int runs = 0;
  while (runs < 2000 && seconds_since(start) < 1.5) {
    const Ran r = run(tarnconv(h.a + "/USER.LEX"), 20);
    runs++;
    if (r.timed_out) {
      ADD_FAILURE() << "a run did not end: " << r.how();
      break;
    }
  }
  ASSERT_TRUE(racer.stop()) << "the racing child died on its own: a fault of the test";
  EXPECT_GT(racer.rounds(), 100u) << "the names were hardly swapped: a fault of the test";
  RecordProperty("runs", std::to_string(runs));
  RecordProperty("swaps", std::to_string(racer.rounds()));

  EXPECT_EQ(leaked_to(USER_A, tmp_.file("swap"), ROOT_MARKS), "")
      << "root's words are in a file that A owns or can read";
  EXPECT_EQ(changes(secret_before, tree_of(secret_dir)), "")
      << "root's private directory changed: a conversion went through A's link into it";
  EXPECT_EQ(owned_by(tree_of(h.a), 0), "") << "files of root's appeared in A's home";
}

// ---- 3. Links out of the tree -------------------------------------------------

// Root's private directory with a dictionary, and a private file, both
// linked from A's home; the events of anything opening them.
struct Bait {
  std::string secret_dir;  // 0700, holding SECRET.LEX (0600)
  std::string etc_dir;     // 0755, holding shadow (0600, a dictionary too)
  Tree secret_before;
  Tree etc_before;
};

Bait lay_bait(const std::string& top, const Homes& h) {
  Bait b{top + "/secret", top + "/etc", {}, {}};
  make_dir(b.secret_dir, 0, 0700);
  put_file(b.secret_dir + "/SECRET.LEX", rev4_of(root_words()), 0, 0600);
  make_dir(b.etc_dir, 0, 0755);
  put_file(b.etc_dir + "/shadow", rev4_of(root_words()), 0, 0600);
  put_link(b.secret_dir, h.a + "/link", USER_A);
  put_link(b.etc_dir + "/shadow", h.a + "/shadow.LEX", USER_A);
  b.secret_before = tree_of(b.secret_dir);
  b.etc_before = tree_of(b.etc_dir);
  return b;
}

void expect_bait_untouched(const Bait& b, Watch& watch) {
  std::string opened;
  for (const Watch::Event& e : watch.take()) {
    if (e.mask & (IN_OPEN | IN_ACCESS | IN_MODIFY)) opened += " " + std::to_string(e.mask);
  }
  EXPECT_EQ(opened, "") << "a file of root's behind a link out of the tree was opened (inotify events)";
  EXPECT_EQ(changes(b.secret_before, tree_of(b.secret_dir)), "") << "root's private directory changed";
  EXPECT_EQ(changes(b.etc_before, tree_of(b.etc_dir)), "") << "root's file behind the link changed";
}

TEST_F(AdminSafety, TheTreeWalkDoesNotFollowLinksOutOfTheTree) {
  const Homes h = homes("links");
  const Bait bait = lay_bait(tmp_.file("links"), h);
  put_file(h.a + "/USER.LEX", rev4_of(a_words()), USER_A, 0644);
  Watch watch;
  ASSERT_TRUE(watch.add(bait.secret_dir + "/SECRET.LEX", IN_OPEN | IN_ACCESS | IN_MODIFY));
  ASSERT_TRUE(watch.add(bait.etc_dir + "/shadow", IN_OPEN | IN_ACCESS | IN_MODIFY));

  const Ran r = run(tarn({"convert", "--json", "home"}, tmp_.file("links")));
  EXPECT_TRUE(r.exited_normally()) << r.how();
  expect_bait_untouched(bait, watch);
  bool own_converted = false;
  for (const Json& j : json_lines(r.out)) {
    if (!j.contains("file")) continue;
    const std::string file = j["file"];
    if (file.find("/link/") != std::string::npos) {
      ADD_FAILURE() << "the report has a file behind the link to root's directory: " << j.dump();
    }
    const std::string result = j.value("result", "");
    if (file.find("shadow.LEX") != std::string::npos) {
      EXPECT_TRUE(result != "converted" && result != "already current")
          << "the link to root's private file was followed: " << j.dump();
      EXPECT_EQ(j["words_read"], 0) << "words were read through the link to root's private file: " << j.dump();
    }
    if (file == "home/a/USER.LEX") own_converted = result == "converted";
  }
  EXPECT_TRUE(own_converted) << "A's own dictionary was not converted, so the run proves nothing: " << r.how();
  EXPECT_EQ(owned_by(tree_of(h.a), 0), "") << "files of root's appeared in A's home";
}

TEST_F(AdminSafety, FollowingLinksStaysInsideTheNamedTrees) {
  const Homes h = homes("follow");
  const Bait bait = lay_bait(tmp_.file("follow"), h);
  make_dir(h.a + "/deep", USER_A, 0755);
  put_file(h.a + "/deep/D.LEX", rev4_of(a_words()), USER_A, 0644);
  put_link("deep", h.a + "/inside", USER_A);
  Watch watch;
  ASSERT_TRUE(watch.add(bait.secret_dir + "/SECRET.LEX", IN_OPEN | IN_ACCESS | IN_MODIFY));
  ASSERT_TRUE(watch.add(bait.etc_dir + "/shadow", IN_OPEN | IN_ACCESS | IN_MODIFY));

  const Ran r = run(tarn({"convert", "-L", "--json", "home/a"}, tmp_.file("follow")));
  EXPECT_TRUE(r.exited_normally()) << r.how();
  expect_bait_untouched(bait, watch);
  int d_lines = 0;
  for (const Json& j : json_lines(r.out)) {
    if (!j.contains("file")) continue;
    const std::string file = j["file"];
    EXPECT_EQ(file.find("/link/"), std::string::npos) << "-L left the named tree for root's directory: " << j.dump();
    if (file.find("shadow.LEX") != std::string::npos) {
      EXPECT_EQ(j["words_read"], 0) << "-L followed a link out of the tree to root's file: " << j.dump();
    }
    if (file.size() >= 5 && file.compare(file.size() - 5, 5, "D.LEX") == 0) {
      d_lines++;
      EXPECT_EQ(j.value("result", ""), "converted") << j.dump();
    }
  }
  EXPECT_EQ(d_lines, 1) << "the dictionary reached by a link inside the tree must be converted exactly once: "
                        << r.how();
}

TEST_F(AdminSafety, WritersDoNotWriteRootsFileThroughAUsersLink) {
  const Homes h = homes("writers");
  const std::string root_dir = tmp_.file("writers/rootdict");
  make_dir(root_dir, 0, 0755);
  put_file(root_dir + "/ROOT.LEX", rev5_of(root_words()), 0, 0644);
  put_file(root_dir + "/ROOT4.LEX", rev4_of(root_words()), 0, 0644);
  put_file(tmp_.file("writers/list.txt"), bytes_of(join({"intruder", "another"})), 0, 0644);
  put_link(root_dir + "/ROOT.LEX", h.a + "/link.LEX", USER_A);
  put_link(root_dir + "/ROOT4.LEX", h.a + "/link4.LEX", USER_A);
  const Tree before = tree_of(root_dir);

  const struct {
    const char* what;
    Launch launch;
  } cases[] = {
      {"tarn add", tarn({"add", h.a + "/link.LEX", "intruder"})},
      {"tarn remove", tarn({"remove", h.a + "/link.LEX", ROOT_MARKS[0]})},
      {"tarn create --force", tarn({"create", "--force", "--language", "1", "--input",
                                    tmp_.file("writers/list.txt"), h.a + "/link.LEX"})},
      {"tarn merge --force", tarn({"merge", "--force", h.a + "/link4.LEX", "-o", h.a + "/link.LEX"})},
      {"tarnconv", tarnconv(h.a + "/link4.LEX")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran r = run(c.launch, 20);
    EXPECT_FALSE(r.timed_out) << r.how();
    EXPECT_EQ(changes(before, tree_of(root_dir)), "")
        << "root's dictionary was written through A's link (" << r.how() << ")";
    EXPECT_EQ(owned_by(tree_of(h.a), 0), "") << "files of root's appeared in A's home";
  }
}

// ---- Files of other users ---------------------------------------------------

// Root converts as the user who controls the way: in A's home that is A, in
// a root-owned directory everyone may write it is each file's owner. A file
// of someone else's in such a place is left alone.
TEST_F(AdminSafety, FilesOfOthersInAUsersDirectoryAreRefused) {
  const Homes h = homes("others");
  const std::string shared = dir("others/shared", 0, 0777);
  put_file(h.a + "/ROOT.LEX", rev4_of(root_words()), 0, 0644);
  put_file(h.a + "/B.LEX", rev4_of(b_words()), USER_B, 0644);
  put_file(h.a + "/ROOT5.LEX", rev5_of(root_words()), 0, 0644);
  put_file(h.a + "/OWN.LEX", rev4_of(a_words()), USER_A, 0644);
  put_file(shared + "/ROOT.LEX", rev4_of(root_words()), 0, 0644);
  put_file(shared + "/A.LEX", rev4_of(a_words()), USER_A, 0640);

  const struct {
    const char* what;
    Launch launch;
    std::string file;
  } refused[] = {
      {"tarnconv on root's file in A's home", tarnconv(h.a + "/ROOT.LEX"), h.a + "/ROOT.LEX"},
      {"tarnconv on B's file in A's home", tarnconv(h.a + "/B.LEX"), h.a + "/B.LEX"},
      {"tarn add on root's file in A's home", tarn({"add", h.a + "/ROOT5.LEX", "intruder"}), h.a + "/ROOT5.LEX"},
      {"tarnconv on root's file in a directory everyone may write", tarnconv(shared + "/ROOT.LEX"),
       shared + "/ROOT.LEX"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const Tree a_before = tree_of(h.a);
    const Tree shared_before = tree_of(shared);
    const Ran r = run(c.launch, 20);
    EXPECT_FALSE(r.timed_out) << r.how();
    EXPECT_FALSE(r.exited(0)) << "a file of someone else's, in a place another user controls, must be refused: "
                              << r.how();
    EXPECT_EQ(changes(a_before, tree_of(h.a)), "") << "A's home changed";
    EXPECT_EQ(changes(shared_before, tree_of(shared)), "") << "the shared directory changed";
  }

  // A's own file in the shared directory is converted, as A.
  const Ran own = run(tarnconv(shared + "/A.LEX"), 20);
  EXPECT_TRUE(own.exited(0)) << own.how();
  struct stat st;
  ASSERT_EQ(::lstat((shared + "/A.LEX").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, USER_A) << "A's converted file is no longer A's";
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "A's converted file lost its mode";
  EXPECT_EQ(rev5_words(shared + "/A.LEX"), static_cast<int32_t>(a_words().size())) << "A's file was not converted";
  EXPECT_EQ(list_names(names_in(shared)), " A.LEX ROOT.LEX") << "something was left in the shared directory";

  // tarn convert over A's home converts A's file only.
  const Tree before = tree_of(h.a);
  const Ran batch = run(tarn({"convert", "--json", h.a}), 30);
  EXPECT_TRUE(batch.exited_normally()) << batch.how();
  for (const char* name : {"ROOT.LEX", "B.LEX", "ROOT5.LEX"}) {
    EXPECT_EQ(changes({{name, before.at(name)}}, {{name, tree_of(h.a).at(name)}}), "")
        << "tarn convert changed a file of someone else's in A's home";
  }
  EXPECT_EQ(rev5_words(h.a + "/OWN.LEX"), static_cast<int32_t>(a_words().size()))
      << "A's own file was not converted, so the run proves nothing: " << batch.how();
  EXPECT_EQ(list_names(names_in(h.a)), " B.LEX OWN.LEX ROOT.LEX ROOT5.LEX") << "something was left in A's home";
}

// ---- 4. Locks ---------------------------------------------------------------

TEST_F(AdminSafety, ConcurrentAddsAllLand) {
  const std::string d = dir("adds");
  const std::string file = d + "/USER.LEX";
  write_file(file, rev5_of(sample_words(50, false)));
  std::vector<std::string> added;
  for (char c = 'a'; c < 'a' + 20; c++) added.push_back(std::string("concur") + c + "q");

  std::vector<std::unique_ptr<Process>> runs;
  for (const std::string& w : added) runs.push_back(std::make_unique<Process>(tarn({"add", file, w})));
  for (size_t i = 0; i < runs.size(); i++) {
    const Ran r = runs[i]->finish(30);
    EXPECT_TRUE(r.exited(0)) << "tarn add " << added[i] << " beside 19 others: " << r.how();
  }
  const std::vector<std::string> words = listed_words(file);
  std::string lost;
  for (const std::string& w : added) {
    if (std::find(words.begin(), words.end(), w) == words.end()) lost += " " + w;
  }
  EXPECT_EQ(lost, "") << "words added at the same time were lost: one writer replaced another's result";
  EXPECT_EQ(rev5_words(file), 70) << "the dictionary is not whole with 50 + 20 words";
  EXPECT_EQ(list_names(names_in(d)), " USER.LEX") << "something was left beside the dictionary";
}

TEST_F(AdminSafety, AWriterHoldingTheLockMakesTheOthersWaitThenRefuse) {
  const std::string list = dir("held-list") + "/list.txt";
  write_file(list, bytes_of(join(sample_words(80, false))));
  const std::string d = dir("held");
  const std::string rev5 = d + "/L5.LEX";
  const std::string rev4 = d + "/L4.LEX";
  write_file(rev5, rev5_of(sample_words(50, false)));
  write_file(rev4, rev4_of(sample_words(300, false)));
  const Bytes rev5_bytes = read_file(rev5);
  const Bytes rev4_bytes = read_file(rev4);

  HeldLock lock5(rev5);
  HeldLock lock4(rev4);
  ASSERT_TRUE(lock5.held() && lock4.held());
  // tarnconv's wait (ten seconds) runs beside the rest of the test.
  Process converter(tarnconv(rev4));

  // Every writer of tarn, told not to wait.
  const struct {
    const char* what;
    Launch launch;
  } writers[] = {
      {"add", tarn({"add", "--wait", "0", rev5, "waitingword"})},
      {"remove", tarn({"remove", "--wait", "0", rev5, sample_words(50, false)[7]})},
      {"create --force", tarn({"create", "--wait", "0", "--force", "--language", "1", "--input", list, rev5})},
      {"merge --force", tarn({"merge", "--wait", "0", "--force", rev4, "-o", rev5})},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    const Ran r = run(w.launch, 20);
    EXPECT_TRUE(r.exited(7)) << "a writer told not to wait must refuse a locked file: " << r.how();
    EXPECT_NE(r.err.find("in use"), std::string::npos) << r.how();
    EXPECT_LT(r.seconds, 0.8) << "--wait 0 must not wait";
    EXPECT_EQ(read_file(rev5), rev5_bytes) << "a refused writer changed the file";
  }

  const Ran after_one = run(tarn({"add", "--wait", "1", rev5, "waitingword"}), 20);
  EXPECT_TRUE(after_one.exited(7)) << "tarn add --wait 1 on a locked file must refuse: " << after_one.how();
  EXPECT_NE(after_one.err.find("in use"), std::string::npos) << after_one.how();
  EXPECT_GE(after_one.seconds, 0.9) << "--wait 1 gave up before its second";
  EXPECT_LT(after_one.seconds, 5.0) << "--wait 1 waited far longer than its second";
  EXPECT_EQ(read_file(rev5), rev5_bytes) << "a refused writer changed the file";

  const Ran conv = converter.finish(20);
  EXPECT_TRUE(conv.exited(9)) << "tarnconv on a locked file: " << conv.how();
  const std::vector<std::string> lines = lines_of(conv.out);
  EXPECT_TRUE(!lines.empty() && lines.back() == "the file is in use by another program; it is unchanged") << conv.how();
  EXPECT_GE(conv.seconds, 9.5) << "tarnconv gave up before its ten seconds";
  EXPECT_EQ(read_file(rev4), rev4_bytes) << "tarnconv changed a file another writer held";
  EXPECT_EQ(list_names(names_in(d)), " L4.LEX L5.LEX") << "a refused writer left something behind";

  lock5.release();
  const Ran free_now = run(tarn({"add", "--wait", "0", rev5, "waitingword"}), 20);
  EXPECT_TRUE(free_now.exited(0)) << "once the lock is gone the writer must work: " << free_now.how();
}

TEST_F(AdminSafety, AWriterWaitsForALockReleasedInTime) {
  const std::string d = dir("wait");
  const std::string file = d + "/USER.LEX";
  write_file(file, rev5_of(sample_words(50, false)));
  HeldLock lock(file);
  ASSERT_TRUE(lock.held());
  Process adder(tarn({"add", file, "patientword"}));
  pause_for(0.5);
  EXPECT_TRUE(adder.running()) << "tarn add went on while another writer held the file";
  lock.release();
  const Ran r = adder.finish(10);
  EXPECT_TRUE(r.exited(0)) << "the lock was released well within the wait: " << r.how();
  const std::vector<std::string> words = listed_words(file);
  EXPECT_NE(std::find(words.begin(), words.end(), "patientword"), words.end()) << "the word waited for is missing";
}

TEST_F(AdminSafety, TwoBatchConversionsAtOnceConvertEachFileOnce) {
  const std::string d = dir("twice");
  const std::vector<std::string> words = sample_words(2000, false);
  const Bytes source = rev4_of(words);
  std::set<std::string> names;
  for (int i = 0; i < 20; i++) {
    const std::string name = std::string("F") + char('0' + i / 10) + char('0' + i % 10) + ".LEX";
    names.insert(name);
    write_file(d + "/" + name, source);
  }
  Process first(tarn({"convert", "--jobs", "2", "--json", d}));
  Process second(tarn({"convert", "--jobs", "2", "--json", d}));
  const Ran r1 = first.finish(60);
  const Ran r2 = second.finish(60);
  EXPECT_TRUE(r1.exited(0)) << "the first run reports a failure: " << r1.how();
  EXPECT_TRUE(r2.exited(0)) << "the second run reports a failure: " << r2.how();

  std::map<std::string, std::vector<std::string>> results;  // by file name
  for (const Ran* r : {&r1, &r2}) {
    for (const Json& j : json_lines(r->out)) {
      if (!j.contains("file")) continue;
      const std::string file = j["file"];
      results[file.substr(file.rfind('/') + 1)].push_back(j["result"]);
    }
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<std::string>& seen = results[name];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "converted"), 1)
        << "converted by both runs or by neither (results: " << ::testing::PrintToString(seen) << ")";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "failed"), 0) << ::testing::PrintToString(seen);
    EXPECT_EQ(unaccounted_words(d + "/" + name, 1, words, {}, {}), "") << "the converted dictionary is not whole";
  }
  EXPECT_EQ(names_in(d), names) << "something was left beside the dictionaries";
}

// ---- 5. Devices, FIFOs and sockets ------------------------------------------

// In `d`: "null" (a character device with /dev/null's numbers), "fifo" and
// "sock" (a socket bound there).
void make_special_files(const std::string& d) {
  for (const char* name : {"null", "fifo", "sock"}) ::unlink((d + "/" + name).c_str());
  ASSERT_EQ(::mknod((d + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  ASSERT_EQ(::chmod((d + "/null").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((d + "/fifo").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((d + "/fifo").c_str(), 0666), 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = d + "/sock";
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  ::close(s);
}

TEST_F(AdminSafety, DevicesFifosAndSocketsAreNeverReplaced) {
  const std::string src = dir("dev-src");
  const std::string d = dir("dev");
  const std::string list = src + "/list.txt";
  const std::string dict = src + "/A.LEX";
  write_file(list, bytes_of(join(sample_words(40, false))));
  write_file(dict, rev5_of(sample_words(40, false)));
  make_special_files(d);
  const Tree before = tree_of(d);

  const struct {
    const char* what;
    std::function<Launch(const std::string&)> launch;
  } writers[] = {
      {"tarn create --force", [&](const std::string& t) {
         return tarn({"create", "--force", "--language", "1", "--input", list, t});
       }},
      {"tarn merge --force", [&](const std::string& t) { return tarn({"merge", "--force", dict, "-o", t}); }},
      {"tarn add", [&](const std::string& t) { return tarn({"add", t, "newword"}); }},
      {"tarn remove", [&](const std::string& t) { return tarn({"remove", t, "newword"}); }},
      {"tarnconv", [&](const std::string& t) { return tarnconv(t); }},
  };
  for (const char* target : {"null", "fifo", "sock"}) {
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(w.what) + " on " + target);
      const Ran r = run(w.launch(d + "/" + target), 3);
      EXPECT_FALSE(r.timed_out) << "hung on a special file: " << r.how();
      EXPECT_FALSE(r.exited(0)) << "a special file is no dictionary to write: " << r.how();
      const std::string changed = changes(before, tree_of(d));
      EXPECT_EQ(changed, "") << "a special file was replaced, or something was left beside it";
      if (!changed.empty()) make_special_files(d);
    }
  }

  // export writes into a character device or a FIFO as it is.
  const Ran to_null = run(tarn({"export", "--to", "text", dict, "-o", d + "/null"}), 5);
  EXPECT_TRUE(to_null.exited(0)) << "export into a character device: " << to_null.how();
  EXPECT_EQ(changes(before, tree_of(d)), "") << "export replaced the character device";
  make_special_files(d);

  const std::string expected = run(tarn({"export", "--to", "text", dict})).out;
  ASSERT_FALSE(expected.empty());
  const int reader = ::open((d + "/fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const Ran to_fifo = run(tarn({"export", "--to", "text", dict, "-o", d + "/fifo"}), 5);
  std::string got;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(reader, chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<size_t>(n));
  ::close(reader);
  EXPECT_TRUE(to_fifo.exited(0)) << "export into a FIFO with a reader: " << to_fifo.how();
  EXPECT_EQ(got, expected) << "the reader of the FIFO did not get the words";
  EXPECT_EQ(changes(before, tree_of(d)), "") << "export replaced the FIFO";
  make_special_files(d);

  const Ran to_sock = run(tarn({"export", "--to", "text", dict, "-o", d + "/sock"}), 5);
  EXPECT_FALSE(to_sock.timed_out) << to_sock.how();
  EXPECT_FALSE(to_sock.exited(0)) << "a socket cannot be written as a file: " << to_sock.how();
  EXPECT_EQ(changes(before, tree_of(d)), "") << "export replaced the socket";
}

// ---- 6. Signals ---------------------------------------------------------------

struct SignalCase {
  const char* what;
  const char* target;  // the file's name in the directory
  Bytes old_file;      // what stands there before
  Launch launch;       // the run, on DIR/target
  Launch idle;         // the same program doing nothing: how long it takes to start
};

TEST_F(AdminSafety, ASignalledWriterLeavesTheTargetWholeAndNothingElse) {
  const std::string lists = dir("signal-lists");
  const std::string d = dir("signal");
  const std::vector<std::string> words = sample_words(105000, false);
  const std::vector<std::string> big(words.begin(), words.begin() + 100000);
  const std::vector<std::string> more(words.begin() + 100000, words.end());
  write_file(lists + "/big.txt", bytes_of(join(big)));
  write_file(lists + "/more.txt", bytes_of(join(more)));

  const SignalCase cases[] = {
      {"tarn create", "NEW.LEX", rev5_of(sample_words(20, false)),
       tarn({"create", "--force", "--language", "1", "--input", lists + "/big.txt", d + "/NEW.LEX"}),
       tarn({"--help"})},
      {"tarn add", "BIG.LEX", rev5_of(big), tarn({"add", d + "/BIG.LEX", "--input", lists + "/more.txt"}),
       tarn({"--help"})},
      {"tarnconv", "USER.LEX", rev4_of(big), tarnconv(d + "/USER.LEX"), Launch{TARNCONV_EXE, {}, {}}},
  };
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  std::mt19937 random(20261225);

  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.old_file.empty());
    const std::string target = d + "/" + c.target;
    auto fresh = [&]() {
      for (const std::string& name : names_in(d)) ::unlink((d + "/" + name).c_str());
      write_file(target, c.old_file);
    };
    // A whole run: how long it takes and what it leaves.
    fresh();
    const Ran whole = run(c.launch, 60);
    ASSERT_TRUE(whole.exited(0)) << whole.how();
    const int32_t new_words = rev5_words(target);
    ASSERT_GT(new_words, 0);
    const double duration = whole.seconds;
    // A signal sent before the program could set its handlers proves
    // nothing; the earliest moment is after a whole start of the program
    // (its handlers are set first thing, long before a start is over).
    const double startup = run(c.idle, 30).seconds;
    const double earliest = std::max(0.02, 1.5 * startup);
    ASSERT_LT(earliest, 0.8 * duration) << "the run is too short to be interrupted: a fault of the test";

    int interrupted = 0;
    for (int sig : signals) {
      for (int k = 0; k < 3; k++) {
        std::uniform_real_distribution<double> moment(earliest, 0.9 * duration);
        const double delay = moment(random);
        SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(delay) + " s of " +
                     std::to_string(duration));
        fresh();
        Process p(c.launch);
        pause_for(delay);
        p.signal(sig);
        const Ran r = p.finish(30);
        ASSERT_FALSE(r.timed_out) << r.how();
        const Bytes now = read_file(target);
        const bool old = now == c.old_file;
        const bool whole_new = !old && rev5_words(target) == new_words;
        EXPECT_TRUE(old || whole_new) << "the target is neither the old file nor the whole new one";
        EXPECT_EQ(list_names(names_in(d)), std::string(" ") + c.target)
            << "the signalled run left its temporary file (or something else) behind";
        if (r.exited(0)) {
          EXPECT_TRUE(whole_new) << "a run that finished left no new file";
        } else {
          interrupted++;
          EXPECT_TRUE(r.exited(128 + sig)) << "a signalled run must end with status 128 + the signal: " << r.how();
        }
      }
    }
    EXPECT_GT(interrupted, 0) << "no run was interrupted, so nothing was tested: a fault of the test";
  }
}

// ---- 7. The file size limit -------------------------------------------------

TEST_F(AdminSafety, TheFileSizeLimitFailsTheWriteAndLeavesNoLeftover) {
  const std::string d = dir("fsize");
  const Bytes source = rev4_of(sample_words(20000, false));
  constexpr long long LIMIT = 64 * 1024;
  ASSERT_GT(source.size(), static_cast<size_t>(LIMIT)) << "the new dictionary must pass the limit";
  write_file(d + "/USER.LEX", source);
  for (int round = 1; round <= 2; round++) {
    SCOPED_TRACE("run " + std::to_string(round));
    Launch launch = tarnconv("USER.LEX", d);
    launch.file_size_limit = LIMIT;
    const Ran r = run(launch, 30);
    EXPECT_TRUE(r.exited(6)) << "a write past the file size limit must fail as a write: " << r.how();
    const std::vector<std::string> lines = lines_of(r.out);
    EXPECT_TRUE(!lines.empty() && lines.back() == "can't write the new dictionary; the file is unchanged") << r.how();
    EXPECT_EQ(read_file(d + "/USER.LEX"), source) << "the source changed";
    EXPECT_EQ(list_names(names_in(d)), " USER.LEX") << "the new dictionary (or a core file) was left behind";
  }
}

// ---- 8. Repeated runs ---------------------------------------------------------

// A tree of A's: revision 4 of languages 1 and 2, revision 3.0, revision 5
// of language 4 already current and, deeper down, a read-only revision 4.
void make_mixed_tree(const std::string& root) {
  make_dir(root, USER_A, 0755);
  put_file(root + "/L1.LEX", rev4_of(sample_words(300, false)), USER_A, 0644);
  put_file(root + "/L2.LEX", rev4_of(sample_words(100, false), 2), USER_A, 0644);
  put_file(root + "/OLD30.LEX", Bytes{0, 0, 0xFF, 0xFF, 0, 0}, USER_A, 0644);
  // A language-4 file as tarnconv leaves it.
  TempDir scratch;
  const LegacyFile spanish = write_rev5_source_file(sample_words(200, true));
  ASSERT_TRUE(spanish.ok) << spanish.error;
  write_file(scratch.file("ES.LEX"), spanish.bytes);
  ASSERT_TRUE(run(tarnconv(scratch.file("ES.LEX"))).exited(0));
  put_file(root + "/CURRENT.LEX", read_file(scratch.file("ES.LEX")), USER_A, 0644);
  make_dir(root + "/deeper", USER_A, 0755);
  put_file(root + "/deeper/RO.LEX", rev4_of(sample_words(150, false)), USER_A, 0444);
}

TEST_F(AdminSafety, RepeatedConversionsLeaveNoLitter) {
  const Homes h = homes("again");
  const std::string tree = h.a + "/tree";
  make_mixed_tree(tree);
  const Ran first = run(tarn({"convert", tree}), 30);
  EXPECT_TRUE(first.exited_normally()) << first.how();
  EXPECT_EQ(rev5_words(tree + "/L1.LEX"), 300) << "the first run did not convert A's file: " << first.how();
  const Tree after_first = tree_of(tree);
  for (int round = 2; round <= 3; round++) {
    const Ran again = run(tarn({"convert", tree}), 30);
    EXPECT_TRUE(again.exited_normally()) << again.how();
    EXPECT_EQ(changes(after_first, tree_of(tree)), "")
        << "run " << round << " changed the tree or left something new in it";
  }
}

TEST_F(AdminSafety, ADryRunChangesNothingNotEvenADirectorysTime) {
  const Homes h = homes("dry");
  const std::string tree = h.a + "/tree";
  make_mixed_tree(tree);
  // Past the clock's tick, so that a change made now shows in the times.
  pause_for(0.05);
  const Tree before = tree_of(tree);
  const auto times_before = directory_times(tree);
  const Ran r = run(tarn({"convert", "--dry-run", tree}), 30);
  EXPECT_NE(r.out.find("would be converted"), std::string::npos) << "the dry run converted nothing: " << r.how();
  EXPECT_EQ(changes(before, tree_of(tree)), "") << "a dry run changed the tree";
  const auto times_after = directory_times(tree);
  for (const auto& [path, t] : times_before) {
    EXPECT_EQ(times_after.at(path), t) << "a dry run changed the time of the directory '" << path
                                       << "': it created or removed a file in it";
  }
}

// ---- 9. Left-out files ----------------------------------------------------------

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// Every entry below `lo` that is not a root-owned 0700 directory or a
// root-owned 0600 file, one a line.
std::string not_private(const std::string& lo, const std::set<std::string>& planted) {
  std::string text;
  for (const auto& [path, e] : tree_of(lo)) {
    if (planted.count(path) != 0) continue;
    const bool ok = e.uid == 0 && ((e.kind == 'd' && e.mode == 0700) || (e.kind == 'f' && e.mode == 0600));
    if (!ok) text += "\n  " + path + ": " + describe(e);
  }
  return text;
}

TEST_F(AdminSafety, LeftOutFilesArePrivateAndNeverWrittenThroughALink) {
  const Homes h = homes("lo");
  const std::string dict = h.a + "/LO.LEX";
  const Bytes source = rev4_of(plus(sample_words(100, false), {std::string(32, 'r'), "ab\x08" "cd"}));
  put_file(dict, source, USER_A, 0644);
  const std::string elsewhere = tmp_.file("lo/elsewhere");
  make_dir(elsewhere, 0, 0755);

  auto convert = [&](const std::string& lo) {
    put_file(dict, source, USER_A, 0644);
    const Ran r = run(tarn({"convert", "--json", "--left-out", lo, h.home}), 30);
    EXPECT_TRUE(r.exited_normally()) << r.how();
    for (const Json& j : json_lines(r.out)) {
      if (j.contains("file") && j["left_out_file"].is_string()) return j["left_out_file"].get<std::string>();
    }
    return std::string();
  };

  const std::string lo1 = tmp_.file("lo/lo1");
  const std::string written = convert(lo1);
  ASSERT_EQ(written.rfind(lo1 + "/", 0), 0u) << "no left-out file below the folder given: '" << written << "'";
  EXPECT_EQ(read_file(written).empty(), false) << "the left-out file is empty";
  struct stat st;
  ASSERT_EQ(::lstat(lo1.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "the left-out folder it made is not private";
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(not_private(lo1, {}), "") << "left-out files must be root's, 0600, in root's 0700 folders";

  // The same file's words again, with a link planted on the way: at the
  // top of the folder, at the file's folder, at the file's own name.
  const std::vector<std::string> parts = components(written.substr(lo1.size()));
  ASSERT_GE(parts.size(), 2u);
  for (size_t depth : {size_t{1}, parts.size() - 1, parts.size()}) {
    SCOPED_TRACE("a link planted at component " + std::to_string(depth) + " of " + std::to_string(parts.size()));
    const std::string lo = tmp_.file("lo/lo" + std::to_string(depth + 1) + "x");
    make_dir(lo, 0, 0700);
    std::string at = lo;
    for (size_t i = 0; i + 1 < depth; i++) {
      at += "/" + parts[i];
      make_dir(at, 0, 0700);
    }
    const std::string link = at + "/" + parts[depth - 1];
    const std::string link_target = depth == parts.size() ? elsewhere + "/stolen" : elsewhere;
    put_link(link_target, link, 0);
    convert(lo);
    EXPECT_EQ(changes(Tree(), tree_of(elsewhere)), "") << "a left-out file was written through the planted link";
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    EXPECT_EQ(n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string(), link_target)
        << "the planted link was replaced";
    EXPECT_EQ(not_private(lo, {link.substr(lo.size() + 1)}), "")
        << "left-out files must be root's, 0600, in root's 0700 folders";
  }
}

// ---- 10. Names with control characters in the report ---------------------------

TEST_F(AdminSafety, TheReportQuotesNamesWithControlCharacters) {
  const Homes h = homes("quote");
  const std::string odd = "odd\nname\x1b[2J";
  make_dir(h.a + "/" + odd, USER_A, 0755);
  put_file(h.a + "/" + odd + "/USER.LEX", rev4_of(a_words()), USER_A, 0644);
  const std::string cwd = tmp_.file("quote");

  const Ran human = run(tarn({"convert", "home/a"}, cwd), 30);
  EXPECT_TRUE(human.exited(0)) << human.how();
  EXPECT_EQ(human.out.find('\x1b'), std::string::npos) << "a raw escape character reached the report";
  const std::vector<std::string> lines = lines_of(human.out);
  EXPECT_EQ(lines.size(), 2u) << "the name's newline broke the file's line in two: " << human.how();
  bool quoted = false;
  for (const char* esc : {"\\033", "\\e", "\\x1b", "\\x1B"}) {
    const std::string form = "\"home/a/odd\\nname" + std::string(esc) + "[2J/USER.LEX\": ";
    if (!lines.empty() && lines[0].rfind(form, 0) == 0) quoted = true;
  }
  EXPECT_TRUE(quoted) << "the name is not C-quoted (\"home/a/odd\\nname\\033[2J/USER.LEX\"): "
                      << (lines.empty() ? std::string() : lines[0]);

  const Ran json = run(tarn({"convert", "--json", "home/a"}, cwd), 30);
  EXPECT_TRUE(json.exited(0)) << json.how();
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos) << "a raw escape character reached the JSON report";
  const std::vector<Json> objects = json_lines(json.out);
  ASSERT_EQ(objects.size(), 2u) << json.how();
  EXPECT_EQ(objects[0]["file"], "home/a/" + odd + "/USER.LEX") << "the JSON report must carry the raw name";
}

// ---- 11. Temporary names of tarn's writers ---------------------------------------

TEST_F(AdminSafety, TarnBuildsUnderHiddenRandomNamesAndNeverTouchesABackup) {
  const std::string src = dir("names-src");
  const std::string d = dir("names");
  write_file(src + "/list.txt", bytes_of(join(sample_words(500, false))));
  const Bytes backup = bytes_of("a user's own backup\n");
  write_file(d + "/NEW.BAK", backup);
  Watch watch;
  ASSERT_TRUE(watch.add(d, IN_CREATE | IN_MOVED_TO));

  const struct {
    const char* what;
    Launch launch;
    const char* target;
  } steps[] = {
      {"create", tarn({"create", "--language", "1", "--input", src + "/list.txt", d + "/NEW.LEX"}), "NEW.LEX"},
      {"add", tarn({"add", d + "/NEW.LEX", "hiddenone"}), "NEW.LEX"},
      {"add again", tarn({"add", d + "/NEW.LEX", "hiddentwo"}), "NEW.LEX"},
      {"remove", tarn({"remove", d + "/NEW.LEX", "hiddenone"}), "NEW.LEX"},
      {"merge", tarn({"merge", d + "/NEW.LEX", "-o", d + "/MERGED.LEX"}), "MERGED.LEX"},
      {"export", tarn({"export", "--to", "text", d + "/NEW.LEX", "-o", d + "/WORDS.TXT"}), "WORDS.TXT"},
  };
  std::set<std::string> expected = {"NEW.BAK"};
  std::vector<std::string> temporaries;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    watch.take();
    const Ran r = run(s.launch, 30);
    EXPECT_TRUE(r.exited(0)) << r.how();
    for (const Watch::Event& e : watch.take()) {
      if (!(e.mask & IN_CREATE) || e.name == s.target) continue;
      temporaries.push_back(e.name);
      EXPECT_TRUE(e.name[0] == '.' && e.name.find("tarn") != std::string::npos)
          << "built under a name that is not hidden: " << e.name;
      EXPECT_EQ(e.name.find(".BAK"), std::string::npos) << "built under a backup's name: " << e.name;
    }
    expected.insert(s.target);
    EXPECT_EQ(list_names(names_in(d)), list_names(expected)) << "something was left behind";
  }
  const std::set<std::string> distinct(temporaries.begin(), temporaries.end());
  EXPECT_EQ(distinct.size(), temporaries.size()) << "a temporary name came back: it has no random part";
  EXPECT_EQ(read_file(d + "/NEW.BAK"), backup) << "the user's backup was touched";
}

}  // namespace
