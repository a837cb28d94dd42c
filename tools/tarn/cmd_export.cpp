// tarn export --to FORMAT FILE [-o OUT] [--force] [--merge] [--lang NAME]:
// the words in the personal word list format of another spelling checker,
// written as that checker reads it (tools/tarn/checker_rules.h): a word the
// checker would refuse, or read as something else, is left out and named.

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/tarn/checker_rules.h"
#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"
#include "library/text.h"
#include "library/side_file.h"
#include "tools/lib/files.h"

namespace {

struct ExportOptions {
  std::string format;
  std::string file;
  std::string out;
  std::string lang;
  bool force = false;
  bool merge = false;
};

ListKind kind_of(const std::string& format) {
  if (format == "aspell") return ListKind::aspell;
  if (format == "hunspell") return ListKind::hunspell;
  if (format == "libreoffice") return ListKind::libreoffice;
  if (format == "enchant") return ListKind::enchant;
  return ListKind::text;
}

// Turns UTF-8 words into the list's encoding (iconv's name; "utf-8" as it
// is), one conversion descriptor for all of them.
class Encoder {
 public:
  explicit Encoder(const std::string& encoding)
      : plain_(encoding == "utf-8" || encoding == "UTF-8" || encoding == "utf8") {
    if (!plain_) cd_ = ::iconv_open(encoding.c_str(), "UTF-8");
  }
  ~Encoder() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd_);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // False when the encoding has no form for one of its characters.
  bool encode(const std::string& utf8, std::string* out) {
    out->clear();
    if (plain_) {
      *out = utf8;
      return true;
    }
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string in = utf8;
    char* src = in.data();
    size_t left = in.size();
    std::string buffer(4 * in.size() + 16, '\0');
    char* dst = buffer.data();
    size_t room = buffer.size();
    const size_t done = ::iconv(cd_, &src, &left, &dst, &room);
    if (done == static_cast<size_t>(-1) || left != 0) return false;
    // The shift sequence that ends the text in a stateful encoding.
    if (::iconv(cd_, nullptr, nullptr, &dst, &room) == static_cast<size_t>(-1)) return false;
    buffer.resize(buffer.size() - room);
    *out = buffer;
    return true;
  }

 private:
  bool plain_;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// Where the words go.
struct Output {
  enum Kind { standard_output, in_place, replace, create } kind = standard_output;
  int fd = 1;         // standard_output and in_place: written into
  std::unique_ptr<tarn::Target> target;  // in_place (a device or FIFO), replace and create: OUT resolved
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

// Resolves the output `name` before anything is read. A character device
// or a FIFO is written into as it stands; a regular file is replaced only
// with --force or --merge (which locks it); anything else is refused.
// TARN_OK, or the status with the reason in `why`.
int open_output(const std::string& name, bool force, bool merge, Output* out, std::string* why) {
  if (name.empty() || name == "-") return TARN_OK;
  const int own = own_descriptor(name);
  if (own >= 0) {
    struct stat st;
    if (::fstat(own, &st) != 0) {
      *why = std::strerror(errno);
      return TARN_OUTPUT;
    }
    out->kind = Output::in_place;
    out->fd = own;
    return TARN_OK;
  }
  tarn::TargetOptions options;
  options.may_be_absent = true;
  options.regular_only = false;
  // A merge reads the list it replaces: it is locked from that read to
  // its replacement, as every writer locks what it replaces.
  options.lock = merge;
  const tarn::Status opened = tarn::Target::open(name, options, &out->target);
  if (!opened.ok()) return target_failure(opened, true, why);
  if (!out->target->exists()) {
    out->kind = Output::create;
    return TARN_OK;
  }
  const mode_t mode = out->target->file_status().st_mode;
  if (S_ISCHR(mode) || S_ISFIFO(mode)) {
    // Opened without waiting (a device may never be ready to open); the
    // words are written waiting as any writer of a terminal does.
    const int flags = ::fcntl(out->target->fd(), F_GETFL);
    if (flags >= 0) ::fcntl(out->target->fd(), F_SETFL, flags & ~O_NONBLOCK);
    out->kind = Output::in_place;
    out->fd = out->target->fd();
    return TARN_OK;
  }
  if (!S_ISREG(mode)) {
    *why = "not a regular file; it is unchanged";
    return TARN_OUTPUT;
  }
  if (!force && !merge) {
    *why = "exists already (--force replaces it)";
    return TARN_OUTPUT;
  }
  // As for a dictionary: a file without write permission is not replaced,
  // even where the directory would allow it.
  if ((mode & 0222) == 0) {
    *why = "is read-only; it is unchanged";
    return TARN_OUTPUT;
  }
  out->kind = Output::replace;
  return TARN_OK;
}

// Writes one part of the list to its output as it comes, a chunk at a
// time. A file is written under a hidden name beside it and renamed into
// place at the end, so a failure leaves OUT as it was. The first failure
// is kept (its message and status) and what follows is not written.
class Sink {
 public:
  Sink(const std::string& name, Output* out) : name_(name), out_(out) {}
  ~Sink() {
    if (begun_) tarn::hidden_file_abandon(&file_);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void write(const std::string& text) {
    buffer_ += text;
    if (buffer_.size() >= CHUNK) flush();
  }

  // Writes what is left and puts a file in place. TARN_OK or TARN_OUTPUT.
  int finish() {
    flush();
    if (failed_) return TARN_OUTPUT;
    if (out_->kind == Output::standard_output || out_->kind == Output::in_place) return TARN_OK;
    if (!begin()) return TARN_OUTPUT;
    begun_ = false;
    tarn::Target& target = *out_->target;
    const int committed = tarn::hidden_file_commit(&file_, replacing() ? &target.file_status() : nullptr,
                                             [&target]() { return target.still_named(); });
    if (committed == EEXIST) return fail("exists already (--force replaces it)");
    if (committed == ESTALE) return fail("was replaced by another program meanwhile; that file is unchanged");
    if (committed != 0) return fail(std::string("cannot be written: ") + std::strerror(committed) + unchanged());
    return TARN_OK;
  }

  bool failed() const { return failed_; }
  const std::string& shown() const { return shown_; }
  const std::string& why() const { return why_; }

 private:
  static constexpr size_t CHUNK = 64 * 1024;

  bool replacing() const { return out_->kind == Output::replace; }
  std::string unchanged() const { return replacing() ? "; it is unchanged" : "; it is not written"; }

  int fail(const std::string& why) {
    if (!failed_) {
      failed_ = true;
      why_ = why;
      if (shown_.empty()) shown_ = name_;
    }
    if (begun_) {
      begun_ = false;
      tarn::hidden_file_abandon(&file_);
    }
    return TARN_OUTPUT;
  }

  bool begin() {
    if (begun_ || failed_) return !failed_;
    const int error = tarn::hidden_file_begin(&file_, out_->target->directory(), out_->target->name());
    if (error != 0) {
      fail(std::string("cannot create a file beside it: ") + std::strerror(error) + unchanged());
      return false;
    }
    begun_ = true;
    return true;
  }

  void flush() {
    if (failed_ || buffer_.empty()) {
      buffer_.clear();
      return;
    }
    if (out_->kind == Output::standard_output || out_->kind == Output::in_place) {
      if (!write_fully(out_->fd, buffer_)) {
        const int error = errno;
        shown_ = out_->kind == Output::standard_output ? "-" : name_;
        fail(std::string("cannot write the output: ") + std::strerror(error));
      }
    } else if (begin() && !write_fully(file_.fd, buffer_)) {
      fail(std::string("cannot write the output: ") + std::strerror(errno) + unchanged());
    }
    buffer_.clear();
  }

  std::string name_;
  Output* out_;
  tarn::HiddenFile file_;
  bool begun_ = false;
  bool failed_ = false;
  std::string buffer_;
  std::string shown_;
  std::string why_;
};

// A list already under OUT, taken apart for --merge: its header lines kept
// as they stand, its lines of words, and the key each word is compared by.
struct Existing {
  std::string header;               // aspell and libreoffice: the lines before the words
  std::vector<std::string> lines;   // the other lines, in the file's encoding
  std::set<std::string> keys;       // the words they hold, as the checker compares them
  std::string aspell_name;          // aspell: the header's language
  std::string encoding;             // aspell: the header's encoding field (empty: none)
};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = lf + 1;
  }
  return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while ((at = line.find_first_not_of(" \t", at)) != std::string::npos) {
    const size_t end = line.find_first_of(" \t", at);
    fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  return fields;
}

// The key a word line is compared by: hunspell's word before a /,
// libreoffice's word without its replacement and hyphenation marks; empty
// for a line that holds no word (a comment, a word marked wrong).
std::string key_of(ListKind kind, const std::string& line) {
  std::string word = line;
  const size_t first = word.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  word = word.substr(first, word.find_last_not_of(" \t") + 1 - first);
  if (kind == ListKind::hunspell) {
    if (word[0] == '*') return std::string();
    word = word.substr(0, word.find('/'));
  }
  if ((kind == ListKind::enchant || kind == ListKind::libreoffice) && list_comment_line(word)) return std::string();
  // The word tarn create would read from the line.
  if (kind == ListKind::libreoffice) word = libreoffice_entry(word).word;
  return word;
}

// Reads the list open as `fd` for --merge. TARN_OK, or TARN_UNREADABLE
// after saying why (a header the format needs is missing).
int read_existing(const std::string& name, int fd, ListKind kind, Existing* out) {
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      complain(name, std::string("cannot be read: ") + std::strerror(errno) + "; it is unchanged");
      return TARN_UNREADABLE;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  std::vector<std::string> lines = split_lines(text);
  size_t body = 0;
  if (kind == ListKind::aspell) {
    const std::vector<std::string> f = lines.empty() ? std::vector<std::string>() : fields_of(lines[0]);
    if (f.size() < 3 || f[0] != "personal_ws-1.1") {
      complain(name, "not an aspell personal word list (no personal_ws-1.1 header); it is unchanged");
      return TARN_UNREADABLE;
    }
    out->aspell_name = f[1];
    if (f.size() > 3) out->encoding = f[3];
    out->header = lines[0];
    body = 1;
  } else if (kind == ListKind::libreoffice) {
    if (lines.empty() || lines[0].rfind("OOoUserDict1", 0) != 0) {
      complain(name, "not a libreoffice user dictionary (no OOoUserDict1 header); it is unchanged");
      return TARN_UNREADABLE;
    }
    // As libreoffice reads it: the header ends with the line holding ---.
    while (body < lines.size() && (body == 0 || lines[body].find("---") == std::string::npos)) body++;
    if (body == lines.size()) {
      complain(name, "a libreoffice user dictionary without the --- that ends its header; it is unchanged");
      return TARN_UNREADABLE;
    }
    for (size_t i = 0; i <= body; i++) out->header += lines[i] + "\n";
    for (size_t i = 1; i < body; i++) {
      if (lines[i].rfind("type:", 0) == 0 && lines[i].find("negative") != std::string::npos) {
        complain(name, "a list of words marked wrong (type: negative); it is unchanged");
        return TARN_UNREADABLE;
      }
    }
    body++;
  }
  for (size_t i = body; i < lines.size(); i++) {
    out->lines.push_back(lines[i]);
    const std::string key = key_of(kind, lines[i]);
    if (!key.empty()) out->keys.insert(key);
  }
  return TARN_OK;
}

// The aspell header "personal_ws-1.1 LANG COUNT ENCODING", or for a merge
// the existing header with its count field replaced.
std::string aspell_header(const std::string& existing, const std::string& name, size_t count,
                          const std::string& encoding) {
  if (existing.empty()) return "personal_ws-1.1 " + name + " " + std::to_string(count) + " " + encoding + "\n";
  // The third field, wherever its blanks put it.
  size_t at = 0;
  for (int field = 0; field < 2; field++) {
    at = existing.find_first_not_of(" \t", at);
    at = existing.find_first_of(" \t", at);
  }
  at = existing.find_first_not_of(" \t", at);
  const size_t end = existing.find_first_of(" \t", at);
  return existing.substr(0, at) + std::to_string(count) +
         (end == std::string::npos ? std::string() : existing.substr(end)) + "\n";
}

std::string libreoffice_header(const std::string& tag) {
  std::string bcp47 = tag;
  for (char& c : bcp47) {
    if (c == '_') c = '-';
  }
  return "OOoUserDict1\nlang: " + bcp47 + "\ntype: positive\n---\n";
}

// The name of part `n` (1 for the first) of a list written as several:
// OUT, OUT-2, OUT-3, ...
std::string part_name(const std::string& out, size_t n) {
  return n == 1 ? out : out + "-" + std::to_string(n);
}

// What becomes of each word of the dictionary in the list: left out (and
// why), passed over (a merged list holds it already), or its line.
struct Judge {
  ListKind kind;
  const AspellLanguage* aspell;
  Encoder* encoder;
  const std::string* encoding;
  const Existing* existing;
  bool merging;

  enum Result { line, no_form, refused, present };

  Result judge(const char* word, std::string* bytes, std::string* utf8, std::string* why) const {
    if (!text_has_unicode_form(word)) return no_form;
    *utf8 = text_to_utf8(word);
    *why = list_refusal(kind, *utf8);
    if (why->empty() && aspell != nullptr) *why = aspell_refusal(*aspell, *utf8);
    if (why->empty() && !encoder->encode(*utf8, bytes)) *why = *encoding + " has no form for one of its characters";
    if (!why->empty()) return refused;
    if (merging && existing->keys.count(key_of(kind, *bytes)) > 0) return present;
    return line;
  }
};

int export_words(const ExportOptions& o) {
  const ListKind kind = kind_of(o.format);
  if (o.merge && (o.out.empty() || o.out == "-" || own_descriptor(o.out) >= 0)) {
    complain(o.out.empty() ? "-" : o.out, "--merge joins the words with a list in a file: -o FILE names it");
    return TARN_USAGE;
  }
  // OUT first: as root the dictionary is then read with the rights of
  // whoever controls OUT's way, so OUT gets no word its owner could not read.
  Output out;
  std::string why;
  const int opened = open_output(o.out, o.force, o.merge, &out, &why);
  if (opened != TARN_OK) {
    complain(o.out, why);
    return opened;
  }
  Existing existing;
  const bool merging = o.merge && out.kind == Output::replace;
  if (merging) {
    const int read = read_existing(o.out, out.target->fd(), kind, &existing);
    if (read != TARN_OK) return read;
  }
  DictionaryFile f;
  if (identify(o.file, &f) != TARN_OK) return TARN_UNREADABLE;
  std::unique_ptr<WordIterator> it;
  tarn::Status s = f.dictionary->words(&it);
  if (!s.ok()) {
    complain(o.file, s.reason);
    return read_status(s);
  }
  const std::string tag = o.lang.empty() ? language_tag(f.language) : o.lang;

  // aspell: the language whose rules judge the words and the encoding the
  // file is written in. A list merged into keeps its own header's; a new
  // one names the language as aspell knows it and its 8-bit set, which is
  // what aspell itself writes, so that nothing is converted on the way in.
  const AspellLanguage* aspell = nullptr;
  std::string aspell_unknown;  // a name aspell does not know
  std::string encoding = "utf-8";
  if (kind == ListKind::aspell) {
    std::string name = merging ? existing.aspell_name : o.lang;
    if (!name.empty()) {
      aspell = aspell_language(name);
      if (aspell == nullptr) aspell = aspell_language(name.substr(0, name.find_first_of("_-")));
      if (aspell == nullptr) aspell_unknown = name;
    } else {
      aspell = aspell_language_of(f.language);
    }
    if (aspell != nullptr) encoding = merging && !existing.encoding.empty() ? existing.encoding : aspell->charset;
  }
  Encoder encoder(encoding);
  const Judge judge{kind, aspell, &encoder, &encoding, &existing, merging};

  // The words are read twice and held never: the first walk makes sure
  // the dictionary reads to its end (nothing is written from one that does
  // not) and counts the lines that go out, which the aspell header and the
  // parts of a libreoffice list need before the first word; the second
  // writes them.
  size_t entries = existing.lines.size();
  int64_t delivered = 0;
  std::string bytes;
  std::string utf8;
  for (it->seek_first(); it->valid(); it->next()) {
    delivered++;
    if (aspell_unknown.empty() && judge.judge(it->word(), &bytes, &utf8, &why) == Judge::line) entries++;
  }
  s = f.dictionary->walk_end(*it, delivered);
  // Nothing is written from a dictionary that could not be read whole.
  if (!s.ok()) {
    complain(o.file, s.reason);
    return read_status(s);
  }
  if (!aspell_unknown.empty()) {
    complain(merging ? o.out : o.file, "'" + aspell_unknown + "' is no language aspell knows here (" +
                                           aspell_language_names() + ")");
    return merging ? TARN_UNREADABLE : TARN_USAGE;
  }

  // libreoffice takes so many entries a dictionary; more go to further
  // dictionaries beside the first.
  const size_t per_part = kind == ListKind::libreoffice ? LIBREOFFICE_ENTRY_LIMIT : entries + 1;
  const size_t parts = entries == 0 ? 1 : (entries + per_part - 1) / per_part;
  // What stops the list before a word is written, said once the words
  // left out are named.
  std::string stop_name;
  std::string stop_why;
  int stop = TARN_OK;
  if (parts > 1 && out.kind != Output::replace && out.kind != Output::create) {
    stop_name = o.file;
    stop_why = "libreoffice takes " + std::to_string(LIBREOFFICE_ENTRY_LIMIT) + " words a dictionary; the " +
               std::to_string(entries) + " words go to several files, which -o FILE names";
    stop = TARN_USAGE;
  }
  std::vector<std::unique_ptr<Output>> more;  // FILE-2, FILE-3, ...: the files after the first
  for (size_t n = 2; n <= parts && stop == TARN_OK; n++) {
    more.push_back(std::make_unique<Output>());
    const int part_opened = open_output(part_name(o.out, n), o.force, false, more.back().get(), &stop_why);
    if (part_opened != TARN_OK) {
      stop_name = part_name(o.out, n);
      stop = part_opened;
    }
  }

  // The second walk: each line to its part, each word left out named.
  size_t no_form = 0;
  size_t refused = 0;
  size_t line = 0;  // lines written so far, over all parts
  size_t part = 0;  // the part being written (1 on), 0 before the first
  std::unique_ptr<Sink> sink;
  int written = TARN_OK;
  // Ends the part being written; false when it could not be written.
  auto end_part = [&]() {
    if (sink == nullptr) return true;
    const int done = sink->finish();
    if (done != TARN_OK && written == TARN_OK) {
      complain(sink->shown(), sink->why());
      written = done;
    }
    sink.reset();
    return done == TARN_OK;
  };
  // Starts part `n` with its header.
  auto begin_part = [&](size_t n) {
    part = n;
    if (stop != TARN_OK || written != TARN_OK) return;
    sink = std::make_unique<Sink>(part_name(o.out, n), n == 1 ? &out : more[n - 2].get());
    const size_t first = (n - 1) * per_part;
    const size_t last = std::min(entries, first + per_part);
    if (kind == ListKind::aspell) sink->write(aspell_header(existing.header, aspell->name, last - first, encoding));
    if (kind == ListKind::libreoffice) {
      sink->write(existing.header.empty() || n > 1 ? libreoffice_header(tag) : existing.header);
    }
  };
  auto put = [&](const std::string& text) {
    if (line % per_part == 0 && line > 0) {
      // Words the list does not carry are words its user would lose: a
      // part not written stops the others.
      if (!end_part()) stop = stop == TARN_OK ? TARN_OUTPUT : stop;
      begin_part(line / per_part + 1);
    }
    line++;
    if (sink != nullptr) sink->write(text + "\n");
  };
  begin_part(1);
  for (const std::string& l : existing.lines) put(l);
  delivered = 0;
  for (it->seek_first(); it->valid(); it->next()) {
    delivered++;
    const Judge::Result r = judge.judge(it->word(), &bytes, &utf8, &why);
    if (r == Judge::no_form) {
      no_form++;
    } else if (r == Judge::refused) {
      complain(o.file, "left out \"" + utf8 + "\": " + why);
      refused++;
    } else if (r == Judge::line) {
      put(bytes);
    }
  }
  s = f.dictionary->walk_end(*it, delivered);
  if (!s.ok()) {
    // The file changed between the two walks: nothing is put in place.
    sink.reset();
    complain(o.file, s.reason);
    return read_status(s);
  }
  if (no_form > 0) {
    complain(o.file, "left out " + std::to_string(no_form) + (no_form == 1 ? " word" : " words") +
                         " holding bytes without a Unicode form (tarn list shows them escaped)");
  }
  if (stop != TARN_OK && !stop_why.empty()) {
    sink.reset();
    complain(stop_name, stop_why);
    return stop;
  }
  end_part();
  if (written != TARN_OK) return written;
  if (parts > 1) {
    std::string names;
    for (size_t n = 1; n <= parts; n++) names += (n == 1 ? "" : ", ") + part_name(o.out, n);
    complain(o.out, "libreoffice takes " + std::to_string(LIBREOFFICE_ENTRY_LIMIT) + " words a dictionary: " +
                        std::to_string(entries) + " words written as " + std::to_string(parts) +
                        " dictionaries, " + names);
  }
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
  cmd->add_flag("--merge", options->merge,
                "Join the words with the list already in OUT (its words and header kept), replacing it");
  cmd->add_option("--lang", options->lang,
                  "Language of the header: aspell's name (en, de, fr, es, it, sv, nl) or libreoffice's tag "
                  "(default: the dictionary's)")
      ->check(CLI::Validator([](std::string& s) { return valid_tag(s) ? std::string() : "letters, digits, _ and - only"; },
                             "TAG"));
  cmd->callback([options, status]() { *status = export_words(*options); });
}
