// A new revision 5 dictionary from words already in the dictionary's
// order, written in one pass by the bulk load (dictionary/bulk_load.h) and
// put in its target's place by the safe replacement
// (driver/new_dictionary.h): what tarn create, and every command that
// rebuilds a file from a settled list of words, needs.
//
// The words are StoredWords with their WordFlags, strictly ascending as the
// engine compares them (one entry per word: the caller settles duplicates
// first). The new file is built under a hidden temporary name beside the
// target, read back by the structure checker with the rules of the
// engine's own files (it must hold exactly the words given), then synced
// and renamed over the target (or to the new name, never replacing). The
// list itself is not copied: memory beyond the caller's list is the bulk
// load's, about BULK_LOAD_BYTES, and the checker's two blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dictionary/bulk_load.h"
#include "driver/new_dictionary.h"

namespace tarn {

// Results of the writing calls beyond the NewDictionaryStatus values
// (driver/new_dictionary.h), which keep their meaning.
enum WriteStatus : int {
  WRITE_TOO_MANY = 100,     // the words do not fit: the file would need a block number above
                            // MAX_BLOCK or more than MAX_TREE_LEVELS levels (the same number
                            // as the tools' WORD_WRITE_TOO_MANY)
  WRITE_NOT_IN_PLACE = 101, // add_in_place: the file does not keep every rule of the files the
                            // engine writes (another writer made it); it is left as it was and
                            // is to be rebuilt instead
  WRITE_BAD_WORDS = 102,    // a word has no StoredWord, a value of 0, or is not after the one
                            // before: the list was not settled
};

// Gives the loader the words, in order, by BulkLoad::add_stored; returns
// the first status other than BULK_LOAD_OK, or BULK_LOAD_OK.
using BulkFeed = std::function<int(BulkLoad* loader)>;

// Writes the words `feed` gives as a new dictionary of `language` for
// `target` (resolved by the caller, and locked where it is replaced; fd -1
// for a target that does not exist), `kind` saying whether it is replaced
// or created. Returns NEW_DICT_DONE, the NewDictionaryStatus of the step
// that failed (NEW_DICT_CANT_WRITE also for a failed write, errno left as
// the write set it), WRITE_TOO_MANY or WRITE_BAD_WORDS; on every failure the
// temporary file is removed and the target is as it was. A read-only target
// is not replaced and nothing stays behind (NEW_DICT_READ_ONLY). `words`
// (may be nullptr) gets the number of words written.
int create_from_sorted(TargetFile* target, NewTarget kind, int16_t language, const BulkFeed& feed,
                       int32_t* words = nullptr);

// The same for a list of records with a `stored` string (the StoredWord
// without its 0) and `flags` (its WordFlags), in order.
template <typename Entries>
int create_from_sorted(const Entries& entries, TargetFile* target, NewTarget kind, int16_t language) {
  return create_from_sorted(target, kind, language, [&entries](BulkLoad* loader) {
    for (const auto& entry : entries) {
      const int r = loader->add_stored(reinterpret_cast<const uint8_t*>(entry.stored.c_str()), entry.flags);
      if (r != BULK_LOAD_OK) return r;
    }
    return static_cast<int>(BULK_LOAD_OK);
  });
}

}  // namespace tarn
