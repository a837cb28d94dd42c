// The entries of one new dictionary, gathered in the order they arrive and
// kept compactly until the file is written: what tarn create holds of a
// whole word list at once.
//
// A std::vector<WordEntry> costs a string and its heap block per entry,
// several times the list it came from. Here the entries go into a batch:
// an arena of their bytes and a 16-byte record each (the first 12 bytes of
// the StoredWord as the engine compares them, and the entry's place in the
// arena). A full batch is sorted into the engine's order of StoredWords
// (spread by the bytes of the records first, the few of each group then
// compared; equal words stay in arrival order) and kept as a run,
// prefix-compressed against the entry before it, in chunks of 64 KiB:
//
//   BYTES   FIELD
//   1       shared: leading bytes the same as the entry before in the run
//   1       the length of the rest; its top bit set when the StoredWord
//           holds a marker byte 1 to 3 (the order passes over them)
//   1       the entry's WordFlags
//   W       its place in arrival order, less the run's first (little-endian;
//           W is 2 for a batch, enough bytes for every place in a settled run)
//   ...     the rest of the StoredWord
//
// The origins themselves are kept per batch: its first, and only when the
// batch's origins do not follow one another by one, their differences
// (7 bits a byte), with every 128th origin sampled for direct reading.
//
// settle() merges every run and the batch into one run of one entry per
// word, folding the forms of a word exactly as settle_entries does; each
// chunk of a run is freed once the merge has passed it, so settling needs
// little more memory than the runs themselves. Writing
// (write_entries(EntryList*, ...)) reads the settled run straight into the
// bulk load: the entries are never copied out. Writing a list not yet
// settled merges on a thread of its own while the bulk load reads each
// chunk of the settled run the merge has finished.
//
// Memory: about the compressed size of the StoredWords and five bytes per
// entry (seven or so once settled, the places being wider), and one batch:
// ENTRY_LIST_BATCH records of 16 bytes and an arena of each StoredWord and
// 5 bytes (about 2.5 MiB for words of 10 bytes). Not thread-safe: one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "library/writer.h"

namespace tarn {

// Entries sorted together into one run: the most a batch holds, since a
// run of batches keeps each entry's place in two bytes.
constexpr int ENTRY_LIST_BATCH = 65536;

class EntryList {
 public:
  // `batch`: entries per batch, 1 to ENTRY_LIST_BATCH (a test makes many
  // runs of few words with a small one); out of range, ENTRY_LIST_BATCH.
  explicit EntryList(int batch = ENTRY_LIST_BATCH);
  ~EntryList();
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;

  // Adds an entry: the StoredWord `stored` (without its 0: 2 to
  // STORED_WORD_MAX bytes, none of them 0), its WordFlags `flags` (1 to
  // 255, as classification makes them) and `origin`, greater than the
  // origin of every entry added before. False, and nothing added, for an
  // entry that is not so.
  bool add(std::string_view stored, int16_t flags, int64_t origin);

  // The entries held: those added, less those settle() folded into others.
  int64_t size() const { return held_; }

  // Whether the entries are settled: one per word, in the engine's order
  // (true for an empty list, and after settle() until the next add).
  bool settled() const { return settled_; }

  // Sorts the entries into the engine's order of StoredWords and keeps one
  // per word, exactly as settle_entries does for a vector of the same
  // entries: the forms of a word are folded by same_word in the order of
  // their origins, and every other form goes to `dropped` (may be nullptr)
  // with the one kept, then is removed. Entries settled before stay as
  // they were and meet the later ones as the earlier forms.
  void settle(DroppedVisitor dropped, void* context);

  // Calls `visit` with each entry of the settled list in order (the
  // StoredWord without its 0, its flags, its origin). False, and nothing
  // visited, when the list is not settled.
  bool each(const std::function<void(std::string_view stored, int16_t flags, int64_t origin)>& visit) const;

  // Bytes held for the entries: runs, batch and origins (not the object).
  size_t bytes() const;

 private:
  struct Run;
  struct Cursor;
  struct Origins;
  struct Publication;
  // An entry of the batch: the first 12 bytes of its order key, and where
  // it is in the arena (its length and marked bit, flags, place in the
  // batch, StoredWord and 0).
  struct Pending {
    uint64_t high;
    uint32_t low;
    uint32_t offset;
  };

  void flush_batch();
  int64_t origin_of(int64_t arrival) const;
  void release_batch();
  // settle() in its steps: the runs to merge (the batch flushed), an empty
  // settled run, the merge of the one into the other, which reads only what
  // it is given and the origins, and the settled run made the list's.
  std::vector<std::unique_ptr<Run>> begin_settle();
  std::unique_ptr<Run> settled_run() const;
  void merge(std::vector<std::unique_ptr<Run>>* inputs, Run* out, DroppedVisitor dropped, void* context) const;
  void end_settle(std::unique_ptr<Run> out);
  template <typename Visit>
  void walk(const Run& run, Visit visit) const;
  // The settled entries into a bulk load: BULK_LOAD_OK or its first failure.
  int feed(BulkLoad* loader) const;
  friend Status write_entries(EntryList* entries, Target* target, WriteKind kind, int16_t language,
                              DroppedVisitor dropped, void* context);

  int batch_;
  std::vector<uint8_t> arena_;
  std::vector<Pending> pending_;
  std::vector<std::unique_ptr<Run>> runs_;
  std::vector<Origins> origins_;  // one per batch, in arrival order
  int64_t arrivals_ = 0;          // entries ever added
  int64_t held_ = 0;
  int64_t last_origin_ = 0;
  bool settled_ = true;
};

// Writes the entries as write_entries does a settled vector, settling them
// (nothing told of the forms folded) when they are not settled.
Status write_entries(EntryList* entries, Target* target, WriteKind kind, int16_t language);

// The same, telling `dropped` (may be nullptr) of the forms folded as
// settle() does. A list not settled is settled while it is written: the
// merge runs on a thread of its own and `dropped` is called there, before
// this call returns, while the caller's thread waits in it. Whatever the
// status, the list is settled afterwards, as settle() leaves it. Where no
// thread can be made, the list is settled first, then written. What
// stopped the merge (the memory running out) is thrown here, the target
// left as it was.
Status write_entries(EntryList* entries, Target* target, WriteKind kind, int16_t language, DroppedVisitor dropped,
                     void* context);

}  // namespace tarn
