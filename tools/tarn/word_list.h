// Reading a word list for tarn create and the --input of add and remove:
// one word a line, as plain text or as the personal word list of another
// spelling checker (the formats tarn export writes), told apart by the
// first line or named by the caller.
//
//   FORMAT        FIRST LINES                        WORD LINES
//   text          none                               the word
//   enchant       none                               the word; # begins a comment line
//   aspell        personal_ws-1.1 LANG COUNT [ENC]   the word
//   libreoffice   OOoUserDict1, then lines to one    the word; # begins a comment line;
//                 holding --- (type: negative is     word==replacement is the word; '='
//                 refused)                           and [...] (hyphenation) are dropped
//   hunspell      none                               word[/model]; *word (a word
//                                                    marked wrong) is refused
//   hunspell-dic  a line of digits (the count)       word[/flags][<TAB>fields]
//
// Each is read as its checker reads it (tools/tarn/checker_rules.h): a
// hunspell personal list has no count line, so a first line of digits is a
// word; enchant and libreoffice pass over comment lines, which are counted
// (WordList::comments); libreoffice's marks leave the word it checks
// (ListLine::note says which were taken off).
//
// An aspell list is read, unless the caller chose the encoding, in the one
// its header names, else in the 8-bit set aspell keeps the header's
// language in (iso-8859-1 for en), else as UTF-8: aspell writes its own
// lists in the language's set, often without naming it.
//
// Found by the first line: aspell and libreoffice by their headers, any
// other list is text. Lines end in LF or CRLF; a UTF-8 byte order mark
// before the first line is dropped, and so are blanks and tabs around a
// word. Every line is counted (header lines too), so the numbers are those
// an editor shows.
//
// Memory is bounded per line: a line longer than LIST_LINE_MAX bytes is
// not kept, only its first bytes (for the message) and its length.
#pragma once

#include <cstdint>
#include <string>

enum class ListFormat { automatic, text, enchant, aspell, libreoffice, hunspell, hunspell_dic };

// The format named `name` ("auto", "text", ..., "hunspell-dic"); false for none.
bool list_format_from_name(const std::string& name, ListFormat* format);

constexpr size_t LIST_LINE_MAX = 1024;  // far beyond the longest word a dictionary holds
constexpr size_t LIST_SHOWN_MAX = 40;   // bytes of an overlong line kept for its message

// What is wrong with a line's word, if anything.
enum class LineProblem {
  none,
  empty,         // nothing on the line (blanks only)
  overlong,      // more than LIST_LINE_MAX bytes
  invalid_utf8,  // not UTF-8
  nul,           // a NUL byte
  not_in_set,    // a character without a byte in the system's set
  marked_wrong,  // hunspell's *word
};

// What the format took off a word line to leave the word.
enum class LineNote {
  none,
  replacement,  // libreoffice's ==replacement
  hyphenation,  // libreoffice's = and [...] hyphenation marks
};

struct ListLine {
  int64_t number;       // 1 for the first line
  std::string word;     // problem none: the word in the system's set (UTF-8 input NFC first)
  std::string shown;    // the line for messages, UTF-8, with \xNN for bytes that cannot be shown
  LineProblem problem;
  uint32_t code_point;  // not_in_set: the character
  int64_t length;       // bytes of the line without its end
  std::string raw;      // invalid_utf8 and nul: the line's bytes as read (for guess_encoding)
  LineNote note = LineNote::none;
};

// How the bytes of a list are read: as UTF-8, as the system's own set, or
// through the C library's iconv from another encoding into UTF-8 (the
// words then go on as UTF-8 ones do). A byte sequence the encoding does not
// know becomes a byte that is no UTF-8, so that its line is refused as not
// of the encoding.
struct ListEncoding {
  enum Kind { utf8, system, iconv } kind = utf8;
  std::string name = "utf-8";  // as the user gave it, for messages
  bool chosen = true;          // false: UTF-8 unless the list's own header says otherwise
};

// The encoding `name` names ("utf-8" and "utf8" in any case, "system", or
// an encoding iconv converts to UTF-8). False when iconv knows no such
// encoding.
bool list_encoding_from_name(const std::string& name, ListEncoding* encoding);

struct WordList {
  std::string name;   // as given; "-" for standard input
  int fd;
  bool system;        // the words are in the system's set already (--encoding system)
  ListFormat format;  // after the first line: the format found
  int64_t line;       // lines read so far
  bool header;        // within the header lines of a libreoffice list
  std::string buffer; // read ahead, not yet split into lines (UTF-8 after iconv)
  size_t at;          // where the next line begins in `buffer`
  bool end;           // the input has no more bytes
  void* converter = nullptr;  // the iconv descriptor, or nullptr
  std::string pending;        // read but not yet converted: an incomplete sequence
  std::string encoding = "UTF-8";  // the encoding's name for messages
  bool encoding_chosen = true;     // the caller chose it: no header overrides it
  int64_t comments = 0;            // comment lines passed over
  int64_t first_comment = 0;       // the line of the first of them
  std::string text = std::string();  // the line being read (kept for its room)
};

// Opens the list `name` ("-": standard input). Returns 0, or -1 with `*why`
// ("is a directory", the system's reason). Nothing is read yet.
int word_list_open(WordList* list, const std::string& name, ListFormat format, bool system, std::string* why);

// The same in `encoding`.
int word_list_open(WordList* list, const std::string& name, ListFormat format, const ListEncoding& encoding,
                   std::string* why);

// The same over the open descriptor `fd`, which the list then owns
// (word_list_close closes it, unless it is 0); `name` is for messages.
int word_list_open_descriptor(WordList* list, int fd, const std::string& name, ListFormat format,
                              const ListEncoding& encoding, std::string* why);

// The encoding a line that is not UTF-8 most likely is in, judged from its
// bytes `raw`: "utf-16" for one at least a third NUL bytes (or with a
// UTF-16 byte order mark), "cp1252" for one with a byte 0x80 to 0x9F (its
// quotation marks and dashes), otherwise "latin1"; empty for a line valid
// as UTF-8 without NUL bytes.
std::string guess_encoding(const std::string& raw);

// The next word line (header lines are passed over). 1 with `*out` filled;
// 0 at the end; -1 with `*why` when the input cannot be read on, or when
// the first lines are not the header `format` needs.
int word_list_next(WordList* list, ListLine* out, std::string* why);

// Closes the list (standard input stays open).
void word_list_close(WordList* list);

// A short phrase for a problem other than none ("not UTF-8"); `language`
// is the one the words are for (0: none yet).
std::string line_problem_text(const ListLine& line, int16_t language);

// The same, with the list's encoding named ("not latin1").
std::string line_problem_text(const ListLine& line, int16_t language, const WordList& list);
