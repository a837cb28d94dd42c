// A new revision 5 dictionary built beside the file it is meant for, and
// put in that file's place only when it is whole.
//
// Every change this tool makes to a dictionary goes this way, so that a
// user's file is never half written:
//
//   begin    choose a free temporary name in the target's directory (never
//            one that something stands under), create the new dictionary
//            there exclusively, never through a link, in a given language;
//   ...      the caller inserts its words through `dict`;
//   finish   close it (every block written) and read it back with the
//            structure checker, which must find the expected word count;
//   commit   give it the target's owner, group and every mode bit through
//            its descriptor, sync it and give it the target's name in one
//            atomic rename in the target's directory, then sync that
//            directory. A target whose write permission bits are all off is
//            not replaced. A new target must not exist, neither at begin nor
//            at commit (the rename never replaces), and gets the mode 0666
//            less the umask;
//   abandon  give it up: the temporary file is removed, but only while its
//            name still leads to the file this process made.
//
// The target is a TargetFile (driver/target_file.h): its directory and the
// file are used only through their descriptors, so renaming a directory on
// the way in the meantime cannot send any step elsewhere, and the owner and
// mode kept are those of the very file whose words were read. A writer
// holds the target's lock from its first read to the commit.
//
// A step that fails removes the temporary file itself (except where noted)
// and leaves the target as it was; the record is then done with. At every
// moment the target's name holds the whole old file (or nothing, for a new
// target) or the whole new dictionary.
//
// The caller owns the record; the engine builds one dictionary at a time,
// so one record is in use at a time. The temporary file of the record in
// use is noted for the signal handler (driver/temporary_file.h) from the
// moment it is made until it takes its name or is removed.
#pragma once

#include <cstdint>
#include <string>

#include "dictionary/dict.h"
#include "driver/target_file.h"

// What a new dictionary takes over from the file it replaces.
struct SourceAttributes {
  int mode;    // permission bits, setuid, setgid and sticky (07777); -1 when unknown
  long user;   // owner and group; -1 when unknown
  long group;
};

// The attributes of the open file's inode as fstat gave them.
SourceAttributes source_attributes(const struct stat& st);

// What the target is to the new dictionary.
enum class NewTarget {
  replace,            // an existing file (open in the TargetFile), replaced with its owner and mode
  create,             // a file that must not exist, neither at begin nor at commit
  create_or_replace,  // replace when the TargetFile holds a file, else create
};

// How the temporary name is chosen.
enum class TemporaryNaming {
  converter,  // tarnconv's: NAME.BAK, NAME.$$$, NAME.BAK.N, tarnconv-N.BAK (driver/detect.h)
  hidden,     // ".NAME.tarn-XXXXXX" with a random part: never taken for a backup
  anonymous,  // no name at all: a file in memory, for a dry run; commit is refused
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
  NEW_DICT_CANT_REPLACE,    // commit: the owner or bits cannot be kept, syncing or renaming
                            // failed, or the target's name no longer leads to the file
                            // read; the target is as it was
};

struct NewDictionary {
  TargetFile* target;           // the file it is for; not owned
  std::string temporary;        // the name it is built under, in the target's directory
  std::string temporary_shown;  // the same as messages show it (the target's shown directory)
  NewTarget kind;               // as begun (create_or_replace resolved to one of the others)
  SourceAttributes attributes;  // the target's; mode -1 for a new target
  int16_t language;             // of the new dictionary
  CustomDictionary* dict;       // open from begin to finish; nullptr otherwise
  BlockFile* file;              // the temporary file, open from begin to the end of the record
  uint64_t device;              // its inode, so that only this file is ever removed
  uint64_t inode;
};

// Begins a new dictionary for `target` (resolved and, for a writer, locked
// by the caller; with fd -1 for a target that does not exist) in the
// built-in language `language` (a code with tables), with `dict_flags`
// (DICT_APPEND or 0). The temporary name is `temporary` when not empty (one
// name in the target's directory), else chosen by `naming`; the new
// dictionary's handle holds the language. On success `nd->dict` is the
// open, empty dictionary. On failure nothing is created and nothing that
// stands under either name is touched: NEW_DICT_NO_NAME, NEW_DICT_CANT_CREATE
// (also when something stands under `temporary`), NEW_DICT_TARGET_EXISTS
// (create: the target exists).
int new_dictionary_begin(NewDictionary* nd, TargetFile* target, NewTarget kind, TemporaryNaming naming,
                         const std::string& temporary, int16_t language, uint16_t dict_flags);

// Closes the new dictionary and checks the file it wrote as a revision 5
// dictionary of its language holding exactly `expected_words` words, with
// the rules every file this engine writes keeps. NEW_DICT_DONE, or
// NEW_DICT_CANT_WRITE with the temporary file removed.
int new_dictionary_finish(NewDictionary* nd, int32_t expected_words);

// As new_dictionary_finish for a caller that learns the count to expect
// only later (it may be counting another file meanwhile): the words the
// check finds go to `*words_found`, and the caller compares them and
// abandons the new dictionary when they are not the count it expects.
int new_dictionary_finish_counted(NewDictionary* nd, int32_t* words_found);

// Puts the finished dictionary under the target's name as its kind says:
// NEW_DICT_DONE, NEW_DICT_READ_ONLY (replace only; the file, settled and
// synced, stays under the temporary name and the record stays open: the
// caller keeps it with new_dictionary_keep or gives it up with
// new_dictionary_abandon), NEW_DICT_TARGET_EXISTS (create only: a file appeared
// under the target's name, and is left as it is) or NEW_DICT_CANT_REPLACE.
// On the last two the temporary file is removed. After the rename the
// directory is synced; a failure of that sync is not reported, since the
// rename has happened and a crash could only bring back the old state.
int new_dictionary_commit(NewDictionary* nd);

// Gives the dictionary up at any point after begin: closed without writing
// anything more of it (when still open) and its temporary file removed.
void new_dictionary_abandon(NewDictionary* nd);

// Ends the record with the temporary file left as it stands (a read-only
// target's converted copy): closed, no longer removed by a signal.
void new_dictionary_keep(NewDictionary* nd);
