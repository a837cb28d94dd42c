// The structure check of a dictionary of any revision, through the facade:
// the engine's checker for revision 5, the legacy checker for revisions
// 3.1-3.3 and 4.
#pragma once

#include <cstdint>
#include <string>

#include "tools/tarn/dictionary_file.h"

using Structure = tarn::CheckReport;

// Checks `file`. `strict` adds, for revision 5, the rules of the files this
// engine writes (zeros after every used length, maximal prefix sharing).
Structure check_structure(const DictionaryFile& file, bool strict);

// "block 3, offset 40: RULE" (the parts known).
std::string where_and_why(const Structure& s);
