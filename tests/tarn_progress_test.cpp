// tarn convert's progress bar: drawn on standard error when that is a
// terminal, and then taken off again, so that standard output holds the
// report lines alone; never drawn when standard error is a file or a pipe.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"

namespace {

struct TerminalRun {
  int status = -1;
  std::string out;       // standard output, a pipe
  std::string terminal;  // what reached the terminal (standard error)
};

// Runs `tarn convert` in `dir` with standard error on a pseudo-terminal.
TerminalRun convert_on_a_terminal(const std::string& dir) {
  TerminalRun run;
  int out_pipe[2];
  if (::pipe(out_pipe) != 0) return run;
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::execl(TARN_EXE, TARN_EXE, "convert", "--jobs", "2", ".", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  // Both are read as they come: the terminal's buffer is small.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {terminal, POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.terminal};
  int open_count = 2;
  while (open_count > 0 && ::poll(fds, 2, 10000) > 0) {
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        into[i]->append(chunk, static_cast<size_t>(n));
      } else {
        // A terminal whose other side has gone reports EIO.
        ::close(fds[i].fd);
        fds[i].fd = -1;
        open_count--;
      }
    }
  }
  for (const pollfd& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void make_dictionaries(const TempDir& dir) {
  for (int i = 0; i < 12; i++) {
    write_file(dir.file("USER" + std::to_string(i) + ".LEX"), write_rev4_file(sample_words(3000, false)).bytes);
  }
}

TEST(TarnProgress, ABarOnATerminalOnlyAndNeverInTheReport) {
  TempDir on_terminal;
  make_dictionaries(on_terminal);
  TerminalRun t = convert_on_a_terminal(on_terminal.path());
  if (t.status == 127) GTEST_SKIP() << "cannot run tarn on a pseudo-terminal here";
  EXPECT_EQ(t.status, 0) << t.terminal;
  EXPECT_NE(t.terminal.find(" files"), std::string::npos) << "no bar on the terminal: " << t.terminal;
  EXPECT_NE(t.terminal.find("12/12"), std::string::npos) << t.terminal;
  EXPECT_NE(t.terminal.find('\r'), std::string::npos) << "the bar is not redrawn in place";

  TempDir piped;
  make_dictionaries(piped);
  RunResult p = run_program(TARN_EXE, {"convert", "--jobs", "2", "."}, piped.path());
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.err, "") << "a bar without a terminal";
  // The report is the same, whoever watches.
  EXPECT_EQ(t.out, p.out);
  EXPECT_EQ(t.out.find('\r'), std::string::npos);
}

}  // namespace
