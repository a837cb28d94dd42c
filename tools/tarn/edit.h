// Adding words to a revision 5 dictionary and removing words from it, in
// place: the core of tarn add and tarn remove, callable in-process.
//
// The edit itself is the facade's (library/writer.h, tarn::edit_dictionary);
// here the name is resolved and locked, the words gathered, and the
// refusals worded with the advice tarn gives.
//
// The file must be revision 5 of a language with tables, in the current
// encoding (a language-4 file of the earlier tables is tarnconv's to
// convert first) and sound to the structure checker. Its StoredWords are
// taken as they are, the words are applied in the order given, and when
// anything changed a new dictionary with the resulting words replaces the
// file through the safe replacement (driver/new_dictionary.h): the engine
// cannot delete an entry, so both ways rebuild the file. A link is followed
// and the file it leads to is changed where it lies. On any failure the
// file is exactly as it was.
//
// The name is resolved once (driver/target_file.h; as root, with the rights
// of whoever controls the way, taken for good) and the file is locked from
// before the words to apply are gathered to the moment its replacement
// takes the name: two edits of one file never lose each other's words. A
// lock held by another program is waited for up to a given time.
//
// Words are the same word when the engine takes them for one entry (the
// same StoredWord: they may differ in capitals, final periods and the marks
// 4 to 6). Adding another form of a word present keeps the form that
// accepts every spelling the other accepts (same_word, tools/tarn/word_set.h):
// the form present stays when it does, the new form replaces it when it
// does, and when neither does the new form replaces it as a conflict.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/writer.h"
#include "tools/tarn/word_set.h"

using EditKind = tarn::EditKind;
using EditOutcome = tarn::EditOutcome;
using EditItem = tarn::EditItem;

struct EditReport : tarn::EditReport {
  std::string error;  // why the status is not TARN_OK / TARN_LEFT_OUT
};

// Gathers the words to apply (displayed words in the system's set) once
// the file is open and locked, with the rights the edit runs with: TARN_OK,
// or another status to stop with, the file unchanged (the gatherer says why
// itself).
using EditWords = std::function<int(std::vector<std::string>* words)>;

// Applies the gathered words to the dictionary `path`, waiting up to
// `wait_seconds` for its lock. Returns TARN_OK, TARN_LEFT_OUT (some words
// refused, the others applied), TARN_UNREADABLE (no such file, no regular
// file, refused by the rules of ownership, not revision 5, no tables, the
// earlier encoding, unreadable), TARN_DAMAGED (the checker refuses it),
// TARN_IN_USE (locked elsewhere past the wait), TARN_OUTPUT (the new file
// could not be written or put in place; the file is unchanged), or what the
// gatherer returned, with `report->error` saying why (empty when the
// gatherer stopped the edit). With `dry_run` everything is done but the
// writing: the items say what would become of each word, the file is
// never replaced (`written` stays false).
int edit_dictionary(const std::string& path, EditKind kind, const EditWords& gather, double wait_seconds,
                    EditReport* report, bool dry_run = false);

// The same with the words given, waiting the default 10 seconds.
int edit_dictionary(const std::string& path, EditKind kind, const std::vector<std::string>& words,
                    EditReport* report);
