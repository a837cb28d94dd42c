// The words a new dictionary will hold, gathered in memory before one
// revision 5 file is written from them: what tarn create, add, remove and
// merge have in common. The judging, settling and writing are the
// facade's (library/writer.h); here are the words tarn says about them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/entry_list.h"
#include "library/writer.h"

using WordVerdict = tarn::WordVerdict;
using WordEntry = tarn::WordEntry;
using SameWord = tarn::SameWord;
using DroppedVisitor = tarn::DroppedVisitor;
using SizeBound = tarn::SizeBound;
using EntryList = tarn::EntryList;
using tarn::dictionary_blocks_at_least;
using tarn::same_word;
using tarn::word_flags_accept;

// Judges the displayed `word` for `speller`'s language (tarn::Speller::judge).
inline WordVerdict word_judge(const tarn::Speller& speller, const std::string& word, WordEntry* entry) {
  return speller.judge(word, entry);
}

// A short phrase for a verdict other than `stored`, for messages ("too
// long"); `language` names the language for not_held.
std::string word_verdict_text(WordVerdict verdict, int16_t language);

// The same for the word `word` (the system's set): not_held names the
// first character the language cannot hold by its code point ("a
// character language 7 cannot hold (U+0027)").
std::string word_verdict_text(const tarn::Speller& speller, WordVerdict verdict, const std::string& word);

// Sorts and settles the entries (tarn::settle_entries).
inline void word_entries_settle(std::vector<WordEntry>* entries, DroppedVisitor dropped, void* context) {
  tarn::settle_entries(entries, dropped, context);
}

// What went wrong, for a failed write (tarn::write_entries), ending with
// what became of the target: "it is unchanged" when `existed`, else "it is
// not written"; the system's reason where the status carries one ("No
// space left on device").
std::string word_write_failure(const tarn::Status& status, bool existed);
