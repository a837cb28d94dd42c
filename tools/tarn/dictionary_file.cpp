// Identification of a dictionary file and the walk through its words with
// the reader of its revision.

#include "tools/tarn/dictionary_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "format/status.h"
#include "storage/block_file.h"
#include "dictionary/rev5_check.h"
#include "dictionary/rev5_encoding.h"
#include "words/stored_word.h"
#include "language/language.h"
#include "dictionary/rev5_reader.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"
#include "tools/lib/word_lists.h"
#include "tools/tarn/quote.h"
#include "tools/tarn/voice.h"

void complain(const std::string& name, const std::string& what) {
  std::cerr << "tarn: " << quote_name(name) << ": " << what << "\n";
}

namespace {

// Languages that have tables, and the codes read with language 1's.
int16_t tables_for(int16_t language) {
  if (language_builtin_descriptor(language) != nullptr) return language;
  if (language == 8 || language == 9 || language == 11 || language == 12) return 1;
  return 0;
}

}  // namespace

DictionaryFile::~DictionaryFile() { target_close(&target); }

int identify(const std::string& path, DictionaryFile* out) {
  target_close(&out->target);
  out->path = path;
  out->detection = Detection{Revision::unidentified, 0};
  out->size = 0;
  out->tables = 0;
  out->encoding = Encoding::not_applicable;
  // A reader takes no lock and keeps its rights: it changes nothing, and
  // one run may read files of several users.
  TargetOptions options;
  options.as_owner = false;
  const int opened = target_open(path, options, &out->target);
  if (opened != TARGET_OK) {
    // A FIFO or a device is never opened: it could wait for ever or read
    // something else.
    std::string why = out->target.why;
    if (opened != TARGET_NOT_REGULAR || why.empty()) target_failure(opened, out->target, false, &why);
    target_close(&out->target);
    complain(path, why);
    return TARN_UNREADABLE;
  }
  const int fd = out->target.fd;
  out->size = out->target.st.st_size;
  BlockFile* file = block_file_from_descriptor(fd, OPEN_READ);
  if (file == nullptr) {
    complain(path, std::strerror(errno));
    target_close(&out->target);
    return TARN_UNREADABLE;
  }
  out->detection = detect_revision(file);
  block_file_close(file);
  switch (out->detection.revision) {
    case Revision::unreadable:
      complain(path, "its header cannot be read");
      target_close(&out->target);
      return TARN_UNREADABLE;
    case Revision::unidentified:
      complain(path, out->size == 0 ? "not a custom dictionary (an empty file)" : "not a custom dictionary");
      target_close(&out->target);
      return TARN_UNREADABLE;
    default:
      break;
  }
  out->tables = tables_for(out->detection.source_language);
  if (out->detection.revision == Revision::rev5 && out->detection.source_language == 4) {
    tool_language_select(4);
    const int current = rev5_encoding_is_current_descriptor(tool_language(), fd);
    out->encoding = current == 1 ? Encoding::current : current == 0 ? Encoding::earlier : Encoding::unknown;
  }
  return TARN_OK;
}

int open_output(const std::string& out, bool force, double wait, TargetFile* target) {
  // A dictionary is a file of blocks written beside its name and renamed
  // over it: it cannot go to standard output, and a file named '-' is a
  // surprise nobody asks for.
  if (out == "-") {
    complain(out, DICTIONARY_NOT_TO_STDOUT);
    return TARN_USAGE;
  }
  TargetOptions options;
  options.lock = force;
  options.wait_seconds = wait;
  options.may_be_absent = true;
  const int opened = target_open(out, options, target);
  if (opened != TARGET_OK && opened != TARGET_ABSENT) {
    std::string why;
    const int status = target_failure(opened, *target, true, &why);
    complain(out, why);
    return status;
  }
  if (opened == TARGET_OK && !force) {
    complain(out, "exists already (--force replaces it)");
    return TARN_OUTPUT;
  }
  return TARN_OK;
}

int target_failure(int target_status, const TargetFile& target, bool output, std::string* why) {
  const int cannot = output ? TARN_OUTPUT : TARN_UNREADABLE;
  switch (target_status) {
    case TARGET_ABSENT:
      *why = std::strerror(ENOENT);
      return cannot;
    case TARGET_CANT_OPEN:
      *why = std::strerror(target.error != 0 ? target.error : EIO);
      return cannot;
    case TARGET_NOT_REGULAR:
      *why = (target.why.empty() ? std::string("not a regular file") : target.why) + "; it is unchanged";
      return cannot;
    case TARGET_REFUSED:
      *why = (target.why.empty() ? std::string("refused") : target.why) + "; it is unchanged";
      return TARN_UNREADABLE;
    case TARGET_IN_USE:
      *why = "in use by another program; it is unchanged";
      return TARN_IN_USE;
    default:
      why->clear();
      return TARN_OK;
  }
}

const char* revision_name(Revision revision) {
  switch (revision) {
    case Revision::rev3_0:
      return "3.0";
    case Revision::rev3_1:
      return "3.1-3.3";
    case Revision::rev4:
      return "4";
    case Revision::rev5:
      return "5";
    default:
      return "?";
  }
}

std::string language_tag(int16_t language) {
  switch (language) {
    case 2:
      return "de_DE";
    case 3:
      return "fr_FR";
    case 4:
      return "es_ES";
    case 5:
      return "it_IT";
    case 6:
      return "en_GB";
    case 7:
      return "sv_SE";
    case 10:
      return "nl_NL";
    default:
      return "en_US";
  }
}

const char* const DICTIONARY_NOT_TO_STDOUT =
    "a dictionary is written to a file, not to standard output (./- names a file called -)";

const LanguageName LANGUAGE_NAMES[8] = {
    {1, "english", "en_US"}, {2, "german", "de_DE"},  {3, "french", "fr_FR"},  {4, "spanish", "es_ES"},
    {5, "italian", "it_IT"}, {6, "british", "en_GB"}, {7, "swedish", "sv_SE"}, {10, "dutch", "nl_NL"},
};

int16_t language_from_name(const std::string& given) {
  std::string g;
  for (char c : given.substr(0, given.find_first_of(".@"))) {
    g.push_back(c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (g.empty()) return 0;
  if (g.find_first_not_of("0123456789") == std::string::npos) {
    if (g.size() > 2) return 0;
    const int n = std::stoi(g);
    for (const LanguageName& l : LANGUAGE_NAMES) {
      if (l.number == n) return l.number;
    }
    return 0;
  }
  std::string lower_tag;
  for (const LanguageName& l : LANGUAGE_NAMES) {
    lower_tag = l.tag;
    for (char& c : lower_tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (g == l.name || g == lower_tag) return l.number;
  }
  // British english is the one tag of its own; otherwise the language
  // part says it, in any region.
  if (g == "british_english") return 6;
  const std::string part = g.substr(0, g.find('_'));
  if (part.size() != 2 || (g.size() > 2 && g.size() != 5)) return 0;
  for (const LanguageName& l : LANGUAGE_NAMES) {
    if (l.number != 6 && part == std::string(l.tag, 2)) return l.number;
  }
  return 0;
}

std::string language_names_text() {
  std::string text;
  for (const LanguageName& l : LANGUAGE_NAMES) {
    if (!text.empty()) text += ", ";
    text += std::to_string(l.number) + " " + l.name + " (" + l.tag + ")";
  }
  return text;
}

ConvertVerdict tarnconv_fate(const DictionaryFile& file) { return tarnconv_verdict(file.target.fd); }

std::string tarnconv_words(const ConvertVerdict& verdict, bool damaged) {
  switch (verdict.fate) {
    case Fate::converts:
      return damaged ? "fails on it" : "converts it";
    case Fate::current:
    case Fate::reports_only:
      return "leaves it as it is";
    case Fate::refuses:
    case Fate::cannot_read:
    case Fate::cannot_open:
    case Fate::not_dictionary:
      break;
  }
  const std::string status = "(status " + std::to_string(verdict.status & 0xFF) + ")";
  if (verdict.fate == Fate::refuses) return "refuses it " + status;
  if (verdict.fate == Fate::not_dictionary) return "does not know it " + status;
  return "cannot read it " + status;
}

int32_t earlier_reader_walk(int fd, int32_t* before) {
  int32_t words = 0;
  if (before != nullptr) *before = 0;
  tool_language_select(4);
  void* source = REV5_READER.open_descriptor(fd, nullptr);
  if (source == nullptr) return -1;
  uint8_t displayed[SOURCE_DISPLAY_SIZE];
  uint16_t flags = 0;
  int16_t status = REV5_READER.next_word(source, displayed, &flags, 1);
  while (status == 0) {
    words++;
    status = REV5_READER.next_word(source, displayed, &flags, 0);
  }
  REV5_READER.close(source);
  if (before != nullptr) *before = words;
  return status == -2 ? words : -1;
}

namespace {

// The reader of the file's kind, or nullptr with the reason.
const SourceReader* reader_for(const DictionaryFile& file, std::string* why) {
  const int16_t language = file.detection.source_language;
  switch (file.detection.revision) {
    case Revision::rev3_0:
      *why = "revision 3.0 cannot be read";
      return nullptr;
    case Revision::rev3_1:
      return &REV3_READER;
    case Revision::rev4:
      if (language == 1) return &REV4_READER;
      *why = "revision 4 of language " + std::to_string(language) + " cannot be read (only language 1 has a table)";
      return nullptr;
    case Revision::rev5:
      if (language == 4 && file.encoding != Encoding::current) return &REV5_READER;
      return nullptr;
    default:
      *why = "not a custom dictionary";
      return nullptr;
  }
}

// A revision 5 file in the current encoding, of any language with tables:
// the structure checker's walk delivers the StoredWords, which the current
// language's tables spell out.
struct CurrentWalk {
  std::vector<Word>* words;
  int32_t undecodable;
};

void take_current_word(void* context, const uint8_t* stored, int /*length*/, int16_t value) {
  auto* walk = static_cast<CurrentWalk*>(context);
  uint8_t displayed[STORED_WORD_DISPLAY_SIZE];
  if (stored_word_display(tool_language(), stored, value, displayed) != 0) {
    walk->undecodable++;
    return;
  }
  walk->words->push_back(Word{reinterpret_cast<const char*>(displayed), static_cast<uint16_t>(value)});
}

// The engine's last-error code in words: it never reaches a user as a
// number.
std::string engine_error_text(int16_t code) {
  switch (code) {
    case DICT_ERR_LANGUAGE:
      return "its language is not the one its reader reads";
    case DICT_ERR_NO_MEMORY:
      return "out of memory";
    case DICT_ERR_OPEN:
      return "it cannot be opened";
    case DICT_ERR_BLOCK:
      return "a block cannot be read";
    case DICT_ERR_NOT_DICTIONARY:
      return "a block breaks the rules of its format";
    case DICT_ERR_BLOCK_LIMIT:
    case DICT_ERR_LEVEL_LIMIT:
      return "its tree passes the format's limits";
    default:
      return "its reader stopped";
  }
}

int read_current_rev5(const DictionaryFile& file, std::vector<Word>* words) {
  const int16_t language = file.detection.source_language;
  if (language_builtin_descriptor(language) == nullptr) {
    complain(file.path, "revision 5 of language " + std::to_string(language) + ", which has no tables");
    return TARN_UNREADABLE;
  }
  tool_language_select(language);
  CurrentWalk walk{words, 0};
  Rev5CheckResult result;
  const int32_t found = rev5_check_descriptor(file.target.fd, language, 0, &result, take_current_word, &walk);
  if (found < 0) {
    complain(file.path, "damaged after " + counted(static_cast<int64_t>(words->size()), "word", "words") + " (block " +
                            std::to_string(result.block) + ": " + result.message + ")");
    return TARN_DAMAGED;
  }
  // The engine stores a character its language has no code for under the
  // unknown code, which names no character: such words cannot be spelled
  // out again.
  if (walk.undecodable > 0) {
    complain(file.path, std::to_string(walk.undecodable) + " of " + counted(found, "word", "words") +
                            " cannot be spelled out: the tables of language " + std::to_string(language) +
                            " have no code for a character of them, or their codes are broken");
    return TARN_DAMAGED;
  }
  return TARN_OK;
}

}  // namespace

int read_words(const DictionaryFile& file, std::vector<Word>* words) {
  std::string why;
  const SourceReader* reader = reader_for(file, &why);
  if (reader == nullptr && file.detection.revision == Revision::rev5) return read_current_rev5(file, words);
  if (reader == nullptr) {
    complain(file.path, why);
    return TARN_UNREADABLE;
  }
  if (file.detection.revision == Revision::rev5) tool_language_select(file.detection.source_language);
  int16_t refused = DICT_ERR_OPEN;
  void* source = file.target.fd < 0 ? nullptr : reader->open_descriptor(file.target.fd, &refused);
  if (source == nullptr) {
    complain(file.path, std::string(reader->cant_open) + " (" + engine_error_text(refused) + ")");
    return TARN_UNREADABLE;
  }
  uint8_t displayed[SOURCE_DISPLAY_SIZE];
  uint16_t flags = 0;
  int16_t status = reader->next_word(source, displayed, &flags, 1);
  while (status == 0) {
    words->push_back(Word{reinterpret_cast<const char*>(displayed), static_cast<uint16_t>(flags & 0x07FF)});
    status = reader->next_word(source, displayed, &flags, 0);
  }
  const int16_t error = reader->error(source);
  reader->close(source);
  if (status != -2) {
    complain(file.path, "damaged after " + counted(static_cast<int64_t>(words->size()), "word", "words") + " (" +
                            engine_error_text(error) + "); tarn check FILE says where");
    return TARN_DAMAGED;
  }
  return TARN_OK;
}

std::vector<std::string> flag_names(uint16_t flags) {
  std::vector<std::string> names;
  if ((flags & 0x0010) == 0) {
    if ((flags & 3) == 2) names.push_back("capital");
    if ((flags & 3) == 3) names.push_back("upper");
    if (flags & 0x0008) names.push_back("abbrev");
  }
  if (flags & 0x0004) names.push_back("period");
  if (flags & 0x0010) names.push_back("literal");
  return names;
}

std::string flag_list(uint16_t flags) {
  std::string text;
  for (const std::string& n : flag_names(flags)) text += (text.empty() ? "" : ",") + n;
  return text.empty() ? "-" : text;
}
