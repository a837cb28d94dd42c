// The workers of `tarn convert`: one forked process per file, its outcome
// sent back over a pipe, the outcomes handed on in the files' order.

#include "tools/tarn/batch_convert.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "driver/messages.h"
#include "driver/status.h"
#include "tools/lib/files.h"
#include "tools/tarn/left_out_file.h"
#include "tools/tarn/text.h"

namespace {

// ---- What a worker sends: numbers and length-prefixed byte strings -------

struct Message {
  std::string bytes;
  void number(int64_t n) { bytes.append(reinterpret_cast<const char*>(&n), sizeof n); }
  void text(const std::string& s) {
    number(static_cast<int64_t>(s.size()));
    bytes += s;
  }
};

struct MessageReader {
  const std::string& bytes;
  size_t at = 0;
  bool ok = true;
  int64_t number() {
    int64_t n = 0;
    if (bytes.size() - at < sizeof n) {
      ok = false;
      return 0;
    }
    std::memcpy(&n, bytes.data() + at, sizeof n);
    at += sizeof n;
    return n;
  }
  std::string text() {
    const int64_t n = number();
    if (!ok || n < 0 || static_cast<uint64_t>(n) > bytes.size() - at) {
      ok = false;
      return std::string();
    }
    std::string s = bytes.substr(at, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
    return s;
  }
};

Message encode(const FileOutcome& o) {
  Message m;
  const ConvertReport& r = o.report;
  m.number(static_cast<int64_t>(r.detection.revision));
  m.number(r.detection.source_language);
  m.number(static_cast<int64_t>(r.result));
  m.number(r.status);
  m.number(r.words_read);
  m.number(r.words_written);
  m.number(r.words_left_out);
  m.number(r.words_merged);
  m.text(r.temporary);
  m.number(static_cast<int64_t>(r.lines.size()));
  for (const std::string& line : r.lines) m.text(line);
  m.number(static_cast<int64_t>(o.left_out.size()));
  for (const LeftOutWord& w : o.left_out) {
    m.text(w.word);
    m.number(static_cast<int64_t>(w.reason));
  }
  m.text(o.left_out_file);
  m.text(o.problem);
  m.number(o.left_out_unwritable ? 1 : 0);
  return m;
}

bool decode(const std::string& bytes, FileOutcome* o) {
  MessageReader in{bytes};
  ConvertReport& r = o->report;
  r.detection.revision = static_cast<Revision>(in.number());
  r.detection.source_language = static_cast<int16_t>(in.number());
  r.result = static_cast<ConvertResult>(in.number());
  r.status = static_cast<int>(in.number());
  r.words_read = static_cast<int32_t>(in.number());
  r.words_written = static_cast<int32_t>(in.number());
  r.words_left_out = static_cast<int32_t>(in.number());
  r.words_merged = static_cast<int32_t>(in.number());
  r.temporary = in.text();
  for (int64_t n = in.number(); in.ok && n > 0; n--) r.lines.push_back(in.text());
  for (int64_t n = in.number(); in.ok && n > 0; n--) {
    std::string word = in.text();
    o->left_out.push_back(LeftOutWord{std::move(word), static_cast<LeftOutReason>(in.number())});
  }
  o->left_out_file = in.text();
  o->problem = in.text();
  o->left_out_unwritable = in.number() != 0;
  return in.ok && in.at == bytes.size();
}

FileOutcome failed_outcome(const FoundFile& file) {
  FileOutcome o;
  o.report = ConvertReport{file.detection, ConvertResult::failed, 0, {}, {}, {}, {}, 0, 0, 0, 0};
  return o;
}

// ---- The worker ---------------------------------------------------------------

struct Worker {
  const FoundFile& file;
  const BatchOptions& options;
  std::string cwd;
  int fd;  // the pipe to the parent
  FileOutcome outcome;
  LeftOutFile left_out;
};

[[noreturn]] void report_and_exit(Worker& w) {
  _exit(write_fully(w.fd, encode(w.outcome).bytes) ? 0 : 1);
}

// The left-out words cannot be written: the conversion is given up before
// anything replaces the source. The new dictionary under construction is
// this conversion's own file (created exclusively before the first word was
// read), so it goes with it.
[[noreturn]] void give_up(Worker& w, const std::string& error) {
  w.outcome.problem = "can't write the words left out: " + error + "; the file is unchanged";
  w.outcome.left_out_unwritable = true;
  w.outcome.report.result = ConvertResult::failed;
  if (!w.outcome.report.temporary.empty()) ::unlink(w.outcome.report.temporary.c_str());
  left_out_close(&w.left_out, true);
  report_and_exit(w);
}

void note_left_out(void* context, const uint8_t* word, LeftOutReason reason) {
  Worker& w = *static_cast<Worker*>(context);
  std::string utf8 = text_to_utf8(reinterpret_cast<const char*>(word));
  if (!w.options.left_out_dir.empty()) {
    std::string error;
    if (w.left_out.fd < 0 &&
        !left_out_open(&w.left_out, left_out_name(w.options.left_out_dir, w.cwd, w.file.path), &error)) {
      give_up(w, error);
    }
    if (!left_out_write(&w.left_out, utf8, reason, &error)) give_up(w, error);
  }
  w.outcome.left_out.push_back(LeftOutWord{std::move(utf8), reason});
}

[[noreturn]] void work(const FoundFile& file, const BatchOptions& options, const std::string& cwd, int fd) {
  Worker w{file, options, cwd, fd, FileOutcome{}, LeftOutFile{}};
  ConvertOptions convert;
  convert.dry_run = options.dry_run;
  convert.left_out = note_left_out;
  convert.context = &w;
  convert_file(file.path, convert, &w.outcome.report);
  // The words are kept wherever a converted dictionary now stands: in the
  // file's place, or beside a read-only file under the temporary name.
  const ConvertReport& r = w.outcome.report;
  const bool kept = r.result == ConvertResult::converted ||
                    (!r.lines.empty() && r.lines.back().rfind(msg::read_only, 0) == 0);
  left_out_close(&w.left_out, !kept);
  if (kept) w.outcome.left_out_file = w.left_out.path;
  report_and_exit(w);
}

// ---- The parent -----------------------------------------------------------

// The temporary name a file's conversion is built under depends on its
// directory and its name up to the last '.'; files sharing those are run
// one at a time.
std::string temporary_key(const std::string& path) {
  std::string real = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    real = resolved;
    std::free(resolved);
  }
  const size_t slash = real.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = real.rfind('.');
  std::string key = dot == std::string::npos || dot < start ? real : real.substr(0, dot);
  for (size_t i = start; i < key.size(); i++) key[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
  return key;
}

struct Running {
  size_t index;
  pid_t pid;
  int fd;
  std::string bytes;
};

std::string current_directory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

FileOutcome collect(const FoundFile& file, Running& r) {
  int status = 0;
  while (::waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
  }
  FileOutcome o;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && decode(r.bytes, &o)) return o;
  o = failed_outcome(file);
  o.problem = WIFSIGNALED(status) ? "the conversion's process was ended by signal " + std::to_string(WTERMSIG(status))
                                  : "the conversion's process ended without a result";
  return o;
}

}  // namespace

void batch_convert(const std::vector<FoundFile>& files, const BatchOptions& options,
                   const std::function<void(size_t, const FileOutcome&)>& done,
                   const std::function<void(const BatchProgress&)>& progress) {
  const auto start = std::chrono::steady_clock::now();
  const std::string cwd = current_directory();
  BatchProgress p{0, files.size(), 0, 0, 0, 0.0};
  for (const FoundFile& f : files) p.bytes_total += f.size;

  // Per temporary name the files waiting, in order; the first of each is
  // ready whenever no file of its name runs.
  std::map<std::string, std::deque<size_t>> waiting;
  std::vector<std::string> keys(files.size());
  std::set<size_t> ready;
  for (size_t i = 0; i < files.size(); i++) {
    keys[i] = temporary_key(files[i].path);
    std::deque<size_t>& queue = waiting[keys[i]];
    if (queue.empty()) ready.insert(i);
    queue.push_back(i);
  }

  std::vector<std::optional<FileOutcome>> outcomes(files.size());
  size_t next_out = 0;
  std::vector<Running> running;

  auto finish = [&](size_t index, FileOutcome outcome) {
    p.files_done++;
    p.words_done += outcome.report.words_read;
    p.bytes_done += files[index].size;
    outcomes[index] = std::move(outcome);
    std::deque<size_t>& queue = waiting[keys[index]];
    queue.pop_front();
    if (!queue.empty()) ready.insert(queue.front());
    while (next_out < files.size() && outcomes[next_out].has_value()) {
      done(next_out, *outcomes[next_out]);
      outcomes[next_out].reset();
      next_out++;
    }
  };
  auto tell_progress = [&]() {
    if (!progress) return;
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress(p);
  };

  while (next_out < files.size()) {
    while (!ready.empty() && static_cast<int>(running.size()) < options.jobs) {
      const size_t index = *ready.begin();
      ready.erase(ready.begin());
      const FoundFile& file = files[index];
      if (!file.run) {
        FileOutcome o = failed_outcome(file);
        o.report.status = EXIT_CANT_OPEN;
        o.report.lines = {msg::cant_open, file.path};
        finish(index, std::move(o));
        continue;
      }
      int pipe_fds[2];
      pid_t pid = -1;
      if (::pipe(pipe_fds) == 0) {
        pid = ::fork();
        if (pid < 0) {
          ::close(pipe_fds[0]);
          ::close(pipe_fds[1]);
        }
      }
      if (pid < 0) {
        FileOutcome o = failed_outcome(file);
        o.problem = std::string("can't start a process for the conversion: ") + std::strerror(errno);
        finish(index, std::move(o));
        continue;
      }
      if (pid == 0) {
        ::close(pipe_fds[0]);
        for (const Running& r : running) ::close(r.fd);
        work(file, options, cwd, pipe_fds[1]);
      }
      ::close(pipe_fds[1]);
      running.push_back(Running{index, pid, pipe_fds[0], {}});
    }
    if (running.empty()) continue;

    std::vector<pollfd> polled;
    for (const Running& r : running) polled.push_back(pollfd{r.fd, POLLIN, 0});
    const int n = ::poll(polled.data(), polled.size(), 500);
    if (n < 0 && errno != EINTR) break;
    for (size_t i = running.size(); i-- > 0;) {
      if (polled[i].revents == 0) continue;
      char chunk[65536];
      const ssize_t got = ::read(running[i].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        running[i].bytes.append(chunk, static_cast<size_t>(got));
        continue;
      }
      ::close(running[i].fd);
      Running r = std::move(running[i]);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      finish(r.index, collect(files[r.index], r));
    }
    tell_progress();
  }
}
