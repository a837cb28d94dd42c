// Figures of libtarn and of tarn lookup (prints them; not a test):
//   - lookups per second through the C interface on a current dictionary
//     of 1,000,000 words (warm), blocks read per lookup beside the levels,
//     memory per open handle;
//   - tarn lookup - over 100,000 words on standard input: words per second
//     and peak memory;
//   - the Python module's iteration over the same dictionary against
//     tarn list;
//   - suggestion recall per language and kind of misspelling (one vowel
//     changed, a consonant doubled or undoubled, two neighbouring letters
//     swapped), from the word's bucket alone and with its neighbours, on
//     the master word lists aspell dumps for the eight languages.
//
//   libtarn_bench [--words N] [--recall-words N]   (--recall-words 0: no recall table)

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/suggest.h"
#include "support/test_files.h"
#include "tarn/tarn.h"
#include "tools/lib/legacy_writers.h"
#include "library/text.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long rss_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Ran {
  int status;
  double seconds;
  long peak_kib;
};

// Runs `command` through the shell, timing it, with its peak resident
// size as /usr/bin/time measures it (a process started straight from this
// one would count this one's size as its own peak).
Ran run_shell(const std::string& command) {
  const std::string peak_file = "/tmp/libtarn_bench_peak." + std::to_string(getpid());
  const char* argv[] = {"/usr/bin/time", "-f", "%M", "-o", peak_file.c_str(), "/bin/sh", "-c", command.c_str(), nullptr};
  const auto t = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, "/usr/bin/time", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return {127, 0, 0};
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = seconds_since(t);
  long peak = 0;
  std::ifstream in(peak_file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) peak = std::atol(line.c_str());
  }
  unlink(peak_file.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds, peak};
}

void write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  write_file(path, Bytes(text.begin(), text.end()));
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

void throughput(const std::string& dir, size_t count) {
  std::vector<std::string> words = sample_words(count, false);
  std::vector<std::string> utf8;
  for (const std::string& w : words) utf8.push_back(text_to_utf8(w));
  write_lines(dir + "/words.txt", utf8);
  const std::string dic = dir + "/big.dic";
  Ran made = run_shell(std::string("'") + TARN_EXE + "' create --language 1 --input '" + dir + "/words.txt' '" + dic +
                       "' > /dev/null");
  if (made.status != 0) {
    std::printf("tarn create failed\n");
    return;
  }
  tarn_dict* d = nullptr;
  if (tarn_open(dic.c_str(), TARN_OPEN_READ, &d, nullptr, 0) != TARN_STATUS_OK) return;
  tarn_info info;
  tarn_info_get(d, &info);
  std::printf("dictionary: %lld words, %d blocks, %d levels (made in %.1f s)\n", info.words, info.blocks, info.levels,
              made.seconds);
  std::mt19937 random(7);
  std::vector<std::string> asked(utf8.begin(), utf8.end());
  std::shuffle(asked.begin(), asked.end(), random);
  asked.resize(std::min<size_t>(asked.size(), 200000));
  for (size_t i = 0; i < 1000 && i < asked.size(); i++) {  // warm
    tarn_entry e;
    tarn_lookup(d, asked[i].c_str(), &e);
  }
  auto t = Clock::now();
  size_t found = 0;
  for (const std::string& w : asked) {
    tarn_entry e;
    if (tarn_lookup(d, w.c_str(), &e) == TARN_STATUS_OK && e.accepted) found++;
  }
  double s = seconds_since(t);
  std::printf("C interface lookups (present words, random order, warm): %.0f /s (%zu of %zu accepted)\n",
              asked.size() / s, found, asked.size());
  t = Clock::now();
  size_t suggested = 0;
  const size_t SUGGESTED = std::min<size_t>(2000, asked.size());
  for (size_t i = 0; i < SUGGESTED; i++) {
    const char* const* near = nullptr;
    size_t n = 0;
    std::string miss = asked[i] + "x";
    if (tarn_suggest(d, miss.c_str(), 10, &near, &n) == TARN_STATUS_OK) suggested += n;
  }
  s = seconds_since(t);
  std::printf("C interface suggestions (10 at most, bucket and neighbours; a letter added): %.0f /s\n", SUGGESTED / s);
  tarn_close(d);

  // Blocks per lookup, through the facade the C interface wraps.
  {
    const int fd = ::open(dic.c_str(), O_RDONLY | O_CLOEXEC);
    std::unique_ptr<tarn::Dictionary> dictionary;
    tarn::Dictionary::open_descriptor(fd, &dictionary);
    ::close(fd);
    tarn::LookupSession speller(*dictionary);
    tarn::Spelling sp;
    speller.check(words[0], &sp);
    const long before = speller.blocks_read();
    size_t n = 0;
    for (size_t i = 0; i < 100000 && i < words.size(); i++, n++) {
      speller.check(words[(i * 7919) % words.size()], &sp);
    }
    double sum = 0;
    size_t largest = 0;
    for (size_t i = 0; i < 200; i++) {
      std::vector<tarn::Entry> b;
      dictionary->bucket(words[(i * 104729) % words.size()], &b);
      sum += b.size();
      largest = std::max(largest, b.size());
    }
    std::printf("buckets of the generated words (200 sampled): %.0f words on average, largest %zu\n", sum / 200, largest);
    std::printf("blocks read per lookup (kept path): %.2f (levels %d)\n",
                static_cast<double>(speller.blocks_read() - before) / n, info.levels);
  }

  // Memory per open handle: handles open at once, each having answered.
  {
    constexpr int HANDLES = 300;
    std::vector<tarn_dict*> handles;
    const long before = rss_kib();
    const size_t heap_before = mallinfo2().uordblks;
    for (int i = 0; i < HANDLES; i++) {
      tarn_dict* h = nullptr;
      if (tarn_open(dic.c_str(), TARN_OPEN_READ, &h, nullptr, 0) != TARN_STATUS_OK) break;
      tarn_entry e;
      tarn_lookup(h, asked[i % asked.size()].c_str(), &e);
      handles.push_back(h);
    }
    const long after = rss_kib();
    const size_t heap_after = mallinfo2().uordblks;
    std::printf("memory per open handle (after a lookup): %.1f KiB of heap, %.1f KiB resident (%zu handles, 2 descriptors each)\n",
                static_cast<double>(heap_after - heap_before) / 1024 / handles.size(),
                static_cast<double>(after - before) / handles.size(), handles.size());
    for (tarn_dict* h : handles) tarn_close(h);
  }

  // tarn lookup - over 100,000 words: nine in ten present, one in ten
  // misspelt (and answered with its sounds-alike words).
  {
    std::vector<std::string> piped;
    for (size_t i = 0; i < 100000; i++) {
      const std::string& w = asked[i % asked.size()];
      piped.push_back(i % 10 != 0 ? w : w + "q");
    }
    write_lines(dir + "/piped.txt", piped);
    const Ran r = run_shell(std::string("'") + TARN_EXE + "' lookup '" + dic + "' - < '" + dir + "/piped.txt' > '" + dir +
                            "/answers.txt'");
    const size_t answers = read_lines(dir + "/answers.txt").size();
    std::printf("tarn lookup - (100,000 words, one in ten misspelt, with suggestions): %.0f words/s, peak %ld KiB, %zu answers, status %d\n",
                piped.size() / r.seconds, r.peak_kib, answers, r.status);
  }

  // The Python module's iteration against tarn list.
  {
    const std::string python = std::string("PYTHONPATH='") + TARN_SOURCE_DIR + "/python' TARN_LIBRARY='" +
                               TARN_SHARED_LIBRARY + "' python3 -c \"import tarn; print(sum(1 for _ in tarn.open('" +
                               dic + "')))\" > /dev/null";
    const Ran py = run_shell(python);
    const Ran list = run_shell(std::string("'") + TARN_EXE + "' list '" + dic + "' > /dev/null");
    std::printf("Python iteration: %.0f words/s (%.2f s, peak %ld KiB); tarn list: %.0f words/s (%.2f s, peak %ld KiB)\n",
                info.words / py.seconds, py.seconds, py.peak_kib, info.words / list.seconds, list.seconds,
                list.peak_kib);
  }
}

// ---- recall ----------------------------------------------------------------

struct Language {
  const char* aspell;
  const char* tarn;
  const char* vowels;  // in the system set's UTF-8 form
};

const Language LANGUAGES[] = {
    {"en_US", "1", "aeiou"}, {"de", "2", "aeiouäöü"}, {"fr", "3", "aeiouéèê"}, {"es", "4", "aeiouáéíóú"},
    {"it", "5", "aeiouàèìòù"}, {"en_GB", "6", "aeiou"}, {"sv", "7", "aeiouåäö"}, {"nl", "10", "aeiou"},
};

bool is_vowel(const std::string& vowels, char c) { return std::strchr("aeiou", c) != nullptr && vowels.find(c) != std::string::npos; }

bool is_consonant(char c) { return c >= 'a' && c <= 'z' && std::strchr("aeiou", c) == nullptr; }

// One misspelling of `w` (ASCII letters only are changed) of kind `kind`;
// empty when the word offers none.
std::string misspell(const std::string& w, int kind, std::mt19937& random, const Language& lang) {
  std::vector<size_t> at;
  for (size_t i = 0; i < w.size(); i++) {
    if (kind == 0 && is_vowel(lang.vowels, w[i])) at.push_back(i);
    if (kind == 1 && is_consonant(w[i])) at.push_back(i);
    if (kind == 2 && i + 1 < w.size() && w[i] != w[i + 1] && std::isalpha(static_cast<unsigned char>(w[i])) &&
        std::isalpha(static_cast<unsigned char>(w[i + 1])) && (w[i] & 0x80) == 0 && (w[i + 1] & 0x80) == 0) {
      at.push_back(i);
    }
  }
  if (at.empty()) return std::string();
  const size_t i = at[random() % at.size()];
  std::string m = w;
  if (kind == 0) {
    const char* plain = "aeiou";
    char v;
    do v = plain[random() % 5]; while (v == w[i]);
    m[i] = v;
  } else if (kind == 1) {
    if (i + 1 < w.size() && w[i + 1] == w[i]) {
      m.erase(i, 1);  // undoubled
    } else {
      m.insert(i, 1, w[i]);  // doubled
    }
  } else {
    std::swap(m[i], m[i + 1]);
  }
  return m;
}

void recall(const std::string& dir, size_t sample) {
  std::printf("\nsuggestion recall: the word misspelt is among the suggestions (all of the buckets searched; in the first 10)\n");
  std::printf("%-6s %8s %9s | %-26s | %-26s | %-26s\n", "lang", "words", "bucket", "one vowel changed",
              "consonant (un)doubled", "two letters swapped");
  std::printf("%-6s %8s %9s | %-26s | %-26s | %-26s\n", "", "", "avg/max", "bucket  +neighb.  top10", "bucket  +neighb.  top10",
              "bucket  +neighb.  top10");
  for (const Language& lang : LANGUAGES) {
    const std::string list = dir + "/" + lang.aspell + ".txt";
    const std::string dic = dir + "/" + lang.aspell + ".dic";
    // aspell's master list of the language as it stands (its affix
    // expansion would give tens of millions of Italian forms).
    Ran dumped = run_shell(std::string("aspell -d ") + lang.aspell + " dump master 2>/dev/null | cut -d/ -f1 > '" + list + "'");
    if (dumped.status != 0 && read_lines(list).empty()) {
      std::printf("%-6s (no aspell list)\n", lang.aspell);
      continue;
    }
    run_shell(std::string("'") + TARN_EXE + "' create --language " + lang.tarn + " --input '" + list + "' --force '" + dic +
              "' > /dev/null 2>&1");
    const int fd = ::open(dic.c_str(), O_RDONLY | O_CLOEXEC);
    std::unique_ptr<tarn::Dictionary> dictionary;
    if (fd < 0 || !tarn::Dictionary::open_descriptor(fd, &dictionary).ok()) {
      std::printf("%-6s (no dictionary)\n", lang.aspell);
      if (fd >= 0) ::close(fd);
      continue;
    }
    ::close(fd);
    tarn::LookupSession speller(*dictionary);
    // The words as the dictionary holds them, in the system set.
    std::vector<std::string> words;
    std::unique_ptr<WordIterator> it;
    dictionary->words(&it);
    size_t largest = 0, buckets = 0, run = 0;
    std::string previous_key;
    for (it->seek_first(); it->valid(); it->next()) {
      words.emplace_back(it->word());
    }
    // Bucket sizes through the facade's buckets, on a sample of words.
    std::mt19937 random(11);
    double bucket_sum = 0;
    for (size_t i = 0; i < 300 && !words.empty(); i++) {
      std::vector<tarn::Entry> b;
      dictionary->bucket(words[random() % words.size()], &b);
      bucket_sum += b.size();
      largest = std::max(largest, b.size());
    }
    (void)buckets;
    (void)run;
    std::printf("%-6s %8zu %4.0f/%-4zu", lang.aspell, words.size(), bucket_sum / 300, largest);
    double suggest_seconds = 0;
    size_t suggest_calls = 0;
    for (int kind = 0; kind < 3; kind++) {
      size_t tried = 0, in_bucket = 0, in_near = 0, in_top = 0;
      for (size_t i = 0; tried < sample && i < sample * 20 && !words.empty(); i++) {
        const std::string& w = words[random() % words.size()];
        const std::string m = misspell(w, kind, random, LANGUAGES[0]);
        if (m.empty()) continue;
        tarn::Spelling sp;
        if (!speller.check(m, &sp).ok() || sp.found) continue;  // another word, or the same entry
        tried++;
        std::vector<tarn::Suggestion> b, n;
        speller.suggest(m, 0, tarn::Reach::bucket, &b);
        const auto t = Clock::now();
        speller.suggest(m, 0, tarn::Reach::neighbours, &n);
        suggest_seconds += seconds_since(t);
        suggest_calls++;
        auto has = [&](const std::vector<tarn::Suggestion>& v, size_t limit) {
          for (size_t j = 0; j < v.size() && j < limit; j++) {
            if (v[j].word == w) return true;
          }
          return false;
        };
        in_bucket += has(b, b.size());
        in_near += has(n, n.size());
        in_top += has(n, 10);
      }
      if (tried == 0) tried = 1;
      std::printf(" | %5.1f%%  %6.1f%%  %5.1f%%  ", 100.0 * in_bucket / tried, 100.0 * in_near / tried,
                  100.0 * in_top / tried);
    }
    std::printf(" | %.0f suggestions/s\n", suggest_calls / std::max(suggest_seconds, 1e-9));
  }
}

}  // namespace

int main(int argc, char** argv) {
  size_t words = 1000000;
  size_t sample = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--words") == 0) words = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--recall-words") == 0) sample = std::strtoul(argv[i + 1], nullptr, 10);
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  TempDir dir;
  std::printf("libtarn %s\n", tarn_version());
  throughput(dir.path(), words);
  if (sample > 0) recall(dir.path(), sample);
  return 0;
}
