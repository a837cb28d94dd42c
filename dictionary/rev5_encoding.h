// Which edition of the language tables a revision 5 dictionary was written
// with.
//
// Revision 5 files of language 4 exist in two encodings: the earlier
// release's, which the conversion reads with the revision 5 reader's own
// table and encodes afresh, and the current one, which this engine writes.
// The header does not tell them apart, and nothing may be added to the
// format to tell them (other programs read these files). The words do: a
// file in the current encoding gives back every entry's own StoredWord when
// the entry is decoded with the current tables and its displayed word
// classified and encoded again. A file of the earlier release fails that
// at its first words: its codes name other characters, and its bucket keys
// come from other key tables.
#pragma once

#include <cstdint>

#include "language/language.h"

// What the test found: the file's words, and how many of them the current
// tables make exactly as they stand.
struct Rev5EncodingCount {
  int32_t words;
  int32_t current;
};

// Counts, in the revision 5 dictionary `name` of `language`,
// the words that decode, classify and encode back to their own StoredWord
// and flags. Returns the number of words; REV5_CHECK_UNREADABLE (-1) when
// the file cannot be read or `language` is not usable; REV5_CHECK_INVALID (-2) when the structure
// checker refuses it (rules only this engine's own files keep are not
// asked for). `out` may be nullptr; on failure it holds the words seen so far.
int32_t rev5_encoding_count(const Language& language, const char* name, Rev5EncodingCount* out);

// As rev5_encoding_count, for the file open as `fd` (read through a
// duplicate; the caller keeps `fd`, which needs to be open for reading
// only). REV5_CHECK_UNREADABLE also when `fd` is not open for reading or
// is no regular file.
int32_t rev5_encoding_count_descriptor(const Language& language, int fd, Rev5EncodingCount* out);

// Whether the revision 5 dictionary `name` is in the encoding of
// `language`'s tables. Returns 1 when the file is a
// valid tree (as the structure checker sees it, without the rules that only
// this engine's own files keep) with at least one word and every word comes
// back exactly as described above; 0 when it is not (also for a file
// without words, or one the checker refuses as broken: such files are
// converted as they always were); -1 when the file cannot be read (or `language`
// is not usable), so that nothing can be said. Stops decoding at
// the first word that does not come back. `words` (may be nullptr)
// receives the number of words of a file the checker takes, else 0.
int rev5_encoding_is_current(const Language& language, const char* name, int32_t* words = nullptr);

// As rev5_encoding_is_current, for the file open as `fd` (read through a
// duplicate; the caller keeps `fd`, which needs to be open for reading
// only). -1 also when `fd` is not open for reading or is no regular file.
int rev5_encoding_is_current_descriptor(const Language& language, int fd, int32_t* words = nullptr);
