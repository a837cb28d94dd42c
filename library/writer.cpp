// Judging, settling and writing words; editing a dictionary in place.

#include "library/writer.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <map>

#include "dictionary/insert.h"
#include "library/add_in_place.h"
#include "library/bulk_create.h"
#include "library/entry_list.h"
#include "library/signals.h"
#include "dictionary/rev5_check.h"
#include "driver/new_dictionary.h"
#include "format/status.h"
#include "format/rev5_layout.h"
#include "language/language.h"
#include "language/table_format.h"
#include "words/classify.h"
#include "words/words.h"

namespace tarn {

namespace {

const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.c_str()); }

// Whether the coded part of the classified word `classified` (before a
// literal tail) holds nothing but the markers 4 to 6: such a word has no
// StoredWord of its own.
bool only_markers(const uint8_t* classified) {
  for (const uint8_t* p = classified; *p != 0 && *p != LITERAL_MARK; p++) {
    if (*p < 4 || *p > 6) return false;
  }
  return true;
}

bool stored_less(const WordEntry& a, const WordEntry& b) {
  return stored_word_compare(bytes_of(a.stored), bytes_of(b.stored)) < 0;
}

}  // namespace

Speller::Speller(int16_t language) {
  const int16_t tables = language_for_source(language);
  language_ = language_builtin(tables);
  code_ = language_ == nullptr ? language : tables;
}

WordVerdict Speller::judge(const std::string& word, WordEntry* entry) const {
  if (word.empty()) return WordVerdict::empty;
  if (language_ == nullptr) return WordVerdict::not_held;
  // A NUL ends the engine's strings; the word would lose its tail.
  if (word.find('\0') != std::string::npos) return WordVerdict::not_held;
  if (word.find(static_cast<char>(LITERAL_MARK)) != std::string::npos) return WordVerdict::holds_mark;
  uint8_t classified[2 * WORD_LIMIT];
  // A word of WORD_LIMIT bytes or more has at least that many characters.
  if (word.size() >= static_cast<size_t>(WORD_LIMIT)) return WordVerdict::too_long;
  const int16_t flags = classify_word(*language_, bytes_of(word), classified, WORD_LIMIT);
  if (flags == -1) return WordVerdict::too_long;
  // Not a word: once classification has set its periods aside, nothing but
  // the marks 4 to 6 (or nothing at all) is left to code, as for "." alone.
  // This is the very test the conversion's insertion makes, so every word
  // the conversion keeps is kept here.
  if (only_markers(classified)) return WordVerdict::not_a_word;
  uint8_t stored[STORED_WORD_MAX + 1];
  if (stored_word_make(*language_, classified, stored) != 0) return WordVerdict::long_form;
  // A character the language has no code for is stored under a code that
  // names no character: the word would not come back.
  uint8_t back[STORED_WORD_DISPLAY_SIZE];
  if (stored_word_display(*language_, stored, flags, back) != 0 || word != reinterpret_cast<const char*>(back)) {
    return WordVerdict::not_held;
  }
  entry->stored = reinterpret_cast<const char*>(stored);
  entry->flags = flags;
  return WordVerdict::stored;
}

std::string Speller::display(const WordEntry& entry) const {
  if (language_ == nullptr) return std::string();
  uint8_t back[STORED_WORD_DISPLAY_SIZE];
  if (stored_word_display(*language_, bytes_of(entry.stored), entry.flags, back) != 0) return std::string();
  return reinterpret_cast<const char*>(back);
}

bool word_flags_accept(int16_t flags, int16_t other) {
  if (flags == other) return true;
  if ((flags & WF_LITERAL) || (other & WF_LITERAL)) return false;
  if ((flags & ~WF_CASE) != (other & ~WF_CASE)) return false;
  return (flags & WF_CASE) <= (other & WF_CASE);
}

SameWord same_word(const WordEntry& earlier, const WordEntry& later) {
  // A literal form's spelling is in its bytes: two of them are alike only
  // when the bytes are.
  const bool literal = (earlier.flags & WF_LITERAL) && (later.flags & WF_LITERAL);
  if (literal && earlier.stored != later.stored) return SameWord{true, true};
  if (word_flags_accept(earlier.flags, later.flags)) return SameWord{false, false};
  if (word_flags_accept(later.flags, earlier.flags)) return SameWord{true, false};
  return SameWord{true, true};
}

void settle_entries(std::vector<WordEntry>* entries, DroppedVisitor dropped, void* context) {
  std::vector<WordEntry>& e = *entries;
  std::sort(e.begin(), e.end(), [](const WordEntry& a, const WordEntry& b) {
    const int c = stored_word_compare(bytes_of(a.stored), bytes_of(b.stored));
    if (c != 0) return c < 0;
    return a.origin < b.origin;
  });
  // Each run of equal words folds into one entry, in the order of arrival;
  // the forms left out are named once the run's form is known.
  size_t kept = 0;
  size_t i = 0;
  while (i < e.size()) {
    size_t end = i + 1;
    size_t best = i;
    while (end < e.size() && !stored_less(e[i], e[end])) {
      if (same_word(e[best], e[end]).later_kept) best = end;
      end++;
    }
    if (dropped != nullptr) {
      for (size_t j = i; j < end; j++) {
        if (j == best) continue;
        const bool literal = (e[j].flags & WF_LITERAL) && (e[best].flags & WF_LITERAL);
        const bool accepted =
            word_flags_accept(e[best].flags, e[j].flags) && !(literal && e[j].stored != e[best].stored);
        dropped(context, e[best], e[j], !accepted);
      }
    }
    if (kept != best) e[kept] = std::move(e[best]);
    kept++;
    i = end;
  }
  e.resize(kept);
}

int64_t dictionary_blocks_at_least(int64_t words) {
  constexpr int64_t per_node = (BLOCK_SIZE - NODE_HEADER_SIZE) / ENTRY_MIN_SIZE;
  int64_t entries = words + 1;  // the sentinel
  int64_t blocks = 0;
  for (;;) {
    const int64_t nodes = (entries + per_node - 1) / per_node;
    blocks += nodes;
    if (nodes <= 1) return blocks;
    entries = nodes;
  }
}

SizeBound::SizeBound(int64_t max_blocks) {
  int64_t low = 0;
  int64_t high = max_blocks * ((BLOCK_SIZE - NODE_HEADER_SIZE) / ENTRY_MIN_SIZE) + 1;
  while (low < high) {
    const int64_t mid = low + (high - low) / 2;
    if (dictionary_blocks_at_least(mid) > max_blocks) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  too_many_ = low;
  next_look_ = too_many_;
}

bool SizeBound::passed(std::vector<WordEntry>* entries, DroppedVisitor dropped, void* context) {
  if (static_cast<int64_t>(entries->size()) < next_look_) return false;
  settle_entries(entries, dropped, context);
  const auto distinct = static_cast<int64_t>(entries->size());
  if (distinct >= too_many_) return true;
  next_look_ = distinct + too_many_;
  return false;
}

bool SizeBound::passed(EntryList* entries, DroppedVisitor dropped, void* context) {
  if (entries->size() < next_look_) return false;
  entries->settle(dropped, context);
  const int64_t distinct = entries->size();
  if (distinct >= too_many_) return true;
  next_look_ = distinct + too_many_;
  return false;
}

namespace {

Status write_failure(int status, int error) {
  switch (status) {
    case NEW_DICT_NO_NAME:
      return Status{Code::no_name, "no temporary name beside it can be used", error};
    case NEW_DICT_CANT_CREATE:
      return Status{Code::cannot_create, "the new dictionary cannot be created beside it", error};
    case NEW_DICT_TARGET_EXISTS:
      return Status{Code::exists, "exists already", error};
    case NEW_DICT_CANT_WRITE:
      return Status{Code::cannot_write, "the new dictionary cannot be written", error};
    case NEW_DICT_READ_ONLY:
      return Status{Code::read_only, "is read-only", error};
    case NEW_DICT_CANT_REPLACE:
      return Status{Code::cannot_replace, "cannot be replaced", error};
    default:
      return Status{Code::cannot_write, "the new dictionary cannot be written", error};
  }
}

}  // namespace

Status write_entries(const std::vector<WordEntry>& entries, Target* target, WriteKind kind, int16_t language) {
  return write_feed(
      [&entries](BulkLoad* loader) {
        for (const WordEntry& entry : entries) {
          const int r = loader->add_stored(bytes_of(entry.stored), entry.flags);
          if (r != BULK_LOAD_OK) return r;
        }
        return static_cast<int>(BULK_LOAD_OK);
      },
      target, kind, language);
}

Status write_feed(const std::function<int(BulkLoad* loader)>& feed, Target* target, WriteKind kind,
                  int16_t language) {
  // The entries are settled: one per word, in the engine's order, so the
  // file is written in one pass by the bulk load rather than by insertion.
  errno = 0;
  const int written = create_from_sorted(target->file(),
                                         kind == WriteKind::replace ? NewTarget::replace : NewTarget::create,
                                         language, feed);
  const int error = errno;
  if (written == NEW_DICT_DONE) return Status{};
  if (written == WRITE_TOO_MANY) return Status{Code::too_many, "more words than a dictionary can hold", 0};
  return write_failure(written, error);
}

// ---- Editing ---------------------------------------------------------------

namespace {

struct StoredOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    return stored_word_compare(bytes_of(a), bytes_of(b)) < 0;
  }
};

using Present = std::map<std::string, int16_t, StoredOrder>;

void take_word(void* context, const uint8_t* stored, int /*length*/, int16_t value) {
  auto* words = static_cast<Present*>(context);
  words->emplace_hint(words->end(), reinterpret_cast<const char*>(stored), value);
}

// Reads the words of the dictionary open in `target`, which must be one
// this call may change.
Status read_present(const Target& target, EditReport* report, Present* words) {
  std::unique_ptr<Dictionary> d;
  Status s = Dictionary::open_descriptor(target.fd(), &d);
  if (!s.ok()) return s;
  const Info& info = d->info();
  if (info.revision != Revision::rev5) {
    return Status{Code::not_current, std::string("revision ") + info.revision_name + ": only revision 5 is changed"};
  }
  if (language_builtin(info.language) == nullptr) {
    return Status{Code::no_reader, "language " + std::to_string(info.language) + " has no tables"};
  }
  if (info.tarnconv == Fate::cannot_read) return Status{Code::cannot_open, "cannot be read"};
  // A language-4 file the conversion would run on is in the earlier
  // encoding, unless it holds no word at all (no word tells the tables).
  const bool earlier = info.tarnconv == Fate::converts || info.tarnconv == Fate::refuses;
  report->language = info.language;
  Rev5CheckResult result;
  const int32_t found = rev5_check_descriptor(target.fd(), info.language, 0, &result, take_word, words);
  if (found == REV5_CHECK_UNREADABLE) return Status{Code::cannot_open, "cannot be read"};
  if (found < 0) {
    return Status{Code::damaged, "block " + std::to_string(result.block) + ": " + result.message};
  }
  if (earlier && found > 0) {
    std::unique_ptr<WordIterator> it;
    int64_t n = 0;
    s = d->words(&it);
    if (s.ok()) {
      for (it->seek_first(); it->valid(); it->next()) n++;
    }
    if (!s.ok() || !it->status().ok()) {
      return Status{Code::damaged, "the earlier encoding's reader stops after " + std::to_string(n) + " words"};
    }
    return Status{Code::earlier_encoding, "written with the earlier language-4 tables"};
  }
  report->words_before = found;
  return Status{};
}

// Applies one word; true when the words changed.
bool apply(const Speller& speller, EditKind kind, const std::string& word, Present* words, EditItem* item) {
  WordEntry entry{std::string(), 0, 0};
  item->verdict = speller.judge(word, &entry);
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
    item->before = speller.display(WordEntry{at->first, at->second, 0});
    item->outcome = EditOutcome::removed;
    words->erase(at);
    return true;
  }
  if (at == words->end()) {
    words->emplace(entry.stored, entry.flags);
    item->outcome = EditOutcome::added;
    return true;
  }
  item->before = speller.display(WordEntry{at->first, at->second, 0});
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

// Adds `words` without rebuilding the file: only the entries of the words
// given are looked up, and the new or changed ones go into a copy of the
// file by the engine's insertion (add_in_place). `*settled` false when this
// file is to be rebuilt instead (it is not sound by the rules of the files
// this engine writes, or an entry would change its bytes, which insertion
// cannot do): the report is then to be made again by the rebuild.
Status add_without_rebuild(Target* target, const std::vector<std::string>& words, bool dry_run, EditReport* report,
                           bool* settled) {
  *settled = false;
  std::unique_ptr<Dictionary> d;
  if (!Dictionary::open_descriptor(target->fd(), &d).ok()) return Status{};
  // A copy: the dictionary is closed before the copy of the file is made.
  const Info info = d->info();
  if (info.revision != Revision::rev5 || language_builtin(info.language) == nullptr) return Status{};
  // The files read_present refuses or judges further (the earlier
  // encoding) go the rebuild's way, which words the answer.
  if (info.tarnconv == Fate::cannot_read || info.tarnconv == Fate::converts || info.tarnconv == Fate::refuses) {
    return Status{};
  }
  // The file must be sound by the rules of the engine's own files, and its
  // count of words is the one the copy must hold besides the words added.
  // Reading the whole file is most of an add's time, so the check runs
  // beside the lookups and the copy, on its own reader of the descriptor
  // (positioned reads only); the lock held keeps the file as it is. Every
  // way out of this function waits for it (the future's destructor).
  const int fd = target->fd();
  const int16_t language = info.language;
  std::future<int32_t> checked;
  {
    // The check takes no signal: one would not wait for the hold under
    // which the copy is made and noted.
    const WorkerSignals blocked;
    checked = std::async(std::launch::async | std::launch::deferred, [fd, language] {
      return rev5_check_descriptor(fd, language, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr);
    });
  }
  int32_t found = -1;
  auto original_words = [&checked, &found] {
    if (checked.valid()) found = checked.get();
    return found;
  };
  const Speller speller(info.language);
  // The entries the words given find, as the file holds them; apply()
  // changes only the entries of the words it is given.
  Present before;
  for (const std::string& word : words) {
    WordEntry entry{std::string(), 0, 0};
    if (speller.judge(word, &entry) != WordVerdict::stored || before.count(entry.stored) != 0) continue;
    bool present = false;
    Entry held;
    if (!d->lookup(word, &present, &held).ok()) return Status{};
    if (present) before.emplace(held.stored, static_cast<int16_t>(held.flags));
  }
  d.reset();
  EditReport r;
  r.language = info.language;
  Present after = before;
  for (const std::string& word : words) {
    EditItem item;
    apply(speller, EditKind::add, word, &after, &item);
    r.items.push_back(std::move(item));
  }
  std::vector<PlacedWord> placed;
  int32_t added = 0;
  for (const auto& [stored, flags] : after) {
    const auto was = before.find(stored);
    if (was == before.end()) {
      added++;
    } else if (was->first != stored) {
      return Status{};
    } else if (was->second == flags) {
      continue;
    }
    placed.push_back(PlacedWord{stored, flags});
  }
  if (placed.empty() || dry_run) {
    if (original_words() < 0) return Status{};
    r.words_before = found;
    r.words_after = found + added;
    *settled = true;
    *report = std::move(r);
    return Status{};
  }
  errno = 0;
  AddReport done;
  const int status = add_in_place(target->file(), info.language, placed, &done, original_words);
  const int error = errno;
  // A file the check refuses is rebuilt, whatever else happened.
  if (status == WRITE_NOT_IN_PLACE || original_words() < 0) return Status{};
  r.words_before = found;
  r.words_after = found + added;
  *settled = true;
  *report = std::move(r);
  if (status != NEW_DICT_DONE) {
    report->words_after = report->words_before;
    if (status == WRITE_TOO_MANY) return Status{Code::too_many, "more words than a dictionary can hold", 0};
    return write_failure(status, error);
  }
  report->written = true;
  return Status{};
}

}  // namespace

Status edit_dictionary(Target* target, EditKind kind, const std::vector<std::string>& words, bool dry_run,
                       EditReport* report) {
  std::vector<EditChange> changes;
  changes.reserve(words.size());
  for (const std::string& word : words) changes.push_back(EditChange{kind, word});
  return edit_dictionary(target, changes, dry_run, report);
}

Status edit_dictionary(Target* target, const std::vector<EditChange>& changes, bool dry_run, EditReport* report) {
  *report = EditReport{};
  const bool adds_only = std::all_of(changes.begin(), changes.end(),
                                     [](const EditChange& c) { return c.kind == EditKind::add; });
  if (adds_only) {
    std::vector<std::string> words;
    words.reserve(changes.size());
    for (const EditChange& c : changes) words.push_back(c.word);
    bool settled = false;
    Status s = add_without_rebuild(target, words, dry_run, report, &settled);
    if (settled) return s;
  }
  Present present;
  Status s = read_present(*target, report, &present);
  if (!s.ok()) return s;
  const Speller speller(report->language);
  bool changed = false;
  for (const EditChange& c : changes) {
    EditItem item;
    changed = apply(speller, c.kind, c.word, &present, &item) || changed;
    report->items.push_back(std::move(item));
  }
  report->words_after = static_cast<int32_t>(present.size());
  if (changed && !dry_run) {
    std::vector<WordEntry> entries;
    entries.reserve(present.size());
    for (const auto& [stored, flags] : present) entries.push_back(WordEntry{stored, flags, 0});
    present.clear();
    s = write_entries(entries, target, WriteKind::replace, report->language);
    if (!s.ok()) {
      report->words_after = report->words_before;
      return s;
    }
    report->written = true;
  }
  return Status{};
}

// ---- New dictionaries ------------------------------------------------------

WordVerdict NewWords::add(const std::string& word, int64_t origin) {
  WordEntry entry{std::string(), 0, origin};
  const WordVerdict verdict = speller_.judge(word, &entry);
  if (verdict == WordVerdict::stored) entries_.push_back(std::move(entry));
  return verdict;
}

Status NewWords::add_words_of(const Dictionary& source, int64_t* origin,
                              const std::function<void(const std::string& word, WordVerdict verdict)>& left_out) {
  std::unique_ptr<WordIterator> it;
  Status s = source.words(&it);
  if (!s.ok()) return s;
  int64_t delivered = 0;
  for (it->seek_first(); it->valid(); it->next()) {
    delivered++;
    const std::string word = it->word();
    const WordVerdict verdict = add(word, (*origin)++);
    if (verdict != WordVerdict::stored && left_out) left_out(word, verdict);
  }
  return source.walk_end(*it, delivered);
}

Status NewWords::write(Target* target, WriteKind kind, DroppedVisitor dropped, void* context) {
  if (!speller_.usable()) {
    return Status{Code::no_reader, "language " + std::to_string(speller_.language()) + " has no tables"};
  }
  settle_entries(&entries_, dropped, context);
  return write_entries(entries_, target, kind, speller_.language());
}

}  // namespace tarn
