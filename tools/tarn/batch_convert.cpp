// The workers of `tarn convert`: one forked process per file, its outcome
// sent back over a pipe, the outcomes handed on in the files' order; the
// words left out written here, before each replacement.

#include "tools/tarn/batch_convert.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

#include "library/signals.h"
#include "tools/lib/files.h"
#include "library/text.h"

namespace {

// ---- Messages: numbers and length-prefixed byte strings, in frames ------
//
// A frame is its kind and its length (two numbers) and then that many bytes.
// A worker sends at most one WORDS frame (its words left out, just before
// the replacement, answered by an ANSWER frame on the second pipe) and then
// one RESULT frame (its outcome); then it ends.

enum FrameKind : int64_t { FRAME_WORDS = 1, FRAME_ANSWER = 2, FRAME_RESULT = 3 };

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
  bool done() const { return ok && at == bytes.size(); }
};

constexpr size_t FRAME_HEADER = 2 * sizeof(int64_t);

std::string frame(FrameKind kind, const Message& m) {
  Message header;
  header.number(kind);
  header.number(static_cast<int64_t>(m.bytes.size()));
  return header.bytes + m.bytes;
}

// Takes one whole frame off the front of `buffer`, if it holds one. False
// when it does not yet; `*broken` when what it holds can be no frame.
bool next_frame(std::string* buffer, int64_t* kind, std::string* payload, bool* broken) {
  if (buffer->size() < FRAME_HEADER) return false;
  MessageReader in{*buffer};
  *kind = in.number();
  const int64_t length = in.number();
  if (length < 0 || length > (int64_t{1} << 40)) {
    *broken = true;
    return false;
  }
  if (buffer->size() - FRAME_HEADER < static_cast<uint64_t>(length)) return false;
  *payload = buffer->substr(FRAME_HEADER, static_cast<size_t>(length));
  buffer->erase(0, FRAME_HEADER + static_cast<size_t>(length));
  return true;
}

void encode_words(Message* m, const std::vector<LeftOutWord>& words) {
  m->number(static_cast<int64_t>(words.size()));
  for (const LeftOutWord& w : words) {
    m->text(w.word);
    m->number(static_cast<int64_t>(w.reason));
  }
}

bool decode_words(MessageReader* in, std::vector<LeftOutWord>* words) {
  const int64_t n = in->number();
  for (int64_t i = 0; in->ok && i < n; i++) {
    std::string word = in->text();
    const int64_t reason = in->number();
    if (reason < static_cast<int64_t>(tarn::LeftOutReason::empty) || reason > static_cast<int64_t>(tarn::LeftOutReason::merged)) {
      in->ok = false;
    }
    words->push_back(LeftOutWord{std::move(word), static_cast<tarn::LeftOutReason>(reason)});
  }
  return in->ok;
}

Message encode(const FileOutcome& o) {
  Message m;
  const tarn::ConvertReport& r = o.report;
  m.number(r.detection.unreadable ? 1 : 0);
  m.number(static_cast<int64_t>(r.detection.revision));
  m.number(r.detection.language);
  m.number(static_cast<int64_t>(r.result));
  m.number(r.tarnconv_status);
  m.number(r.words_read);
  m.number(r.words_written);
  m.number(r.words_left_out);
  m.number(r.words_merged);
  m.text(r.temporary);
  m.text(r.refusal);
  m.text(r.backup);
  m.number(static_cast<int64_t>(r.lines.size()));
  for (const std::string& line : r.lines) m.text(line);
  encode_words(&m, o.left_out);
  m.text(o.problem);
  m.number(o.left_out_unwritable ? 1 : 0);
  m.number(o.vanished ? 1 : 0);
  return m;
}

bool decode(const std::string& bytes, FileOutcome* o) {
  MessageReader in{bytes};
  tarn::ConvertReport& r = o->report;
  r.detection.unreadable = in.number() != 0;
  r.detection.revision = static_cast<tarn::Revision>(in.number());
  r.detection.language = static_cast<int16_t>(in.number());
  r.result = static_cast<tarn::ConvertResult>(in.number());
  r.tarnconv_status = static_cast<int>(in.number());
  r.words_read = static_cast<int32_t>(in.number());
  r.words_written = static_cast<int32_t>(in.number());
  r.words_left_out = static_cast<int32_t>(in.number());
  r.words_merged = static_cast<int32_t>(in.number());
  r.temporary = in.text();
  r.refusal = in.text();
  r.backup = in.text();
  for (int64_t n = in.number(); in.ok && n > 0; n--) r.lines.push_back(in.text());
  decode_words(&in, &o->left_out);
  o->problem = in.text();
  o->left_out_unwritable = in.number() != 0;
  o->vanished = in.number() != 0;
  return in.done();
}

FileOutcome failed_outcome(const FoundFile& file) {
  FileOutcome o;
  o.report = tarn::ConvertReport{};
  o.report.detection = file.detection;
  o.report.result = tarn::ConvertResult::failed;
  return o;
}

// Reads exactly `count` bytes; false at the end of the pipe or on an error.
bool read_fully(int fd, char* buffer, size_t count) {
  while (count > 0) {
    const ssize_t got = ::read(fd, buffer, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

// ---- The worker ---------------------------------------------------------------

struct Worker {
  const FoundFile& file;
  const BatchOptions& options;
  int to_parent;
  int from_parent;
  FileOutcome outcome;
};

void note_left_out(Worker& w, const std::string& word, tarn::LeftOutReason reason) {
  w.outcome.left_out.push_back(LeftOutWord{text_to_utf8(word), reason});
}

// Just before the replacement: the words left out go to the parent, which
// writes them; the source is replaced only when it says they are kept.
bool words_kept(Worker& w) {
  if (w.options.left_out_dir.empty() || w.outcome.left_out.empty()) return true;
  Message words;
  encode_words(&words, w.outcome.left_out);
  std::string error = "no answer from tarn";
  char header[FRAME_HEADER];
  if (write_fully(w.to_parent, frame(FRAME_WORDS, words)) && read_fully(w.from_parent, header, sizeof header)) {
    std::string head(header, sizeof header);
    MessageReader in{head};
    const int64_t kind = in.number();
    const int64_t length = in.number();
    std::string payload(length > 0 && length < (1 << 20) ? static_cast<size_t>(length) : 0, '\0');
    if (kind == FRAME_ANSWER && static_cast<size_t>(length) == payload.size() &&
        read_fully(w.from_parent, payload.data(), payload.size())) {
      MessageReader answer{payload};
      const bool kept = answer.number() != 0;
      std::string why = answer.text();
      if (answer.done() && kept) return true;
      if (answer.done()) error = std::move(why);
    }
  }
  w.outcome.problem = "can't write the words left out: " + error + "; the file is unchanged";
  w.outcome.left_out_unwritable = true;
  return false;
}

[[noreturn]] void work(const FoundFile& file, const BatchOptions& options, int to_parent, int from_parent) {
  Worker w{file, options, to_parent, from_parent, FileOutcome{}};
  tarn::ConvertOptions convert;
  convert.dry_run = options.dry_run;
  convert.wait_seconds = options.wait_seconds;
  convert.follow_link = file.follow_link;
  convert.skip_read_only = true;
  convert.backup = options.backup;
  convert.left_out = [&w](const std::string& word, tarn::LeftOutReason reason) { note_left_out(w, word, reason); };
  convert.before_replace = [&w]() { return words_kept(w); };
  tarn::convert(file.path, convert, &w.outcome.report);
  if (w.outcome.left_out_unwritable) w.outcome.report.result = tarn::ConvertResult::failed;
  // A file found in its directory that is no longer there was renamed away
  // since (by another conversion, say): nothing of it to convert or report.
  struct stat st;
  if (!file.named && w.outcome.report.tarnconv_status == tarn::TARNCONV_CANNOT_OPEN && ::lstat(file.path.c_str(), &st) != 0 &&
      errno == ENOENT) {
    w.outcome.vanished = true;
  }
  _exit(write_fully(to_parent, frame(FRAME_RESULT, encode(w.outcome))) ? 0 : 1);
}

// ---- Signals in the parent ----------------------------------------------------

constexpr int PASSED_ON[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

volatile sig_atomic_t g_signal = 0;

void note_signal(int signal) { g_signal = signal; }

// While it lives, the signals passed on are caught and held back except
// during `wait_mask`'s waits.
struct CaughtSignals {
  sigset_t previous_mask;
  sigset_t wait_mask;
  struct sigaction previous[sizeof PASSED_ON / sizeof PASSED_ON[0]];

  CaughtSignals() {
    g_signal = 0;
    sigset_t caught;
    sigemptyset(&caught);
    for (int s : PASSED_ON) sigaddset(&caught, s);
    sigprocmask(SIG_BLOCK, &caught, &previous_mask);
    wait_mask = previous_mask;
    for (int s : PASSED_ON) sigdelset(&wait_mask, s);
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (size_t i = 0; i < sizeof PASSED_ON / sizeof PASSED_ON[0]; i++) {
      sigaction(PASSED_ON[i], &action, &previous[i]);
    }
  }
  ~CaughtSignals() {
    // A second signal that came while the workers were waited for is
    // taken here, where it would otherwise end the process on the spot.
    sigset_t caught;
    sigemptyset(&caught);
    for (int s : PASSED_ON) sigaddset(&caught, s);
    const timespec now{0, 0};
    while (sigtimedwait(&caught, nullptr, &now) > 0) {
    }
    for (size_t i = 0; i < sizeof PASSED_ON / sizeof PASSED_ON[0]; i++) sigaction(PASSED_ON[i], &previous[i], nullptr);
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  }
  // In a worker just forked: the driver's handlers, which remove the
  // worker's temporary file, and the mask as it was.
  void for_worker() const {
    tarn::catch_cleanup_signals();
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  }
};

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
  int from_worker;
  int to_worker;
  std::string buffer;     // bytes received, not yet a whole frame
  bool broken = false;    // it sent something that is no frame
  std::optional<FileOutcome> result;
  LeftOutFile left_out;   // written for it; directory -1 when none
};

std::string current_directory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

// A WORDS frame: the words written, and the answer sent back.
void write_words(Running& r, const FoundFile& file, const std::string& payload, LeftOutDir* dir,
                 const std::string& cwd) {
  MessageReader in{payload};
  std::vector<LeftOutWord> words;
  bool kept = false;
  std::string error = "the words sent are garbled";
  if (decode_words(&in, &words) && in.done()) {
    if (r.left_out.directory >= 0 || dir->path.empty()) {
      error = "sent twice, or with no folder for them";
    } else {
      kept = left_out_write(dir, cwd, file.path, words, &r.left_out, &error);
    }
  }
  Message answer;
  answer.number(kept ? 1 : 0);
  answer.text(kept ? std::string() : error);
  // A worker gone in the meantime gets no answer; its end is seen below.
  // The answers go over a socket, so that one gone raises no SIGPIPE here,
  // which would be taken for the run's own.
  const std::string bytes = frame(FRAME_ANSWER, answer);
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(r.to_worker, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

FileOutcome collect(const FoundFile& file, Running& r) {
  int status = 0;
  while (::waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
  }
  FileOutcome o;
  const bool whole = WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.result.has_value() && !r.broken;
  if (whole) {
    o = std::move(*r.result);
  } else {
    o = failed_outcome(file);
    o.problem = WIFSIGNALED(status) ? "the conversion's process was ended by signal " + std::to_string(WTERMSIG(status))
                                    : "the conversion's process ended without a result";
  }
  if (r.left_out.directory >= 0) {
    // Words written for a conversion that then did not replace its source
    // were never lost; for a worker that ended without saying, the file
    // may have been replaced, so they stay.
    const bool keep = !whole || o.report.result == tarn::ConvertResult::converted;
    if (keep) o.left_out_file = r.left_out.path;
    left_out_close(&r.left_out, !keep);
  }
  return o;
}

}  // namespace

int batch_convert(const std::vector<FoundFile>& files, const BatchOptions& options,
                  const std::function<void(size_t, const FileOutcome&)>& done,
                  const std::function<void(const BatchProgress&)>& progress) {
  const auto start = std::chrono::steady_clock::now();
  const std::string cwd = current_directory();
  BatchProgress p{0, files.size(), 0, 0, 0, 0.0};
  for (const FoundFile& f : files) p.bytes_total += f.size;
  LeftOutDir left_out_dir{options.dry_run ? std::string() : options.left_out_dir, -1};
  CaughtSignals signals;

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
  auto end = [&](size_t i) {
    ::close(running[i].from_worker);
    ::close(running[i].to_worker);
    Running r = std::move(running[i]);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    return r;
  };

  while (next_out < files.size() && g_signal == 0) {
    while (!ready.empty() && static_cast<int>(running.size()) < options.jobs) {
      const size_t index = *ready.begin();
      ready.erase(ready.begin());
      const FoundFile& file = files[index];
      if (!file.run) {
        FileOutcome o = failed_outcome(file);
        o.report.tarnconv_status = tarn::TARNCONV_CANNOT_OPEN;
        o.report.lines = {tarn::TARNCONV_CANNOT_OPEN_LINE, file.path};
        finish(index, std::move(o));
        continue;
      }
      int results[2] = {-1, -1};
      int answers[2] = {-1, -1};
      pid_t pid = -1;
      if (::pipe(results) == 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, answers) == 0) pid = ::fork();
      if (pid < 0) {
        const int error = errno;
        for (int fd : {results[0], results[1], answers[0], answers[1]}) {
          if (fd >= 0) ::close(fd);
        }
        FileOutcome o = failed_outcome(file);
        o.problem = std::string("can't start a process for the conversion: ") + std::strerror(error);
        finish(index, std::move(o));
        continue;
      }
      if (pid == 0) {
        signals.for_worker();
        ::close(results[0]);
        ::close(answers[1]);
        // Nothing of the others, nor of the left-out files, goes with it.
        for (const Running& r : running) {
          ::close(r.from_worker);
          ::close(r.to_worker);
          if (r.left_out.directory >= 0) ::close(r.left_out.directory);
        }
        if (left_out_dir.fd >= 0) ::close(left_out_dir.fd);
        work(file, options, results[1], answers[0]);
      }
      ::close(results[1]);
      ::close(answers[0]);
      running.push_back(Running{index, pid, results[0], answers[1], {}, false, std::nullopt, LeftOutFile{}});
    }
    if (running.empty()) continue;

    std::vector<pollfd> polled;
    for (const Running& r : running) polled.push_back(pollfd{r.from_worker, POLLIN, 0});
    const timespec half_second{0, 500000000};
    const int n = ::ppoll(polled.data(), polled.size(), &half_second, &signals.wait_mask);
    if (n < 0 && errno != EINTR) break;
    if (g_signal != 0) break;
    for (size_t i = running.size(); i-- > 0;) {
      if (n <= 0 || polled[i].revents == 0) continue;
      Running& r = running[i];
      char chunk[65536];
      const ssize_t got = ::read(r.from_worker, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        r.buffer.append(chunk, static_cast<size_t>(got));
        int64_t kind = 0;
        std::string payload;
        while (!r.broken && next_frame(&r.buffer, &kind, &payload, &r.broken)) {
          FileOutcome o;
          if (kind == FRAME_WORDS && !r.result.has_value()) {
            write_words(r, files[r.index], payload, &left_out_dir, cwd);
          } else if (kind == FRAME_RESULT && !r.result.has_value() && decode(payload, &o)) {
            r.result = std::move(o);
          } else {
            r.broken = true;
          }
        }
        continue;
      }
      Running ended = end(i);
      finish(ended.index, collect(files[ended.index], ended));
    }
    tell_progress();
  }

  // A signal held back since the last wait is taken now.
  if (g_signal == 0) {
    const timespec now{0, 0};
    ::ppoll(nullptr, 0, &now, &signals.wait_mask);
  }
  const int signal = g_signal;
  if (signal != 0) {
    for (const Running& r : running) ::kill(r.pid, signal);
  }
  // Whatever stopped the loop, every worker is waited for, so that none is
  // left with its temporary file.
  while (!running.empty()) {
    Running r = end(running.size() - 1);
    int status = 0;
    while (::waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
    }
    left_out_close(&r.left_out, false);
  }
  left_out_dir_close(&left_out_dir);
  return signal;
}
