// What a spelling checker asks of a dictionary, over the facade
// (library.h): is this spelling accepted, through which entry, and which
// words sound like it.
//
// A current revision 5 file answers by descent: the entry by the word's
// StoredWord (one block per level), the words that sound alike by the
// word's BucketKey (the bucket and its neighbours in key order). Files of
// the older revisions and language-4 files of the earlier encoding have
// no keys the engine can descend by; for them every word is read and
// compared in the tables that read the file (`slow` says so), with the
// same results.
//
// Words are in display form in the system character set, as the facade's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/library.h"

class Rev5Iterator;

namespace tarn {

struct Spelling {
  bool found = false;     // an entry of the same StoredWord is there
  bool accepted = false;  // and the checker takes the spelling as given
  Entry entry;            // found: the entry (its display form, flags, StoredWord)
  bool slow = false;      // the file was read word by word
};

// Whether an entry of WordFlags `stored` accepts a spelling classified
// with `given` (the same StoredWord): small letters accept a capital first
// letter and all capitals, a capital first letter accepts all capitals;
// the final period and an abbreviation's periods must be as stored; a
// literal entry only its exact spelling (its StoredWord holds it).
bool flags_accept(uint16_t stored, uint16_t given);

struct Suggestion {
  std::string word;       // display form
  uint16_t flags = 0;
  int distance = 0;       // edits from the given word (a swap of neighbours is one)
  bool same_key = false;  // in the given word's own bucket
};

// Which buckets are searched.
enum class Reach { bucket, neighbours };

// Whether the file's words can be reached by their keys (a current
// revision 5 file), or must be read one by one.
bool keyed(const Info& info);

// Lookups and suggestions on one open dictionary. A current file's
// iterator is kept between calls, so the blocks of the path a lookup
// descends serve the next one; it reads the file through its own
// descriptor. One thread at a time per LookupSession; the dictionary must
// outlive it.
class LookupSession {
 public:
  explicit LookupSession(const Dictionary& dictionary);
  ~LookupSession();
  LookupSession(const LookupSession&) = delete;
  LookupSession& operator=(const LookupSession&) = delete;

  // Looks the spelling `word` up. ok with `*out` filled (found false when
  // no entry is its word, or when the language cannot store it at all);
  // the facade's statuses otherwise (a kind nothing reads, damage met on
  // the way).
  Status check(const std::string& word, Spelling* out);

  // The words that sound like `word`: those of its bucket and, with
  // Reach::neighbours, of the nearest bucket before and after it in key
  // order, ranked by edit distance (letters compared without case), then
  // the word's own bucket first, then the file's order; at most `limit`
  // (0: all). The entry that accepts the spelling as given is left out.
  // Only words check() finds are given: when one of those to be given is
  // spelled by an entry whose StoredWord its spelling does not make again
  // (a damaged file), the status is damaged and nothing is given.
  Status suggest(const std::string& word, size_t limit, Reach reach, std::vector<Suggestion>* out);

  // Whether the file is read word by word (no keys to descend by).
  bool slow() const;

  // Blocks the kept iterator has read (0 for a file read word by word).
  long blocks_read() const;

 private:
  Status current(::Rev5Iterator** out);
  Status read_all(const std::function<void(const char*, uint16_t)>& visit);

  const Dictionary& dictionary_;
  std::unique_ptr<WordIterator> current_;
};

// The edit distance between two display words in the system character
// set, letters compared without case: insertions, deletions, changes and
// a swap of two neighbouring letters each count one.
int spelling_distance(const std::string& a, const std::string& b);

}  // namespace tarn
