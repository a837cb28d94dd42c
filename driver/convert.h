// The conversion of one file: detection, the encoding test of a language-4
// file, the temporary name, the run and the replacement, with everything it
// decides reported rather than printed. tarnconv prints the report's lines;
// the batch tool reads its counts and the words left out.
//
// A run, for its revision: select the reader's table, select the source's
// language, create the new dictionary, open the source, then word by word:
// next word, display form, classify, encode (these four a batch ahead, on a
// thread the run makes: driver/source_words.h), insert. The new dictionary replaces the
// source only when it is complete: every word that should have been stored
// was, the source was read to its end, the new file was written and closed
// without error, and reading it back shows a valid tree holding exactly as
// many words as were stored. Otherwise the source stays as it was and the
// incomplete new file is removed (driver/new_dictionary.h).
//
// Conversions of different files may run at once, one per thread; the
// batch tool runs one process per file, so that a file's failure or signal
// stays in its process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/detect.h"
#include "driver/status.h"

// What became of the file.
enum class ConvertResult {
  converted,        // the new dictionary took the file's place (with dry_run: it would have)
  current,          // a language-4 revision 5 file already in the current encoding: left alone
  not_convertible,  // revision 3.0, revision 5 of a language other than 4, or revision 4 of
                    // a language whose file the revision 4 reader refuses (2 and 3)
  refused,          // left alone before anything was built, for the reason in `refusal`:
                    // the rules of ownership of a root run (driver/target_file.h), or a
                    // read-only file with skip_read_only. tarnconv's lines and status are
                    // those of a file it cannot open, or of its read-only case
  failed,           // anything else: the report's last line and status say what
};

// Why a word read from the source is missing from the new dictionary.
enum class LeftOutReason {
  empty,       // the word is empty
  holds_mark,  // it holds the byte 8, which classification keeps for itself
  too_long,    // it has WORD_LIMIT (32) characters or more
  unstorable,  // revision 5 cannot hold it: no StoredWord (error 1028), e.g. a
               // word of nothing but marks, or one whose stored form would pass 65 bytes
  merged,      // an earlier word had the same StoredWord (they differ at most in
               // the marks 4 to 6, capitals and periods): this word joined its entry,
               // which keeps the earlier word's bytes and takes this word's flags
};

// Called for each word left out or merged, in the order the source delivers them:
// its display form (0-terminated, the system's character set), valid
// during the call only, and the reason.
using LeftOutVisitor = void (*)(void* context, const uint8_t* word, LeftOutReason reason);

// Called with each line tarnconv prints, at the moment it would print it.
using LineVisitor = void (*)(void* context, const char* line);

struct ConvertOptions {
  bool dry_run = false;       // everything but the replacement: the new dictionary is
                              // built in memory, nothing is created, the source is never
                              // touched and no lock is taken
  double wait_seconds = 10;   // how long a lock held by another program is waited for
  bool follow_link = true;    // a link named is followed to its file (false: refused)
  bool skip_read_only = false;  // a read-only file is refused ("read-only") instead of
                                // converted to a copy beside it
  bool backup = false;        // before the replacement the original stays under
                              // NAME.orig (the first free NAME.orig.N): a second name of
                              // the very file read, in its directory
  LeftOutVisitor left_out = nullptr;
  LineVisitor line = nullptr;
  // Called once the new dictionary is whole and checked, just before it
  // replaces the source (not in a dry run): false gives the conversion up,
  // the new file removed and the source unchanged (msg::cant_write,
  // EXIT_WRITE_FAILED). For a caller that must first keep something safe,
  // such as the words left out.
  bool (*before_replace)(void* context) = nullptr;
  void* context = nullptr;    // handed to the visitors and to before_replace
};

// What a conversion did. The counts are those of the run; for a file already
// current, words_read and words_written are the words it holds; otherwise a
// file not run has them all 0. For a run that ends with the new dictionary
// complete, words_read = words_written + words_left_out + words_merged.
struct ConvertReport {
  Detection detection;        // what the header said
  ConvertResult result;
  int status;                 // tarnconv's exit status for the file
  std::vector<std::string> lines;  // the lines tarnconv prints, in order
  std::string temporary;      // the temporary name used, as messages show it; empty when
                              // none was chosen
  std::string refusal;        // refused (and a file that cannot be opened): why, in words
  std::string backup;         // the original's second name, as shown; empty: none made
  int32_t words_read;         // words the source's reader delivered
  int32_t words_written;      // words the new dictionary holds (or would hold)
  int32_t words_left_out;     // words refused: classification or revision 5 cannot hold them
  int32_t words_merged;       // words whose StoredWord an earlier word already had: they
                              // take that entry (its flags become theirs), adding none
};

// Converts the file `path` exactly as tarnconv does (the same lines, status
// and files), with `options`; fills `report` and returns its status. Nothing
// is printed. `path` is the name as given, resolved once (driver/target_file.h):
// as root, the rights of whoever controls the way are taken first, for good;
// a link is followed to the file it leads to, which is converted where it
// lies. The file is locked from its first read to its replacement; a lock
// held elsewhere past the wait gives msg::in_use and EXIT_IN_USE.
int convert_file(const std::string& path, const ConvertOptions& options, ConvertReport* report);

// What tarnconv will do with a file, as its conversion decides it, without
// building anything.
enum class Fate {
  converts,        // the reader opens it: a run begins (which may still fail on a part
                   // past the reader's open, or on the disk)
  current,         // a language-4 revision 5 file in the current encoding: left alone
  reports_only,    // revision 3.0, or revision 5 of a language other than 4: it says what
                   // the file is and leaves it (status 0)
  refuses,         // the reader refuses to open it (revision 4 of language 2 or 3, a damaged
                   // header or root): "can't open the file as ...", status 255
  cannot_read,     // the encoding test of a language-4 revision 5 file could not read it
  cannot_open,     // the file's header cannot be read
  not_dictionary,  // the header matches no revision
};

struct ConvertVerdict {
  Detection detection;
  Fate fate;
  int status;  // tarnconv's exit status as the conversion would set it so far: for
               // `converts`, 0, or EXIT_NOT_REPLACED for a file without write
               // permission (converted to a copy beside it); EXIT_SOURCE_REFUSED for
               // `refuses` (seen by a parent as 255)
};

// Decides what tarnconv does with the regular file open for reading as `fd`
// by the very steps convert_file takes before it builds anything: the
// header's detection, the encoding test of a language-4 revision 5 file, and
// the open of its revision's reader through the descriptor (closed again).
// Selects the source's tables and language as the conversion does; nothing
// is written and no lock is taken. The caller keeps `fd`.
ConvertVerdict tarnconv_verdict(int fd);

// Converts `source` (detected as `detection`, a convertible revision) by way
// of `temporary` (a name in the source's directory) and replaces the source
// with the result. Prints the run's own messages after the progress line;
// returns the exit status (0 when the new dictionary has taken the source's
// place).
int convert_and_replace(const Detection& detection, const std::string& source, const std::string& temporary);

// Returns the process-wide test seams (the insertion block limit, the
// file layer's fault seam) to their state at process start, so that tests
// can run one conversion after another. Nothing else of the engine is
// process-wide: readers and handles keep their state themselves.
void conversion_reset();
