// The engine as the tools use it: one dictionary file of any revision,
// opened once, its facts, its words through the one iterator interface,
// lookups, the structure check and the conversion with its report.
//
// Designed as a library, the base of a C interface to come: nothing here
// prints or ends the process, nothing is kept between calls but what the
// objects hold, and every call returns a Status (a code and the reason in
// words, which a tool puts after "tarn: FILE: "). Types are plain: numbers,
// strings, vectors, and the iterator interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/word_iterator.h"

namespace tarn {

enum class Code : int {
  ok = 0,
  cannot_open,     // the file cannot be opened or its header read
  not_dictionary,  // the header matches no revision
  no_reader,       // a kind nothing reads (revision 3.0, a language without tables)
  refused,         // its reader refuses to open it
  damaged,         // a part of it breaks its format's rules
  unspelled,       // words the tables of its language cannot spell out were left out
  not_current,     // a call only current revision 5 files answer
  // The calls that reach a file by name (library/target.h):
  absent,          // nothing stands under the name
  not_regular,     // a directory, a device, a FIFO, a socket, or a link not to be followed
  forbidden,       // the rules of ownership of a run as root refuse it
  in_use,          // another program held its lock past the wait
  // The writers (library/writer.h):
  no_name,         // no temporary name beside the target can be used
  cannot_create,   // the new file cannot be created beside the target
  exists,          // a target that must not exist does
  cannot_write,    // the new file cannot be written, or its check failed
  read_only,       // the target's write permission bits are all off: it is not replaced
  cannot_replace,  // the new file cannot take the target's name
  too_many,        // the words do not fit in the largest file the format addresses
  earlier_encoding,  // a language-4 file of the earlier tables: tarnconv's to convert first
  no_memory,       // out of memory
};

struct Status {
  Code code = Code::ok;
  std::string reason;    // empty for ok
  int system_error = 0;  // errno of the failing system call, when one failed (0: none)
  bool ok() const { return code == Code::ok; }
};

enum class Revision { unidentified, rev3_0, rev3_1, rev4, rev5 };

// Which edition of the language-4 tables a revision 5 file of language 4
// was written with.
enum class Encoding { not_applicable, earlier, current, unknown };

// What tarnconv does with the file (driver/convert.h's verdict).
enum class Fate { converts, current, reports_only, refuses, cannot_read, cannot_open, not_dictionary };

struct Info {
  Revision revision = Revision::unidentified;
  const char* revision_name = "?";  // "3.0", "3.1-3.3", "4" or "5"
  int16_t language = 0;             // the code in the header
  int16_t tables = 0;               // the language whose tables read it (8, 9, 11, 12: 1); 0 none
  Encoding encoding = Encoding::not_applicable;
  int64_t bytes = 0;
  int32_t blocks = 0;               // bytes / 1024
  Fate tarnconv = Fate::not_dictionary;
  int tarnconv_status = 0;          // tarnconv's exit status as far as the verdict goes
  // What the file holds, where its kind tells it without a walk, or once
  // measure() has walked it; -1 when not known.
  int64_t words = -1;
  int32_t levels = -1;
};

// One entry found by a lookup.
struct Entry {
  std::string word;    // display form (empty when the tables cannot spell it out)
  uint16_t flags = 0;  // WordFlags
  std::string stored;  // the StoredWord as the file holds it, without its 0
};

// What the structure check found.
struct CheckReport {
  bool checked = false;     // false: no checker applies (the reason says why)
  bool sound = false;       // every rule holds
  bool unreadable = false;  // the file could not be read to the end
  int32_t words = 0;
  int32_t blocks = 0;
  int32_t levels = 0;
  int32_t block = -1;       // where the first broken rule was found; -1 nowhere in particular
  int32_t offset = -1;      // offset in that block; -1 if none
  std::string rule;         // the broken rule, or why no checker applies
};

class Dictionary {
 public:
  // Takes the file open for reading as `fd` (a duplicate is kept; the
  // caller keeps `fd`): its header's revision and language, and for a
  // language-4 revision 5 file the edition of its tables. cannot_open when
  // the header cannot be read, not_dictionary when it names no revision
  // (the reasons are "its header cannot be read", "not a custom dictionary"
  // and "not a custom dictionary (an empty file)"). On success `*out` holds
  // the dictionary; kinds nothing reads open too (their words() says so).
  static Status open_descriptor(int fd, std::unique_ptr<Dictionary>* out);

  ~Dictionary();
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  const Info& info() const { return info_; }

  // The descriptor the dictionary reads through (its own duplicate), for
  // the writers of library/writer.h; the caller must not close it.
  int descriptor() const { return fd_; }

  // Fills info()'s words and levels: the structure check's count (revision
  // 3.1, 4 and 5), or for a kind it cannot judge a walk of its reader. The
  // status of check() or of the walk when neither could count.
  Status measure();

  // A new iterator over the words, the reader of the file's kind behind
  // it (the revision 5 iterator for current files). no_reader with the
  // reason for a kind nothing reads; refused with the reader's line and
  // its cause when its reader refuses the file.
  Status words(std::unique_ptr<WordIterator>* out) const;

  // Why the walk of `it` (from words()) ended: ok at the end of a sound
  // file; damaged, with "damaged after N words (cause)", when it stopped on
  // a broken part (`delivered`: the words it gave); unspelled, with "M of N
  // words cannot be spelled out: ...", when a current file's walk left
  // words out.
  Status walk_end(const WordIterator& it, int64_t delivered) const;

  // The entry of `word` (display form). A current revision 5 file is
  // descended by the word's StoredWord, one block per level; the older
  // revisions are read up to it. `*found` false when absent.
  Status lookup(const std::string& word, bool* found, Entry* out) const;

  // Every entry of the bucket of `word` (the words that sound alike), in
  // the file's order. not_current for the older revisions, whose files
  // have no buckets.
  Status bucket(const std::string& word, std::vector<Entry>* out) const;

  // The structure check of the file's revision; `strict` adds, for revision
  // 5, the rules of the files this engine writes. For a language-4 file in
  // the earlier encoding its reader must also read every word.
  Status check(bool strict, CheckReport* out) const;

 private:
  Dictionary() = default;
  int fd_ = -1;
  Info info_;
};

// "3.0", "3.1-3.3", "4" or "5" ("?" otherwise).
const char* revision_name(Revision revision);

}  // namespace tarn
