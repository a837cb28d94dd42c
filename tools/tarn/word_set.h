// The words a new dictionary will hold, gathered in memory before one
// revision 5 file is written from them: what tarn create, add, remove and
// merge have in common.
//
// A displayed word (system character set) is judged for the current
// language first (word_judge): the engine either stores it, as its
// StoredWord and WordFlags, or cannot, and then the verdict says why. The
// stored words are collected as WordEntry records, put into the engine's
// order with one entry per word (word_entries_settle), and written through
// the safe replacement (word_entries_write), in ascending order so that
// every node is filled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/new_dictionary.h"

enum class WordVerdict {
  stored,     // the engine stores it
  empty,      // nothing to store
  holds_mark, // it holds the byte 8, which classification keeps for itself
  too_long,   // WORD_LIMIT (32) characters or more
  long_form,  // a stored form over STORED_WORD_MAX (65) bytes
  not_a_word, // nothing to code once the periods classification sets aside are gone
  not_held,   // a character the current language has no code for
};

struct WordEntry {
  std::string stored;  // the StoredWord, without its 0 byte
  int16_t flags;       // its WordFlags, the entry's value
  int64_t origin;      // where it came from (a line, an order of arrival): settles duplicates
};

// Judges the displayed `word` for the current language. On `stored`,
// `*entry` gets the StoredWord and flags (origin left as it was).
//
// Not a word (not_a_word) is exactly what the conversion cannot store
// either: a word whose classified form, without the final period or the
// abbreviation's periods classification sets aside, holds nothing but the
// marks 4 to 6 (or nothing at all): "." alone. Any other sequence of
// characters the language holds is a word, however few letters it has:
// "-", "'", "--", "..." and ".." are stored. So every word the conversion
// keeps is kept here, unless it cannot come back as it was (not_held).
WordVerdict word_judge(const std::string& word, WordEntry* entry);

// A short phrase for a verdict other than `stored`, for messages ("too
// long"); `language` names the language for not_held.
std::string word_verdict_text(WordVerdict verdict, int16_t language);

// The same for the word `word` (the system's set): not_held names the
// first character the language cannot hold by its code point ("a
// character language 7 cannot hold (U+0027)").
std::string word_verdict_text(WordVerdict verdict, int16_t language, const std::string& word);

// The displayed form of an entry in the current language, or the empty
// string when its codes cannot be spelled out.
std::string word_entry_display(const WordEntry& entry);

// Whether an entry of `flags` accepts every spelling one of `other` (the
// same StoredWord) accepts. A spelling checker takes a word of small letters
// also with a capital first letter and in capitals, a word with a capital
// first letter also in capitals, a word in capitals only so; a final period
// (WF_PERIOD) and an abbreviation's periods (WF_ABBREV) must be as stored; a
// literal word (WF_LITERAL) is taken exactly as spelt. Marks 4 to 6 do not
// matter: the entry is found whatever marks the word has.
bool word_flags_accept(int16_t flags, int16_t other);

// Which of two entries of one word (equal StoredWords) stays: `earlier`
// arrived first (a lower origin).
struct SameWord {
  bool later_kept;  // the later form stays, the earlier is folded into it
  bool conflict;    // neither accepts every spelling of the other: the later stays and
                    // some spellings of the earlier are no longer accepted
};

// The one rule of tarn create, add and merge for two forms that are one
// entry: the form that accepts every spelling the other accepts is kept
// (the earlier one when each accepts the other's, so that a form present
// stays as it is); when neither does, the later one, as a conflict. Two
// literal forms of other spellings are a conflict; two forms equal but for
// marks each accept the other. The conversion has its own rule (the later
// flags win, on the earlier bytes) and does not use this one.
SameWord same_word(const WordEntry& earlier, const WordEntry& later);

// Called for each entry folded into an entry of the same word that is
// kept: the kept one, the folded one, and whether it was a conflict.
using DroppedVisitor = void (*)(void* context, const WordEntry& kept, const WordEntry& dropped, bool conflict);

// Sorts `entries` into the engine's order of StoredWords and keeps one
// entry per word (words compare as the engine compares them), chosen by
// same_word in the order of their origins. Every other entry is handed to
// `dropped` (may be nullptr) and removed.
void word_entries_settle(std::vector<WordEntry>* entries, DroppedVisitor dropped, void* context);

// The fewest blocks a revision 5 dictionary of `words` distinct words can
// take, whatever the words: every entry takes at least ENTRY_MIN_SIZE bytes
// of a node's 1020, a leaf holds the words and the sentinel, and each level
// above holds one entry per node of the level below, up to one root.
int64_t dictionary_blocks_at_least(int64_t words);

// Whether the entries gathered so far, for a dictionary of at most
// `max_blocks` blocks, already need more. Counting every entry is cheap but
// counts a word given twice twice, so only when that count reaches the
// limit are the entries settled (as create settles
// them) and their distinct words counted; the next look comes once as many
// entries again as the limit allows words have come.
class SizeBound {
 public:
  explicit SizeBound(int64_t max_blocks);

  // The fewest distinct words whose dictionary needs more than the limit.
  int64_t too_many() const { return too_many_; }

  // True when the distinct words of `entries` pass the limit. Settles them
  // when it looks, handing each entry dropped to `dropped` (may be nullptr).
  bool passed(std::vector<WordEntry>* entries, DroppedVisitor dropped, void* context);

 private:
  int64_t too_many_;
  int64_t next_look_;
};

// Results of word_entries_write beyond the NewDictionaryStatus values.
enum : int {
  WORD_WRITE_TOO_MANY = 100,  // the words do not fit: the build reached the largest
                              // file the format can address (MAX_BLOCK_COUNT blocks)
};

// Writes the settled `entries` as a revision 5 dictionary of `language`
// for `target` (resolved, and locked where it is replaced, by the caller)
// through the safe replacement under a hidden temporary name, `kind`
// saying whether the target is replaced or created. Returns the
// NewDictionaryStatus of the step that failed, WORD_WRITE_TOO_MANY, or
// NEW_DICT_DONE. A read-only target is not replaced and no new file stays
// behind (NEW_DICT_READ_ONLY). Another failed insertion (a full disk)
// gives NEW_DICT_CANT_WRITE. An exception (no memory) on the way gives the
// temporary file up before it goes on.
int word_entries_write(const std::vector<WordEntry>& entries, TargetFile* target, NewTarget kind,
                       int16_t language);
// (On a failure errno is left as the failing step set it, for
// word_write_failure.)

// What went wrong, for a status of word_entries_write, ending with what
// became of the target: "it is unchanged" when `existed`, else "it is not
// written". `error` is errno as word_entries_write left it: the system's
// reason for a file that could not be created, written or put in place
// ("No space left on device"); 0 when there is none.
std::string word_write_failure(int status, bool existed, int error = 0);
