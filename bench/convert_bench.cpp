// convert_bench: how fast the converter turns older dictionaries of 10,000,
// 100,000 and 1,000,000 words into revision 5, how much memory it needs,
// and how its time compares with sorting the same words as text.
//
//   convert_bench [--runs N] [--sizes N,N,...] [--revisions R,R,...] [TARNCONV]
//   convert_bench --source R N FILE
//
// The second form writes only the source dictionary of revision R and N
// words, as the first would make it, for a profile of its conversion.
//
// For every revision (4, 3 and 5 of language 4 by default) and size it makes
// the source dictionary with the fixture writers, then, in a private
// temporary directory (under $TMPDIR, else /tmp):
//   - converts it once in this process through driver_main, counting the
//     block reads and writes of the file layer and timing its fsync calls
//     (the file's and the directory's, which make the replacement safe);
//   - N times (5 by default) alternately converts a fresh copy with the real
//     executable and runs `LC_ALL=C sort -u --parallel=1` on the same words,
//     one per line; each run's wall time, and its peak resident set and
//     CPU time from wait4, are kept;
// and prints one row per size: the median times, words per second, the
// largest peak resident set, the block counts, the ratio of the median
// conversion time to the median sort time, and whether every converted file
// has the bytes recorded for that revision and size (the speed of the
// converter may change, what it writes must not). A summary compares the
// figures with the targets. Exit status 1 when a conversion failed or wrote
// other bytes than recorded, 2 on a usage error.
//
// Children are started by a small process forked before any word list
// exists: a child's peak resident set as wait4 reports it also covers the
// memory of the process it was forked from, so forking the converter from
// this process, which holds a million words, would inflate the figure by
// that much.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cinttypes>
#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

#include "storage/block_file.h"
#include "driver/convert.h"
#include "driver/driver.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"

#ifndef TARNCONV_EXE
#define TARNCONV_EXE ""
#endif

// ---- The time spent in fsync ----------------------------------------------

// This program's own fsync stands in for the C library's, whose it calls, so
// that the in-process conversion's syncs are timed where they happen. The
// engine is linked into this program, so its calls come here; those of the
// converter run as a child process do not.
namespace {
long g_syncs = 0;
double g_sync_seconds = 0;
}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const int result = real(fd);
  clock_gettime(CLOCK_MONOTONIC, &end);
  g_syncs++;
  g_sync_seconds += static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
  return result;
}

namespace {

// ---- The launcher process ---------------------------------------------------

constexpr size_t PATH_BYTES = 1024;
constexpr int MAX_ARGS = 6;

struct LaunchRequest {
  char program[PATH_BYTES];
  char args[MAX_ARGS][PATH_BYTES];  // argv[1..argc)
  int argc;
  char cwd[PATH_BYTES];
  char output[PATH_BYTES];          // standard output and error go here
  int c_locale;                     // run with LC_ALL=C
};

struct LaunchResult {
  int started;        // 0: fork failed
  int wait_status;
  double seconds;     // wall time from fork to the end of wait4
  long max_rss_kib;
  double cpu_seconds; // user + system
};

struct Launcher {
  pid_t pid = -1;
  int request_fd = -1;
  int result_fd = -1;
};

bool read_all(int fd, void* buffer, size_t count) {
  char* p = static_cast<char*>(buffer);
  while (count > 0) {
    ssize_t n = ::read(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool write_all(int fd, const void* buffer, size_t count) {
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t n = ::write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double tv_seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

void launch_one(const LaunchRequest& req, LaunchResult* res) {
  *res = LaunchResult{};
  char* argv[MAX_ARGS + 2];
  argv[0] = const_cast<char*>(req.program);
  for (int i = 0; i < req.argc && i < MAX_ARGS; i++) argv[i + 1] = const_cast<char*>(req.args[i]);
  argv[std::min(req.argc, MAX_ARGS) + 1] = nullptr;

  const double start = now_seconds();
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(req.output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || chdir(req.cwd) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (req.c_locale) setenv("LC_ALL", "C", 1);
    execv(req.program, argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  res->seconds = now_seconds() - start;
  res->started = 1;
  res->wait_status = status;
  res->max_rss_kib = usage.ru_maxrss;
  res->cpu_seconds = tv_seconds(usage.ru_utime) + tv_seconds(usage.ru_stime);
}

// Forks the launcher; it serves requests until its request pipe closes.
bool launcher_start(Launcher* launcher) {
  int requests[2], results[2];
  if (pipe(requests) != 0 || pipe(results) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::close(requests[1]);
    ::close(results[0]);
    LaunchRequest req;
    LaunchResult res;
    while (read_all(requests[0], &req, sizeof req)) {
      launch_one(req, &res);
      if (!write_all(results[1], &res, sizeof res)) break;
    }
    _exit(0);
  }
  ::close(requests[0]);
  ::close(results[1]);
  launcher->pid = pid;
  launcher->request_fd = requests[1];
  launcher->result_fd = results[0];
  return true;
}

void launcher_stop(Launcher* launcher) {
  if (launcher->pid < 0) return;
  ::close(launcher->request_fd);
  ::close(launcher->result_fd);
  int status;
  waitpid(launcher->pid, &status, 0);
  launcher->pid = -1;
}

bool copy_field(char* field, const std::string& text) {
  if (text.size() >= PATH_BYTES) return false;
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

// Runs `program args...` in `cwd` through the launcher. False when the
// request could not be made or the child could not be started.
bool launch(Launcher* launcher, const std::string& program, const std::vector<std::string>& args,
            const std::string& cwd, const std::string& output, bool c_locale, LaunchResult* res) {
  static LaunchRequest req;
  req = LaunchRequest{};
  if (args.size() > MAX_ARGS || !copy_field(req.program, program) || !copy_field(req.cwd, cwd) ||
      !copy_field(req.output, output)) {
    return false;
  }
  for (size_t i = 0; i < args.size(); i++) {
    if (!copy_field(req.args[i], args[i])) return false;
  }
  req.argc = static_cast<int>(args.size());
  req.c_locale = c_locale ? 1 : 0;
  return write_all(launcher->request_fd, &req, sizeof req) &&
         read_all(launcher->result_fd, res, sizeof *res) && res->started;
}

// ---- Inputs -----------------------------------------------------------------

struct RevisionCase {
  int revision;
  const char* label;
  LegacyFile (*write)(const std::vector<std::string>&, const LegacyOptions&);
  bool accents;
};

const RevisionCase REVISIONS[] = {
    {4, "revision 4 (language 1)", write_rev4_file, false},
    {3, "revision 3.1-3.3", write_rev3_file, false},
    {5, "revision 5 (language 4, earlier encoding)", write_rev5_source_file, true},
};

const RevisionCase* find_revision(int revision) {
  for (const RevisionCase& c : REVISIONS) {
    if (c.revision == revision) return &c;
  }
  return nullptr;
}

// ---- Recorded outputs ---------------------------------------------------------

// The hashes of the source the fixture writer makes and of its conversion,
// recorded for each revision and size. A different source hash means the
// writer changed, and then the conversion's hash says nothing.
struct RecordedOutput {
  int revision;
  size_t words;  // words asked of sample_words
  uint64_t source;
  uint64_t result;
};

// Recorded with the converter as it was before its speed work began.
const RecordedOutput RECORDED[] = {
    {4, 10000, 0x2931766af57ef809ull, 0x398c32892ed96a65ull},
    {4, 100000, 0x18c2df7ea5b9a844ull, 0xe58d4bf99a389606ull},
    {4, 1000000, 0xecf19f4347e27346ull, 0x24dac9d8856db34bull},
    {3, 10000, 0x443aee3f4b988a0cull, 0x8d892a4325f374b2ull},
    {3, 100000, 0x80907cfb7274cee6ull, 0xfcad96c55c61b672ull},
    {3, 1000000, 0x577fae108f70e1a8ull, 0x271635b867208876ull},
    {5, 10000, 0x4273a194847581a0ull, 0x3034cf1b2b15c70dull},
    {5, 100000, 0x89a9376914322297ull, 0x194ca0fc49cbddb4ull},
    {5, 1000000, 0x04a116c5c7aad6d7ull, 0xcde247a17aec8682ull},
};

const RecordedOutput* find_recorded(int revision, size_t words) {
  for (const RecordedOutput& r : RECORDED) {
    if (r.revision == revision && r.words == words) return &r;
  }
  return nullptr;
}

// Writes the file and forces it to storage, so that writing back a source
// of many megabytes does not go on during the next timed run.
bool write_synced(const std::string& path, const void* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = write_all(fd, data, size) && fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// The words of the file, one per line, in the order they were generated
// (not sorted: sort must do the whole job).
std::string words_as_text(const std::vector<std::string>& words, const LegacyFile& file) {
  std::unordered_set<std::string> refused(file.refused.begin(), file.refused.end());
  std::string text;
  for (const std::string& w : words) {
    if (refused.count(w) != 0) continue;
    text += w;
    text += '\n';
  }
  return text;
}

long file_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string text_of(const std::string& path) {
  Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

// ---- In-process run: block counts -------------------------------------------

struct InProcess {
  int status = -1;
  BlockFileStats stats{};
  long syncs = 0;
  double sync_seconds = 0;
  std::string output;
};

InProcess convert_in_process(const std::string& source, const std::string& output_path) {
  InProcess r;
  std::fflush(stdout);
  int saved = dup(1);
  int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (saved < 0 || out < 0) return r;
  dup2(out, 1);
  ::close(out);

  conversion_reset();
  block_file_stats_reset();
  g_syncs = 0;
  g_sync_seconds = 0;
  std::string arg0 = "tarnconv", arg1 = source;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  r.status = driver_main(2, argv);
  r.stats = block_file_stats();
  r.syncs = g_syncs;
  r.sync_seconds = g_sync_seconds;

  std::fflush(stdout);
  dup2(saved, 1);
  ::close(saved);
  r.output = text_of(output_path);
  return r;
}

// ---- Figures ------------------------------------------------------------------

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Row {
  int revision = 0;
  size_t words = 0;
  long source_blocks = 0;
  long result_blocks = 0;
  bool ok = false;
  std::string failure;
  double convert_s = 0, convert_cpu_s = 0;
  double sort_s = 0;
  long max_rss_kib = 0;
  long sort_rss_kib = 0;
  BlockFileStats stats{};
  long syncs = 0;          // fsync calls of the in-process conversion
  double sync_s = 0;       // and the time they took
  size_t asked = 0;          // words asked of sample_words
  uint64_t source_hash = 0;  // of the source the fixture writer made
  uint64_t result_hash = 0;  // of the first conversion
  bool results_agree = true; // every conversion gave the same bytes
};

// "matched" when every conversion gave the recorded bytes of a recorded
// source; "DIFFERS" when one did not; "unrecorded" when there is nothing to
// compare with (another size, or the fixture writer changed).
const char* hash_verdict(const Row& r) {
  const RecordedOutput* rec = find_recorded(r.revision, r.asked);
  if (rec == nullptr || rec->source != r.source_hash) return "unrecorded";
  return r.results_agree && rec->result == r.result_hash ? "matched" : "DIFFERS";
}

void print_header() {
  std::printf("%9s %7s %7s %9s %9s %9s %10s %8s %9s %9s %9s %9s %9s %9s  %-10s %s\n", "words", "src blk",
              "new blk", "conv ms", "cpu ms", "sync ms", "words/s", "ns/word", "peak RSS", "reads", "mem reads",
              "writes", "sort ms", "conv/sort", "output", "source hash, output hash");
}

void print_row(const Row& r) {
  if (!r.ok) {
    std::printf("%9zu  failed: %s\n", r.words, r.failure.c_str());
    return;
  }
  std::printf("%9zu %7ld %7ld %9.1f %9.1f %9.1f %10.0f %8.0f %5.2f MiB %9ld %9ld %9ld %9.1f %9.2f  %-10s %016" PRIx64
              " %016" PRIx64 "\n",
              r.words, r.source_blocks, r.result_blocks, r.convert_s * 1e3, r.convert_cpu_s * 1e3, r.sync_s * 1e3,
              static_cast<double>(r.words) / r.convert_s, r.convert_s * 1e9 / static_cast<double>(r.words),
              static_cast<double>(r.max_rss_kib) / 1024.0, r.stats.reads, r.stats.memory_reads, r.stats.writes,
              r.sort_s * 1e3,
              r.convert_s / r.sort_s, hash_verdict(r), r.source_hash, r.result_hash);
  std::fflush(stdout);
}

Row measure(Launcher* launcher, const std::string& tarnconv, const RevisionCase& rc, size_t count, int runs) {
  Row row;
  row.revision = rc.revision;
  std::fprintf(stderr, "convert_bench: %s, %zu words: making the source\n", rc.label, count);
  const std::vector<std::string> words = sample_words(count, rc.accents);
  const LegacyFile file = rc.write(words, LegacyOptions{});
  if (!file.ok) {
    row.failure = "the fixture writer refused: " + file.error;
    return row;
  }
  row.words = file.entries.size();
  row.asked = count;
  row.source_hash = fnv1a(file.bytes);
  row.source_blocks = static_cast<long>(file.bytes.size() / 1024);

  TempDir dir;
  const std::string source = dir.file("USER.LEX");
  const std::string text = dir.file("words.txt");
  const std::string sorted = dir.file("sorted.txt");
  const std::string output = dir.file("output.txt");
  const std::string words_text = words_as_text(words, file);
  if (!write_synced(text, words_text.data(), words_text.size()) ||
      !write_synced(source, file.bytes.data(), file.bytes.size())) {
    row.failure = "cannot write the inputs in " + dir.path();
    return row;
  }

  std::fprintf(stderr, "convert_bench: %s, %zu words: counting block transfers\n", rc.label, count);
  InProcess in = convert_in_process(source, output);
  if (in.status != 0) {
    row.failure = "in-process conversion ended with status " + std::to_string(in.status) + ": " + in.output;
    while (!row.failure.empty() && row.failure.back() == '\n') row.failure.pop_back();
    return row;
  }
  row.stats = in.stats;
  row.syncs = in.syncs;
  row.sync_s = in.sync_seconds;
  row.result_blocks = file_size(source) / 1024;
  row.result_hash = fnv1a(read_file(source));

  std::vector<double> convert_times, convert_cpu, sort_times;
  for (int run = 0; run < runs; run++) {
    std::fprintf(stderr, "convert_bench: %s, %zu words: run %d of %d\n", rc.label, count, run + 1, runs);
    if (!write_synced(source, file.bytes.data(), file.bytes.size())) {
      row.failure = "cannot write the source in " + dir.path();
      return row;
    }
    LaunchResult res;
    if (!launch(launcher, tarnconv, {source}, dir.path(), output, false, &res)) {
      row.failure = "cannot run " + tarnconv;
      return row;
    }
    if (!WIFEXITED(res.wait_status) || WEXITSTATUS(res.wait_status) != 0) {
      std::string out = text_of(output);
      while (!out.empty() && out.back() == '\n') out.pop_back();
      row.failure = "tarnconv ended with status " +
                    std::to_string(WIFEXITED(res.wait_status) ? WEXITSTATUS(res.wait_status) : -1) + ": " +
                    out;
      return row;
    }
    convert_times.push_back(res.seconds);
    convert_cpu.push_back(res.cpu_seconds);
    if (fnv1a(read_file(source)) != row.result_hash) row.results_agree = false;
    row.max_rss_kib = std::max(row.max_rss_kib, res.max_rss_kib);

    if (!launch(launcher, "/usr/bin/sort", {"-u", "--parallel=1", "-o", sorted, text}, dir.path(), output, true,
                &res) ||
        !WIFEXITED(res.wait_status) || WEXITSTATUS(res.wait_status) != 0) {
      row.failure = "sort failed: " + text_of(output);
      return row;
    }
    sort_times.push_back(res.seconds);
    row.sort_rss_kib = std::max(row.sort_rss_kib, res.max_rss_kib);
  }
  row.convert_s = median(convert_times);
  row.convert_cpu_s = median(convert_cpu);
  row.sort_s = median(sort_times);
  row.ok = true;
  return row;
}

void print_summary(const std::vector<Row>& rows) {
  std::printf("\ntargets\n");
  const Row* worst = nullptr;
  for (const Row& r : rows) {
    if (r.ok && (worst == nullptr || r.max_rss_kib > worst->max_rss_kib)) worst = &r;
  }
  if (worst != nullptr) {
    std::printf("  peak RSS at most 4 MiB at every size: %s (largest %.2f MiB: revision %d, %zu words)\n",
                worst->max_rss_kib <= 4096 ? "met" : "NOT met", static_cast<double>(worst->max_rss_kib) / 1024.0,
                worst->revision, worst->words);
  }

  // The largest size of each revision against the sort: revision 4 within
  // 1.5 times, the others within 2 times.
  for (const RevisionCase& rc : REVISIONS) {
    const Row* big = nullptr;
    for (const Row& r : rows) {
      if (r.ok && r.revision == rc.revision && (big == nullptr || r.words > big->words)) big = &r;
    }
    if (big == nullptr) continue;
    const double limit = rc.revision == 4 ? 1.5 : 2.0;
    const double ratio = big->convert_s / big->sort_s;
    std::printf("  revision %d, %zu words, within %.1f x sort: %s (%.2f x)%s\n", rc.revision, big->words, limit,
                ratio <= limit ? "met" : "NOT met", ratio,
                big->asked < 1000000 ? " [the target is for 1000000 words]" : "");
  }

  // The smallest conversions: the whole process within 20 ms.
  for (const Row& r : rows) {
    if (r.ok && r.asked == 10000) {
      std::printf("  revision %d, %zu words, within 20 ms: %s (%.1f ms; its %ld fsync calls took %.1f ms in process)\n",
                  r.revision, r.words, r.convert_s <= 0.020 ? "met" : "NOT met", r.convert_s * 1e3, r.syncs,
                  r.sync_s * 1e3);
    }
  }

  int matched = 0, differs = 0, unrecorded = 0;
  for (const Row& r : rows) {
    if (!r.ok) continue;
    const char* v = hash_verdict(r);
    if (std::strcmp(v, "matched") == 0) matched++;
    else if (std::strcmp(v, "DIFFERS") == 0) differs++;
    else unrecorded++;
  }
  std::printf("  output as recorded: %s (%d matched, %d differ, %d unrecorded)\n",
              differs != 0 ? "NOT met" : unrecorded == 0 && matched > 0 ? "met" : "not known", matched, differs,
              unrecorded);

  // Close to linear: the time per word at the largest size stays within
  // 1.3 times that at each smaller size of the same revision.
  for (const RevisionCase& rc : REVISIONS) {
    std::vector<const Row*> same;
    for (const Row& r : rows) {
      if (r.ok && r.revision == rc.revision) same.push_back(&r);
    }
    if (same.size() < 2) continue;
    std::sort(same.begin(), same.end(), [](const Row* a, const Row* b) { return a->words < b->words; });
    const Row* last = same.back();
    const double last_per_word = last->convert_s / static_cast<double>(last->words);
    bool linear = true;
    std::string steps;
    for (size_t i = 0; i + 1 < same.size(); i++) {
      const double per_word = same[i]->convert_s / static_cast<double>(same[i]->words);
      const double growth = last_per_word / per_word;
      if (growth > 1.3) linear = false;
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s%.2f x from %zu", steps.empty() ? "" : ", ", growth, same[i]->words);
      steps += buf;
    }
    std::printf("  time close to linear, revision %d: %s (time per word at %zu words: %s)\n", rc.revision,
                linear ? "met" : "NOT met", last->words, steps.c_str());
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: convert_bench [--runs N] [--sizes N,N,...] [--revisions R,R,...] [TARNCONV]\n"
               "       convert_bench --source R N FILE\n");
  return 2;
}

bool parse_list(const char* text, long low, long high, std::vector<long>* out) {
  out->clear();
  const char* p = text;
  while (*p != '\0') {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (end == p || errno != 0 || v < low || v > high || (*end != ',' && *end != '\0')) return false;
    out->push_back(v);
    p = *end == ',' ? end + 1 : end;
  }
  return !out->empty();
}

// The first three fields of /proc/loadavg, or "unknown": the figures mean
// little on a busy machine, so the table says how busy it was.
std::string load_average() {
  Bytes b = read_file("/proc/loadavg");
  std::string text(b.begin(), b.end());
  size_t end = 0;
  for (int field = 0; field < 3 && end != std::string::npos; field++) end = text.find(' ', end + 1);
  return end == std::string::npos || text.empty() ? "unknown" : text.substr(0, end);
}

bool is_executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// The converter: the one named on the command line (made absolute), else the one beside
// this program, else the one of the build tree it was built in.
std::string find_tarnconv(const char* given) {
  if (given != nullptr) {
    // Conversions run in their own directory: a relative name must not
    // depend on where this program was started.
    char* full = ::realpath(given, nullptr);
    if (full == nullptr) return given;
    std::string path = full;
    std::free(full);
    return path;
  }
  char self[PATH_BYTES];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string dir(self, static_cast<size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    if (is_executable(dir + "tarnconv")) return dir + "tarnconv";
  }
  return TARNCONV_EXE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--source") == 0) {
    std::vector<long> revision, count;
    const RevisionCase* rc = nullptr;
    if (argc != 5 || !parse_list(argv[2], 3, 5, &revision) || revision.size() != 1 ||
        !parse_list(argv[3], 1, 10000000, &count) || count.size() != 1 ||
        (rc = find_revision(static_cast<int>(revision[0]))) == nullptr) {
      std::fprintf(stderr, "usage: convert_bench --source R N FILE\n");
      return 2;
    }
    const LegacyFile file = rc->write(sample_words(static_cast<size_t>(count[0]), rc->accents), LegacyOptions{});
    if (!file.ok) {
      std::fprintf(stderr, "convert_bench: the fixture writer refused: %s\n", file.error.c_str());
      return 1;
    }
    if (!write_synced(argv[4], file.bytes.data(), file.bytes.size())) {
      std::fprintf(stderr, "convert_bench: cannot write %s\n", argv[4]);
      return 1;
    }
    return 0;
  }
  // Before anything large is allocated: see the top of the file.
  Launcher launcher;
  if (!launcher_start(&launcher)) {
    std::perror("convert_bench: cannot start the launcher");
    return 1;
  }

  long runs = 5;
  std::vector<long> sizes = {10000, 100000, 1000000};
  std::vector<long> revisions = {4, 3, 5};
  const char* given = nullptr;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    const bool has_value = i + 1 < argc;
    std::vector<long> one;
    if (std::strcmp(a, "--runs") == 0 && has_value && parse_list(argv[i + 1], 1, 101, &one) && one.size() == 1) {
      runs = one[0];
      i++;
    } else if (std::strcmp(a, "--sizes") == 0 && has_value && parse_list(argv[i + 1], 1, 10000000, &sizes)) {
      i++;
    } else if (std::strcmp(a, "--revisions") == 0 && has_value && parse_list(argv[i + 1], 3, 5, &revisions)) {
      i++;
    } else if (a[0] != '-' && given == nullptr) {
      given = a;
    } else {
      launcher_stop(&launcher);
      return usage();
    }
  }
  const std::string tarnconv = find_tarnconv(given);
  if (!is_executable(tarnconv)) {
    std::fprintf(stderr, "convert_bench: no tarnconv executable at '%s'\n", tarnconv.c_str());
    launcher_stop(&launcher);
    return 2;
  }

  std::printf("tarnconv: %s\n", tarnconv.c_str());
  std::printf("processors online: %ld, load average at start: %s\n", sysconf(_SC_NPROCESSORS_ONLN),
              load_average().c_str());
  std::printf("%ld runs of each, conversion and sort alternating; times are medians, peak RSS the largest;\n"
              "reads and writes are block transfers of one conversion in process that went to the kernel,\n"
              "mem reads those served from the blocks the file layer kept; sync ms is the time that\n"
              "conversion spent in its fsync calls (the new file's and its directory's), part of conv ms\n",
              runs);
  std::vector<Row> rows;
  bool failed = false;
  for (long revision : revisions) {
    const RevisionCase* rc = find_revision(static_cast<int>(revision));
    std::printf("\n%s\n", rc->label);
    print_header();
    for (long size : sizes) {
      Row row = measure(&launcher, tarnconv, *rc, static_cast<size_t>(size), static_cast<int>(runs));
      print_row(row);
      failed = failed || !row.ok || std::strcmp(hash_verdict(row), "DIFFERS") == 0;
      rows.push_back(std::move(row));
    }
  }
  print_summary(rows);
  std::printf("load average at the end: %s\n", load_average().c_str());
  launcher_stop(&launcher);
  return failed ? 1 : 0;
}
