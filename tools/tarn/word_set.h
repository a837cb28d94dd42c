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
  not_a_word, // nothing but the marks 4 to 6 (apostrophes, hyphens and the like)
  not_held,   // a character the current language has no code for
};

struct WordEntry {
  std::string stored;  // the StoredWord, without its 0 byte
  int16_t flags;       // its WordFlags, the entry's value
  int64_t origin;      // where it came from (a line, an order of arrival): settles duplicates
};

// Judges the displayed `word` for the current language. On `stored`,
// `*entry` gets the StoredWord and flags (origin left as it was).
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

// Called for each entry dropped because an entry of the same word is kept:
// the kept one and the dropped one.
using DroppedVisitor = void (*)(void* context, const WordEntry& kept, const WordEntry& dropped);

// Sorts `entries` into the engine's order of StoredWords and keeps one
// entry per word (words compare as the engine compares them): the one of
// the lowest origin (keep_latest false) or of the highest. Every other
// entry is handed to `dropped` (may be nullptr) and removed.
void word_entries_settle(std::vector<WordEntry>* entries, bool keep_latest, DroppedVisitor dropped,
                         void* context);

// The fewest blocks a revision 5 dictionary of `words` distinct words can
// take, whatever the words: every entry takes at least ENTRY_MIN_SIZE bytes
// of a node's 1020, a leaf holds the words and the sentinel, and each level
// above holds one entry per node of the level below, up to one root.
int64_t dictionary_blocks_at_least(int64_t words);

// Whether the entries gathered so far, for a dictionary of at most
// `max_blocks` blocks, already need more. Counting every entry is cheap but
// counts a word given twice twice, so only when that count reaches the
// limit are the entries settled (the lowest origin kept, as create keeps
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
