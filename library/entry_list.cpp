// Compact entries: batches sorted into prefix-compressed runs, merged into
// one settled run.

#include "library/entry_list.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "dictionary/bulk_load.h"
#include "dictionary/dict.h"
#include "format/rev5_layout.h"
#include "library/signals.h"
#include "library/word_flags.h"

namespace tarn {

namespace {

// The first 16 bytes of a StoredWord as the engine compares them.
struct OrderKey {
  uint64_t high;
  uint64_t low;
};

constexpr size_t CHUNK_BYTES = 64 * 1024;
constexpr int ENTRY_HEAD = 1 + 1 + 1;  // shared, rest, flags
constexpr int ARENA_HEAD = 1 + 1 + 2;  // length (and marked bit), flags, place in the batch
constexpr int BATCH_PLACE_BYTES = 2;
constexpr int SAMPLE_EVERY = 128;
static_assert(ENTRY_LIST_BATCH <= 1 << (8 * BATCH_PLACE_BYTES), "a batch's places fit its runs' field");
static_assert(ENTRY_HEAD + 8 + STORED_WORD_MAX <= static_cast<int>(CHUNK_BYTES), "an entry fits a chunk");

// A word's length with MARKED set when it holds a marker byte 1 to 3.
constexpr uint8_t MARKED = 0x80;
static_assert(STORED_WORD_MAX < MARKED, "a length leaves the marked bit free");

uint8_t length_and_mark(const uint8_t* word, size_t length) {
  uint8_t mark = 0;
  for (size_t i = 0; i < length; i++) mark |= word[i] >= 1 && word[i] <= 3 ? MARKED : 0;
  return static_cast<uint8_t>(length | mark);
}

uint64_t big_endian(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// The first KEY_BYTES bytes of the StoredWord `word` (0-terminated, its
// length with its marked bit `length_marked`) as stored_word_compare reads
// them (a marker byte 1 to 3 stands for the byte after it), zeros past its
// end, the first byte highest in `high`: keys that differ are in the order
// of their words, and equal keys whose last byte is 0 are of equal words.
constexpr int KEY_BYTES = 16;

OrderKey order_key(const uint8_t* word, uint8_t length_marked) {
  uint8_t bytes[KEY_BYTES] = {};
  if ((length_marked & MARKED) == 0) {
    std::memcpy(bytes, word, std::min<size_t>(length_marked, KEY_BYTES));
  } else {
    const uint8_t* s = word;
    for (int n = 0; n < KEY_BYTES; n++) {
      unsigned x = *s++;
      if (x >= 1 && x <= 3) x = *s++;
      bytes[n] = static_cast<uint8_t>(x);
      if (x == 0) break;
    }
  }
  return OrderKey{big_endian(bytes), big_endian(bytes + 8)};
}

// The order of two StoredWords, `a` and `b` (0-terminated, with their keys
// and their lengths with the marked bit): the keys first; words without
// markers compare as their bytes do (the 0 after the shorter sorts it
// first), past the bytes their keys hold; any other by stored_word_compare.
// The order of two words whose first `known` bytes compare equal and go on.
int order_past(const uint8_t* a, uint8_t length_a, const uint8_t* b, uint8_t length_b, size_t known) {
  if (((length_a | length_b) & MARKED) != 0) return stored_word_compare(a, b);
  const size_t shorter = std::min(length_a, length_b);
  return std::memcmp(a + known, b + known, shorter + 1 - known);
}

int order(const OrderKey& key_a, const uint8_t* a, uint8_t length_a, const OrderKey& key_b, const uint8_t* b,
          uint8_t length_b) {
  if (key_a.high != key_b.high) return key_a.high < key_b.high ? -1 : 1;
  if (key_a.low != key_b.low) return key_a.low < key_b.low ? -1 : 1;
  if ((key_a.low & 0xFF) == 0) return 0;
  return order_past(a, length_a, b, length_b, KEY_BYTES);
}

// A batch's entries are sorted by the first 12 bytes of their keys.
constexpr size_t PENDING_KEY_BYTES = 12;

// Sorts [first, last) by `less`, a strict total order whose first test is
// that of the records' `high`: the records are spread in place by the
// bytes of `high` from `byte` on, the highest first, and each group taken
// on alone; a group of few records is sorted by `less` itself.
template <typename Record, typename Less>
void radix_sort(Record* first, Record* last, int byte, const Less& less) {
  constexpr ptrdiff_t FEW = 48;
  if (last - first <= FEW || byte == 8) {
    std::sort(first, last, less);
    return;
  }
  const int shift = 56 - 8 * byte;
  auto digit = [shift](const Record& r) { return static_cast<size_t>((r.high >> shift) & 0xFF); };
  size_t end[256] = {};
  for (const Record* r = first; r < last; r++) end[digit(*r)]++;
  size_t next[256];
  size_t at = 0;
  for (size_t d = 0; d < 256; d++) {
    next[d] = at;
    at += end[d];
    end[d] = at;
  }
  for (size_t d = 0; d < 256; d++) {
    while (next[d] < end[d]) {
      const size_t k = digit(first[next[d]]);
      if (k == d) {
        next[d]++;
      } else {
        std::swap(first[next[d]], first[next[k]++]);
      }
    }
  }
  size_t begin = 0;
  for (size_t d = 0; d < 256; d++) {
    if (end[d] - begin > 1) radix_sort(first + begin, first + end[d], byte + 1, less);
    begin = end[d];
  }
}

// The fewest bytes that hold every number up to `n`.
int bytes_for(int64_t n) {
  int width = 1;
  while (width < 8 && (static_cast<uint64_t>(n) >> (8 * width)) != 0) width++;
  return width;
}

}  // namespace

// How far a run being made has come, for a reader on another thread: the
// chunks before `complete` are written to their end and never change
// again. The run's lists of chunks grow only under the mutex, which the
// reader holds to look at them.
struct EntryList::Publication {
  std::mutex mutex;
  std::condition_variable changed;
  size_t complete = 0;
  bool finished = false;
};

// A run: entries in the engine's order, each compressed against the one
// before it, in chunks of CHUNK_BYTES (an entry never spans two).
struct EntryList::Run {
  std::vector<std::unique_ptr<uint8_t[]>> chunks;
  std::vector<uint32_t> used;  // bytes used of each chunk
  int64_t count = 0;
  int64_t base = 0;            // the arrival the places count from
  int width = BATCH_PLACE_BYTES;
  uint8_t last[STORED_WORD_MAX + 1];
  int last_length = 0;
  Publication* publication = nullptr;  // told of each chunk completed, when read while made
  // Chunks read to their end by a merge, taken for new chunks before any
  // is allocated: the merge reuses what it frees, whichever thread it runs
  // on (another thread's allocator would not hand it back).
  std::vector<std::unique_ptr<uint8_t[]>> spare;

  // Appends `word` of `length` bytes (its marked bit, MARKED, kept with it).
  void append(const uint8_t* word, uint8_t length_marked, uint8_t flags, uint64_t place) {
    const int length = length_marked & ~MARKED;
    const int limit = std::min(length, last_length);
    int shared = 0;
    while (shared < limit && last[shared] == word[shared]) shared++;
    const int rest = length - shared;
    const size_t size = static_cast<size_t>(ENTRY_HEAD + width + rest);
    if (chunks.empty() || used.back() + size > CHUNK_BYTES) new_chunk();
    uint8_t* p = chunks.back().get() + used.back();
    p[0] = static_cast<uint8_t>(shared);
    p[1] = static_cast<uint8_t>(rest | (length_marked & MARKED));
    p[2] = flags;
    for (int i = 0; i < width; i++) p[ENTRY_HEAD + i] = static_cast<uint8_t>(place >> (8 * i));
    std::memcpy(p + ENTRY_HEAD + width, word + shared, static_cast<size_t>(rest));
    used.back() += static_cast<uint32_t>(size);
    std::memcpy(last + shared, word + shared, static_cast<size_t>(rest));
    last_length = length;
    count++;
  }

  // Begins a chunk; the one before it is complete.
  void new_chunk() {
    std::unique_ptr<uint8_t[]> chunk;
    if (spare.empty()) {
      chunk.reset(new uint8_t[CHUNK_BYTES]);
    } else {
      chunk = std::move(spare.back());
      spare.pop_back();
    }
    if (publication == nullptr) {
      chunks.push_back(std::move(chunk));
      used.push_back(0);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(publication->mutex);
      chunks.push_back(std::move(chunk));
      used.push_back(0);
      publication->complete = chunks.size() - 1;
    }
    publication->changed.notify_one();
  }

  size_t bytes() const { return chunks.size() * CHUNK_BYTES; }
};

namespace {

// Calls `visit` with each entry of one chunk of a run of places `width`
// bytes wide; `word` holds the entry before the chunk and is left holding
// the last visited. False once `visit` says to stop.
template <typename Visit>
bool walk_chunk(const uint8_t* p, size_t used, int width, uint8_t* word, Visit visit) {
  const uint8_t* end = p + used;
  while (p < end) {
    const int shared = p[0];
    const int rest = p[1] & ~MARKED;
    uint64_t place = 0;
    for (int i = 0; i < width; i++) place |= static_cast<uint64_t>(p[ENTRY_HEAD + i]) << (8 * i);
    std::memcpy(word + shared, p + ENTRY_HEAD + width, static_cast<size_t>(rest));
    word[shared + rest] = 0;
    if (!visit(word, shared + rest, static_cast<int16_t>(p[2]), place)) return false;
    p += ENTRY_HEAD + width + rest;
  }
  return true;
}

}  // namespace

// Reads a run from its start; with `consume`, frees each chunk once it is
// read to its end.
struct EntryList::Cursor {
  Run* run = nullptr;
  bool consume = false;
  Run* into = nullptr;  // with consume: the run whose spare chunks the chunks read become
  size_t chunk = 0;
  size_t at = 0;
  uint8_t word[STORED_WORD_MAX + 1];
  int length = 0;
  uint8_t marked = 0;  // the length with its marked bit
  uint8_t flags = 0;
  int64_t arrival = 0;
  OrderKey key{0, 0};

  bool next() {
    while (chunk < run->chunks.size() && at >= run->used[chunk]) {
      if (consume && into != nullptr) into->spare.push_back(std::move(run->chunks[chunk]));
      if (consume) run->chunks[chunk].reset();
      chunk++;
      at = 0;
    }
    if (chunk >= run->chunks.size()) return false;
    const uint8_t* p = run->chunks[chunk].get() + at;
    const int shared = p[0];
    const int rest = p[1] & ~MARKED;
    flags = p[2];
    uint64_t place = 0;
    for (int i = 0; i < run->width; i++) place |= static_cast<uint64_t>(p[ENTRY_HEAD + i]) << (8 * i);
    arrival = run->base + static_cast<int64_t>(place);
    std::memcpy(word + shared, p + ENTRY_HEAD + run->width, static_cast<size_t>(rest));
    length = shared + rest;
    marked = static_cast<uint8_t>(length | (p[1] & MARKED));
    word[length] = 0;
    at += static_cast<size_t>(ENTRY_HEAD + run->width + rest);
    key = order_key(word, marked);
    return true;
  }
};

// The origins of one batch's arrivals.
struct EntryList::Origins {
  int64_t first = 0;
  int64_t last = 0;
  int32_t count = 0;
  // Empty while every origin is the one before plus one; else each origin
  // after the first as its difference from the one before.
  std::vector<uint8_t> deltas;
  // Once there are deltas: the origin of every SAMPLE_EVERY-th arrival and
  // where the delta of the arrival after it begins.
  std::vector<std::pair<int64_t, uint32_t>> samples;

  void put(int64_t origin) {
    uint64_t d = static_cast<uint64_t>(origin - last);
    while (d >= 0x80) {
      deltas.push_back(static_cast<uint8_t>(d | 0x80));
      d >>= 7;
    }
    deltas.push_back(static_cast<uint8_t>(d));
    if (count % SAMPLE_EVERY == 0) samples.emplace_back(origin, static_cast<uint32_t>(deltas.size()));
    last = origin;
    count++;
  }

  void add(int64_t origin) {
    if (count == 0) {
      first = last = origin;
      count = 1;
      return;
    }
    if (samples.empty()) {
      if (origin == last + 1) {
        last = origin;
        count++;
        return;
      }
      // The origins so far, spelled out.
      const int32_t so_far = count;
      samples.emplace_back(first, 0);
      last = first;
      count = 1;
      for (int32_t i = 1; i < so_far; i++) put(first + i);
    }
    put(origin);
  }

  int64_t at(int64_t place) const {
    if (samples.empty()) return first + place;
    const auto& [origin, offset] = samples[static_cast<size_t>(place / SAMPLE_EVERY)];
    int64_t o = origin;
    size_t p = offset;
    for (int64_t i = place - place % SAMPLE_EVERY; i < place; i++) {
      uint64_t d = 0;
      int shift = 0;
      for (;;) {
        const uint8_t b = deltas[p++];
        d |= static_cast<uint64_t>(b & 0x7F) << shift;
        shift += 7;
        if ((b & 0x80) == 0) break;
      }
      o += static_cast<int64_t>(d);
    }
    return o;
  }

  size_t bytes() const { return deltas.capacity() + samples.capacity() * sizeof samples[0]; }
};

EntryList::EntryList(int batch) : batch_(batch >= 1 && batch <= ENTRY_LIST_BATCH ? batch : ENTRY_LIST_BATCH) {}

EntryList::~EntryList() = default;

bool EntryList::add(std::string_view stored, int16_t flags, int64_t origin) {
  if (stored.size() < 2 || stored.size() > static_cast<size_t>(STORED_WORD_MAX)) return false;
  if (flags < 1 || flags > 255) return false;
  if (std::memchr(stored.data(), 0, stored.size()) != nullptr) return false;
  if (arrivals_ > 0 && origin <= last_origin_) return false;
  if (pending_.size() == static_cast<size_t>(batch_)) flush_batch();
  if (arrivals_ % batch_ == 0) origins_.emplace_back();
  origins_.back().add(origin);
  if (pending_.empty()) {
    pending_.reserve(static_cast<size_t>(batch_));
    // Room for a batch of the longest words, never moved: only the pages
    // the batch's words reach are touched.
    arena_.reserve(static_cast<size_t>(batch_) * (ARENA_HEAD + STORED_WORD_MAX + 1));
  }
  const auto offset = static_cast<uint32_t>(arena_.size());
  const auto place = static_cast<uint16_t>(pending_.size());
  arena_.resize(offset + ARENA_HEAD + stored.size() + 1);
  uint8_t* e = arena_.data() + offset;
  e[0] = length_and_mark(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
  e[1] = static_cast<uint8_t>(flags);
  e[2] = static_cast<uint8_t>(place);
  e[3] = static_cast<uint8_t>(place >> 8);
  std::memcpy(e + ARENA_HEAD, stored.data(), stored.size());
  e[ARENA_HEAD + stored.size()] = 0;
  const OrderKey key = order_key(e + ARENA_HEAD, e[0]);
  pending_.push_back(Pending{key.high, static_cast<uint32_t>(key.low >> 32), offset});
  arrivals_++;
  held_++;
  last_origin_ = origin;
  settled_ = false;
  return true;
}

void EntryList::flush_batch() {
  if (pending_.empty()) return;
  const uint8_t* arena = arena_.data();
  // Of equal words the earlier stays first: the arena is in arrival order.
  radix_sort(pending_.data(), pending_.data() + pending_.size(), 0, [arena](const Pending& a, const Pending& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if ((a.low & 0xFF) != 0) {
      const uint8_t* x = arena + a.offset;
      const uint8_t* y = arena + b.offset;
      const int c = order_past(x + ARENA_HEAD, x[0], y + ARENA_HEAD, y[0], PENDING_KEY_BYTES);
      if (c != 0) return c < 0;
    }
    return a.offset < b.offset;
  });
  auto run = std::make_unique<Run>();
  run->base = arrivals_ - static_cast<int64_t>(pending_.size());
  // The arena is read in the order of the words, not of its bytes: the
  // entries a few places on are fetched while this one is written.
  constexpr size_t AHEAD = 16;
  const size_t count = pending_.size();
  for (size_t i = 0; i < count; i++) {
    if (i + AHEAD < count) __builtin_prefetch(arena + pending_[i + AHEAD].offset);
    const uint8_t* e = arena + pending_[i].offset;
    run->append(e + ARENA_HEAD, e[0], e[1], static_cast<uint64_t>(e[2] | e[3] << 8));
  }
  runs_.push_back(std::move(run));
  pending_.clear();
  arena_.clear();
}

void EntryList::release_batch() {
  std::vector<uint8_t>().swap(arena_);
  std::vector<Pending>().swap(pending_);
}

int64_t EntryList::origin_of(int64_t arrival) const {
  return origins_[static_cast<size_t>(arrival / batch_)].at(arrival % batch_);
}

void EntryList::settle(DroppedVisitor dropped, void* context) {
  if (settled_) return;
  std::vector<std::unique_ptr<Run>> inputs = begin_settle();
  auto out = settled_run();
  merge(&inputs, out.get(), dropped, context);
  end_settle(std::move(out));
}

std::vector<std::unique_ptr<EntryList::Run>> EntryList::begin_settle() {
  flush_batch();
  release_batch();
  std::vector<std::unique_ptr<Run>> inputs = std::move(runs_);
  runs_.clear();
  return inputs;
}

std::unique_ptr<EntryList::Run> EntryList::settled_run() const {
  auto out = std::make_unique<Run>();
  out->base = 0;
  out->width = bytes_for(arrivals_ - 1);
  return out;
}

void EntryList::end_settle(std::unique_ptr<Run> out) {
  held_ = out->count;
  runs_.push_back(std::move(out));
  settled_ = true;
}

void EntryList::merge(std::vector<std::unique_ptr<Run>>* runs, Run* out, DroppedVisitor dropped,
                      void* context) const {
  std::vector<std::unique_ptr<Run>>& inputs = *runs;

  // A heap of the runs' cursors, the least word on top; of equal words the
  // earlier run's, since runs are in the order of arrival and each keeps
  // the forms of a word in that order.
  std::vector<Cursor> cursors(inputs.size());
  std::vector<size_t> heap;
  for (size_t i = 0; i < inputs.size(); i++) {
    cursors[i].run = inputs[i].get();
    cursors[i].consume = true;
    cursors[i].into = out;
    if (cursors[i].next()) heap.push_back(i);
  }
  auto less = [&cursors](size_t a, size_t b) {
    const Cursor& x = cursors[a];
    const Cursor& y = cursors[b];
    const int c = order(x.key, x.word, x.marked, y.key, y.word, y.marked);
    return c != 0 ? c < 0 : a < b;
  };
  auto sift_down = [&heap, &less](size_t at) {
    const size_t n = heap.size();
    for (;;) {
      size_t least = at;
      const size_t l = 2 * at + 1;
      if (l < n && less(heap[l], heap[least])) least = l;
      if (l + 1 < n && less(heap[l + 1], heap[least])) least = l + 1;
      if (least == at) return;
      std::swap(heap[at], heap[least]);
      at = least;
    }
  };
  for (size_t i = heap.size(); i-- > 0;) sift_down(i);
  // Takes the top cursor's entry and moves it on.
  auto advance = [&]() {
    if (!cursors[heap[0]].next()) {
      heap[0] = heap.back();
      heap.pop_back();
    }
    if (!heap.empty()) sift_down(0);
  };

  struct Member {
    uint8_t word[STORED_WORD_MAX + 1];
    int length;
    uint8_t marked;
    uint8_t flags;
    int64_t arrival;
  };
  auto member_of = [](const Cursor& c) {
    Member m;
    std::memcpy(m.word, c.word, static_cast<size_t>(c.length) + 1);
    m.length = c.length;
    m.marked = c.marked;
    m.flags = c.flags;
    m.arrival = c.arrival;
    return m;
  };
  std::vector<Member> group;
  std::vector<WordEntry> forms;
  while (!heap.empty()) {
    const Member first = member_of(cursors[heap[0]]);
    const OrderKey first_key = cursors[heap[0]].key;
    advance();
    auto same = [&](const Cursor& c) { return order(first_key, first.word, first.marked, c.key, c.word, c.marked) == 0; };
    if (heap.empty() || !same(cursors[heap[0]])) {
      out->append(first.word, first.marked, first.flags, static_cast<uint64_t>(first.arrival));
      continue;
    }
    // Forms of one word: folded in the order of arrival, as settle_entries
    // folds them.
    group.clear();
    group.push_back(first);
    while (!heap.empty() && same(cursors[heap[0]])) {
      group.push_back(member_of(cursors[heap[0]]));
      advance();
    }
    forms.resize(group.size());
    for (size_t j = 0; j < group.size(); j++) {
      forms[j].stored.assign(reinterpret_cast<const char*>(group[j].word), static_cast<size_t>(group[j].length));
      forms[j].flags = group[j].flags;
      forms[j].origin = origin_of(group[j].arrival);
    }
    size_t best = 0;
    for (size_t j = 1; j < forms.size(); j++) {
      if (same_word(forms[best], forms[j]).later_kept) best = j;
    }
    if (dropped != nullptr) {
      for (size_t j = 0; j < forms.size(); j++) {
        if (j == best) continue;
        const bool literal = (forms[j].flags & FLAGS_LITERAL) && (forms[best].flags & FLAGS_LITERAL);
        const bool accepted = word_flags_accept(forms[best].flags, forms[j].flags) &&
                              !(literal && forms[j].stored != forms[best].stored);
        dropped(context, forms[best], forms[j], !accepted);
      }
    }
    const Member& kept = group[best];
    out->append(kept.word, kept.marked, kept.flags, static_cast<uint64_t>(kept.arrival));
  }
  std::vector<std::unique_ptr<uint8_t[]>>().swap(out->spare);
}

template <typename Visit>
void EntryList::walk(const Run& run, Visit visit) const {
  uint8_t word[STORED_WORD_MAX + 1];
  for (size_t c = 0; c < run.chunks.size(); c++) {
    const bool on = walk_chunk(run.chunks[c].get(), run.used[c], run.width, word,
                               [&](const uint8_t* w, int length, int16_t flags, uint64_t place) {
                                 return visit(w, length, flags, run.base + static_cast<int64_t>(place));
                               });
    if (!on) return;
  }
}

bool EntryList::each(const std::function<void(std::string_view stored, int16_t flags, int64_t origin)>& visit) const {
  if (!settled_) return false;
  for (const auto& run : runs_) {
    walk(*run, [&](const uint8_t* word, int length, int16_t flags, int64_t arrival) {
      visit(std::string_view(reinterpret_cast<const char*>(word), static_cast<size_t>(length)), flags,
            origin_of(arrival));
      return true;
    });
  }
  return true;
}

size_t EntryList::bytes() const {
  size_t n = arena_.capacity() + pending_.capacity() * sizeof(Pending);
  for (const auto& run : runs_) n += run->bytes() + run->chunks.capacity() * sizeof(void*);
  for (const Origins& o : origins_) n += sizeof o + o.bytes();
  return n;
}

Status write_entries(EntryList* entries, Target* target, WriteKind kind, int16_t language) {
  return write_entries(entries, target, kind, language, nullptr, nullptr);
}

int EntryList::feed(BulkLoad* loader) const {
  int status = BULK_LOAD_OK;
  for (const auto& run : runs_) {
    walk(*run, [&](const uint8_t* word, int, int16_t flags, int64_t) {
      status = loader->add_stored(word, flags);
      return status == BULK_LOAD_OK;
    });
    if (status != BULK_LOAD_OK) break;
  }
  return status;
}

Status write_entries(EntryList* entries, Target* target, WriteKind kind, int16_t language, DroppedVisitor dropped,
                     void* context) {
  if (entries->settled()) {
    return write_feed([entries](BulkLoad* loader) { return entries->feed(loader); }, target, kind, language);
  }
  std::vector<std::unique_ptr<EntryList::Run>> inputs = entries->begin_settle();
  std::unique_ptr<EntryList::Run> out = entries->settled_run();
  EntryList::Publication publication;
  out->publication = &publication;
  // The merge on a thread of its own; the bulk load takes each chunk of
  // its run once the merge has gone past it. The merge runs to its end
  // whatever the write does, so that the list is settled in any case.
  std::exception_ptr failure;
  std::thread merger;
  try {
    // The merge takes no signal: one would not wait for the hold under
    // which the writer makes and notes its temporary file.
    const WorkerSignals blocked;
    merger = std::thread([&] {
      std::exception_ptr stopped;
      try {
        entries->merge(&inputs, out.get(), dropped, context);
      } catch (...) {
        stopped = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(publication.mutex);
        failure = stopped;
        publication.complete = out->chunks.size();
        publication.finished = true;
      }
      publication.changed.notify_one();
    });
  } catch (const std::system_error&) {
    // No thread: the merge first, then the write.
    out->publication = nullptr;
    entries->merge(&inputs, out.get(), dropped, context);
    entries->end_settle(std::move(out));
    return write_feed([entries](BulkLoad* loader) { return entries->feed(loader); }, target, kind, language);
  }
  // The bulk load's words: each chunk of the settled run once the merge
  // has finished it.
  auto feed = [&](BulkLoad* loader) {
    uint8_t word[STORED_WORD_MAX + 1];
    int status = BULK_LOAD_OK;
    for (size_t c = 0;; c++) {
      const uint8_t* chunk = nullptr;
      size_t used = 0;
      {
        std::unique_lock<std::mutex> lock(publication.mutex);
        publication.changed.wait(lock, [&] { return c < publication.complete || publication.finished; });
        if (c >= publication.complete || failure != nullptr) break;
        chunk = out->chunks[c].get();
        used = out->used[c];
      }
      walk_chunk(chunk, used, out->width, word, [&](const uint8_t* w, int, int16_t flags, uint64_t) {
        status = loader->add_stored(w, flags);
        return status == BULK_LOAD_OK;
      });
      if (status != BULK_LOAD_OK) break;
    }
    // A merge that failed leaves words out: the file is not written.
    {
      std::lock_guard<std::mutex> lock(publication.mutex);
      if (failure != nullptr && status == BULK_LOAD_OK) status = BULK_LOAD_STATE;
    }
    return status;
  };
  // What stops the write (the memory running out) waits for the merge
  // before it goes on up.
  Status written;
  try {
    written = write_feed(feed, target, kind, language);
  } catch (...) {
    merger.join();
    throw;
  }
  merger.join();
  if (failure != nullptr) std::rethrow_exception(failure);
  out->publication = nullptr;
  entries->end_settle(std::move(out));
  return written;
}

}  // namespace tarn
