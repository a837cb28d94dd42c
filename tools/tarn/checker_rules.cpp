// The other spelling checkers' rules for personal word lists, as tables.

#include "tools/tarn/checker_rules.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// aspell 0.60's language data files, /usr/lib/aspell/<name>.dat of Debian's
// aspell-en, -de, -fr, -es, -it, -sv and -nl: their "name", "charset" and
// "special" lines as they stand (de's special line is commented out there,
// so German has none). aspell refuses a whole personal list, and every
// check made with it, for one word these rules refuse.
const AspellLanguage ASPELL_LANGUAGES[] = {
    {"en", "iso-8859-1", "' -*-"},
    {"de", "iso-8859-1", ""},
    {"fr", "iso-8859-1", "' -*-  . -*- - -*-"},
    {"es", "iso-8859-1", ""},
    {"it", "iso-8859-15", "' -**"},
    {"sv", "iso-8859-1", "' -** - -** . -** : -*-"},
    {"nl", "iso-8859-1", "- -*- ' **- & -*-"},
};
constexpr size_t ASPELL_LANGUAGE_COUNT = 7;
static_assert(sizeof ASPELL_LANGUAGES / sizeof ASPELL_LANGUAGES[0] == ASPELL_LANGUAGE_COUNT);

// The dictionary languages (tools/tarn/dictionary_file.h, LANGUAGE_NAMES)
// and the aspell language each one's words are checked with.
const struct {
  int16_t language;
  const char* aspell;
} ASPELL_OF_LANGUAGE[] = {
    {1, "en"}, {2, "de"}, {3, "fr"}, {4, "es"}, {5, "it"}, {6, "en"}, {7, "sv"}, {10, "nl"},
};

// The letters of aspell's 8-bit character sets beyond ASCII's, by Unicode
// code point: the rows of type L in /usr/lib/aspell/<charset>.cset.
// iso-8859-1: 0xC0 to 0xFF without the signs x (0xD7) and division (0xF7);
// ordinal indicators, micro sign and the like are no letters to aspell.
// iso-8859-15 has the same, and at 0xA6 0xA8 0xB4 0xB8 0xBC 0xBD 0xBE the
// letters it puts in place of iso-8859-1's signs.
struct CodeRange {
  uint32_t first, last;
};
const CodeRange LATIN1_LETTERS[] = {{0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0xFF}};
const CodeRange LATIN9_LETTERS[] = {{0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0xFF}, {0x152, 0x153},
                                    {0x160, 0x161}, {0x178, 0x178}, {0x17D, 0x17E}};
// The code points iso-8859-15 does not share with iso-8859-1 at their
// positions: what it lost (¤ ¦ ¨ ´ ¸ ¼ ½ ¾), and what took their place.
const uint32_t LATIN9_LOST[] = {0xA4, 0xA6, 0xA8, 0xB4, 0xB8, 0xBC, 0xBD, 0xBE};
const uint32_t LATIN9_GAINED[] = {0x20AC, 0x160, 0x161, 0x17D, 0x17E, 0x152, 0x153, 0x178};

bool in_ranges(const CodeRange* ranges, size_t count, uint32_t c) {
  for (size_t i = 0; i < count; i++) {
    if (c >= ranges[i].first && c <= ranges[i].last) return true;
  }
  return false;
}

bool ascii_letter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The code points of the valid UTF-8 `s`.
std::vector<uint32_t> code_points(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (int k = 1; k < n && i + k < s.size(); k++) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3Fu);
    out.push_back(c);
    i += static_cast<size_t>(n);
  }
  return out;
}

// "'x'" for a character in messages; "U+0142" beside it for one beyond ASCII.
std::string shown(uint32_t c, const std::string& utf8) {
  if (c < 0x80) {
    if (c == ' ') return "' ' (a blank)";
    if (c < 0x20 || c == 0x7F) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", c);
      return hex;
    }
    return "'" + utf8 + "'";
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, " (U+%04X)", c);
  return utf8 + hex;
}

std::string utf8_of(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

}  // namespace

const AspellLanguage* aspell_language(const std::string& name) {
  for (const AspellLanguage& l : ASPELL_LANGUAGES) {
    if (name == l.name) return &l;
  }
  return nullptr;
}

const AspellLanguage* aspell_language_of(int16_t language) {
  for (const auto& row : ASPELL_OF_LANGUAGE) {
    if (row.language == language) return aspell_language(row.aspell);
  }
  return aspell_language("en");
}

std::string aspell_language_names() {
  std::string text;
  for (const AspellLanguage& l : ASPELL_LANGUAGES) text += (text.empty() ? "" : ", ") + std::string(l.name);
  return text;
}

bool aspell_special(const AspellLanguage& language, uint32_t c, AspellSpecial* out) {
  // Pairs separated by blanks: the character, then its three marks.
  const char* p = language.specials;
  while (*p != '\0') {
    while (*p == ' ') p++;
    if (*p == '\0') break;
    const char ch = *p++;
    while (*p == ' ') p++;
    if (std::strlen(p) < 3) break;
    if (static_cast<uint32_t>(static_cast<unsigned char>(ch)) == c) {
      *out = AspellSpecial{ch, p[0] == '*', p[1] == '*', p[2] == '*'};
      return true;
    }
    p += 3;
  }
  return false;
}

bool aspell_charset_letter(const std::string& charset, uint32_t c) {
  if (ascii_letter(c)) return true;
  if (charset == "iso-8859-15") return in_ranges(LATIN9_LETTERS, sizeof LATIN9_LETTERS / sizeof LATIN9_LETTERS[0], c);
  return in_ranges(LATIN1_LETTERS, sizeof LATIN1_LETTERS / sizeof LATIN1_LETTERS[0], c);
}

bool aspell_charset_holds(const std::string& charset, uint32_t c) {
  if (charset == "iso-8859-15") {
    for (uint32_t lost : LATIN9_LOST) {
      if (c == lost) return false;
    }
    for (uint32_t gained : LATIN9_GAINED) {
      if (c == gained) return true;
    }
  }
  return c <= 0xFF;
}

std::string aspell_refusal(const AspellLanguage& language, const std::string& word) {
  const std::vector<uint32_t> cs = code_points(word);
  const std::string rules = std::string("aspell's rules for ") + language.name;
  for (uint32_t c : cs) {
    if (!aspell_charset_holds(language.charset, c)) {
      return "aspell keeps " + std::string(language.name) + " words in " + language.charset +
             ", which has no " + shown(c, utf8_of(c));
    }
  }
  for (size_t i = 0; i < cs.size(); i++) {
    const uint32_t c = cs[i];
    if (aspell_charset_letter(language.charset, c)) continue;
    AspellSpecial special{};
    const std::string what = shown(c, utf8_of(c));
    if (!aspell_special(language, c, &special)) return rules + " take no " + what + " in a word";
    // The first character is judged as a beginning even when it is the
    // only one; a beginning and a middle need a letter after them.
    if (i == 0 || i + 1 < cs.size()) {
      if (i == 0 ? !special.begin : !special.middle) {
        return rules + " take no " + what + (i == 0 ? " at the beginning of a word" : " within a word");
      }
      if (i + 1 == cs.size() || !aspell_charset_letter(language.charset, cs[i + 1])) {
        return rules + " take " + what + " only before a letter";
      }
    } else if (!special.end) {
      return rules + " take no " + what + " at the end of a word";
    }
  }
  return std::string();
}

bool list_comment_line(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && line[first] == LIST_COMMENT_MARK;
}

LibreofficeEntry libreoffice_entry(const std::string& line) {
  LibreofficeEntry entry{std::string(), false, false};
  std::string text = line;
  const size_t replacement = text.find(LIBREOFFICE_REPLACEMENT);
  if (replacement != std::string::npos) {
    const size_t cut = replacement + 2 < text.size() && text[replacement + 2] == LIBREOFFICE_HYPHEN ? replacement + 1
                                                                                                   : replacement;
    text.erase(cut);
    entry.replacement = true;
  }
  bool within = false;
  for (char c : text) {
    if (c == LIBREOFFICE_BREAK_OPEN) within = true;
    if (!within && c != LIBREOFFICE_HYPHEN && c != LIBREOFFICE_BREAK_CLOSE) {
      entry.word.push_back(c);
    } else {
      entry.hyphenation = true;
    }
    if (c == LIBREOFFICE_BREAK_CLOSE) within = false;
  }
  const size_t first = entry.word.find_first_not_of(" \t");
  if (first == std::string::npos) {
    entry.word.clear();
  } else {
    entry.word = entry.word.substr(first, entry.word.find_last_not_of(" \t") + 1 - first);
  }
  return entry;
}

std::string list_refusal(ListKind kind, const std::string& word) {
  // Every format has one word a line.
  if (word.find('\n') != std::string::npos || word.find('\r') != std::string::npos) return "a line break";
  switch (kind) {
    case ListKind::hunspell:
      // hunspell's personal lists: "word/model" takes the affixes of the
      // model word, "*word" marks a word wrong (its own man page, hunspell(1)).
      if (word.find('/') != std::string::npos) return "hunspell reads what follows a / as a model word";
      if (word[0] == '*') return "hunspell reads a leading * as a word marked wrong";
      return std::string();
    case ListKind::enchant:
      // enchant 2's personal word lists pass over a line beginning with #
      // (found with enchant 2.3.3: such a word is never accepted).
      if (word[0] == LIST_COMMENT_MARK) return "enchant reads a line beginning with # as a comment";
      return std::string();
    case ListKind::libreoffice:
      // libreoffice's user dictionaries (OOoUserDict1), as its reader takes
      // their lines: a comment, a replacement, hyphenation marks.
      if (word[0] == LIST_COMMENT_MARK) return "libreoffice reads a line beginning with # as a comment";
      if (word.find(LIBREOFFICE_HYPHEN) != std::string::npos) {
        return "libreoffice reads = as a hyphenation point, not part of the word";
      }
      if (word.find(LIBREOFFICE_BREAK_OPEN) != std::string::npos || word.find(LIBREOFFICE_BREAK_CLOSE) != std::string::npos) {
        return "libreoffice reads [ ] as letters of a hyphenation, not part of the word";
      }
      return std::string();
    case ListKind::text:
    case ListKind::aspell:
      return std::string();
  }
  return std::string();
}
