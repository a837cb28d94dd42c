// Insertion speed: words per second into a new dictionary, in random and in
// ascending order, for 100,000 and 1,000,000 words.
//
// The synthetic runs give dict_insert_stored StoredWords shaped like those
// of language 1 (a two-byte bucket key, then 2 to 12 codes), so that sizes
// beyond any word list can be measured; the word-list run gives dict_insert
// the classified words of the American list, bucket keys and codes
// included. Each run creates the dictionary, inserts every word and closes
// it; block reads and writes of the file layer are reported beside the
// rate.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "storage/block_cache.h"
#include "tools/lib/word_lists.h"
#include "words/classify.h"
#include "dictionary/dict.h"
#include "dictionary/insert.h"
#include "words/stored_word.h"
#include "language/language.h"

namespace {

using Word = std::vector<uint8_t>;

// A private directory for the dictionaries, removed at exit.
const std::string& bench_dir() {
  // The initialiser runs on the first call only, so later calls return the same path.
  static std::string dir = [] {
    char pattern[] = "/tmp/tarn-bench-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and not
    // a string literal.
    if (mkdtemp(pattern) == nullptr) std::abort();
    std::string d = pattern;
    std::atexit([] {
      std::string f = bench_dir() + "/bench.dic";
      unlink(f.c_str());
      rmdir(bench_dir().c_str());
    });
    return d;
  }();
  return dir;
}

// The comparison gets pointers without lengths, so each Word has to carry its own terminating zero
// byte.
bool word_less(const Word& a, const Word& b) { return stored_word_compare(a.data(), b.data()) < 0; }
bool word_equal(const Word& a, const Word& b) { return stored_word_compare(a.data(), b.data()) == 0; }

// `count` distinct StoredWords, ascending or shuffled.
const std::vector<Word>& synthetic_words(size_t count, bool ascending) {
  static std::vector<Word> cache[2][2];
  // The slot depends on which side of 100,000 the count lies, not on the count itself: 100,000 and
  // 1,000,000 get separate slots, but 200,000 would share one with 1,000,000 and get whichever
  // list was built first. Use only one size on each side.
  std::vector<Word>& slot = cache[count > 100000][ascending];
  if (!slot.empty()) return slot;
  // The fixed seed makes both orders hold the same words, so their rates differ by order alone.
  std::mt19937 rng(2024);
  std::vector<Word> words;
  while (words.size() < count) {
    size_t missing = count - words.size();
    // Draw an eighth more than needed to make up for duplicates: the first round for 100,000 words
    // draws 112,500. If too few distinct words remain, the outer loop draws again for the
    // shortfall.
    for (size_t i = 0; i < missing + missing / 8; i++) {
      // Key bytes lie in 12 to 57 and codes in 12 to 39, so the zero added last is the only one in
      // the word.
      Word w = {static_cast<uint8_t>(12 + rng() % 46), static_cast<uint8_t>(12 + rng() % 46)};
      int codes = 2 + static_cast<int>(rng() % 11);
      for (int k = 0; k < codes; k++) w.push_back(static_cast<uint8_t>(12 + rng() % 28));
      w.push_back(0);
      words.push_back(std::move(w));
    }
    // std::unique drops only adjacent equals, hence the sort first.
    std::sort(words.begin(), words.end(), word_less);
    words.erase(std::unique(words.begin(), words.end(), word_equal), words.end());
  }
  // Shuffle before cutting to size: cutting the sorted list would always lose the greatest words.
  std::shuffle(words.begin(), words.end(), rng);
  words.resize(count);
  if (ascending) std::sort(words.begin(), words.end(), word_less);
  slot = std::move(words);
  return slot;
}

// Call after the timing loop. The block counters hold the sum over all iterations and are divided
// here, while the rate takes the words of one iteration and the library multiplies them by the
// iteration count.
void report(benchmark::State& state, size_t words, int32_t blocks) {
  BlockFileStats stats = block_file_stats();
  double runs = static_cast<double>(state.iterations());
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["blocks"] = blocks;
  state.counters["reads/run"] = static_cast<double>(stats.reads) / runs;
  state.counters["writes/run"] = static_cast<double>(stats.writes) / runs;
}

void BM_InsertStored(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const bool ascending = state.range(1) != 0;
  const std::vector<Word>& words = synthetic_words(count, ascending);

  const std::string file = bench_dir() + "/bench.dic";
  int32_t blocks = 0;
  // Reset once, outside the loop, because report averages over the iterations.
  block_file_stats_reset();
  for (auto _ : state) {
    CustomDictionary* d = dict_open(file.c_str(), DICT_CREATE | (ascending ? DICT_APPEND : 0), *language_builtin(1));
    if (d == nullptr) {
      state.SkipWithError("dict_open failed");
      return;
    }
    for (const Word& w : words) {
      if (dict_insert_stored(w.data(), 1, d) != 0) {
        state.SkipWithError("insertion failed");
        dict_close(d);
        return;
      }
    }
    // Read while the dictionary is still open; the last iteration's value is the one reported.
    blocks = d->block_count;
    dict_close(d);
  }
  report(state, count, blocks);
}

// The American list, classified: the word and its WordFlags.
struct Classified {
  std::vector<uint8_t> word;
  int16_t flags;
};

const std::vector<Classified>& american(bool ascending) {
  static std::vector<Classified> lists[2];
  std::vector<Classified>& list = lists[ascending];
  // A list that could not be read stays empty, which the caller takes as the word list not being
  // installed.
  if (!list.empty()) return list;

  std::ifstream in(AMERICAN_WORDS);
  std::string line;
  // The stored form serves only as the sort key; the classified word and its flags are what gets
  // inserted.
  std::vector<std::pair<Word, Classified>> keyed;
  while (std::getline(in, line)) {
    uint8_t out[2 * WORD_LIMIT];
    int16_t flags = classify_word(*language_builtin(1), reinterpret_cast<const uint8_t*>(line.c_str()), out, WORD_LIMIT);
    if (flags < 0) continue;
    uint8_t stored[STORED_WORD_MAX + 1];
    if (stored_word_make(*language_builtin(1), out, stored) != 0) continue;
    Classified c{std::vector<uint8_t>(out, out + std::strlen(reinterpret_cast<char*>(out)) + 1), flags};
    keyed.emplace_back(Word(stored, stored + std::strlen(reinterpret_cast<char*>(stored)) + 1), c);
  }
  if (ascending) {
    // Words with equal stored forms are kept, in the order of the list.
    std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return word_less(a.first, b.first); });
  } else {
    std::shuffle(keyed.begin(), keyed.end(), std::mt19937(7));
  }
  for (auto& k : keyed) list.push_back(k.second);
  return list;
}

void BM_InsertAmerican(benchmark::State& state) {
  const bool ascending = state.range(0) != 0;
  const std::vector<Classified>& words = american(ascending);
  if (words.empty()) {
    const std::string message = std::string(AMERICAN_WORDS) + " is not installed";
    state.SkipWithError(message.c_str());
    return;
  }

  const std::string file = bench_dir() + "/bench.dic";
  int32_t blocks = 0;
  block_file_stats_reset();
  for (auto _ : state) {
    CustomDictionary* d = dict_open(file.c_str(), DICT_CREATE | (ascending ? DICT_APPEND : 0), *language_builtin(1));
    if (d == nullptr) {
      state.SkipWithError("dict_open failed");
      return;
    }
    for (const Classified& c : words) dict_insert(c.word.data(), c.flags, d);
    blocks = d->block_count;
    dict_close(d);
  }
  report(state, words.size(), blocks);
}

}  // namespace

// The library repeats each case until it has run for at least two seconds.
BENCHMARK(BM_InsertStored)
    ->ArgNames({"words", "ascending"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_InsertAmerican)->ArgName("ascending")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
