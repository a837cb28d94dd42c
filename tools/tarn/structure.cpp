// One entry to the structure checkers of every revision.

#include "tools/tarn/structure.h"

#include "dictionary/rev5_check.h"
#include "language/language.h"
#include "legacy/legacy_check.h"

Structure check_structure(const DictionaryFile& file, bool strict) {
  Structure s{false, false, false, 0, static_cast<int32_t>(file.size / 1024), 0, -1, -1, std::string()};
  const Revision revision = file.detection.revision;
  if (revision == Revision::rev3_1 || revision == Revision::rev4) {
    LegacyCheckResult r;
    const int32_t result = legacy_check_descriptor(
        file.target.fd, revision == Revision::rev3_1 ? LegacyRevision::rev3 : LegacyRevision::rev4, &r);
    s = Structure{true, result >= 0, result == LEGACY_CHECK_UNREADABLE, r.words, r.blocks, r.levels,
                  r.block, r.offset, r.message};
    return s;
  }
  if (revision == Revision::rev5) {
    const int16_t language = file.detection.source_language;
    if (language_builtin_descriptor(language) == nullptr) {
      s.rule = "language " + std::to_string(language) + " has no tables";
      return s;
    }
    Rev5CheckResult r;
    const int32_t result =
        rev5_check_descriptor(file.target.fd, language, strict ? REV5_CHECK_WRITTEN : 0, &r, nullptr, nullptr);
    s = Structure{true, result >= 0, result == REV5_CHECK_UNREADABLE, r.words, r.blocks, r.levels,
                  r.block, -1, r.message};
    // The earlier encoding's codes are its reader's to judge.
    int32_t before = 0;
    if (s.sound && file.encoding == Encoding::earlier && earlier_reader_walk(file.target.fd, &before) < 0) {
      s.sound = false;
      s.rule = "the earlier encoding's reader stops after " + std::to_string(before) + " words";
    }
    return s;
  }
  s.rule = "revision 3.0 has no reader";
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
