// One pull interface over the words of a dictionary of any revision.
//
// An iterator is positioned at one word or at the end (valid() false).
// While valid it gives the word in display form (capitals and periods
// restored, the system character set) and its WordFlags (the flag word
// the file stores with it; the older readers' 0x0800 mark and the bits
// above it removed). The shape is the one of a key/value iterator:
//
//   for (it->seek_first(); it->valid(); it->next()) use(it->word(), it->flags());
//   if (!it->status().ok()) ...   // the walk stopped on a failure
//
// After a failure valid() is false and status() tells why; every later
// call but a seek leaves it so (a seek starts afresh, and may fail again).
// An iterator reads the file through its own descriptor and keeps its
// state on itself; what it holds in memory is bounded by its kind (see each
// implementation). The file must not change while an iterator reads it.
#pragma once

#include <cstdint>

// Why an iterator (or a lookup) stopped: 0, or an engine error code
// (format/status.h: 1027 a block that cannot be read, 1030 content no
// valid file holds, 1028 a word the language cannot store, ...), and the
// reason in words ("block 12, entry 3: drop count exceeds the previous
// word"). The text is the iterator's and lives until its next call.
struct IteratorStatus {
  int16_t code;
  const char* reason;
  bool ok() const { return code == 0; }
};

class WordIterator {
 public:
  virtual ~WordIterator() = default;

  // Positioned at a word (and no failure so far).
  virtual bool valid() const = 0;

  // To the first word of the file.
  virtual void seek_first() = 0;

  // To the word `word` (display form, 0-terminated) if the file holds it.
  // A current revision 5 file is ordered: the iterator stops at the first
  // entry whose StoredWord is not below the word's, found by one descent
  // (so it may be another word of the same place, or the end). The older
  // revisions are scanned from the first word to the first whose display
  // form equals `word`, else to the end. Either way, a word the file
  // holds is found under its own display form.
  virtual void seek(const char* word) = 0;

  // To the next word; valid() must be true.
  virtual void next() = 0;

  // The current word in display form, 0-terminated; valid() must be true.
  // Valid until the next call that moves the iterator.
  virtual const char* word() const = 0;

  // The current word's WordFlags; valid() must be true.
  virtual uint16_t flags() const = 0;

  // 0 while no call failed; otherwise the failure.
  virtual IteratorStatus status() const = 0;
};
