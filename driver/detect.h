// Revision detection and the temporary name: the driver's first half.
//
// A custom dictionary is recognised by a few bytes of its header:
//
//   OFFSET  BYTES   TEST (first match decides)
//   2..3    FF FF   revision 3 family (language 1); then, from offset 512:
//   514..515 FF FF  or 516..517 FF FF: revision 3.0, else revision 3.1-3.3
//   0       1..3    revision 4, language = byte 0
//   0       5       revision 5, language = byte 1
//   otherwise       not a custom dictionary
//
// The header is read into one 10-byte buffer: 10 bytes from offset 0, and
// for the revision 3 family 10 more from offset 512 into the same buffer.
// A short second read overwrites only the bytes it got, so the bytes behind
// them still hold what the first read left there.
#pragma once

#include <cstdint>
#include <string>

#include <sys/stat.h>

#include "storage/block_file.h"
#include "driver/target_file.h"

enum class Revision {
  unreadable,  // the header could not be read, though the file has it
  unidentified,
  rev3_0,
  rev3_1,  // revisions 3.1, 3.2 and 3.3
  rev4,
  rev5,
};

struct Detection {
  Revision revision;
  int16_t source_language;  // 1 for the revision 3 family; 0 when unidentified
};

constexpr int HEADER_SIZE = 10;
constexpr int32_t REV3_SECOND_HEADER = 512;

// Reads the header of the open `file` (positioned anywhere) and applies the
// tests above. A file shorter than 4 bytes is unidentified: its header tests
// would look at bytes the file does not have. A read that brings fewer bytes
// than the file holds there is a failure of the file, not a short file:
// the outcome is then unreadable, so that a header half read is never taken
// for another revision.
Detection detect_revision(BlockFile* file);

// The name under which the new dictionary is built beside `source`: the
// source's own name (after its last '/') cut after its last '.', then
// "BAK"; a name without a '.' of its own gets ".BAK" appended. When that
// would name the source itself (its extension is BAK in any letter case, or
// the name leads to the same file, through a link or a file system that
// ignores case), the extension "$$$" is used instead. That name is used
// only while nothing stands under it: a file that is there (a user's
// backup copy, the empty file of an earlier refused run) is never touched,
// and the first free name of that name with ".1", ".2", ... appended is
// used instead. Where the file system cannot hold a name so long, the
// first free "tarnconv-1.BAK", "tarnconv-2.BAK", ... of the source's
// directory is used. The caller creates the file exclusively, so a name
// taken in the meantime makes the creation fail rather than harm anything.
// Returns the empty string when no name beside the source can be used.
std::string temporary_name_for(const std::string& source);

// The same choice for the file `place.name` of the open directory
// `place.directory`, every name looked up there and nowhere else; `source`
// is the fstat of the file read (nullptr: none), which no chosen name may
// lead to. Returns one name in that directory, or the empty string.
std::string temporary_name_in(const FilePlace& place, const struct stat* source);
