// What tarn knows of one dictionary file: the file reached by its name
// once, and the facade's dictionary open on it (its kind from the header,
// its language, the way to its words).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/languages.h"
#include "library/library.h"
#include "library/target.h"
#include "tools/tarn/status.h"

// "tarn: NAME: WHAT" on standard error.
void complain(const std::string& name, const std::string& what);

using Encoding = tarn::Encoding;

struct DictionaryFile {
  std::string path;
  tarn::Revision revision = tarn::Revision::unidentified;
  int16_t language = 0;   // the code in the header
  int64_t size = 0;       // bytes
  int16_t tables = 0;     // the language whose tables read the words (8, 9, 11, 12: 1); 0 none
  Encoding encoding = Encoding::not_applicable;
  std::unique_ptr<tarn::Target> target;          // the file, open for reading from identify on
  std::unique_ptr<tarn::Dictionary> dictionary;  // the facade's dictionary on it

  int fd() const { return target == nullptr ? -1 : target->fd(); }
  // Gives the descriptors up (the dictionary's and the target's).
  void close();
};

// Identifies `path`: the name is resolved once (a link followed, no lock,
// no change of rights) and the file kept open. On failure says why on
// standard error and returns TARN_UNREADABLE; TARN_OK otherwise (also for
// revision 3.0 and languages without tables, which only some commands can use).
int identify(const std::string& path, DictionaryFile* out);

// What a failed tarn::Target::open means to a command, for `name` as the
// user gave it: the message after "tarn: NAME: " and the exit status.
//   absent, cannot_open: the system's reason; TARN_UNREADABLE (TARN_OUTPUT
//     for an output)
//   not_regular: what it is ("not a regular file", "is a directory"),
//     "; it is unchanged"; likewise
//   forbidden: the refusal's reason, "; it is unchanged"; TARN_UNREADABLE
//   in_use: "in use by another program; it is unchanged"; TARN_IN_USE
int target_failure(const tarn::Status& status, bool output, std::string* why);

// Opens OUT, the new dictionary of create or merge: resolved as every
// target is (as root, with the rights of whoever controls its way) and, when
// it exists and `force` lets it be replaced, locked (waiting up to `wait`
// seconds). TARN_OK with `target` open (exists() false when OUT does not
// exist yet); otherwise the status, after saying why on standard error (an
// existing OUT without `force`: "exists already (--force replaces it)",
// TARN_OUTPUT; OUT '-': TARN_USAGE).
int open_output(const std::string& out, bool force, double wait, std::unique_ptr<tarn::Target>* target);

// Why a dictionary is not written to '-' (TARN_USAGE): open_output's
// message, and that of add and remove.
extern const char* const DICTIONARY_NOT_TO_STDOUT;

// "3.0", "3.1-3.3", "4" or "5": tarn::revision_name (found by its argument).

// The language tag of a language code ("en_US"), for the headers of other
// spelling checkers' files; "en_US" for codes read with language 1's tables.
std::string language_tag(int16_t language);

// The languages a dictionary can be made in, with the name and the tag
// --language takes for each, in the order of their numbers (the language
// registry's rows).
using LanguageName = tarn::LanguageName;
extern const std::vector<LanguageName>& LANGUAGE_NAMES;

// The language `given` names: its number ("1"), its name ("english",
// "English"), its tag or the tag's language alone ("en_US", "en-US", "en";
// a character set or modifier after '.' or '@' is passed over; another
// region of the language, "de_AT", is the language's). 0 for none.
int16_t language_from_name(const std::string& given);

// "1 english (en_US), 2 german (de_DE), ..." for messages and --help.
std::string language_names_text();

// The verdict in words, after "tarnconv ": "converts it", "leaves it as it
// is", "refuses it (status 255)", "cannot read it (status 5)"; `damaged`
// (the structure check refused a file the reader opens) gives "fails on it".
std::string tarnconv_words(const tarn::Info& info, bool damaged);

struct Word {
  std::string text;  // displayed form, system character set
  uint16_t flags;    // the flag word stored with it (the readers' mark removed)
};

// The exit status of a facade status a reading command stops on:
// TARN_DAMAGED for a walk that broke down, TARN_UNREADABLE otherwise.
int read_status(const tarn::Status& s);

// Every word of the file in the file's order. Says why on standard error
// and returns TARN_UNREADABLE (a kind tarn cannot read) or TARN_DAMAGED (the
// reader stopped on a broken part; `words` then holds what came before).
int read_words(const DictionaryFile& file, std::vector<Word>* words);

// The readable names of a flag word's bits: "capital", "upper", "abbrev",
// "period", "literal", in that order; empty for a plain small word.
std::vector<std::string> flag_names(uint16_t flags);

// The same names joined by commas; "-" for none.
std::string flag_list(uint16_t flags);
