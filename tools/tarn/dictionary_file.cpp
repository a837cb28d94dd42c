// Identification of a dictionary file and the walk through its words, both
// through the facade.

#include "tools/tarn/dictionary_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "library/word_flags.h"
#include "tools/tarn/quote.h"
#include "tools/tarn/voice.h"

void complain(const std::string& name, const std::string& what) {
  std::cerr << "tarn: " << quote_name(name) << ": " << what << "\n";
}

void DictionaryFile::close() {
  dictionary.reset();
  target.reset();
}

int identify(const std::string& path, DictionaryFile* out) {
  out->close();
  out->path = path;
  out->revision = tarn::Revision::unidentified;
  out->language = 0;
  out->size = 0;
  out->tables = 0;
  out->encoding = Encoding::not_applicable;
  // A reader takes no lock and keeps its rights: it changes nothing, and
  // one run may read files of several users.
  tarn::TargetOptions options;
  options.as_owner = false;
  tarn::Status s = tarn::Target::open(path, options, &out->target);
  if (!s.ok()) {
    // A FIFO or a device is never opened: it could wait for ever or read
    // something else.
    std::string why = s.reason;
    if (s.code != tarn::Code::not_regular) target_failure(s, false, &why);
    complain(path, why);
    return TARN_UNREADABLE;
  }
  out->size = out->target->file_status().st_size;
  s = tarn::Dictionary::open_descriptor(out->target->fd(), &out->dictionary);
  if (!s.ok()) {
    out->close();
    complain(path, s.reason);
    return TARN_UNREADABLE;
  }
  const tarn::Info& info = out->dictionary->info();
  out->revision = info.revision;
  out->language = info.language;
  out->tables = info.tables;
  out->encoding = info.encoding;
  return TARN_OK;
}

int open_output(const std::string& out, bool force, double wait, std::unique_ptr<tarn::Target>* target) {
  // A dictionary is a file of blocks written beside its name and renamed
  // over it: it cannot go to standard output, and a file named '-' is a
  // surprise nobody asks for.
  if (out == "-") {
    complain(out, DICTIONARY_NOT_TO_STDOUT);
    return TARN_USAGE;
  }
  tarn::TargetOptions options;
  options.lock = force;
  options.wait_seconds = wait;
  options.may_be_absent = true;
  const tarn::Status s = tarn::Target::open(out, options, target);
  if (!s.ok()) {
    std::string why;
    const int status = target_failure(s, true, &why);
    complain(out, why);
    return status;
  }
  if ((*target)->exists() && !force) {
    complain(out, "exists already (--force replaces it)");
    return TARN_OUTPUT;
  }
  return TARN_OK;
}

int target_failure(const tarn::Status& status, bool output, std::string* why) {
  const int cannot = output ? TARN_OUTPUT : TARN_UNREADABLE;
  switch (status.code) {
    case tarn::Code::ok:
      why->clear();
      return TARN_OK;
    case tarn::Code::absent:
    case tarn::Code::cannot_open:
      *why = status.reason;
      return cannot;
    case tarn::Code::not_regular:
      *why = status.reason + "; it is unchanged";
      return cannot;
    case tarn::Code::in_use:
      *why = "in use by another program; it is unchanged";
      return TARN_IN_USE;
    case tarn::Code::no_memory:
      *why = status.reason;
      return TARN_NO_MEMORY;
    default:
      *why = status.reason + "; it is unchanged";
      return TARN_UNREADABLE;
  }
}

std::string language_tag(int16_t language) { return tarn::language_tag(language); }

const char* const DICTIONARY_NOT_TO_STDOUT =
    "a dictionary is written to a file, not to standard output (./- names a file called -)";

const std::vector<LanguageName>& LANGUAGE_NAMES = tarn::languages();

int16_t language_from_name(const std::string& given) {
  std::string g;
  for (char c : given.substr(0, given.find_first_of(".@"))) {
    g.push_back(c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (g.empty()) return 0;
  if (g.find_first_not_of("0123456789") == std::string::npos) {
    if (g.size() > 2) return 0;
    const int n = std::stoi(g);
    for (const LanguageName& l : tarn::languages()) {
      if (l.number == n) return l.number;
    }
    return 0;
  }
  std::string lower_tag;
  for (const LanguageName& l : tarn::languages()) {
    lower_tag = l.tag;
    for (char& c : lower_tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (g == l.name || g == lower_tag) return l.number;
  }
  // A language whose tag shares its language part with an earlier row's
  // (british english, en_GB) is named by its own name or tag, or its
  // name joined to the shared language's; otherwise the language part
  // says it, in any region.
  const std::string part = g.substr(0, g.find('_'));
  for (const LanguageName& l : tarn::languages()) {
    for (const LanguageName& first : tarn::languages()) {
      if (first.number >= l.number) break;
      if (std::string(first.tag, 2) == std::string(l.tag, 2) && g == std::string(l.name) + "_" + first.name) {
        return l.number;
      }
    }
  }
  if (part.size() != 2 || (g.size() > 2 && g.size() != 5)) return 0;
  for (const LanguageName& l : tarn::languages()) {
    if (part == std::string(l.tag, 2)) return l.number;
  }
  return 0;
}

std::string language_names_text() {
  std::string text;
  for (const LanguageName& l : tarn::languages()) {
    if (!text.empty()) text += ", ";
    text += std::to_string(l.number) + " " + l.name + " (" + l.tag + ")";
  }
  return text;
}

std::string tarnconv_words(const tarn::Info& info, bool damaged) {
  switch (info.tarnconv) {
    case tarn::Fate::converts:
      return damaged ? "fails on it" : "converts it";
    case tarn::Fate::current:
    case tarn::Fate::reports_only:
      return "leaves it as it is";
    case tarn::Fate::refuses:
    case tarn::Fate::cannot_read:
    case tarn::Fate::cannot_open:
    case tarn::Fate::not_dictionary:
      break;
  }
  const std::string status = "(status " + std::to_string(info.tarnconv_status & 0xFF) + ")";
  if (info.tarnconv == tarn::Fate::refuses) return "refuses it " + status;
  if (info.tarnconv == tarn::Fate::not_dictionary) return "does not know it " + status;
  return "cannot read it " + status;
}

int read_status(const tarn::Status& s) {
  return s.code == tarn::Code::damaged || s.code == tarn::Code::unspelled ? TARN_DAMAGED : TARN_UNREADABLE;
}

int read_words(const DictionaryFile& file, std::vector<Word>* words) {
  std::unique_ptr<WordIterator> it;
  tarn::Status s = file.dictionary == nullptr ? tarn::Status{tarn::Code::cannot_open, "it cannot be opened"}
                                              : file.dictionary->words(&it);
  if (!s.ok()) {
    complain(file.path, s.reason);
    return read_status(s);
  }
  for (it->seek_first(); it->valid(); it->next()) words->push_back(Word{it->word(), it->flags()});
  s = file.dictionary->walk_end(*it, static_cast<int64_t>(words->size()));
  if (!s.ok()) {
    complain(file.path, s.reason);
    return read_status(s);
  }
  return TARN_OK;
}

std::vector<std::string> flag_names(uint16_t flags) {
  std::vector<std::string> names;
  if ((flags & tarn::FLAGS_LITERAL) == 0) {
    if ((flags & tarn::FLAGS_CASE) == tarn::FLAGS_CAPITAL) names.push_back("capital");
    if ((flags & tarn::FLAGS_CASE) == tarn::FLAGS_UPPER) names.push_back("upper");
    if (flags & tarn::FLAGS_ABBREV) names.push_back("abbrev");
  }
  if (flags & tarn::FLAGS_PERIOD) names.push_back("period");
  if (flags & tarn::FLAGS_LITERAL) names.push_back("literal");
  return names;
}

std::string flag_list(uint16_t flags) {
  std::string text;
  for (const std::string& n : flag_names(flags)) text += (text.empty() ? "" : ",") + n;
  return text.empty() ? "-" : text;
}
