// What the other spelling checkers take in their personal word lists, as
// data: one table per checker, each row with where its rule comes from.
// tarn export asks these tables which words a list can carry (and why not),
// and tarn create asks them how a list is to be read.
//
//   CHECKER      WHAT IS KEPT HERE
//   aspell       per language: the name aspell knows it by, its 8-bit
//                character set, and which non-letters may stand at the
//                beginning, within or at the end of a word
//   hunspell     the line forms its personal lists give a meaning ("/",
//                a leading "*")
//   enchant      its comment lines
//   libreoffice  its comment lines, hyphenation marks and entry limit
//
// A word is judged in UTF-8, after the dictionary's bytes are turned into
// Unicode (library/text.h).
#pragma once

#include <cstdint>
#include <string>

// ---- aspell ----------------------------------------------------------------

// Where a character stands in a word, for aspell's rules.
struct AspellSpecial {
  char c;       // the character (ASCII)
  bool begin;   // may stand first (then a letter must follow)
  bool middle;  // may stand between letters (a letter must follow)
  bool end;     // may stand last
};

struct AspellLanguage {
  const char* name;      // what aspell's personal list header names ("en")
  const char* charset;   // the 8-bit set aspell holds the language's words in
  const char* specials;  // the language's "special" line as aspell gives it: pairs of
                         // a character and three of '*' (allowed) or '-' (not), for
                         // beginning, middle and end: "' -*-  . -*-"
};

// The languages aspell is installed with here, by name; nullptr for a name
// it has no row for.
const AspellLanguage* aspell_language(const std::string& name);

// The aspell language of a dictionary language (1 english: "en", 2 german:
// "de", ...; codes read with language 1's tables: "en").
const AspellLanguage* aspell_language_of(int16_t language);

// "en, de, fr, es, it, sv, nl": the names aspell_language knows.
std::string aspell_language_names();

// The special characters of `language`, parsed from its row; false when
// `c` is none of them.
bool aspell_special(const AspellLanguage& language, uint32_t c, AspellSpecial* out);

// Whether `c` is a letter of aspell's character set `charset` (the letters
// its character data gives type L), and whether the set holds it at all.
bool aspell_charset_letter(const std::string& charset, uint32_t c);
bool aspell_charset_holds(const std::string& charset, uint32_t c);

// Why aspell, for `language`, refuses the UTF-8 word `word` in a personal
// list, or an empty string when it takes it as it stands.
std::string aspell_refusal(const AspellLanguage& language, const std::string& word);

// ---- hunspell, enchant, libreoffice, text -----------------------------------

enum class ListKind { text, aspell, hunspell, libreoffice, enchant };

// Why a list of `kind` cannot carry the UTF-8 word `word` (any language),
// or an empty string. aspell's own rules are aspell_refusal's.
std::string list_refusal(ListKind kind, const std::string& word);

// The entries one libreoffice dictionary holds: its reader stops taking
// words after this many.
constexpr size_t LIBREOFFICE_ENTRY_LIMIT = 30000;

// libreoffice and enchant read a line whose first character is this as a
// comment.
constexpr char LIST_COMMENT_MARK = '#';

// Whether `line` of an enchant or libreoffice list is a comment line: its
// first character other than blanks and tabs is LIST_COMMENT_MARK. This is
// the only test: a libreoffice entry loses its hyphenation marks after it,
// so "=#b" and "]#b" are entries of the word "#b", which is the word
// libreoffice checks for them. Such a word has no line of its own to be
// written back on (list_refusal says why), and tarn export leaves it out.
bool list_comment_line(const std::string& line);

// libreoffice's marks in a word line: "word==replacement" (a replacement,
// which a positive dictionary has no use for), "=" a hyphenation point and
// "[...]" letters that appear only where the word is broken ("Schif[f]fahrt"
// is the word "Schiffahrt"); none of them is part of the word it checks.
constexpr const char* LIBREOFFICE_REPLACEMENT = "==";
constexpr char LIBREOFFICE_HYPHEN = '=';
constexpr char LIBREOFFICE_BREAK_OPEN = '[';
constexpr char LIBREOFFICE_BREAK_CLOSE = ']';

// A libreoffice entry line taken apart as libreoffice takes it.
struct LibreofficeEntry {
  std::string word;  // blanks and tabs around it dropped
  bool replacement;  // a "==replacement" was cut off
  bool hyphenation;  // '=' or [ ] marks (or what they enclose) were dropped
};

// The word of `line`, an entry line of a libreoffice list (list_comment_line
// false): it ends at "==" (a third '=' belongs to the word), and '=', what
// [ ] enclose and a ']' that closes nothing are not letters of it. tarn
// create reads a list's words, and tarn export --merge the words a list
// already holds, by this one rule.
LibreofficeEntry libreoffice_entry(const std::string& line);
