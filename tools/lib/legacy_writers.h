// Writers of the older dictionary formats, for tests, benchmarks and the
// sample tool: a revision 3.1-3.3 file, a revision 4 file and a revision 5
// file in the earlier language-4 encoding that the revision 5 reader knows.
//
// Each takes a list of displayed words (bytes of the system's character
// set), chooses for every word a flag word and codes from which the
// reader's display form gives the word back, sorts the entries in the
// file's order, and builds a real tree: leaves chained left to right,
// interior levels above them, prefix compression, pad bytes, the sentinel of
// revisions 4 and 5. How full a node gets is a parameter, so that a short
// list still gives several levels. The writers can also spoil the file in
// one of a few ways that correctly written files never show.
//
// How words are encoded (the flag word and the stored codes):
//   - a word of characters each followed by a period (four bytes or more,
//     like U.S.) gets the abbreviation flag; otherwise a final period
//     becomes the period flag;
//   - no capital: case field 0 (revision 5: 1); capitals and no small
//     letter: 3; the first character the only capital: 2; else literal;
//   - letters are coded by one of their codes (taken in turn by position),
//     a letter equal to the decoder's last letter by a repeat code;
//   - revision 3 writes any other byte below 0x80 as itself (a period by its
//     code) and cannot hold ':' or bytes from 0x80 up; revisions 4 and 5 put
//     what their codes cannot spell (digits, capitals of a literal word, an
//     inner period, and so on) behind the literal-tail code, after the codes
//     of the folded word as far as they fit.
// Key bytes come from the first two folded characters (0x0D to 0x7E); the
// sentinel is 0x0C 0x0C in revision 4 and 0x0A 0x0A (language 4's lowest
// code) in revision 5, whose files of the default node limit pass the
// engine's structure checker. Block 0 is the root; the
// other nodes are numbered level by level from the top. Bytes past a node's
// used length hold 0xAA in revisions 3 and 4 and 0 in revision 5; pad bytes
// 0x5F and 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/files.h"

// Ways to spoil a file. The reader must refuse each; LegacyFile::fail_at
// tells after how many words.
enum class LegacyDamage {
  none,
  leaf_chain_loop,      // the last leaf links back to the first
  link_past_end,        // the last leaf links to the block count
  drop_too_large,       // an entry drops one byte more than the previous word has
  code_outside_table,   // an entry's first code is the first value past the table
  entry_past_used,      // a leaf's used length ends inside its last entry's bytes
  length_not_multiple,  // 100 bytes more than a whole number of blocks
  empty_leaf,           // a leaf without entries joins the chain
};

struct LegacyOptions {
  // A node takes no further entry once its used length would pass this; a
  // leaf still takes one entry (the leftmost, the sentinel and one word),
  // an interior node two. 0 gives the tallest tree.
  int node_limit = 1024;
  // Revision 4: the header word (1 by default). Revision 5: the language
  // byte (4 by default).
  int language = -1;
  LegacyDamage damage = LegacyDamage::none;
};

struct LegacyEntry {
  std::string word;    // the displayed word
  std::string stored;  // key bytes and codes, as the entry rebuilds them
  uint16_t flags;      // the entry's value
};

struct LegacyFile {
  bool ok = false;     // false: nothing was written (see error)
  std::string error;
  Bytes bytes;
  std::vector<LegacyEntry> entries;   // in the file's order, the order a reader delivers
  std::vector<std::string> refused;   // words the format cannot hold, and repeats of a stored form
  std::vector<int16_t> leaves;        // leaf blocks along the chain
  int levels = 0;
  bool damaged = false;               // the requested damage was applied
  bool opens = true;                  // whether the reader's open accepts the file
  size_t fail_at = static_cast<size_t>(-1);  // words delivered before the reader fails
};

LegacyFile write_rev3_file(const std::vector<std::string>& words, const LegacyOptions& options = {});
LegacyFile write_rev4_file(const std::vector<std::string>& words, const LegacyOptions& options = {});
LegacyFile write_rev5_source_file(const std::vector<std::string>& words, const LegacyOptions& options = {});

// The encoders on their own: false when the format cannot hold the word.
bool rev3_encode_word(const std::string& word, std::string* stored, uint16_t* flags);
bool rev4_encode_word(const std::string& word, std::string* stored, uint16_t* flags);
bool rev5_source_encode_word(const std::string& word, std::string* stored, uint16_t* flags);

// `count` pseudo-words of distinct stored forms (no two differ only in
// capitals or a final period), the same for the same arguments: syllables
// of ASCII letters, some with a capital, some all capitals, some with a
// final period; with `accents`, some letters of language 4 (system
// character set) as well.
std::vector<std::string> sample_words(size_t count, bool accents);
