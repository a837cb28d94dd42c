// tarn's writing commands where others act on the same files: concurrent
// edits of one dictionary under its lock, a lock held past --wait, devices
// and FIFOs under output names, an export's output replaced only with
// --force, signals in the middle of a build, the names a command makes
// beside its target, the size bound of create, an allocation failure, and
// root's work in folders other users control. The real binary runs each
// command.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "dictionary/insert.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"
#include "driver/convert.h"
#include "driver/new_dictionary.h"
#include "driver/temporary_file.h"
#include "library/side_file.h"
#include "language/language.h"
#include "support/test_files.h"
#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/word_set.h"

namespace {

RunResult run_tarn(const std::vector<std::string>& args) { return run_program(TARN_EXE, args); }

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string text_of(const std::string& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> listed(const std::string& path) {
  RunResult r = run_tarn({"list", "--sort", path});
  EXPECT_EQ(r.status, 0) << r.err;
  return lines_of(r.out);
}

bool sound(const std::string& path) { return run_tarn({"check", "--strict", path}).status == 0; }

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& [name, content] : snapshot(dir)) names.insert(name);
  return names;
}

// Makes `path` a dictionary of language 1 holding `words`.
void make_dictionary(const TempDir& scratch, const std::string& path, const std::vector<std::string>& words) {
  std::string list;
  for (const std::string& w : words) list += w + "\n";
  const std::string list_path = scratch.file("make-list.txt");
  write_text(list_path, list);
  ::unlink(path.c_str());
  RunResult r = run_tarn({"create", "--language", "1", "--input", list_path, path});
  ASSERT_EQ(r.status, 0) << r.err;
}

// The status of a finished child as a shell shows it: the exit status, or
// 128 + the signal that ended it (which then counts as a failure of the
// handlers, since tarn exits with 128 + the signal itself: -1 marks it).
int finish(pid_t pid, bool* killed = nullptr) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (killed != nullptr) *killed = WIFSIGNALED(status);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Starts tarn with `args`, standard input from `in` (-1: /dev/null), standard
// output and error to `out` and `err` (-1: /dev/null).
pid_t start_tarn(const std::vector<std::string>& args, int in = -1, int out = -1, int err = -1) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(in >= 0 ? in : null, 0);
    ::dup2(out >= 0 ? out : null, 1);
    ::dup2(err >= 0 ? err : null, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TARN_EXE));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TARN_EXE, argv.data());
    ::_exit(127);
  }
  return pid;
}

// The words 0..count-1 spelled in five small letters: all distinct, and
// each as short as a stored word gets, so that their dictionary is the
// densest one of its size.
std::string five_letters(int64_t n) {
  std::string w(5, 'a');
  for (int i = 4; i >= 0; i--) {
    w[static_cast<size_t>(i)] = static_cast<char>('a' + n % 26);
    n /= 26;
  }
  return w;
}

void write_five_letter_list(const std::string& path, int64_t count) {
  std::string text;
  text.reserve(static_cast<size_t>(count) * 6);
  for (int64_t i = 0; i < count; i++) text += five_letters(i) + "\n";
  write_text(path, text);
}

bool is_hidden_temporary(const std::string& name, const std::string& target) {
  static const std::regex random_part("[A-Za-z0-9]{6}");
  const std::string prefix = "." + target + ".tarn-";
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
         std::regex_match(name.substr(prefix.size()), random_part);
}

}  // namespace

TEST(TarnLocks, ConcurrentEditsOfOneFileLoseNoWord) {
  TempDir dir;
  TempDir scratch;
  const std::string path = dir.file("USER.LEX");
  make_dictionary(scratch, path, {"alpha", "beta"});
  std::set<std::string> expected = {"alpha", "beta"};
  auto word = [](int i) { return std::string("concurrent") + static_cast<char>('a' + i); };
  struct Round {
    const char* name;
    std::vector<std::pair<std::string, int>> edits;  // command, word number
  };
  std::vector<std::pair<std::string, int>> adds;
  std::vector<std::pair<std::string, int>> mixed;
  for (int i = 0; i < 20; i++) adds.push_back({"add", i});
  for (int i = 0; i < 10; i++) mixed.push_back({"remove", i});
  for (int i = 20; i < 26; i++) mixed.push_back({"add", i});
  const Round rounds[] = {{"20 additions at once", adds}, {"removals and additions at once", mixed}};
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.name);
    std::vector<pid_t> children;
    std::vector<std::string> logs;
    for (size_t i = 0; i < round.edits.size(); i++) {
      logs.push_back(scratch.file("err" + std::to_string(i)));
      const int err = ::open(logs.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const auto& [command, n] = round.edits[i];
      children.push_back(start_tarn({command, "--wait", "60", path, word(n)}, -1, -1, err));
      ::close(err);
    }
    for (size_t i = 0; i < children.size(); i++) {
      EXPECT_EQ(finish(children[i]), 0) << round.edits[i].first << " " << word(round.edits[i].second) << ": "
                                        << text_of(logs[i]);
    }
    for (const auto& [command, n] : round.edits) {
      if (command == "add") {
        expected.insert(word(n));
      } else {
        expected.erase(word(n));
      }
    }
    EXPECT_EQ(listed(path), std::vector<std::string>(expected.begin(), expected.end()));
    EXPECT_TRUE(sound(path));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"USER.LEX"});
  }
}

TEST(TarnLocks, ALockHeldPastTheWaitLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string path = dir.file("USER.LEX");
  const std::string other = dir.file("OTHER.LEX");
  const std::string list = dir.file("list.txt");
  make_dictionary(dir, other, {"gamma", "delta"});
  write_text(list, "gamma\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"add", {"add", "--wait", "1", path, "gamma"}},
      {"remove", {"remove", "--wait", "0", path, "alpha"}},
      {"create --force", {"create", "--force", "--wait", "0.5", "--language", "1", "--input", list, path}},
      {"merge --force", {"merge", "--force", "--wait", "1", other, "-o", path}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_dictionary(dir, path, {"alpha", "beta"});
    const auto before = snapshot(dir.path());
    // Close-on-exec: a tarn started here must not hold the lock as well.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    RunResult held = run_tarn(c.args);
    EXPECT_EQ(held.status, 7);
    EXPECT_EQ(held.err, "tarn: " + path + ": in use by another program; it is unchanged\n");
    EXPECT_EQ(held.out, "");
    EXPECT_EQ(snapshot(dir.path()), before);
    // Released in the middle of a wait: the command goes on.
    std::vector<std::string> waiting = c.args;
    waiting[std::find(waiting.begin(), waiting.end(), "--wait") - waiting.begin() + 1] = "30";
    const pid_t pid = start_tarn(waiting);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(snapshot(dir.path()), before) << "nothing is done while the lock is held";
    ::close(fd);
    EXPECT_EQ(finish(pid), 0);
    EXPECT_NE(read_file(path), before.at("USER.LEX"));
    EXPECT_TRUE(sound(path));
  }
}

TEST(TarnOutputs, ADeviceOrFifoUnderAnOutputNameStaysWhatItIs) {
  TempDir dir;
  const std::string source = dir.file("SRC.LEX");
  const std::string list = dir.file("list.txt");
  make_dictionary(dir, source, {"alpha", "beta"});
  write_text(list, "gamma\n");
  struct Kind {
    const char* name;
    mode_t type;
    dev_t device;
  };
  std::vector<Kind> kinds = {{"FIFO", S_IFIFO, 0}};
  if (::geteuid() == 0) {
    kinds.push_back({"NULLDEV", S_IFCHR, makedev(1, 3)});
  } else {
    RecordProperty("devices", "not root: no character device is made, only the FIFO is tried");
  }
  for (const Kind& k : kinds) {
    const std::string out = dir.file(k.name);
    ASSERT_EQ(::mknod(out.c_str(), k.type | 0666, k.device), 0) << std::strerror(errno);
    const struct {
      std::vector<std::string> args;
      int status;
    } cases[] = {
        {{"create", "--language", "1", "--input", list, out}, 4},
        {{"create", "--force", "--language", "1", "--input", list, out}, 4},
        {{"merge", source, "-o", out}, 4},
        {{"merge", "--force", source, "-o", out}, 4},
        {{"add", out, "gamma"}, 3},
        {{"remove", out, "alpha"}, 3},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(k.name) + " " + c.args[0] + " " + c.args[1]);
      const auto before = names_in(dir.path());
      RunResult r = run_tarn(c.args);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.err, "tarn: " + out + ": not a regular file; it is unchanged\n");
      struct stat st;
      ASSERT_EQ(::lstat(out.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, k.type);
      EXPECT_EQ(st.st_rdev, k.device);
      EXPECT_EQ(names_in(dir.path()), before);
    }
  }
  // export writes into them as they stand.
  const std::string expected = run_tarn({"export", "--to", "text", source}).out;
  ASSERT_EQ(expected, "beta\nalpha\n");
  std::string read_back;
  std::thread reader([&]() {
    const int fd = ::open(dir.file("FIFO").c_str(), O_RDONLY);
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) read_back.append(buffer, static_cast<size_t>(n));
    ::close(fd);
  });
  RunResult fifo = run_tarn({"export", "--to", "text", source, "-o", dir.file("FIFO")});
  reader.join();
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(read_back, expected);
  for (const std::string& device : {std::string("/dev/null"), dir.file("NULLDEV")}) {
    if (!exists(device)) continue;
    RunResult r = run_tarn({"export", "--to", "text", source, "-o", device});
    EXPECT_EQ(r.status, 0) << device << r.err;
    struct stat st;
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
  }
  EXPECT_TRUE(S_ISFIFO(([&]() {
    struct stat st = {};
    ::lstat(dir.file("FIFO").c_str(), &st);
    return st.st_mode;
  })()));
}

TEST(TarnOutputs, StandardOutputByNameInAPipeAndOnATerminal) {
  TempDir dir;
  const std::string source = dir.file("SRC.LEX");
  make_dictionary(dir, source, {"alpha", "beta", "Gamma"});
  const std::string expected = run_tarn({"export", "--to", "text", source}).out;
  ASSERT_EQ(lines_of(expected).size(), 3u);
  // run_program's standard output is a pipe.
  for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    RunResult r = run_tarn({"export", "--to", "text", source, "-o", name});
    EXPECT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(r.out, expected) << name;
  }
  // A terminal: the far side of a pseudo-terminal, in raw mode so that the
  // bytes come through as written.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  struct termios raw;
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  for (const std::string& name : {std::string("/dev/stdout"), terminal}) {
    const pid_t pid = start_tarn({"export", "--to", "text", source, "-o", name}, -1, slave, -1);
    EXPECT_EQ(finish(pid), 0) << name;
    std::string got;
    char buffer[256];
    while (got.size() < expected.size()) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) break;
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, expected) << name;
  }
  // More than a terminal holds at once: the writer waits for its reader.
  const std::string big = dir.file("BIG.LEX");
  std::vector<std::string> many;
  for (int64_t i = 0; i < 30000; i++) many.push_back(five_letters(i));
  make_dictionary(dir, big, many);
  const std::string all = run_tarn({"export", "--to", "text", big}).out;
  ASSERT_GT(all.size(), 100000u);
  std::string got;
  std::thread reader([&]() {
    char buffer[4096];
    while (got.size() < all.size()) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 10000) != 1) break;
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
      // A slow reader.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  RunResult r = run_tarn({"export", "--to", "text", big, "-o", terminal});
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(got == all) << got.size() << " of " << all.size() << " bytes";
  struct stat st;
  ASSERT_EQ(::lstat(terminal.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ::close(slave);
  ::close(master);
}

TEST(TarnOutputs, AnExportReplacesAFileOnlyWithForceKeepingItsModeAndLinks) {
  TempDir dir;
  const std::string source = dir.file("SRC.LEX");
  make_dictionary(dir, source, {"alpha", "beta"});
  const std::string words = "beta\nalpha\n";
  const std::string out = dir.file("out.txt");
  const std::string real = dir.file("real.txt");
  const std::string link = dir.file("link.txt");
  const std::string dangling = dir.file("dangling.txt");
  const std::string made = dir.file("made.txt");
  auto mode_of = [](const std::string& path) {
    struct stat st = {};
    ::lstat(path.c_str(), &st);
    return st.st_mode;
  };
  const bool root = ::geteuid() == 0;

  write_text(out, "old\n");
  ::chmod(out.c_str(), 0600);
  if (root) {
    ASSERT_EQ(::chown(out.c_str(), 4321, 4322), 0);
  }
  RunResult refused = run_tarn({"export", "--to", "text", source, "-o", out});
  EXPECT_EQ(refused.status, 4);
  EXPECT_EQ(refused.err, "tarn: " + out + ": exists already (--force replaces it)\n");
  EXPECT_EQ(text_of(out), "old\n");
  RunResult forced = run_tarn({"export", "--to", "text", "--force", source, "-o", out});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(text_of(out), words);
  EXPECT_EQ(mode_of(out) & 07777, 0600u);
  if (root) {
    struct stat st;
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }

  // A link is followed: the file it leads to is replaced, the link stays.
  write_text(real, "old\n");
  ::chmod(real.c_str(), 0640);
  ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
  EXPECT_EQ(run_tarn({"export", "--to", "text", source, "-o", link}).status, 4);
  EXPECT_EQ(text_of(real), "old\n");
  EXPECT_EQ(run_tarn({"export", "--to", "text", "--force", source, "-o", link}).status, 0);
  EXPECT_TRUE(S_ISLNK(mode_of(link)));
  EXPECT_EQ(text_of(real), words);
  EXPECT_EQ(mode_of(real) & 07777, 0640u);
  // A link to nothing: the file it names is made.
  ASSERT_EQ(::symlink("made.txt", dangling.c_str()), 0);
  EXPECT_EQ(run_tarn({"export", "--to", "text", source, "-o", dangling}).status, 0);
  EXPECT_TRUE(S_ISLNK(mode_of(dangling)));
  EXPECT_EQ(text_of(made), words);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(mode_of(made) & 07777, 0666u & ~mask) << "a new file: 0666 less the umask";

  // A read-only file is not replaced, even with --force.
  ::chmod(out.c_str(), 0444);
  RunResult read_only = run_tarn({"export", "--to", "aspell", "--force", source, "-o", out});
  EXPECT_EQ(read_only.status, 4);
  EXPECT_EQ(read_only.err, "tarn: " + out + ": is read-only; it is unchanged\n");
  EXPECT_EQ(text_of(out), words);
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{"SRC.LEX", "make-list.txt", "out.txt", "real.txt", "link.txt", "dangling.txt",
                                   "made.txt"}))
      << "no hidden file stays";
}

namespace {

// Every name that appeared in a directory while a command ran (created,
// or renamed into it), in order.
class NamesMade {
 public:
  explicit NamesMade(const std::string& dir) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~NamesMade() { ::close(fd_); }
  bool ok() const { return fd_ >= 0; }

  std::vector<std::string> take() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len > 0) names.emplace_back(e->name);
        p += sizeof(inotify_event) + e->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

}  // namespace

TEST(TarnWriters, EveryNameMadeIsTheTargetOrAHiddenOneBesideIt) {
  TempDir dir;
  TempDir work;
  const std::string source = dir.file("SRC.LEX");
  const std::string list = dir.file("list.txt");
  make_dictionary(dir, source, {"alpha", "beta"});
  write_text(list, "gamma\ndelta\n");
  const std::string out = work.file("USER.LEX");
  const std::string text = work.file("USER.pws");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string target;  // the name in `work`
  } steps[] = {
      {"create", {"create", "--language", "1", "--input", list, out}, "USER.LEX"},
      {"create --force", {"create", "--force", "--language", "1", "--input", list, out}, "USER.LEX"},
      {"add", {"add", out, "epsilon"}, "USER.LEX"},
      {"remove", {"remove", out, "gamma"}, "USER.LEX"},
      {"merge --force", {"merge", "--force", source, out, "-o", out}, "USER.LEX"},
      {"export", {"export", "--to", "aspell", out, "-o", text}, "USER.pws"},
      {"export --force", {"export", "--to", "text", "--force", out, "-o", text}, "USER.pws"},
      {"merge", {"merge", source, "-o", work.file("NEW.LEX")}, "NEW.LEX"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    NamesMade names(work.path());
    ASSERT_TRUE(names.ok());
    RunResult r = run_tarn(s.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> made = names.take();
    bool hidden = false;
    for (const std::string& name : made) {
      EXPECT_EQ(name.find("BAK"), std::string::npos) << name;
      if (is_hidden_temporary(name, s.target)) {
        hidden = true;
      } else {
        EXPECT_EQ(name, s.target) << "a name that is neither the target nor hidden";
      }
    }
    EXPECT_TRUE(hidden) << "the new file is built under a hidden name beside the target";
    EXPECT_EQ(made.back(), s.target) << "the last name made is the target's";
  }
  EXPECT_EQ(names_in(work.path()), (std::set<std::string>{"USER.LEX", "USER.pws", "NEW.LEX"}));
  EXPECT_EQ(listed(out), (std::vector<std::string>{"alpha", "beta", "delta", "epsilon"}));
}

TEST(TarnSignals, AnInterruptedCreateLeavesOnlyTheTarget) {
  TempDir lists;
  const std::string big = lists.file("big.txt");
  write_five_letter_list(big, 1000000);
  enum class When { reading, building };
  const struct {
    int sig;
    When when;
    bool existing;  // OUT exists and --force replaces it
  } cases[] = {
      {SIGINT, When::reading, false},  {SIGTERM, When::reading, true},  {SIGHUP, When::reading, false},
      {SIGINT, When::building, false}, {SIGTERM, When::building, false}, {SIGINT, When::building, true},
      {SIGTERM, When::building, true}, {SIGHUP, When::building, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.when == When::reading ? " while reading" : " while building") +
                 (c.existing ? ", replacing" : ", new"));
    TempDir dir;
    const std::string out = dir.file("OUT.LEX");
    if (c.existing) make_dictionary(lists, out, {"old", "words"});
    const auto before = snapshot(dir.path());
    std::vector<std::string> args = {"create", "--language", "1"};
    if (c.existing) args.push_back("--force");
    int feed[2] = {-1, -1};
    pid_t pid;
    if (c.when == When::reading) {
      // A list that never ends until the signal: its first lines are taken
      // (tarn is running), the rest never comes.
      ASSERT_EQ(::pipe(feed), 0);
      args.insert(args.end(), {"--input", "-", out});
      pid = start_tarn(args, feed[0]);
      ::close(feed[0]);
      const std::string lines = "alpha\nbeta\ngamma\n";
      ASSERT_EQ(::write(feed[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
      for (int waited = 0; waited < 10000; waited++) {
        int unread = 0;
        ASSERT_EQ(::ioctl(feed[1], FIONREAD, &unread), 0);
        if (unread == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else {
      args.insert(args.end(), {"--input", big, out});
      pid = start_tarn(args);
      // Until its new file is there beside OUT.
      bool seen = false;
      for (int waited = 0; waited < 60000 && !seen; waited++) {
        for (const std::string& name : names_in(dir.path())) seen = seen || is_hidden_temporary(name, "OUT.LEX");
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(seen) << "the build was never seen";
    }
    ASSERT_EQ(::kill(pid, c.sig), 0);
    bool killed = false;
    EXPECT_EQ(finish(pid, &killed), 128 + c.sig);
    EXPECT_FALSE(killed) << "tarn ends itself, after removing its file";
    if (feed[1] >= 0) ::close(feed[1]);
    EXPECT_EQ(snapshot(dir.path()), before) << "only the target as it was (or nothing)";
  }
}

TEST(TarnCreate, ASizeBoundRefusesAListTooLargeBeforeItsEnd) {
  // The bound is a true lower bound: no dictionary the engine writes is
  // smaller than it says, down to the densest words.
  conversion_reset();
  TempDir dir;
  for (int64_t count : {0, 1, 169, 170, 171, 28900, 50000}) {
    std::vector<WordEntry> entries;
    for (int64_t i = 0; i < count; i++) {
      WordEntry e{std::string(), 0, i};
      ASSERT_EQ(tarn::Speller(1).judge(five_letters(i), &e), WordVerdict::stored);
      entries.push_back(e);
    }
    word_entries_settle(&entries, nullptr, nullptr);
    const std::string path = dir.file("D" + std::to_string(count) + ".LEX");
    tarn::TargetOptions options;
    options.may_be_absent = true;
    std::unique_ptr<tarn::Target> target;
    ASSERT_TRUE(tarn::Target::open(path, options, &target).ok());
    ASSERT_FALSE(target->exists());
    ASSERT_TRUE(tarn::write_entries(entries, target.get(), tarn::WriteKind::create, 1).ok());
    target.reset();
    const int64_t blocks = static_cast<int64_t>(read_file(path).size()) / 1024;
    EXPECT_LE(dictionary_blocks_at_least(count), blocks) << count << " words";
  }
  EXPECT_EQ(dictionary_blocks_at_least(0), 1);
  EXPECT_EQ(dictionary_blocks_at_least(169), 1) << "169 words and the sentinel fill one node";
  EXPECT_EQ(dictionary_blocks_at_least(170), 3) << "one more needs two leaves and a root";

  // A list without end is refused once its words alone pass the limit: the
  // lines after are never read.
  int64_t too_many = 0;
  while (dictionary_blocks_at_least(too_many) <= 32768) too_many += 1000;
  const int64_t planned = too_many * 2;
  const std::string out = dir.file("HUGE.LEX");
  int feed[2];
  ASSERT_EQ(::pipe(feed), 0);
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  const pid_t pid = start_tarn({"create", "--language", "1", "--input", "-", out}, feed[0], -1, err[1]);
  ::close(feed[0]);
  ::close(err[1]);
  void (*before)(int) = ::signal(SIGPIPE, SIG_IGN);
  int64_t written = 0;
  std::string chunk;
  for (int64_t i = 0; i < planned; i++) {
    chunk += five_letters(i) + "\n";
    if (chunk.size() < 60000 && i + 1 < planned) continue;
    if (!write_fully(feed[1], chunk)) break;
    written = i + 1;
    chunk.clear();
  }
  ::close(feed[1]);
  ::signal(SIGPIPE, before);
  std::string message;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(err[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(n));
  ::close(err[0]);
  EXPECT_EQ(finish(pid), 4);
  EXPECT_EQ(message, "tarn: " + out + ": more words than a dictionary can hold: at most 32,768 blocks; it is not written\n");
  EXPECT_LT(written, too_many + 100000) << "the list was read on after the bound was passed";
  EXPECT_GE(written, too_many - 20000);
  EXPECT_FALSE(exists(out));

  conversion_reset();
}

TEST(TarnCreate, TheSizeBoundCountsEachWordOnce) {
  // Three blocks hold two leaves of 170 entries under a root: 339 words
  // and the sentinel; the 340th word needs a fourth block.
  conversion_reset();
  auto entry = [](int64_t word, int64_t origin) {
    WordEntry e{std::string(), 0, origin};
    EXPECT_EQ(tarn::Speller(1).judge(five_letters(word), &e), WordVerdict::stored);
    return e;
  };
  struct Dropped {
    int64_t count = 0;
    bool kept_first = true;
  } dropped;
  auto note = [](void* context, const WordEntry& kept, const WordEntry& gone, bool) {
    auto* d = static_cast<Dropped*>(context);
    d->count++;
    d->kept_first = d->kept_first && kept.origin < gone.origin;
  };
  SizeBound bound(3);
  EXPECT_EQ(bound.too_many(), 340);
  std::vector<WordEntry> entries;
  int64_t origin = 0;
  // 339 words given over and over: never too many.
  for (int round = 0; round < 30; round++) {
    for (int64_t w = 0; w < 339; w++) {
      entries.push_back(entry(w, origin++));
      ASSERT_FALSE(bound.passed(&entries, note, &dropped)) << "round " << round << " word " << w;
    }
  }
  word_entries_settle(&entries, note, &dropped);
  EXPECT_EQ(entries.size(), 339u);
  EXPECT_EQ(dropped.count, 29 * 339);
  EXPECT_TRUE(dropped.kept_first) << "the first line of a word is the one kept";
  // One word more is, found at the next look, while more repetitions come.
  entries.push_back(entry(339, origin++));
  bool passed = bound.passed(&entries, note, &dropped);
  int64_t more = 0;
  while (!passed && more < 10000) {
    entries.push_back(entry(more % 339, origin++));
    passed = bound.passed(&entries, note, &dropped);
    more++;
  }
  EXPECT_TRUE(passed);
  EXPECT_LE(more, 340) << "the next look comes within as many entries as the limit allows words";
  conversion_reset();
}

TEST(TarnCreate, TheBuildReachingTheBlockLimitNamesIt) {
  conversion_reset();
  TempDir dir;
  std::vector<WordEntry> entries;
  for (int64_t i = 0; i < 5000; i++) {
    WordEntry e{std::string(), 0, i};
    ASSERT_EQ(tarn::Speller(1).judge(five_letters(i), &e), WordVerdict::stored);
    entries.push_back(e);
  }
  word_entries_settle(&entries, nullptr, nullptr);
  for (const bool existing : {false, true}) {
    const std::string path = dir.file("OUT.LEX");
    if (existing) write_text(path, "old");
    tarn::TargetOptions options;
    options.may_be_absent = true;
    options.lock = true;
    std::unique_ptr<tarn::Target> target;
    ASSERT_TRUE(tarn::Target::open(path, options, &target).ok());
    ASSERT_EQ(target->exists(), existing);
    dict_insert_limit_blocks(9);
    const tarn::Status written = tarn::write_entries(
        entries, target.get(), existing ? tarn::WriteKind::replace : tarn::WriteKind::create, 1);
    target.reset();
    EXPECT_EQ(written.code, tarn::Code::too_many);
    EXPECT_EQ(word_write_failure(written, existing),
              std::string("more words than a dictionary can hold: at most 32,768 blocks; ") +
                  (existing ? "it is unchanged" : "it is not written"));
    EXPECT_EQ(names_in(dir.path()), existing ? std::set<std::string>{"OUT.LEX"} : std::set<std::string>{});
    if (existing) {
      EXPECT_EQ(text_of(path), "old");
    }
  }
  conversion_reset();
}

#if defined(__SANITIZE_ADDRESS__)
#define TARN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_UNDER_ASAN 1
#endif
#endif

TEST(TarnMemory, AnAllocationFailureIsOutOfMemoryAndChangesNothing) {
#ifdef TARN_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  TempDir dir;
  const std::string big_list = dir.file("big.txt");
  const std::string long_list = dir.file("long.txt");
  const std::string small_list = dir.file("small.txt");
  write_five_letter_list(big_list, 2000000);
  // create keeps its words prefix-compressed, two million five-letter words
  // in a few bytes each: the list that outgrows the limit is of three
  // million words of 24 letters each, which share little.
  {
    std::string text;
    uint64_t state = 88172645463325252u;
    for (int i = 0; i < 3000000; i++) {
      for (int c = 0; c < 24; c++) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        text.push_back(static_cast<char>('a' + state % 26));
      }
      text.push_back('\n');
    }
    write_text(long_list, text);
  }
  write_text(small_list, "alpha\nbeta\n");
  const std::string big = dir.file("BIG.LEX");
  ASSERT_EQ(run_tarn({"create", "--language", "1", "--input", big_list, big}).status, 0);
  // 64 MB of address space: enough for tarn and a small list, not for two
  // million words in memory.
  auto limited = [](const std::vector<std::string>& args) {
    std::string command = "ulimit -v 65536 && exec " + std::string(TARN_EXE);
    for (const std::string& a : args) command += " '" + a + "'";
    return run_program("/bin/sh", {"-c", command});
  };
  RunResult small = limited({"create", "--language", "1", "--input", small_list, dir.file("SMALL.LEX")});
  ASSERT_EQ(small.status, 0) << "the limit leaves room for a small run: " << small.err;
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"create", {"create", "--language", "1", "--input", long_list, dir.file("NEW.LEX")}},
      {"create --force", {"create", "--force", "--language", "1", "--input", long_list, big}},
      {"remove", {"remove", big, "aaaaa"}},
      {"merge", {"merge", big, big, "-o", dir.file("NEW.LEX")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = snapshot(dir.path());
    RunResult r = limited(c.args);
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err, "tarn: out of memory\n");
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  // An addition goes into a copy of the file without reading its words
  // into memory: the same limit holds it.
  RunResult added = limited({"add", big, "zzzzzz"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(run_tarn({"list", big}).out.find("zzzzzz\n") != std::string::npos, true);
  EXPECT_EQ(run_tarn({"check", "--strict", big}).status, 0);
  // An export streams the words: the same limit holds it, and the list is
  // the one written without a limit.
  ASSERT_EQ(run_tarn({"export", "--to", "aspell", big, "-o", dir.file("free.pws")}).status, 0);
  RunResult exported = limited({"export", "--to", "aspell", big, "-o", dir.file("big.pws")});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(read_file(dir.file("big.pws")), read_file(dir.file("free.pws")));
#endif
}

TEST(TarnRoot, WorkInAFolderAnotherUserControlsIsDoneWithHerRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir top;
  const std::string list = top.file("list.txt");
  write_text(list, "alpha\nbeta\n");
  ::chmod(list.c_str(), 0644);
  // Her folder, and a shared scratch folder.
  const std::string hers = top.file("hers");
  const std::string shared = top.file("shared");
  ASSERT_EQ(::mkdir(hers.c_str(), 0755), 0);
  ASSERT_EQ(::chown(hers.c_str(), 4321, 4321), 0);
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ::chmod(top.path().c_str(), 0755);
  const std::string mine = hers + "/USER.LEX";
  make_dictionary(top, mine, {"alpha"});
  ASSERT_EQ(::chown(mine.c_str(), 4321, 4321), 0);
  // Root's own files, put there by root.
  const std::string planted = hers + "/ROOTS.LEX";
  const std::string scratch = shared + "/ROOTS.LEX";
  for (const std::string& path : {planted, scratch}) {
    make_dictionary(top, top.file("ROOTS.LEX"), {"alpha"});
    ASSERT_EQ(::rename(top.file("ROOTS.LEX").c_str(), path.c_str()), 0);
  }

  auto owner = [](const std::string& path) {
    struct stat st = {};
    ::lstat(path.c_str(), &st);
    return st.st_uid;
  };
  // Her files are changed and made as hers.
  RunResult add = run_tarn({"add", mine, "gamma"});
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(owner(mine), 4321u);
  EXPECT_EQ(listed(mine), (std::vector<std::string>{"alpha", "gamma"}));
  RunResult create = run_tarn({"create", "--language", "1", "--input", list, hers + "/NEW.LEX"});
  EXPECT_EQ(create.status, 0) << create.err;
  EXPECT_EQ(owner(hers + "/NEW.LEX"), 4321u);
  RunResult exported = run_tarn({"export", "--to", "text", mine, "-o", hers + "/words.txt"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(owner(hers + "/words.txt"), 4321u);

  // Root's files where others control the way are refused, unchanged.
  const struct {
    std::string file;
    std::string why;
  } refused[] = {
      {planted, "owned by root in a directory uid 4321 controls"},
      {scratch, "owned by root in a directory others can write"},
  };
  for (const auto& r : refused) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"add", r.file, "delta"}, std::vector<std::string>{"remove", r.file, "alpha"},
          std::vector<std::string>{"create", "--force", "--language", "1", "--input", list, r.file}}) {
      SCOPED_TRACE(args[0] + " " + r.file);
      const Bytes before = read_file(r.file);
      RunResult result = run_tarn(args);
      EXPECT_EQ(result.status, 3);
      EXPECT_EQ(result.err, "tarn: " + r.file + ": " + r.why + "; it is unchanged\n");
      EXPECT_EQ(read_file(r.file), before);
      EXPECT_EQ(owner(r.file), 0u);
    }
  }
}

TEST(HiddenFile, ASignalRemovesIt) {
  // In a child, as in tarn: the cleanup signals caught, the hidden file
  // made; the signal removes it and ends the process with 128 + the signal.
  // A signal ignored leaves the file to be committed whole.
  const struct {
    int sig;
    bool ignored;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGPIPE, false}, {SIGHUP, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignored ? ", ignored" : ""));
    TempDir dir;
    const pid_t pid = ::fork();
    if (pid == 0) {
      temporary_file_catch_signals();
      if (c.ignored) ::signal(c.sig, SIG_IGN);
      const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
      tarn::HiddenFile file;
      if (tarn::hidden_file_begin(&file, directory, "words.txt") != 0) ::_exit(90);
      if (!write_fully(file.fd, "alpha\n")) ::_exit(91);
      ::raise(c.sig);
      const bool kept = tarn::hidden_file_commit(&file, nullptr, nullptr) == 0;
      ::_exit(kept ? 0 : 92);
    }
    bool killed = false;
    const int status = finish(pid, &killed);
    EXPECT_FALSE(killed);
    if (c.ignored) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"words.txt"});
      EXPECT_EQ(text_of(dir.file("words.txt")), "alpha\n");
    } else {
      EXPECT_EQ(status, 128 + c.sig);
      EXPECT_EQ(names_in(dir.path()), std::set<std::string>{});
    }
  }
  // Abandoned, the file is gone and no longer noted: a later signal has
  // nothing to remove, and a file of that name made since stays.
  TempDir dir;
  const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  tarn::HiddenFile file;
  ASSERT_EQ(tarn::hidden_file_begin(&file, directory, "a.txt"), 0);
  const std::string temporary = file.temporary;
  tarn::hidden_file_abandon(&file);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{});
  write_file(dir.file(temporary), {'m', 'i', 'n', 'e'});
  temporary_file_discard();
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{temporary});
  ::close(directory);
}
