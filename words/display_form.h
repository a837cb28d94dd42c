// From what a source file stores back to the word a user saw: the decoding
// of code strings and the display form (capitals and periods restored) that
// the revision 4 reader and the revision 5 reader of older language-4 files
// both follow, each with its own tables. The revision 3 reader shares only
// the literal rule.
#pragma once

#include <cstdint>

// How one reader turns codes back into characters.
struct DisplayCodes {
  const uint8_t* code_table;    // code_count pairs (character, sound class); the character is used
  int16_t code_count;
  bool (*written)(uint8_t c);   // the character is part of the word
  bool (*letter)(uint8_t c);    // a written character that a repeat may write again
  uint8_t repeat_char;          // writes the last letter again
  uint8_t tail_char;            // the bytes after it are the word's exact characters
};

// What one code means to display_decode, for every byte a code may be:
// derived from a reader's DisplayCodes once, so that decoding takes one
// look-up per code.
enum class DisplayAction : uint8_t {
  refuse,  // no code of the table (code_count or more)
  drop,    // neither written nor the repeat or tail character
  write,   // a written character that is no letter
  letter,  // a written letter, which a repeat may write again
  repeat,  // the repeat character
  tail,    // the tail character
};

struct DisplayStep {
  DisplayAction action;
  uint8_t character;  // for write and letter
};

struct DisplayDecoder {
  DisplayStep step[256];  // per code byte
};

// The steps of `codes`: each code below code_count by its pair's
// character, judged by `written` and `letter` unless it is the repeat or
// the tail character; every other byte refused.
DisplayDecoder display_decoder(const DisplayCodes& codes);

// Decodes the stored word in `word` in place (the two key bytes are
// dropped): a written character is kept, the repeat character writes the
// last letter again, the tail character ends the codes and the bytes after
// it become the whole word, anything else is dropped. Returns 0, or -1 with
// `word` emptied when it is shorter than its key bytes, holds a code of
// code_count or more, or repeats a letter before any letter. `decoder` is
// the display_decoder of the reader's DisplayCodes.
int16_t display_decode(uint8_t* word, const DisplayDecoder& decoder);

// How one reader makes capitals.
struct DisplayCase {
  uint8_t (*capital_first)(uint8_t c);  // the first character under case field 2
  uint8_t (*capital_all)(uint8_t c);    // every character under case field 3
};

// Capitals of the system character set: CHAR_UPPER for the first
// character, and for every small letter (CF_LOWER) under case field 3.
extern const DisplayCase SYSTEM_CASE;

// With WF_LITERAL in `flags`: writes `word` as it is into `out`, a period
// after it with WF_PERIOD, terminated, and returns true. Otherwise writes
// nothing and returns false. `out` needs length + 2 bytes.
bool display_literal(const uint8_t* word, uint16_t flags, uint8_t* out);

// Writes the display form of the decoded `word` under the source flag word
// `flags` into `out`, terminated: the literal rule above; else the case
// field (WF_CASE) 2 capitalises the first character, 3 every character;
// WF_ABBREV puts a period after every character but the marks 0x04-0x07;
// WF_PERIOD one after the word. `out` needs 2 x length + 2 bytes.
void display_form(const uint8_t* word, uint16_t flags, const DisplayCase& rule, uint8_t* out);
