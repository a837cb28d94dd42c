// Lookups in a current revision 5 dictionary of 1,000,000 words of
// language 1: present words in random order, absent words, and the whole
// walk. Prints lookups (or words) per second and the blocks read from the
// file per lookup beside the tree's levels: a lookup descends one block per
// level, and the iterator reads again only the blocks its path does not
// hold already.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "dictionary/dict.h"
#include "dictionary/insert.h"
#include "dictionary/rev5_iterator.h"
#include "language/language.h"
#include "words/classify.h"
#include "words/stored_word.h"

namespace {

constexpr size_t WORDS = 1000000;

using Stored = std::vector<uint8_t>;

// The words are of language 1.
const Language& lang() { return *language_builtin(1); }

struct Corpus {
  std::string path;
  std::vector<Stored> present;  // shuffled
  std::vector<Stored> absent;
};

std::string random_letters(std::mt19937& rng) {
  std::string w;
  const int length = 3 + static_cast<int>(rng() % 10);
  for (int i = 0; i < length; i++) w.push_back(static_cast<char>('a' + rng() % 26));
  return w;
}

bool stored_of(const std::string& w, Stored* stored, std::vector<uint8_t>* classified, int16_t* flags) {
  classified->assign(2 * WORD_LIMIT + 2, 0);
  *flags = classify_word(lang(), reinterpret_cast<const uint8_t*>(w.c_str()), classified->data(), WORD_LIMIT);
  if (*flags < 0) return false;
  stored->assign(STORED_WORD_MAX + 1, 0);
  if (stored_word_make(lang(), classified->data(), stored->data()) != 0) return false;
  stored->resize(std::strlen(reinterpret_cast<const char*>(stored->data())) + 1);
  return true;
}

// Writes the dictionary once, in ascending order with DICT_APPEND.
const Corpus& corpus() {
  static Corpus c = [] {
    Corpus made;
    char pattern[] = "/tmp/tarn-lookup-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    made.path = std::string(pattern) + "/lookup.dic";
    std::mt19937 rng(20);
    struct Entry {
      Stored stored;
      std::vector<uint8_t> classified;
      int16_t flags;
    };
    std::vector<Entry> entries;
    auto less = [](const Entry& a, const Entry& b) { return stored_word_compare(a.stored.data(), b.stored.data()) < 0; };
    auto same = [](const Entry& a, const Entry& b) { return stored_word_compare(a.stored.data(), b.stored.data()) == 0; };
    while (entries.size() < WORDS) {
      for (size_t i = entries.size(); i < WORDS + WORDS / 10; i++) {
        Entry e;
        if (stored_of(random_letters(rng), &e.stored, &e.classified, &e.flags)) entries.push_back(std::move(e));
      }
      std::sort(entries.begin(), entries.end(), less);
      entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
    }
    std::shuffle(entries.begin(), entries.end(), rng);
    entries.resize(WORDS);
    std::sort(entries.begin(), entries.end(), less);
    CustomDictionary* d = dict_open(made.path.c_str(), DICT_CREATE | DICT_APPEND, lang());
    if (d == nullptr) std::abort();
    for (const Entry& e : entries) {
      if (dict_insert(e.classified.data(), e.flags, d) != 0) std::abort();
      made.present.push_back(e.stored);
    }
    if (dict_close(d) != 0) std::abort();
    std::shuffle(made.present.begin(), made.present.end(), rng);
    while (made.absent.size() < 100000) {
      Stored s;
      std::vector<uint8_t> classified;
      int16_t flags = 0;
      if (!stored_of(random_letters(rng), &s, &classified, &flags)) continue;
      if (!std::binary_search(entries.begin(), entries.end(), Entry{s, {}, 0}, less)) made.absent.push_back(s);
    }
    std::atexit([] {
      unlink(corpus().path.c_str());
      rmdir(corpus().path.substr(0, corpus().path.rfind('/')).c_str());
    });
    return made;
  }();
  return c;
}

void lookups(benchmark::State& state, bool present) {
  const Corpus& c = corpus();
  const std::vector<Stored>& words = present ? c.present : c.absent;
  std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open(c.path.c_str()));
  if (!it->status().ok()) {
    state.SkipWithError(it->status().reason);
    return;
  }
  size_t i = 0;
  long done = 0;
  long found = 0;
  const long reads_before = it->blocks_read();
  for (auto _ : state) {
    uint16_t flags = 0;
    const int r = it->find_stored(words[i].data(), nullptr, &flags);
    if (r == REV5_LOOKUP_FAILED) {
      state.SkipWithError(it->status().reason);
      return;
    }
    found += r == REV5_FOUND;
    done++;
    if (++i == words.size()) i = 0;
  }
  if (found != (present ? done : 0)) state.SkipWithError("a lookup gave the wrong answer");
  state.SetItemsProcessed(done);
  state.counters["lookups_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["blocks_per_lookup"] = static_cast<double>(it->blocks_read() - reads_before) / static_cast<double>(done);
  state.counters["levels"] = it->levels();
  state.counters["blocks"] = it->block_count();
}

void BM_LookupPresent(benchmark::State& state) { lookups(state, true); }
void BM_LookupAbsent(benchmark::State& state) { lookups(state, false); }

void BM_Walk(benchmark::State& state) {
  const Corpus& c = corpus();
  std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open(c.path.c_str()));
  long words = 0;
  for (auto _ : state) {
    for (it->seek_first(); it->valid(); it->next()) words++;
    if (!it->status().ok()) state.SkipWithError(it->status().reason);
  }
  state.SetItemsProcessed(words);
  state.counters["words_per_s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LookupPresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupAbsent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
