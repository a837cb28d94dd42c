// tarn export --to FORMAT FILE [-o OUT] [--force]: the words in the
// personal word list format of another spelling checker.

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
  bool force = false;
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

// Where the words go.
struct Output {
  enum Kind { standard_output, in_place, replace, create } kind = standard_output;
  int fd = 1;         // standard_output and in_place: written into
  TargetFile target;  // in_place (a device or FIFO), replace and create: OUT resolved
  ~Output() { target_close(&target); }
};

// The descriptor a name of the process's own descriptors stands for
// ("/dev/stdout", "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N"), or -1.
// They are written into as they are: a pipe behind them has no name that
// could be resolved.
int own_descriptor(const std::string& name) {
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::string p = prefix;
    if (name.size() <= p.size() || name.compare(0, p.size(), p) != 0 || name.size() > p.size() + 9) continue;
    int fd = 0;
    for (size_t i = p.size(); i < name.size(); i++) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
      fd = fd * 10 + (name[i] - '0');
    }
    return fd;
  }
  return -1;
}

// Resolves OUT before anything is read. A character device or a FIFO is
// written into as it stands; a regular file is replaced only with --force;
// anything else is refused. TARN_OK, or the status with the reason said.
int open_output(const ExportOptions& o, Output* out) {
  if (o.out.empty() || o.out == "-") return TARN_OK;
  const int own = own_descriptor(o.out);
  if (own >= 0) {
    struct stat st;
    if (::fstat(own, &st) != 0) {
      complain(o.out, std::strerror(errno));
      return TARN_OUTPUT;
    }
    out->kind = Output::in_place;
    out->fd = own;
    return TARN_OK;
  }
  TargetOptions options;
  options.may_be_absent = true;
  options.regular_only = false;
  const int opened = target_open(o.out, options, &out->target);
  if (opened == TARGET_ABSENT) {
    out->kind = Output::create;
    return TARN_OK;
  }
  if (opened != TARGET_OK) {
    std::string why;
    const int status = target_failure(opened, out->target, true, &why);
    complain(o.out, why);
    return status;
  }
  const mode_t mode = out->target.st.st_mode;
  if (S_ISCHR(mode) || S_ISFIFO(mode)) {
    // Opened without waiting (a device may never be ready to open); the
    // words are written waiting as any writer of a terminal does.
    const int flags = ::fcntl(out->target.fd, F_GETFL);
    if (flags >= 0) ::fcntl(out->target.fd, F_SETFL, flags & ~O_NONBLOCK);
    out->kind = Output::in_place;
    out->fd = out->target.fd;
    return TARN_OK;
  }
  if (!S_ISREG(mode)) {
    complain(o.out, "not a regular file; it is unchanged");
    return TARN_OUTPUT;
  }
  if (!o.force) {
    complain(o.out, "exists already (--force replaces it)");
    return TARN_OUTPUT;
  }
  // As for a dictionary: a file without write permission is not replaced,
  // even where the directory would allow it.
  if ((mode & 0222) == 0) {
    complain(o.out, "is read-only; it is unchanged");
    return TARN_OUTPUT;
  }
  out->kind = Output::replace;
  return TARN_OK;
}

// Gives the hidden file up when the write is left by an exception.
struct Unfinished {
  HiddenFile* file;
  ~Unfinished() {
    if (file != nullptr) hidden_file_abandon(file);
  }
};

// Writes `text` to OUT. A file is written under a hidden name beside it
// and renamed into place, so a failure leaves OUT as it was.
int write_output(const ExportOptions& o, Output* out, const std::string& text) {
  if (out->kind == Output::standard_output || out->kind == Output::in_place) {
    if (!write_fully(out->fd, text)) {
      const int error = errno;
      const std::string name = out->kind == Output::standard_output ? "-" : o.out;
      complain(name, std::string("cannot write the output: ") + std::strerror(error));
      return TARN_OUTPUT;
    }
    return TARN_OK;
  }
  TargetFile& target = out->target;
  const bool replacing = out->kind == Output::replace;
  const std::string unchanged = replacing ? "; it is unchanged" : "; it is not written";
  HiddenFile file;
  const int begun = hidden_file_begin(&file, target.place.directory, target.place.name);
  if (begun != 0) {
    complain(o.out, std::string("cannot create a file beside it: ") + std::strerror(begun) + unchanged);
    return TARN_OUTPUT;
  }
  Unfinished unfinished{&file};
  if (!write_fully(file.fd, text)) {
    const int error = errno;
    unfinished.file = nullptr;
    hidden_file_abandon(&file);
    complain(o.out, std::string("cannot write the output: ") + std::strerror(error) + unchanged);
    return TARN_OUTPUT;
  }
  unfinished.file = nullptr;
  const int committed = hidden_file_commit(&file, replacing ? &target.st : nullptr,
                                           [&target]() { return target_still_named(target); });
  if (committed == EEXIST) {
    complain(o.out, "exists already (--force replaces it)");
    return TARN_OUTPUT;
  }
  if (committed == ESTALE) {
    complain(o.out, "was replaced by another program meanwhile; that file is unchanged");
    return TARN_OUTPUT;
  }
  if (committed != 0) {
    complain(o.out, std::string("cannot be written: ") + std::strerror(committed) + unchanged);
    return TARN_OUTPUT;
  }
  return TARN_OK;
}

int export_words(const ExportOptions& o) {
  // OUT first: as root the dictionary is then read with the rights of
  // whoever controls OUT's way, so OUT gets no word its owner could not read.
  Output out;
  const int opened = open_output(o, &out);
  if (opened != TARN_OK) return opened;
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
  size_t refused = 0;
  for (const Word& w : words) {
    if (!text_has_unicode_form(w.text)) {
      no_form++;
      continue;
    }
    const std::string utf8 = text_to_utf8(w.text);
    if (const char* why = refusal(o.format, utf8)) {
      complain(o.file, "left out \"" + utf8 + "\": " + o.format + " cannot carry " + why);
      refused++;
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
  const int status_written = write_output(o, &out, text);
  // Words the list does not carry are words its user would lose.
  if (status_written != TARN_OK) return status_written;
  return no_form + refused > 0 ? TARN_LEFT_OUT : TARN_OK;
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
  cmd->add_option("-o,--output", options->out, "Output file (default, and '-': standard output)");
  cmd->add_flag("--force", options->force, "Replace OUT when it is an existing file");
  cmd->add_option("--lang", options->lang, "Language tag of the header, such as de_DE (default: the dictionary's)")
      ->check(CLI::Validator([](std::string& s) { return valid_tag(s) ? std::string() : "letters, digits, _ and - only"; },
                             "TAG"));
  cmd->callback([options, status]() { *status = export_words(*options); });
}
