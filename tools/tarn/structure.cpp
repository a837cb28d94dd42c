// One entry to the structure checkers of every revision.

#include "tools/tarn/structure.h"

Structure check_structure(const DictionaryFile& file, bool strict) {
  Structure s;
  s.blocks = static_cast<int32_t>(file.size / 1024);
  if (file.dictionary != nullptr) file.dictionary->check(strict, &s);
  return s;
}

std::string where_and_why(const Structure& s) {
  std::string text;
  // The revision 5 checker's messages begin with their block already.
  if (s.block >= 0 && s.rule.rfind("block ", 0) != 0) text = "block " + std::to_string(s.block);
  if (s.offset >= 0) text += ", offset " + std::to_string(s.offset);
  if (!text.empty()) text += ": ";
  return text + s.rule;
}
