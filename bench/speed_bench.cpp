// speed_bench [--words N] [--runs N] [--dict FILE]: the writing commands
// against sorting the same words, with whole processes.
// speed_bench --source generated|joined N FILE writes only the revision 4
// dictionary of N words of that set (for a profile of its conversion), and
// speed_bench --list generated|joined N FILE only the word list, one word a
// line (for a profile of tarn create).
//
// Two word sets of N words (1,000,000 by default): the benchmark's
// generated pseudo-words (sample_words) and words made of two words of the
// system word list joined (16 characters on average). For each, the median
// wall time, the median processor time (user and system, of every thread)
// and the largest peak resident set over the runs (alternated) of:
//   sort         LC_ALL=C sort -u --parallel=1 of the words, one a line;
//   create       the words made into a revision 5 dictionary: read,
//                classified, sorted, then written by insertion (as tarn
//                create has written) and by the bulk load, each in a
//                process of this program; and the real tarn create;
//   add          one new word added to the N-word dictionary: in place
//                (copy, insertion, check, rename) in a process of this
//                program, and by the real tarn add;
//   convert      tarnconv of a revision 4 dictionary of the words.
// Prints one table; the figures depend on the machine and its load.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "dictionary/insert.h"
#include "dictionary/word_codec.h"
#include "driver/new_dictionary.h"
#include "library/add_in_place.h"
#include "library/bulk_create.h"
#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"

namespace {

// ---- A small launcher, forked before the words are made, so that a
// child's peak resident set is its own and not this process's.

struct Result {
  int status;
  double seconds;
  double cpu_seconds;  // user and system time
  long peak_kib;
};

int request_fd = -1;
int result_fd = -1;

bool write_all(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = write(fd, c, n);
    if (w <= 0) return false;
    c += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool read_all(int fd, void* p, size_t n) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    const ssize_t r = read(fd, c, n);
    if (r <= 0) return false;
    c += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

[[noreturn]] void launcher(int requests, int results) {
  for (;;) {
    uint32_t size = 0;
    if (!read_all(requests, &size, sizeof size)) _exit(0);
    std::string packed(size, '\0');
    if (!read_all(requests, packed.data(), size)) _exit(0);
    std::vector<std::string> args;
    for (size_t at = 0; at < packed.size();) {
      const size_t end = packed.find('\0', at);
      args.push_back(packed.substr(at, end - at));
      at = end + 1;
    }
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      setenv("LC_ALL", "C", 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    auto seconds_of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
             static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9,
             seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime), usage.ru_maxrss};
    write_all(results, &r, sizeof r);
  }
}

void start_launcher() {
  int to[2];
  int from[2];
  if (pipe(to) != 0 || pipe(from) != 0) std::exit(2);
  if (fork() == 0) {
    close(to[1]);
    close(from[0]);
    launcher(to[0], from[1]);
  }
  close(to[0]);
  close(from[1]);
  request_fd = to[1];
  result_fd = from[0];
}

Result launch(const std::vector<std::string>& args) {
  std::string packed;
  for (const std::string& a : args) (packed += a) += '\0';
  const auto size = static_cast<uint32_t>(packed.size());
  Result r{-1, 0, 0, 0};
  if (!write_all(request_fd, &size, sizeof size) || !write_all(request_fd, packed.data(), size) ||
      !read_all(result_fd, &r, sizeof r)) {
    std::exit(2);
  }
  return r;
}

// ---- The child's work: what create and add do, by either writer.

struct Entry {
  std::string stored;
  int16_t flags;
  size_t origin;
};

// The list's words, classified and in the engine's order, one per word
// (the last form given stays, as in a conversion).
std::vector<Entry> settled_words(const std::string& list, int16_t language) {
  std::vector<Entry> entries;
  std::ifstream in(list, std::ios::binary);
  std::string line;
  uint8_t stored[STORED_WORD_MAX + 1];
  while (std::getline(in, line)) {
    int16_t flags = 0;
    if (word_codec_stored(language, line.c_str(), stored, &flags) != 0) continue;
    entries.push_back(Entry{reinterpret_cast<const char*>(stored), flags, entries.size()});
  }
  auto less = [](const Entry& a, const Entry& b) {
    const int c = stored_word_compare(reinterpret_cast<const uint8_t*>(a.stored.c_str()),
                                      reinterpret_cast<const uint8_t*>(b.stored.c_str()));
    return c != 0 ? c < 0 : a.origin < b.origin;
  };
  std::sort(entries.begin(), entries.end(), less);
  std::vector<Entry> one;
  for (Entry& e : entries) {
    if (!one.empty() && stored_word_compare(reinterpret_cast<const uint8_t*>(one.back().stored.c_str()),
                                            reinterpret_cast<const uint8_t*>(e.stored.c_str())) == 0) {
      one.back().flags = e.flags;
    } else {
      one.push_back(std::move(e));
    }
  }
  return one;
}

int child_create(const std::string& how, const std::string& list, const std::string& out, int16_t language) {
  const std::vector<Entry> entries = settled_words(list, language);
  TargetFile target;
  TargetOptions options;
  options.lock = true;
  options.may_be_absent = true;
  if (target_open(out, options, &target) != TARGET_ABSENT) return 1;
  int status;
  if (how == "bulk") {
    status = tarn::create_from_sorted(entries, &target, NewTarget::create, language);
  } else {
    NewDictionary nd;
    status = new_dictionary_begin(&nd, &target, NewTarget::create, TemporaryNaming::hidden, std::string(), language,
                                  DICT_APPEND);
    for (size_t i = 0; status == NEW_DICT_DONE && i < entries.size(); i++) {
      if (dict_insert_stored(reinterpret_cast<const uint8_t*>(entries[i].stored.c_str()), entries[i].flags, nd.dict) !=
          0) {
        new_dictionary_abandon(&nd);
        status = NEW_DICT_CANT_WRITE;
      }
    }
    if (status == NEW_DICT_DONE) status = new_dictionary_finish(&nd, static_cast<int32_t>(entries.size()));
    if (status == NEW_DICT_DONE) status = new_dictionary_commit(&nd);
  }
  target_close(&target);
  return status == NEW_DICT_DONE ? 0 : 1;
}

int child_add(const std::string& file, const std::string& word, int16_t language) {
  uint8_t stored[STORED_WORD_MAX + 1];
  int16_t flags = 0;
  if (word_codec_stored(language, word.c_str(), stored, &flags) != 0) return 1;
  TargetFile target;
  TargetOptions options;
  options.lock = true;
  if (target_open(file, options, &target) != TARGET_OK) return 1;
  const int status =
      tarn::add_in_place(&target, language, {tarn::PlacedWord{reinterpret_cast<const char*>(stored), flags}});
  target_close(&target);
  return status == NEW_DICT_DONE ? 0 : 1;
}

// ---- Inputs

std::vector<std::string> joined_words(const std::string& dict, size_t count) {
  std::vector<std::string> base;
  std::ifstream in(dict);
  std::string line;
  while (std::getline(in, line)) {
    const bool letters = !line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    if (letters) base.push_back(line);
  }
  std::vector<std::string> words;
  if (base.empty()) return words;
  std::mt19937_64 rng(20240601);
  std::unordered_set<std::string> seen;
  while (words.size() < count && seen.size() < count * 2) {
    std::string w = base[rng() % base.size()];
    const std::string& second = base[rng() % base.size()];
    w += second;
    for (size_t i = 1; i < w.size(); i++) w[i] = static_cast<char>(w[i] | 0x20);  // one word: small letters after the first
    if (w.size() > 30) continue;
    std::string folded = w;
    folded[0] = static_cast<char>(folded[0] | 0x20);
    if (!seen.insert(folded).second) continue;
    words.push_back(w);
  }
  return words;
}

void write_text(const std::string& path, const std::vector<std::string>& words) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& w : words) out << w << '\n';
}

bool copy_to(const std::string& from, const std::string& to) {
  const Bytes b = read_file(from);
  write_file(to, b);
  return true;
}

struct Figure {
  std::vector<double> seconds;
  std::vector<double> cpu_seconds;
  long peak_kib = 0;
  bool failed = false;
  void add(const Result& r) {
    seconds.push_back(r.seconds);
    cpu_seconds.push_back(r.cpu_seconds);
    peak_kib = std::max(peak_kib, r.peak_kib);
    failed = failed || r.status != 0;
  }
  static double median(std::vector<double> s) {
    if (s.empty()) return 0;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2] * 1000;
  }
  double median_ms() const { return median(seconds); }
  double median_cpu_ms() const { return median(cpu_seconds); }
};

void row(const char* set, const char* what, const Figure& f, const Figure* sort, double list_mib) {
  std::printf("%-10s %-34s %10.1f %10.1f %10.1f", set, what, f.median_ms(), f.median_cpu_ms(),
              static_cast<double>(f.peak_kib) / 1024.0);
  if (sort != nullptr && sort->median_ms() > 0) {
    std::printf(" %9.2fx", f.median_ms() / sort->median_ms());
  } else {
    std::printf(" %10s", "");
  }
  if (list_mib > 0) std::printf(" %9.2fx", static_cast<double>(f.peak_kib) / 1024.0 / list_mib);
  else std::printf(" %10s", "");
  std::printf("%s\n", f.failed ? "  FAILED" : "");
}

std::string self_path() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "speed_bench";
  buf[n] = 0;
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
    if (argc == 7 && std::strcmp(argv[2], "create") == 0) {
      return child_create(argv[3], argv[4], argv[5], static_cast<int16_t>(std::atoi(argv[6])));
    }
    if (argc == 6 && std::strcmp(argv[2], "add") == 0) {
      return child_add(argv[3], argv[4], static_cast<int16_t>(std::atoi(argv[5])));
    }
    return 2;
  }
  // --source generated|joined N FILE: only the revision 4 source, for a profile of its conversion;
  // --list generated|joined N FILE: only the word list, for a profile of tarn create.
  if (argc == 5 && (std::strcmp(argv[1], "--source") == 0 || std::strcmp(argv[1], "--list") == 0)) {
    const size_t n = std::strtoul(argv[3], nullptr, 10);
    const std::vector<std::string> words = std::strcmp(argv[2], "joined") == 0
                                               ? joined_words("/usr/share/dict/american-english", n)
                                               : sample_words(n, false);
    if (std::strcmp(argv[1], "--list") == 0) {
      write_text(argv[4], words);
    } else {
      write_file(argv[4], write_rev4_file(words).bytes);
    }
    return 0;
  }
  size_t count = 1000000;
  int runs = 3;
  std::string dict = "/usr/share/dict/american-english";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--words") == 0) count = std::strtoul(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--dict") == 0) dict = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: speed_bench [--words N] [--runs N] [--dict FILE]\n");
      return 2;
    }
  }
  start_launcher();
  const std::string self = self_path();
  TempDir dir;
  struct Set {
    const char* name;
    std::vector<std::string> words;
  };
  std::vector<Set> sets;
  sets.push_back(Set{"generated", sample_words(count, false)});
  sets.push_back(Set{"joined", joined_words(dict, count)});
  std::printf("%-10s %-34s %10s %10s %10s %10s %10s\n", "words", "what", "median ms", "cpu ms", "peak MiB", "/ sort",
              "/ list");
  for (const Set& set : sets) {
    if (set.words.empty()) {
      std::printf("%-10s no words (%s)\n", set.name, dict.c_str());
      continue;
    }
    const std::string list = dir.file(std::string(set.name) + ".txt");
    write_text(list, set.words);
    struct stat st;
    stat(list.c_str(), &st);
    const double list_mib = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    const LegacyFile rev4 = write_rev4_file(set.words);
    const std::string source = dir.file(std::string(set.name) + ".rev4");
    write_file(source, rev4.bytes);
    Figure sort, insert, bulk, tool, convert, add, tool_add;
    const std::string out = dir.file("out.dic");
    const std::string sorted = dir.file("sorted.txt");
    const std::string work = dir.file("work.dic");
    for (int r = 0; r < runs; r++) {
      sort.add(launch({"/usr/bin/sort", "-u", "--parallel=1", "-o", sorted, list}));
      unlink(out.c_str());
      insert.add(launch({self, "--child", "create", "insert", list, out, "1"}));
      unlink(out.c_str());
      bulk.add(launch({self, "--child", "create", "bulk", list, out, "1"}));
      unlink(work.c_str());
      tool.add(launch({TARN_EXE, "create", "--language", "1", "--input", list, work}));
      copy_to(source, work);
      convert.add(launch({TARNCONV_EXE, work}));
    }
    // The dictionary the bulk load made, one new word added in place and
    // by the tool, each time to a fresh copy.
    const std::string added_word = "Zzyzxquomble";
    for (int r = 0; r < runs; r++) {
      copy_to(out, work);
      add.add(launch({self, "--child", "add", work, added_word, "1"}));
      copy_to(out, work);
      tool_add.add(launch({TARN_EXE, "add", "-q", work, added_word}));
    }
    std::printf("%-10s %zu words, list %.1f MiB\n", set.name, set.words.size(), list_mib);
    row(set.name, "sort -u", sort, nullptr, list_mib);
    row(set.name, "create, insertion (before)", insert, &sort, list_mib);
    row(set.name, "create, bulk load (after)", bulk, &sort, list_mib);
    row(set.name, "tarn create (the tool as it is)", tool, &sort, list_mib);
    row(set.name, "tarnconv, revision 4", convert, &sort, 0);
    row(set.name, "tarn add one word (the tool as it is)", tool_add, nullptr, 0);
    row(set.name, "add one word, in place (after)", add, nullptr, 0);
  }
  return 0;
}
