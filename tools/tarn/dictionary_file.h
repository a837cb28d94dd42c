// What tarn knows of one dictionary file: its kind from the header (the
// converter's own detection), its language, and the way to its words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/convert.h"
#include "driver/detect.h"
#include "driver/target_file.h"
#include "tools/tarn/status.h"

// "tarn: NAME: WHAT" on standard error.
void complain(const std::string& name, const std::string& what);

// Which edition of the language-4 tables a revision 5 file of language 4
// was written with.
enum class Encoding { not_applicable, earlier, current, unknown };

struct DictionaryFile {
  std::string path;
  Detection detection;
  int64_t size = 0;       // bytes
  int16_t tables = 0;     // the language whose tables read the words (8, 9, 11, 12: 1); 0 none
  Encoding encoding = Encoding::not_applicable;
  TargetFile target;      // the file, open for reading from identify on (fd -1 before or
                          // after a failure); its words are read through this descriptor

  DictionaryFile() = default;
  DictionaryFile(const DictionaryFile&) = delete;
  DictionaryFile& operator=(const DictionaryFile&) = delete;
  ~DictionaryFile();  // closes the file
};

// Identifies `path`: the name is resolved once (driver/target_file.h, a
// link followed, no lock, no change of rights) and the file kept open in
// `out->target`. On failure says why on standard error and returns
// TARN_UNREADABLE; TARN_OK otherwise (also for revision 3.0 and languages
// without tables, which only some commands can use).
int identify(const std::string& path, DictionaryFile* out);

// What a failed target_open means to a writing command, for `name` as the
// user gave it: the message after "tarn: NAME: " and the exit status.
//   TARGET_ABSENT, TARGET_CANT_OPEN: the system's reason; TARN_UNREADABLE
//     (TARN_OUTPUT for an output)
//   TARGET_NOT_REGULAR: what it is ("not a regular file", "is a directory"),
//     "; it is unchanged"; likewise
//   TARGET_REFUSED: the refusal's reason, "; it is unchanged"; TARN_UNREADABLE
//   TARGET_IN_USE: "in use by another program; it is unchanged"; TARN_IN_USE
int target_failure(int target_status, const TargetFile& target, bool output, std::string* why);

// Closes a TargetFile when it goes out of scope.
struct TargetGuard {
  TargetFile* target;
  ~TargetGuard() { target_close(target); }
};

// Opens OUT, the new dictionary of create or merge: resolved as every
// target is (as root, with the rights of whoever controls its way) and, when
// it exists and `force` lets it be replaced, locked (waiting up to `wait`
// seconds). TARN_OK with `target` open (fd -1 when OUT does not exist yet);
// otherwise the status, after saying why on standard error (an existing OUT
// without `force`: "exists already (--force replaces it)", TARN_OUTPUT; OUT
// '-': TARN_USAGE).
int open_output(const std::string& out, bool force, double wait, TargetFile* target);

// Why a dictionary is not written to '-' (TARN_USAGE): open_output's
// message, and that of add and remove.
extern const char* const DICTIONARY_NOT_TO_STDOUT;

// "3.0", "3.1-3.3", "4" or "5".
const char* revision_name(Revision revision);

// The language tag of a language code ("en_US"), for the headers of other
// spelling checkers' files; "en_US" for codes read with language 1's tables.
std::string language_tag(int16_t language);

// The languages a dictionary can be made in, with the name and the tag
// --language takes for each, in the order of their numbers.
struct LanguageName {
  int16_t number;
  const char* name;  // "english"
  const char* tag;   // "en_US"
};
extern const LanguageName LANGUAGE_NAMES[8];

// The language `given` names: its number ("1"), its name ("english",
// "English"), its tag or the tag's language alone ("en_US", "en-US", "en";
// a character set or modifier after '.' or '@' is passed over; another
// region of the language, "de_AT", is the language's). 0 for none.
int16_t language_from_name(const std::string& given);

// "1 english (en_US), 2 german (de_DE), ..." for messages and --help.
std::string language_names_text();

// What tarnconv does with the identified file: the conversion's own
// decision (driver/convert.h's tarnconv_verdict), taken through the file's
// descriptor.
ConvertVerdict tarnconv_fate(const DictionaryFile& file);

// The verdict in words, after "tarnconv ": "converts it", "leaves it as it
// is", "refuses it (status 255)", "cannot read it (status 5)"; `damaged`
// (the structure check refused a file the reader opens) gives "fails on it".
std::string tarnconv_words(const ConvertVerdict& verdict, bool damaged);

// Reads every word of the language-4 revision 5 file open as `fd` with the
// reader tarnconv converts the earlier encoding with (its codes are the
// earlier tables', which the structure check cannot judge). Returns the
// number of words, or -1 when the reader refuses the file or stops before
// its end, `*before` (may be nullptr) then holding the words read.
int32_t earlier_reader_walk(int fd, int32_t* before);

struct Word {
  std::string text;  // displayed form, system character set
  uint16_t flags;    // the flag word stored with it (the readers' mark removed)
};

// Every word of the file in the file's order. Says why on standard error
// and returns TARN_UNREADABLE (a kind tarn cannot read) or TARN_DAMAGED (the
// reader stopped on a broken part; `words` then holds what came before).
int read_words(const DictionaryFile& file, std::vector<Word>* words);

// The readable names of a flag word's bits: "capital", "upper", "abbrev",
// "period", "literal", in that order; empty for a plain small word.
std::vector<std::string> flag_names(uint16_t flags);

// The same names joined by commas; "-" for none.
std::string flag_list(uint16_t flags);
