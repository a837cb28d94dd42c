// tarn export --to FORMAT FILE [-o OUT]: the words in the personal word
// list format of another spelling checker.

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/text.h"
#include "tools/lib/files.h"

namespace {

struct ExportOptions {
  std::string format;
  std::string file;
  std::string out;
  std::string lang;
};

// Why a format cannot carry the word, or nullptr when it can.
const char* refusal(const std::string& format, const std::string& utf8) {
  // Each format has one word a line.
  if (utf8.find('\n') != std::string::npos || utf8.find('\r') != std::string::npos) return "a line break";
  if (format == "aspell" && utf8.find(' ') != std::string::npos) return "a blank (aspell words are one token)";
  // A hunspell personal dictionary reads "word/model" and "*word" (a
  // forbidden word) specially.
  if (format == "hunspell" && (utf8.find('/') != std::string::npos || utf8[0] == '*')) return "a / or a leading *";
  // A user dictionary marks hyphenation points with '='.
  if (format == "libreoffice" && utf8.find('=') != std::string::npos) return "a =";
  return nullptr;
}

std::string header(const std::string& format, const std::string& tag, size_t count) {
  if (format == "aspell") return "personal_ws-1.1 " + tag + " " + std::to_string(count) + " utf-8\n";
  if (format == "libreoffice") {
    std::string bcp47 = tag;
    for (char& c : bcp47) {
      if (c == '_') c = '-';
    }
    return "OOoUserDict1\nlang: " + bcp47 + "\ntype: positive\n---\n";
  }
  return std::string();
}

// Writes `text` to `path` through a new file beside it that takes its name
// at the end, so that a failure leaves no half-written OUT.
bool write_whole(const std::string& path, const std::string& text, std::string* why) {
  std::string temp = path + ".tarn-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  bool ok = write_fully(fd, text);
  if (!ok) *why = std::strerror(errno);
  // mkstemp makes the file private; OUT gets the mode any new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (ok && ::fchmod(fd, 0666 & ~mask) != 0) {
    *why = std::strerror(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    *why = std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    *why = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

int export_words(const ExportOptions& o) {
  DictionaryFile f;
  if (identify(o.file, &f) != TARN_OK) return TARN_UNREADABLE;
  std::vector<Word> words;
  const int status = read_words(f, &words);
  // Nothing is written from a dictionary that could not be read whole.
  if (status != TARN_OK) return status;
  const std::string tag = o.lang.empty() ? language_tag(f.detection.source_language) : o.lang;
  std::string body;
  size_t written = 0;
  size_t no_form = 0;
  for (const Word& w : words) {
    if (!text_has_unicode_form(w.text)) {
      no_form++;
      continue;
    }
    const std::string utf8 = text_to_utf8(w.text);
    if (const char* why = refusal(o.format, utf8)) {
      complain(o.file, "left out \"" + utf8 + "\": " + o.format + " cannot carry " + why);
      continue;
    }
    body += utf8 + "\n";
    written++;
  }
  const std::string text = header(o.format, tag, written) + body;
  if (no_form > 0) {
    complain(o.file, "left out " + std::to_string(no_form) + (no_form == 1 ? " word" : " words") +
                         " holding bytes without a Unicode form (tarn list shows them escaped)");
  }
  if (o.out.empty() || o.out == "-") {
    std::cout << text << std::flush;
    if (!std::cout) {
      complain("-", "cannot write the output");
      return TARN_OUTPUT;
    }
  } else {
    std::string why;
    if (!write_whole(o.out, text, &why)) {
      complain(o.out, why);
      return TARN_OUTPUT;
    }
  }
  return TARN_OK;
}

bool valid_tag(const std::string& tag) {
  if (tag.empty() || tag.size() > 35) return false;
  for (char c : tag) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace

void add_export_command(CLI::App& app, int* status) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* cmd = app.add_subcommand("export", "Write the words as another spelling checker's personal word list");
  cmd->add_option("--to", options->format, "text, aspell, hunspell, libreoffice or enchant")
      ->required()
      ->check(CLI::IsMember({"text", "aspell", "hunspell", "libreoffice", "enchant"}));
  cmd->add_option("FILE", options->file, "Dictionary file")->required();
  cmd->add_option("-o,--output", options->out, "Output file (default: standard output)");
  cmd->add_option("--lang", options->lang, "Language tag of the header, such as de_DE (default: the dictionary's)")
      ->check(CLI::Validator([](std::string& s) { return valid_tag(s) ? std::string() : "letters, digits, _ and - only"; },
                             "TAG"));
  cmd->callback([options, status]() { *status = export_words(*options); });
}
