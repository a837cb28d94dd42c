// The structure check of a dictionary of any revision: the engine's checker
// for revision 5, the legacy checker for revisions 3.1-3.3 and 4.
#pragma once

#include <cstdint>
#include <string>

#include "tools/tarn/dictionary_file.h"

struct Structure {
  bool checked;     // false: no checker applies (revision 3.0, a language without tables)
  bool sound;       // every rule holds
  bool unreadable;  // the file could not be read to the end
  int32_t words;
  int32_t blocks;
  int32_t levels;
  int32_t block;    // where the first broken rule was found; -1 if nowhere in particular
  int32_t offset;   // offset in that block; -1 if none
  std::string rule;  // the broken rule, or why no checker applies
};

// Checks `file`. `strict` adds, for revision 5, the rules of the files this
// engine writes (zeros after every used length, maximal prefix sharing).
Structure check_structure(const DictionaryFile& file, bool strict);

// "block 3, offset 40: RULE" (the parts known).
std::string where_and_why(const Structure& s);
