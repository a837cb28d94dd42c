// Writing revision 5 dictionaries through the facade: judging words for a
// language, settling the forms of one word, and writing the result through
// the safe replacement (a new file beside the target, checked, renamed into
// place; driver/new_dictionary.h) under the target's lock. Also the edit of
// a dictionary in place (add, remove), a dictionary made from words, and
// the merge of several.
//
// Every object carries its language; nothing here prints, exits or keeps
// state between calls; every call that can fail returns a Status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/target.h"

struct Language;
class BulkLoad;

namespace tarn {

class EntryList;

enum class WordVerdict {
  stored,      // the engine stores it
  empty,       // nothing to store
  holds_mark,  // it holds the byte 8, which classification keeps for itself
  too_long,    // WORD_LIMIT (32) characters or more
  long_form,   // a stored form over STORED_WORD_MAX (65) bytes
  not_a_word,  // nothing to code once the periods classification sets aside are gone
  not_held,    // a character the language has no code for
};

struct WordEntry {
  std::string stored;  // the StoredWord, without its 0 byte
  int16_t flags;       // its WordFlags, the entry's value
  int64_t origin;      // where it came from (a line, an order of arrival): settles duplicates
};

// The words of one built-in language: judged, stored and shown again.
class Speller {
 public:
  // The built-in language `language`, or the one whose tables read a
  // header's code (8, 9, 11, 12: 1). usable() false for a code without tables.
  explicit Speller(int16_t language);

  bool usable() const { return language_ != nullptr; }
  int16_t language() const { return code_; }

  // Judges the displayed `word` (system character set). On `stored`,
  // `*entry` gets the StoredWord and flags (origin left as it was). Not a
  // word (not_a_word) is exactly what the conversion cannot store either:
  // a word whose classified form, without the periods classification sets
  // aside, holds nothing but the marks 4 to 6. A character the language
  // stores under a code that names no character is not_held: the word
  // would not come back as it was.
  WordVerdict judge(const std::string& word, WordEntry* entry) const;

  // The displayed form of an entry, or the empty string when its codes
  // cannot be spelled out.
  std::string display(const WordEntry& entry) const;

 private:
  int16_t code_ = 0;
  const Language* language_ = nullptr;
};

// Whether an entry of `flags` accepts every spelling one of `other` (the
// same StoredWord) accepts: small letters accept more capitals than a
// capital first letter, which accepts more than capitals alone; the periods
// must match; a literal form accepts only itself.
bool word_flags_accept(int16_t flags, int16_t other);

struct SameWord {
  bool later_kept;  // the later form stays, the earlier is folded into it
  bool conflict;    // neither accepts every spelling of the other
};

// The one rule for two forms that are one entry: the form that accepts
// every spelling the other accepts is kept (the earlier one when each
// accepts the other's); when neither does, the later one, as a conflict.
// Two literal forms of other spellings are a conflict.
SameWord same_word(const WordEntry& earlier, const WordEntry& later);

// Called for each entry folded into an entry of the same word that is kept.
using DroppedVisitor = void (*)(void* context, const WordEntry& kept, const WordEntry& dropped, bool conflict);

// Sorts `entries` into the engine's order of StoredWords and keeps one
// entry per word, chosen by same_word in the order of their origins; every
// other entry goes to `dropped` (may be nullptr) and is removed.
void settle_entries(std::vector<WordEntry>* entries, DroppedVisitor dropped, void* context);

// The fewest blocks a revision 5 dictionary of `words` distinct words can take.
int64_t dictionary_blocks_at_least(int64_t words);

// Whether the entries gathered so far, for a dictionary of at most
// `max_blocks` blocks, already need more: the entries are settled (and
// their distinct words counted) only when their plain count reaches the
// limit, and again once as many more have come.
class SizeBound {
 public:
  explicit SizeBound(int64_t max_blocks);
  int64_t too_many() const { return too_many_; }
  bool passed(std::vector<WordEntry>* entries, DroppedVisitor dropped, void* context);
  // The same for entries kept compactly (EntryList::settle).
  bool passed(EntryList* entries, DroppedVisitor dropped, void* context);

 private:
  int64_t too_many_;
  int64_t next_look_;
};

// What the target of a writer is.
enum class WriteKind {
  replace,  // an existing file (open and locked in the Target), replaced with its owner and mode
  create,   // a file that must not exist, neither now nor at the rename
};

// Writes the settled `entries` as a revision 5 dictionary of `language`
// for `target` under a hidden temporary name. The failures: no_name,
// cannot_create, exists, cannot_write, read_only (nothing is left behind),
// cannot_replace (also when the target's name no longer leads to the file
// opened), too_many; system_error holds the failing call's errno where
// there is one. On any failure the target is as it was.
Status write_entries(const std::vector<WordEntry>& entries, Target* target, WriteKind kind, int16_t language);

// The same for the entries that `feed` hands the bulk load, one per word,
// strictly ascending (BulkLoad::add_stored); `feed` returns the first
// status other than BULK_LOAD_OK, or BULK_LOAD_OK. A word out of order or
// without a StoredWord fails the write (cannot_write) and leaves the
// target as it was.
Status write_feed(const std::function<int(BulkLoad* loader)>& feed, Target* target, WriteKind kind,
                  int16_t language);

// ---- Editing in place ------------------------------------------------------

enum class EditKind { add, remove };

enum class EditOutcome {
  added,    // a new entry
  present,  // already there as given, or as a form that accepts every spelling of it
  changed,  // there as another form, which the given one replaces
  removed,
  absent,   // remove: not in the dictionary
  refused,  // the language cannot hold the word (verdict says why)
};

struct EditItem {
  EditOutcome outcome = EditOutcome::refused;
  WordVerdict verdict = WordVerdict::stored;  // refused: why
  std::string before;     // changed, removed, present: the word as the dictionary had it
  bool conflict = false;  // changed: neither form accepts every spelling of the other
};

struct EditReport {
  std::vector<EditItem> items;  // one per word given, in order
  int16_t language = 0;         // of the dictionary; 0 when not known
  int32_t words_before = 0;
  int32_t words_after = 0;
  bool written = false;         // the file was replaced
};

// Applies `words` (displayed, system character set) in order to the
// dictionary open in `target` (resolved and locked by the caller) and, when
// anything changed and not `dry_run`, replaces it with the result. The
// StoredWords present are taken as they are; words are one word when they
// share a StoredWord, and adding another form of one keeps the form that
// accepts every spelling the other accepts (same_word). The file must be a
// sound revision 5 dictionary of a language with tables in the current
// encoding: not_current (another revision), no_reader (no tables),
// cannot_open (it cannot be read), damaged ("block N: RULE", or for the
// earlier encoding "the earlier encoding's reader stops after N words"),
// earlier_encoding; a write failure as write_entries. Words refused leave
// the others applied (their items say why); the status stays ok.
Status edit_dictionary(Target* target, EditKind kind, const std::vector<std::string>& words, bool dry_run,
                       EditReport* report);

// One word to add or remove.
struct EditChange {
  EditKind kind = EditKind::add;
  std::string word;  // displayed, system character set
};

// As above, with words added and removed in the order given, as one
// change: the file is replaced once, with every change applied, or not at
// all. One item per change.
Status edit_dictionary(Target* target, const std::vector<EditChange>& changes, bool dry_run, EditReport* report);

// ---- New dictionaries from words -------------------------------------------

// Words gathered for one new dictionary of one language.
class NewWords {
 public:
  explicit NewWords(int16_t language) : speller_(language) {}

  const Speller& speller() const { return speller_; }

  // Judges `word` and keeps it when the language stores it, with `origin`.
  WordVerdict add(const std::string& word, int64_t origin);

  // Adds every word of `source` (any revision it reads), origins counted
  // on from `*origin`; `left_out` (may be empty) hears each word the
  // language cannot store. The status of words() or of the walk's end.
  Status add_words_of(const Dictionary& source, int64_t* origin,
                      const std::function<void(const std::string& word, WordVerdict verdict)>& left_out);

  std::vector<WordEntry>& entries() { return entries_; }

  // Settles the entries (settle_entries), then writes them (write_entries).
  Status write(Target* target, WriteKind kind, DroppedVisitor dropped = nullptr, void* context = nullptr);

 private:
  Speller speller_;
  std::vector<WordEntry> entries_;
};

}  // namespace tarn
