// A new revision 5 dictionary built beside the file it is meant for, and
// put in that file's place only when it is whole.
//
// Every change this tool makes to a dictionary goes this way, so that a
// user's file is never half written:
//
//   begin    choose a free temporary name beside the target (never one that
//            something stands under), create the new dictionary there
//            exclusively, in a given language;
//   ...      the caller inserts its words through `dict`;
//   finish   close it (every block written) and read it back with the
//            structure checker, which must find the expected word count;
//   commit   sync it and give it the target's name in one atomic step:
//            over an existing target, taking its owner and group (where the
//            process may give them: an administrator converting a user's
//            file leaves it the user's) and every mode bit, then syncing the
//            directory; a target whose write permission bits are all off is
//            not replaced. Or as a new file that must not exist yet, never
//            over one that appeared in the meantime, with the mode 0666
//            less the umask;
//   abandon  give it up: the temporary file is removed.
//
// A step that fails removes the temporary file itself (except where noted)
// and leaves the target as it was; the record is then done with. At every
// moment the target's name holds the whole old file (or nothing, for a new
// target) or the whole new dictionary.
//
// The caller owns the record; the engine builds one dictionary at a time,
// so one record is in use at a time.
#pragma once

#include <cstdint>
#include <string>

#include "dictionary/dict.h"

// What a new dictionary takes over from the file it replaces.
struct SourceAttributes {
  int mode;    // permission bits, setuid, setgid and sticky (07777); -1 when unknown
  long user;   // owner and group; -1 when unknown
  long group;
};

// The attributes of `path` (following links); mode -1 when it cannot be
// examined.
SourceAttributes source_attributes(const std::string& path);

// What the target is to the new dictionary.
enum class NewTarget {
  replace,            // an existing file, replaced with its owner and mode
  create,             // a file that must not exist, neither at begin nor at commit
  create_or_replace,  // replaced when it exists at begin, else created as by `create`
};

// Results of the steps; 0 is success.
enum NewDictionaryStatus : int {
  NEW_DICT_DONE = 0,
  NEW_DICT_NO_NAME = 1,     // begin: no temporary name beside the target can be used
  NEW_DICT_CANT_CREATE,     // begin: the language has no tables, or the file cannot be created
  NEW_DICT_TARGET_EXISTS,   // begin or commit: a target that must not exist does
  NEW_DICT_CANT_WRITE,      // finish: the close failed, or the check did not find the words
  NEW_DICT_READ_ONLY,       // commit: the target is read-only; the new dictionary, synced and
                            // with the target's owner and bits, stays under the temporary name
  NEW_DICT_CANT_REPLACE,    // commit: syncing or renaming failed; the target is as it was
};

struct NewDictionary {
  std::string target;           // the name the new dictionary is for, used as given
  std::string temporary;        // the name it is built under
  NewTarget kind;               // as begun (create_or_replace resolved to one of the others)
  SourceAttributes attributes;  // the target's, noted at begin; mode -1 for a new target
  int16_t language;             // of the new dictionary
  CustomDictionary* dict;       // open from begin to finish; nullptr otherwise
};

// Begins a new dictionary for `target` in the built-in language `language`
// (a code with tables), created by dict_open with DICT_CREATE, DICT_EXCLUSIVE
// and `dict_flags` (DICT_APPEND or 0). `temporary` is the name to build it
// under; empty: the name temporary_name_for(target) gives. Selects the
// language (which sets up the block cache). On success `nd->dict` is the
// open, empty dictionary. On failure nothing is created and nothing that
// stands under either name is touched: NEW_DICT_NO_NAME, NEW_DICT_CANT_CREATE
// (also when something stands under `temporary`), NEW_DICT_TARGET_EXISTS.
int new_dictionary_begin(NewDictionary* nd, const std::string& target, const std::string& temporary,
                         NewTarget kind, int16_t language, uint16_t dict_flags);

// Closes the new dictionary and checks the file it wrote as a revision 5
// dictionary of its language holding exactly `expected_words` words, with
// the rules every file this engine writes keeps. NEW_DICT_DONE, or
// NEW_DICT_CANT_WRITE with the temporary file removed.
int new_dictionary_finish(NewDictionary* nd, int32_t expected_words);

// Puts the finished dictionary under the target's name as its kind says:
// NEW_DICT_DONE, NEW_DICT_READ_ONLY (replace only; the file stays under the
// temporary name), NEW_DICT_TARGET_EXISTS (create only: a file appeared
// under the target's name, and is left as it is) or NEW_DICT_CANT_REPLACE.
// On the last two the temporary file is removed. After the rename the
// directory is synced; a failure of that sync is not reported, since the
// rename has happened and a crash could only bring back the old state.
int new_dictionary_commit(NewDictionary* nd);

// Gives the dictionary up at any point after begin: closed without writing
// anything more of it (when still open) and its temporary file removed.
void new_dictionary_abandon(NewDictionary* nd);

// Closes a dictionary still open without writing anything more of it and
// leaves its file under the temporary name as it stands (empty when nothing
// was written back yet). For the conversion of a source its reader refuses,
// which has always left that empty file behind.
void new_dictionary_leave(NewDictionary* nd);
