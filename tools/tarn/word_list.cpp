// Word lists: lines of bounded length, the header of each format, and each
// word in the system's character set.

#include "tools/tarn/word_list.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/tarn/checker_rules.h"
#include "library/text.h"

namespace {

constexpr size_t READ_SIZE = 64 * 1024;

// Converts `in` from the list's encoding to UTF-8, appending to `*out`;
// with `last`, an incomplete sequence at the end is converted as a byte
// that is no UTF-8, else it is kept in `l->pending` for the next read.
void convert(WordList* l, const std::string& in, bool last, std::string* out) {
  auto cd = static_cast<iconv_t>(l->converter);
  std::string from = l->pending + in;
  l->pending.clear();
  char* src = from.data();
  size_t left = from.size();
  char chunk[4096];
  while (left > 0) {
    char* dst = chunk;
    size_t room = sizeof chunk;
    const size_t done = ::iconv(cd, &src, &left, &dst, &room);
    out->append(chunk, static_cast<size_t>(dst - chunk));
    if (done != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno == EINVAL && !last) {
      l->pending.assign(src, left);
      return;
    }
    // A sequence the encoding does not know (or cut off at the end): a
    // byte that no UTF-8 has marks its place, and the reading goes on.
    out->push_back(static_cast<char>(0xFF));
    src++;
    left--;
  }
}

// Reads the next bytes of the input into `l->buffer` (replacing what it
// held), through the converter when there is one. 0, or -1 with `*why`.
int fill(WordList* l, std::string* why) {
  std::string raw(READ_SIZE, '\0');
  ssize_t n;
  do {
    n = ::read(l->fd, raw.data(), READ_SIZE);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *why = std::string("cannot be read: ") + std::strerror(errno);
    l->buffer.clear();
    return -1;
  }
  raw.resize(static_cast<size_t>(n));
  if (n == 0) l->end = true;
  if (l->converter == nullptr) {
    l->buffer = std::move(raw);
    return 0;
  }
  l->buffer.clear();
  convert(l, raw, n == 0, &l->buffer);
  return 0;
}

// The next line of the input without its LF: at most LIST_LINE_MAX + 1 of
// its bytes in `*text`, all of them counted in `*length`. 1, 0 at the end,
// -1 when a read fails.
int raw_line(WordList* l, std::string* text, int64_t* length, std::string* why) {
  text->clear();
  *length = 0;
  bool any = false;
  for (;;) {
    if (l->at < l->buffer.size()) {
      any = true;
      const char* start = l->buffer.data() + l->at;
      const size_t available = l->buffer.size() - l->at;
      const char* lf = static_cast<const char*>(std::memchr(start, '\n', available));
      const size_t take = lf != nullptr ? static_cast<size_t>(lf - start) : available;
      *length += static_cast<int64_t>(take);
      if (text->size() <= LIST_LINE_MAX) text->append(start, std::min(take, LIST_LINE_MAX + 1 - text->size()));
      l->at += take + (lf != nullptr ? 1 : 0);
      if (lf != nullptr) return 1;
    }
    if (l->end) return any ? 1 : 0;
    l->at = 0;
    if (fill(l, why) < 0) return -1;
  }
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void trim_blanks(std::string* s) {
  const size_t first = s->find_first_not_of(" \t");
  if (first == std::string::npos) {
    s->clear();
    return;
  }
  s->erase(s->find_last_not_of(" \t") + 1);
  s->erase(0, first);
}

bool all_digits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

bool valid_utf8(const std::string& s) { return text_is_utf8(s); }

// `s` for a message into `*out`: control bytes, and with `utf8` false
// every byte from 0x80, as \xNN.
void showable(const std::string& s, bool utf8, std::string* out) {
  // Most lines show as they are.
  bool plain = true;
  for (char ch : s) {
    const uint8_t c = static_cast<uint8_t>(ch);
    plain = plain && c >= 0x20 && c != 0x7F && (c < 0x80 || utf8);
  }
  if (plain) {
    out->assign(s);
    return;
  }
  out->clear();
  for (char ch : s) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      *out += hex;
    } else {
      out->push_back(ch);
    }
  }
}

// Turns the rest of the input, not yet converted, into UTF-8 from
// `encoding`. 0, or -1 with `*why` when iconv knows no such encoding.
int switch_encoding(WordList* l, const std::string& encoding, std::string* why) {
  std::string lower;
  for (char c : encoding) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "utf-8" || lower == "utf8") return 0;
  const iconv_t cd = ::iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *why = "line 1: an encoding iconv does not know: " + encoding + " (--encoding names the list's)";
    return -1;
  }
  l->converter = cd;
  l->encoding = encoding;
  const std::string rest = l->buffer.substr(l->at);
  l->buffer.clear();
  l->at = 0;
  convert(l, rest, l->end, &l->buffer);
  return 0;
}

// The encoding of an aspell list whose header is `text`, when the caller
// did not choose one: the header's field, else the 8-bit set of the
// header's language, else UTF-8. 0, or -1 with `*why`.
int aspell_encoding(WordList* l, const std::string& text, std::string* why) {
  if (l->encoding_chosen || l->system || l->converter != nullptr) return 0;
  std::vector<std::string> fields;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
    const size_t end = text.find_first_of(" \t", at);
    fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  if (fields.size() > 3) return switch_encoding(l, fields[3], why);
  const AspellLanguage* language = fields.size() > 1 ? aspell_language(fields[1]) : nullptr;
  if (language == nullptr && fields.size() > 1) {
    language = aspell_language(fields[1].substr(0, fields[1].find_first_of("_-")));
  }
  return language == nullptr ? 0 : switch_encoding(l, language->charset, why);
}

// Passes over the header lines of the list's format. 1: `text` (line
// `number`) is a header line; 0: a word line; -1: the format's header is
// missing or refused (`*why`).
int header_line(WordList* l, const std::string& text, std::string* why) {
  if (l->line == 1) {
    if (l->format == ListFormat::automatic) {
      l->format = starts_with(text, "personal_ws-1.1") ? ListFormat::aspell
                  : text == "OOoUserDict1"             ? ListFormat::libreoffice
                                                       : ListFormat::text;
    }
    switch (l->format) {
      case ListFormat::aspell:
        if (starts_with(text, "personal_ws-1.1")) return aspell_encoding(l, text, why) == 0 ? 1 : -1;
        *why = "line 1: not an aspell personal word list (no personal_ws-1.1 header)";
        return -1;
      case ListFormat::libreoffice:
        if (text == "OOoUserDict1") {
          l->header = true;
          return 1;
        }
        *why = "line 1: not a libreoffice user dictionary (no OOoUserDict1 header)";
        return -1;
      case ListFormat::hunspell_dic:
        if (all_digits(text)) return 1;
        *why = "line 1: not a hunspell dictionary (no line with the count of its words)";
        return -1;
      default:
        return 0;
    }
  }
  if (!l->header) return 0;
  // libreoffice's reader: a comment line is passed over, and the header
  // ends with the first line that holds ---.
  if (!text.empty() && text[0] == LIST_COMMENT_MARK) return 1;
  if (text.find("---") != std::string::npos) {
    l->header = false;
  } else if (starts_with(text, "type:") && text.find("negative") != std::string::npos) {
    *why = "line " + std::to_string(l->line) + ": a list of words marked wrong (type: negative), not words to accept";
    return -1;
  }
  return 1;
}

// The word of a line of `format`, still in the list's encoding; `*note`
// says what was taken off it.
LineProblem word_of_line(ListFormat format, std::string* text, LineNote* note) {
  if (format == ListFormat::hunspell) {
    if (!text->empty() && (*text)[0] == '*') return LineProblem::marked_wrong;
    const size_t slash = text->find('/');
    if (slash != std::string::npos) text->erase(slash);
  }
  if (format == ListFormat::hunspell_dic) {
    // Fields after a tab (morphology); flags after the first / that no
    // backslash escapes; "\/" is a slash of the word.
    const size_t tab = text->find('\t');
    if (tab != std::string::npos) text->erase(tab);
    std::string word;
    for (size_t i = 0; i < text->size(); i++) {
      if ((*text)[i] == '\\' && i + 1 < text->size() && (*text)[i + 1] == '/') {
        word.push_back('/');
        i++;
      } else if ((*text)[i] == '/') {
        break;
      } else {
        word.push_back((*text)[i]);
      }
    }
    *text = word;
  }
  if (format == ListFormat::libreoffice) {
    const LibreofficeEntry entry = libreoffice_entry(*text);
    *text = entry.word;
    if (entry.replacement) {
      *note = LineNote::replacement;
    } else if (entry.hyphenation) {
      *note = LineNote::hyphenation;
    }
  }
  return LineProblem::none;
}

}  // namespace

bool list_format_from_name(const std::string& name, ListFormat* format) {
  static const struct {
    const char* name;
    ListFormat format;
  } NAMES[] = {
      {"auto", ListFormat::automatic},   {"text", ListFormat::text},
      {"enchant", ListFormat::enchant},  {"aspell", ListFormat::aspell},
      {"libreoffice", ListFormat::libreoffice}, {"hunspell", ListFormat::hunspell},
      {"hunspell-dic", ListFormat::hunspell_dic},
  };
  for (const auto& n : NAMES) {
    if (name == n.name) {
      *format = n.format;
      return true;
    }
  }
  return false;
}

bool list_encoding_from_name(const std::string& name, ListEncoding* encoding) {
  std::string lower;
  for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  encoding->name = name;
  if (lower == "utf-8" || lower == "utf8") {
    encoding->kind = ListEncoding::utf8;
    return true;
  }
  if (lower == "system") {
    encoding->kind = ListEncoding::system;
    return true;
  }
  encoding->kind = ListEncoding::iconv;
  const iconv_t cd = ::iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(cd);
  return true;
}

int word_list_open(WordList* list, const std::string& name, ListFormat format, bool system, std::string* why) {
  ListEncoding encoding;
  if (system) encoding.kind = ListEncoding::system;
  return word_list_open(list, name, format, encoding, why);
}

int word_list_open(WordList* list, const std::string& name, ListFormat format, const ListEncoding& encoding,
                   std::string* why) {
  int fd = 0;
  if (name != "-") {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      *list = WordList{name, -1, false, format, 0, false, std::string(), 0, false, nullptr, std::string(), "UTF-8"};
      *why = std::strerror(errno);
      return -1;
    }
  }
  return word_list_open_descriptor(list, fd, name, format, encoding, why);
}

int word_list_open_descriptor(WordList* list, int fd, const std::string& name, ListFormat format,
                              const ListEncoding& encoding, std::string* why) {
  *list = WordList{name, fd, encoding.kind == ListEncoding::system, format, 0, false, std::string(), 0, false, nullptr, std::string(), "UTF-8"};
  list->encoding_chosen = encoding.chosen;
  if (encoding.kind == ListEncoding::iconv) {
    list->encoding = encoding.name;
    const iconv_t cd = ::iconv_open("UTF-8", encoding.name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      *why = "no encoding iconv knows: " + encoding.name;
      word_list_close(list);
      return -1;
    }
    list->converter = cd;
  }
  struct stat st;
  if (::fstat(list->fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    *why = "is a directory, not a word list";
    word_list_close(list);
    return -1;
  }
  return 0;
}

int word_list_next(WordList* list, ListLine* out, std::string* why) {
  // The line's bytes and the strings of `*out` keep their room from line to
  // line: a line costs no allocation.
  std::string& text = list->text;
  for (;;) {
    int64_t length = 0;
    const int got = raw_line(list, &text, &length, why);
    if (got <= 0) return got;
    list->line++;
    const bool overlong = length > static_cast<int64_t>(LIST_LINE_MAX);
    if (!overlong && !text.empty() && text.back() == '\r') {
      text.pop_back();
      length--;
    }
    if (list->line == 1 && !list->system && starts_with(text, "\xEF\xBB\xBF")) text.erase(0, 3);
    if (!overlong) {
      const int header = header_line(list, text, why);
      if (header < 0) return -1;
      if (header > 0) continue;
    } else if (list->line == 1 && list->format == ListFormat::automatic) {
      list->format = ListFormat::text;
    }
    // enchant and libreoffice pass over a comment line; blanks before its
    // '#' do not make it a word, since blanks around a word are dropped.
    // Whether a line is a comment is told from the line as it stands, before
    // libreoffice's marks come off: "=#b" is the word "#b", as libreoffice
    // itself takes it (checker_rules.h, list_comment_line).
    if (!overlong && list_comment_line(text) &&
        (list->format == ListFormat::enchant || list->format == ListFormat::libreoffice)) {
      if (list->comments++ == 0) list->first_comment = list->line;
      continue;
    }
    out->number = list->line;
    out->word.clear();
    out->shown.clear();
    out->problem = LineProblem::none;
    out->code_point = 0;
    out->length = length;
    out->raw.clear();
    out->note = LineNote::none;
    if (overlong) {
      out->problem = LineProblem::overlong;
      text.resize(LIST_SHOWN_MAX);
      showable(text, false, &out->shown);
      out->shown += "...";
      return 1;
    }
    trim_blanks(&text);
    const bool utf8 = !list->system && valid_utf8(text);
    if (!list->system && (!utf8 || text.find('\0') != std::string::npos)) out->raw = text;
    if (list->system) {
      out->shown = text_to_utf8(text);
    } else {
      showable(text, utf8, &out->shown);
    }
    if (text.empty()) {
      out->problem = LineProblem::empty;
    } else if (text.find('\0') != std::string::npos) {
      out->problem = LineProblem::nul;
    } else if (!list->system && !utf8) {
      out->problem = LineProblem::invalid_utf8;
    } else {
      out->problem = word_of_line(list->format, &text, &out->note);
      // What the format takes off may leave nothing ("/flags", "=").
      trim_blanks(&text);
      if (out->problem == LineProblem::none && text.empty()) out->problem = LineProblem::empty;
    }
    if (out->problem != LineProblem::none) return 1;
    if (list->system) {
      out->word = text;
    } else if (text_from_utf8(text, &out->word, &out->code_point) != TextError::none) {
      out->problem = LineProblem::not_in_set;
    }
    return 1;
  }
}

void word_list_close(WordList* list) {
  if (list->fd > 0) ::close(list->fd);
  list->fd = -1;
  if (list->converter != nullptr) ::iconv_close(static_cast<iconv_t>(list->converter));
  list->converter = nullptr;
}

std::string guess_encoding(const std::string& raw) {
  // UTF-16 text of the Latin letters is half NUL bytes; a stray NUL in a
  // line of UTF-8 is not.
  const auto nuls = static_cast<size_t>(std::count(raw.begin(), raw.end(), '\0'));
  if (3 * nuls >= raw.size() && nuls > 0) return "utf-16";
  if (raw.rfind("\xFF\xFE", 0) == 0 || raw.rfind("\xFE\xFF", 0) == 0) return "utf-16";
  if (valid_utf8(raw)) return std::string();
  for (char c : raw) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x80 && b <= 0x9F) return "cp1252";
  }
  return "latin1";
}

std::string line_problem_text(const ListLine& line, int16_t language, const WordList& list) {
  if (line.problem == LineProblem::invalid_utf8) return "not " + list.encoding;
  return line_problem_text(line, language);
}

std::string line_problem_text(const ListLine& line, int16_t language) {
  switch (line.problem) {
    case LineProblem::none:
      return "";
    case LineProblem::empty:
      return "empty";
    case LineProblem::overlong:
      return "too long (a line of " + std::to_string(line.length) + " bytes)";
    case LineProblem::invalid_utf8:
      return "not UTF-8";
    case LineProblem::nul:
      return "not a word (it holds a NUL byte)";
    case LineProblem::not_in_set: {
      char cp[16];
      std::snprintf(cp, sizeof cp, "U+%04X", line.code_point);
      const std::string who = language > 0 ? "language " + std::to_string(language) : std::string("no dictionary");
      return "a character " + who + " can" + (language > 0 ? "not" : "") + " hold (" + cp + ")";
    }
    case LineProblem::marked_wrong:
      return "marked as a wrong word (hunspell's *)";
  }
  return "?";
}
