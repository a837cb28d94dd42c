// The conversion of one file to revision 5, in place, exactly as tarnconv
// converts it, with its report: the lines tarnconv prints, the counts, and
// each word left out or merged into another's entry handed to a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/library.h"

namespace tarn {

enum class ConvertResult { converted, current, not_convertible, refused, failed };

// Why a word read from the source is missing from the new dictionary.
enum class LeftOutReason { empty, holds_mark, too_long, unstorable, merged };

// Why a word was left out, in words: what tarn writes beside the word in
// its files of words left out, and the C interface hands its callback.
const char* left_out_text(LeftOutReason reason);

// What a file's header says, as the conversion reads it (tarnconv's own
// detection). Default: a file whose header could not be read.
struct Detection {
  bool unreadable = true;                      // the file could not be opened or its header read
  Revision revision = Revision::unidentified;  // unidentified: the header matches no revision
  int16_t language = 0;                        // the source's language (1 for revision 3); 0 unidentified
};

// The header of the regular file open for reading as `fd` (the caller
// keeps it).
Detection detect_descriptor(int fd);

// tarnconv's exit status for a file it cannot open for reading, and the
// line it says first about it ("can't open").
extern const int TARNCONV_CANNOT_OPEN;
extern const char* const TARNCONV_CANNOT_OPEN_LINE;

struct ConvertOptions {
  bool dry_run = false;         // everything but the replacement (built in memory)
  double wait_seconds = 10;     // for a lock held by another program
  bool follow_link = true;
  bool skip_read_only = false;  // refuse a read-only file instead of converting to a copy beside it
  bool backup = false;          // keep the original under NAME.orig
  // Each word left out or merged, in the order the source gives them
  // (display form, system character set).
  std::function<void(const std::string& word, LeftOutReason reason)> left_out;
  // Each line tarnconv prints, as it would print it.
  std::function<void(const std::string& line)> line;
  // Called once the new dictionary is whole and checked, just before it
  // replaces the source (not in a dry run): false gives the conversion up,
  // the new file removed and the source unchanged. For a caller that must
  // first keep something safe, such as the words left out.
  std::function<bool()> before_replace;
};

struct ConvertReport {
  Detection detection;             // what the header said
  ConvertResult result = ConvertResult::failed;
  int tarnconv_status = 0;         // tarnconv's exit status for the file
  std::vector<std::string> lines;  // the lines tarnconv prints
  std::string temporary;           // the temporary name used, as shown; empty: none
  std::string refusal;             // refused: why
  std::string backup;              // the original's second name, as shown; empty: none
  int32_t words_read = 0;
  int32_t words_written = 0;
  int32_t words_left_out = 0;
  int32_t words_merged = 0;
};

// Converts `path`. ok when the file was converted or had nothing to
// convert (current, not convertible); refused with the refusal; otherwise
// the report's last line as the reason (code cannot_write, or in_use).
Status convert(const std::string& path, const ConvertOptions& options, ConvertReport* report);

}  // namespace tarn
