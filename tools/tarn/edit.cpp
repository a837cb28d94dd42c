// The words of a dictionary changed by a rebuild.

#include "tools/tarn/edit.h"

#include <map>

#include "dictionary/rev5_check.h"
#include "words/words.h"
#include "driver/convert.h"
#include "driver/detect.h"
#include "language/language.h"
#include "legacy/legacy_check.h"
#include "tools/lib/word_lists.h"
#include "tools/tarn/dictionary_file.h"

namespace {

struct StoredOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    return stored_word_compare(reinterpret_cast<const uint8_t*>(a.c_str()),
                               reinterpret_cast<const uint8_t*>(b.c_str())) < 0;
  }
};

using Words = std::map<std::string, int16_t, StoredOrder>;

void take_word(void* context, const uint8_t* stored, int /*length*/, int16_t value) {
  static_cast<Words*>(context)->emplace_hint(static_cast<Words*>(context)->end(),
                                             reinterpret_cast<const char*>(stored), value);
}

int refuse(EditReport* report, int status, const std::string& why) {
  report->error = why;
  return status;
}

// Finds the dictionary's language and reads its words, all through the
// open file's descriptor. TARN_OK or a refusal.
int read_dictionary(const TargetFile& target, EditReport* report, Words* words) {
  // What tarnconv does with the file decides the advice for every file
  // this command does not change.
  const ConvertVerdict fate = tarnconv_verdict(target.fd);
  const Detection d = fate.detection;
  if (fate.fate == Fate::cannot_open) return refuse(report, TARN_UNREADABLE, "its header cannot be read");
  if (fate.fate == Fate::not_dictionary) return refuse(report, TARN_UNREADABLE, "not a custom dictionary");
  if (d.revision != Revision::rev5) {
    std::string kind = std::string("revision ") + revision_name(d.revision);
    if (d.revision == Revision::rev4 && d.source_language != 1) kind += " of language " + std::to_string(d.source_language);
    // The advice comes from what tarnconv does with this very file.
    const std::string changed = kind + ": only revision 5 is changed";
    // A file the reader opens may still break down further on, as the
    // structure check finds; tarnconv then fails on it, as tarn info says.
    const bool damaged =
        fate.fate == Fate::converts &&
        legacy_check_descriptor(target.fd, d.revision == Revision::rev4 ? LegacyRevision::rev4 : LegacyRevision::rev3,
                                nullptr) < 0;
    if (fate.fate == Fate::converts && !damaged) {
      return refuse(report, TARN_UNREADABLE, changed + " (tarnconv converts it, tarn merge copies its words)");
    }
    if (damaged) return refuse(report, TARN_DAMAGED, changed + "; tarnconv fails on it (tarn check says where)");
    return refuse(report, TARN_UNREADABLE, changed + "; tarnconv " + tarnconv_words(fate, false));
  }
  const int16_t language = d.source_language;
  if (language_builtin_descriptor(language) == nullptr) {
    return refuse(report, TARN_UNREADABLE, "language " + std::to_string(language) + " has no tables");
  }
  if (fate.fate == Fate::cannot_read) return refuse(report, TARN_UNREADABLE, "cannot be read");
  // A language-4 file the conversion would run on is in the earlier
  // encoding, unless it holds no word at all (no word tells the tables).
  const bool earlier = fate.fate == Fate::converts || fate.fate == Fate::refuses;
  tool_language_select(language);
  report->language = language;
  Rev5CheckResult result;
  const int32_t found = rev5_check_descriptor(target.fd, language, 0, &result, take_word, words);
  if (found == REV5_CHECK_UNREADABLE) return refuse(report, TARN_UNREADABLE, "cannot be read");
  if (found < 0) {
    return refuse(report, TARN_DAMAGED,
                  "damaged (block " + std::to_string(result.block) + ": " + result.message + "); it is unchanged");
  }
  int32_t before = 0;
  if (earlier && found > 0 && earlier_reader_walk(target.fd, &before) < 0) {
    return refuse(report, TARN_DAMAGED,
                  "damaged (the earlier encoding's reader stops after " + std::to_string(before) +
                      " words); tarnconv fails on it; it is unchanged");
  }
  if (earlier && found > 0) {
    return refuse(report, TARN_UNREADABLE,
                  fate.fate == Fate::converts
                      ? "written with the earlier language-4 tables; tarnconv converts it first"
                      : "written with the earlier language-4 tables, and tarnconv refuses it (status 255)");
  }
  report->words_before = found;
  return TARN_OK;
}

std::string display(const std::string& stored, int16_t flags) {
  return word_entry_display(WordEntry{stored, flags, 0});
}

// Applies one word; true when the words changed.
bool apply(EditKind kind, const std::string& word, Words* words, EditItem* item) {
  WordEntry entry{std::string(), 0, 0};
  item->verdict = word_judge(word, &entry);
  if (item->verdict != WordVerdict::stored) {
    item->outcome = EditOutcome::refused;
    return false;
  }
  auto at = words->find(entry.stored);
  if (kind == EditKind::remove) {
    if (at == words->end()) {
      item->outcome = EditOutcome::absent;
      return false;
    }
    item->before = display(at->first, at->second);
    item->outcome = EditOutcome::removed;
    words->erase(at);
    return true;
  }
  if (at == words->end()) {
    words->emplace(entry.stored, entry.flags);
    item->outcome = EditOutcome::added;
    return true;
  }
  item->before = display(at->first, at->second);
  const SameWord choice = same_word(WordEntry{at->first, at->second, 0}, entry);
  if (!choice.later_kept) {
    item->outcome = EditOutcome::present;
    return false;
  }
  // The given form takes the entry's place, its own bytes with its flags.
  words->erase(at);
  words->emplace(entry.stored, entry.flags);
  item->outcome = EditOutcome::changed;
  item->conflict = choice.conflict;
  return true;
}

}  // namespace

int edit_dictionary(const std::string& path, EditKind kind, const EditWords& gather, double wait_seconds,
                    EditReport* report, bool dry_run) {
  *report = EditReport{{}, 0, 0, 0, false, std::string()};
  TargetOptions options;
  options.lock = true;
  options.wait_seconds = wait_seconds;
  TargetFile target;
  TargetGuard guard{&target};
  const int opened = target_open(path, options, &target);
  if (opened != TARGET_OK) {
    std::string why;
    const int status = target_failure(opened, target, false, &why);
    return refuse(report, status, why);
  }
  std::vector<std::string> words;
  const int gathered = gather(&words);
  if (gathered != TARN_OK) return gathered;
  Words present;
  const int status = read_dictionary(target, report, &present);
  if (status != TARN_OK) return status;
  bool changed = false;
  bool refused = false;
  for (const std::string& word : words) {
    EditItem item{EditOutcome::refused, WordVerdict::stored, std::string(), false};
    changed = apply(kind, word, &present, &item) || changed;
    refused = refused || item.outcome == EditOutcome::refused;
    report->items.push_back(std::move(item));
  }
  report->words_after = static_cast<int32_t>(present.size());
  if (changed && !dry_run) {
    std::vector<WordEntry> entries;
    entries.reserve(present.size());
    for (const auto& [stored, flags] : present) entries.push_back(WordEntry{stored, flags, 0});
    const int written = word_entries_write(entries, &target, NewTarget::replace, report->language);
    if (written != NEW_DICT_DONE) {
      report->words_after = report->words_before;
      return refuse(report, TARN_OUTPUT, word_write_failure(written, true, errno));
    }
    report->written = true;
  }
  return refused ? TARN_LEFT_OUT : TARN_OK;
}

int edit_dictionary(const std::string& path, EditKind kind, const std::vector<std::string>& words,
                    EditReport* report) {
  return edit_dictionary(
      path, kind,
      [&words](std::vector<std::string>* out) {
        *out = words;
        return TARN_OK;
      },
      10, report);
}
