// Words added to a revision 5 dictionary without rebuilding it: the file
// is copied block for block into the safe replacement's temporary file
// (driver/new_dictionary.h) by the kernel (copy_file_range, else plain
// reads and writes), the copy is opened by the engine as an existing
// dictionary and the words go in by its insertion (dictionary/insert.h),
// the copy is read back by the structure checker with the rules of the
// engine's own files, and it takes the file's name in one atomic rename
// with the file's owner and mode. Time and memory follow the words added
// and the copy, not the words the file holds: nothing of the file is read
// into memory but the engine's and the checker's few blocks.
//
// The engine cannot take an entry out of a node, so removal still rebuilds
// the file (create_from_sorted, library/bulk_create.h).
//
// A word given that the file holds already (the same StoredWord as the
// engine compares them) keeps its entry and its bytes and takes the flags
// given: the caller decides which flags a word ends up with, exactly as it
// would for a rebuild, so that both list the same words with the same
// flags.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/new_dictionary.h"
#include "library/bulk_create.h"

namespace tarn {

// One word to put in: its StoredWord (without its 0) and its WordFlags (not 0).
struct PlacedWord {
  std::string stored;
  int16_t flags;
};

struct AddReport {
  int32_t words_before = 0;  // as the checker counted them before the copy
  int32_t words_after = 0;
  int32_t added = 0;         // new entries; the others replaced a present entry's flags
};

// Adds `words`, in the order given, to the dictionary open in `target`
// (resolved and locked by the caller, who holds the lock until this
// returns; an existing regular file) of `language`. The file is checked
// first with the rules of the engine's own files: WRITE_NOT_IN_PLACE when
// it breaks one of them or is no dictionary of `language` (the caller
// rebuilds or refuses it; nothing is created). Then NEW_DICT_DONE, or the
// NewDictionaryStatus of the step that failed (NEW_DICT_CANT_WRITE also when
// the copy or an insertion failed, errno left as the system set it),
// WRITE_TOO_MANY (an insertion would need a block number above MAX_BLOCK
// or more than MAX_TREE_LEVELS levels) or WRITE_BAD_WORDS (a word without a
// valid StoredWord or with flags 0); on every failure the temporary file is
// removed and the file is as it was. A read-only file is not replaced and
// nothing stays behind (NEW_DICT_READ_ONLY). With no words the file is left
// as it is (NEW_DICT_DONE, nothing written).
//
// `original_words`: when given, the file is not checked before the copy;
// instead this is called once the copy holds the new words and has been
// checked, and must give the count of a check of this very file with
// REV5_CHECK_WRITTEN (made under the lock the caller still holds, so that
// nothing can change the file meanwhile), or a negative value when that
// check refused it (WRITE_NOT_IN_PLACE, the copy removed). The caller may
// so run the check of the file while the copy is made.
int add_in_place(TargetFile* target, int16_t language, const std::vector<PlacedWord>& words,
                 AddReport* report = nullptr, const std::function<int32_t()>& original_words = nullptr);

}  // namespace tarn
