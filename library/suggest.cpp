// Spellings looked up and sounds-alike words, over the facade.

#include "library/suggest.h"

#include <algorithm>

#include "dictionary/dict.h"
#include "dictionary/rev5_iterator.h"
#include "dictionary/word_codec.h"
#include "language/char_tables.h"
#include "words/classify.h"

namespace tarn {

namespace {

constexpr uint16_t CASE = static_cast<uint16_t>(WF_CASE);
constexpr uint16_t LITERAL = static_cast<uint16_t>(WF_LITERAL);

int key_of(const uint8_t* stored) { return (stored[0] << 8) | stored[1]; }

// A word's StoredWord and flags in the tables that read the file; false
// when the language cannot store it.
bool stored_form(const Info& info, const std::string& word, uint8_t* stored, uint16_t* flags) {
  int16_t f = 0;
  if (info.tables == 0 || word_codec_stored(info.tables, word.c_str(), stored, &f) != 0) return false;
  *flags = static_cast<uint16_t>(f);
  return true;
}

// A character of the system set without its case, through the set's own
// table of letter pairs.
uint8_t folded(uint8_t c) { return CHAR_FOLD[c]; }

struct Candidate {
  Suggestion suggestion;
  std::string stored;
  int64_t order;
  int32_t block = -1;  // where a bucket walk found it, for a message; -1: the word is known to lead back
  int slot = -1;
};

}  // namespace

bool keyed(const Info& info) {
  return info.revision == Revision::rev5 && (info.language != 4 || info.encoding == Encoding::current);
}

bool flags_accept(uint16_t stored, uint16_t given) {
  if (stored == given) return true;
  if ((stored & LITERAL) || (given & LITERAL)) return false;
  if ((stored & ~CASE) != (given & ~CASE)) return false;
  return (stored & CASE) <= (given & CASE);
}

int spelling_distance(const std::string& a, const std::string& b) {
  std::vector<uint8_t> x, y;
  for (char c : a) x.push_back(folded(static_cast<uint8_t>(c)));
  for (char c : b) y.push_back(folded(static_cast<uint8_t>(c)));
  const size_t n = x.size(), m = y.size();
  // Three rows of the table: a swap looks two rows back.
  std::vector<int> before(m + 1), previous(m + 1), row(m + 1);
  for (size_t j = 0; j <= m; j++) previous[j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; i++) {
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= m; j++) {
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, previous);
    std::swap(previous, row);
  }
  return previous[m];
}

LookupSession::LookupSession(const Dictionary& dictionary) : dictionary_(dictionary) {}

LookupSession::~LookupSession() = default;

bool LookupSession::slow() const { return !keyed(dictionary_.info()); }

long LookupSession::blocks_read() const {
  const auto* current = dynamic_cast<const Rev5Iterator*>(current_.get());
  return current == nullptr ? 0 : current->blocks_read();
}

Status LookupSession::current(::Rev5Iterator** out) {
  *out = nullptr;
  if (current_ == nullptr) {
    Status s = dictionary_.words(&current_);
    if (!s.ok()) return s;
  }
  *out = dynamic_cast<Rev5Iterator*>(current_.get());
  return Status{};
}

Status LookupSession::read_all(const std::function<void(const char*, uint16_t)>& visit) {
  std::unique_ptr<WordIterator> it;
  Status s = dictionary_.words(&it);
  if (!s.ok()) return s;
  int64_t n = 0;
  for (it->seek_first(); it->valid(); it->next(), n++) visit(it->word(), it->flags());
  return dictionary_.walk_end(*it, n);
}

Status LookupSession::check(const std::string& word, Spelling* out) {
  *out = Spelling{};
  out->slow = slow();
  uint8_t given[STORED_WORD_MAX + 1];
  uint16_t given_flags = 0;
  const bool storable = stored_form(dictionary_.info(), word, given, &given_flags);
  if (!out->slow) {
    Rev5Iterator* it = nullptr;
    Status s = current(&it);
    if (!s.ok()) return s;
    if (!storable) return Status{};
    uint8_t stored[STORED_WORD_MAX + 1];
    uint16_t flags = 0;
    const int r = it->find_stored(given, stored, &flags);
    if (r == REV5_LOOKUP_FAILED) {
      Status failed = dictionary_.walk_end(*it, 0);
      current_.reset();  // the next call starts afresh
      return failed;
    }
    if (r == REV5_FOUND) {
      out->found = true;
      out->entry = Entry{it->word(), flags, reinterpret_cast<const char*>(stored)};
    }
  } else {
    if (!storable) {
      // Still a word of a kind nothing reads, or a refusal, is said as such.
      std::unique_ptr<WordIterator> probe;
      return dictionary_.words(&probe);
    }
    const Info& info = dictionary_.info();
    Status s = read_all([&](const char* w, uint16_t flags) {
      if (out->found) return;
      uint8_t stored[STORED_WORD_MAX + 1];
      int16_t f = 0;
      if (word_codec_stored(info.tables, w, stored, &f) != 0) return;
      if (stored_word_compare(stored, given) != 0) return;
      out->found = true;
      out->entry = Entry{w, flags, reinterpret_cast<const char*>(stored)};
    });
    if (!s.ok() && !out->found) return s;
  }
  out->accepted = out->found && flags_accept(out->entry.flags, given_flags);
  return Status{};
}

Status LookupSession::suggest(const std::string& word, size_t limit, Reach reach, std::vector<Suggestion>* out) {
  out->clear();
  uint8_t given[STORED_WORD_MAX + 1];
  uint16_t given_flags = 0;
  const Info& info = dictionary_.info();
  const bool storable = stored_form(info, word, given, &given_flags);
  std::vector<Candidate> found;
  int64_t order = 0;
  const int target = storable ? key_of(given) : -1;
  auto take = [&](const char* w, uint16_t flags, const uint8_t* stored, int32_t block, int slot) {
    if (w[0] == 0) return;  // an entry the tables cannot spell out
    const int key = key_of(stored);
    found.push_back(
        Candidate{Suggestion{w, flags, 0, key == target}, reinterpret_cast<const char*>(stored), order++, block, slot});
  };
  if (!slow()) {
    Rev5Iterator* it = nullptr;
    Status s = current(&it);
    if (!s.ok()) return s;
    if (!storable) return Status{};
    auto failed = [&]() {
      Status f = dictionary_.walk_end(*it, 0);
      current_.reset();
      return f;
    };
    int first = target;  // the first key to take
    if (reach == Reach::neighbours && target > 0) {
      // The nearest key below: the largest `low` whose first key at or
      // after it is still below the word's, by halving.
      auto below = [&](int low) {
        const uint8_t k[2] = {static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(low & 0xff)};
        it->seek_bucket(k);
        return it->valid() && key_of(it->stored()) < target;
      };
      if (below(0)) {
        int lo = 0, hi = target - 1;
        while (lo < hi) {
          const int mid = (lo + hi + 1) / 2;
          if (below(mid)) {
            lo = mid;
          } else {
            hi = mid - 1;
          }
          if (!it->status().ok()) return failed();
        }
        below(lo);
        first = key_of(it->stored());
      }
      if (!it->status().ok()) return failed();
    }
    const uint8_t k[2] = {static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first & 0xff)};
    int after = -1;  // the key of the bucket after the word's, once met
    // Of the thousands of words a bucket walk reads a few are given on: only
    // those are held to their StoredWords, below, rather than each word the
    // walk passes. The walk's other checks stay. The check is on again
    // before a failure may let the kept iterator go.
    it->set_word_check(false);
    for (it->seek_bucket(k); it->valid(); it->next()) {
      const int key = key_of(it->stored());
      if (key > target) {
        if (reach == Reach::bucket) break;
        if (after < 0) after = key;
        if (key != after) break;
      }
      take(it->word(), it->flags(), it->stored(), it->leaf_block(), it->leaf_slot());
    }
    it->set_word_check(true);
    if (!it->status().ok()) return failed();
  } else {
    if (!storable) {
      std::unique_ptr<WordIterator> probe;
      return dictionary_.words(&probe);
    }
    // Every word's key: the word's own, and the nearest below and above.
    std::vector<Candidate> all;
    int below = -1, above = 0x10000;
    Status s = read_all([&](const char* w, uint16_t flags) {
      uint8_t stored[STORED_WORD_MAX + 1];
      int16_t f = 0;
      if (word_codec_stored(info.tables, w, stored, &f) != 0) return;
      const int key = key_of(stored);
      if (key < target) below = std::max(below, key);
      if (key > target) above = std::min(above, key);
      if (reach == Reach::bucket && key != target) return;
      all.push_back(Candidate{Suggestion{w, flags, 0, key == target}, reinterpret_cast<const char*>(stored), order++});
    });
    if (!s.ok()) return s;
    for (Candidate& c : all) {
      const int key = key_of(reinterpret_cast<const uint8_t*>(c.stored.c_str()));
      if (key == target || key == below || key == above) found.push_back(std::move(c));
    }
  }
  std::vector<Candidate> ranked;
  for (Candidate& c : found) {
    // The entry that takes the spelling as given is the word itself.
    if (stored_word_compare(reinterpret_cast<const uint8_t*>(c.stored.c_str()), given) == 0 &&
        flags_accept(c.suggestion.flags, given_flags)) {
      continue;
    }
    c.suggestion.distance = spelling_distance(word, c.suggestion.word);
    ranked.push_back(std::move(c));
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) {
    if (a.suggestion.distance != b.suggestion.distance) return a.suggestion.distance < b.suggestion.distance;
    if (a.suggestion.same_key != b.suggestion.same_key) return a.suggestion.same_key;
    return a.order < b.order;
  });
  if (limit != 0 && ranked.size() > limit) ranked.resize(limit);
  // A word suggested must be one a lookup of it finds: the StoredWord its
  // spelling makes is the entry's own (the iterator's check, made here for
  // the words given only).
  for (const Candidate& c : ranked) {
    if (c.block < 0) continue;
    uint8_t again[STORED_WORD_MAX + 1];
    int16_t f = 0;
    if (word_codec_stored(info.tables, c.suggestion.word.c_str(), again, &f) != 0 ||
        stored_word_compare(again, reinterpret_cast<const uint8_t*>(c.stored.c_str())) != 0) {
      current_.reset();
      return Status{Code::damaged, "damaged after 0 words (block " + std::to_string(c.block) + ", entry " +
                                       std::to_string(c.slot) + ": not the StoredWord of its own word)"};
    }
  }
  for (Candidate& c : ranked) out->push_back(std::move(c.suggestion));
  return Status{};
}

}  // namespace tarn
