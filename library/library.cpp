// The tools' facade over the engine.

#include "library/library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "dictionary/rev5_check.h"
#include "dictionary/rev5_encoding.h"
#include "dictionary/rev5_iterator.h"
#include "dictionary/rev5_reader.h"
#include "dictionary/source_iterator.h"
#include "dictionary/word_codec.h"
#include "driver/convert.h"
#include "driver/detect.h"
#include "format/status.h"
#include "language/language.h"
#include "legacy/legacy_check.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"
#include "storage/block_file.h"

namespace tarn {

namespace {

Status fail(Code code, std::string reason) { return Status{code, std::move(reason)}; }

Revision revision_of(::Revision r) {
  switch (r) {
    case ::Revision::rev3_0:
      return Revision::rev3_0;
    case ::Revision::rev3_1:
      return Revision::rev3_1;
    case ::Revision::rev4:
      return Revision::rev4;
    case ::Revision::rev5:
      return Revision::rev5;
    default:
      return Revision::unidentified;
  }
}

Fate fate_of(::Fate f) {
  switch (f) {
    case ::Fate::converts:
      return Fate::converts;
    case ::Fate::current:
      return Fate::current;
    case ::Fate::reports_only:
      return Fate::reports_only;
    case ::Fate::refuses:
      return Fate::refuses;
    case ::Fate::cannot_read:
      return Fate::cannot_read;
    case ::Fate::cannot_open:
      return Fate::cannot_open;
    case ::Fate::not_dictionary:
      break;
  }
  return Fate::not_dictionary;
}

// The language whose tables read a header's code (the registry says which
// codes stand for another's); 0 for none.
int16_t tables_for(int16_t language) { return language_for_source(language); }

// Why an older reader stopped, in the engine's words (format/status.h);
// the revision 3 reader gives no code, so its stop is told in general.
std::string reader_stop_text(Revision revision, int16_t code) {
  if (revision == Revision::rev3_1) return "its reader stopped";
  return engine_status_text(code);
}

std::string counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The older reader of the file's kind, or nullptr with the reason (nullptr
// and no reason: a current revision 5 file).
const SourceReader* older_reader(const Info& info, std::string* why) {
  switch (info.revision) {
    case Revision::rev3_0:
      *why = "revision 3.0 cannot be read";
      return nullptr;
    case Revision::rev3_1:
      return &REV3_READER;
    case Revision::rev4:
      if (info.language == 1) return &REV4_READER;
      *why = "revision 4 of language " + std::to_string(info.language) +
             " cannot be read (only language 1 has a table)";
      return nullptr;
    case Revision::rev5:
      if (info.language == 4 && info.encoding != Encoding::current) return &REV5_READER;
      return nullptr;
    default:
      *why = "not a custom dictionary";
      return nullptr;
  }
}

}  // namespace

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

Status Dictionary::open_descriptor(int fd, std::unique_ptr<Dictionary>* out) {
  out->reset();
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return fail(Code::cannot_open, "it cannot be opened");
  BlockFile* file = block_file_from_descriptor(fd, OPEN_READ);
  if (file == nullptr) return fail(Code::cannot_open, "it cannot be opened");
  const Detection detection = detect_revision(file);
  block_file_close(file);
  if (detection.revision == ::Revision::unreadable) return fail(Code::cannot_open, "its header cannot be read");
  if (detection.revision == ::Revision::unidentified) {
    return fail(Code::not_dictionary,
                st.st_size == 0 ? "not a custom dictionary (an empty file)" : "not a custom dictionary");
  }
  std::unique_ptr<Dictionary> d(new (std::nothrow) Dictionary());
  if (d == nullptr) return fail(Code::cannot_open, "out of memory");
  d->fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (d->fd_ < 0) return fail(Code::cannot_open, "it cannot be opened");
  Info& info = d->info_;
  info.revision = revision_of(detection.revision);
  info.revision_name = revision_name(info.revision);
  info.language = detection.source_language;
  info.tables = tables_for(info.language);
  info.bytes = st.st_size;
  info.blocks = static_cast<int32_t>(st.st_size / BLOCK_SIZE);
  if (info.revision == Revision::rev5 && info.language == 4) {
    const int current = rev5_encoding_is_current_descriptor(*language_builtin(4), d->fd_);
    info.encoding = current == 1 ? Encoding::current : current == 0 ? Encoding::earlier : Encoding::unknown;
  }
  const ConvertVerdict verdict = tarnconv_verdict(d->fd_);
  info.tarnconv = fate_of(verdict.fate);
  info.tarnconv_status = verdict.status;
  // A current file tells its levels by one descent to its first leaf.
  if (info.revision == Revision::rev5 && info.encoding != Encoding::earlier && word_codec_has_tables(info.language)) {
    std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open_descriptor(d->fd_));
    if (it != nullptr && it->status().ok()) {
      it->seek_first();
      if (it->status().ok()) info.levels = it->levels();
    }
  }
  *out = std::move(d);
  return Status{};
}

Dictionary::~Dictionary() {
  if (fd_ >= 0) ::close(fd_);
}

Status Dictionary::words(std::unique_ptr<WordIterator>* out) const {
  out->reset();
  std::string why;
  const SourceReader* reader = older_reader(info_, &why);
  if (reader == nullptr && !why.empty()) return fail(Code::no_reader, why);
  if (reader == nullptr) {
    if (!word_codec_has_tables(info_.language)) {
      return fail(Code::no_reader,
                  "revision 5 of language " + std::to_string(info_.language) + ", which has no tables");
    }
    std::unique_ptr<Rev5Iterator> it(Rev5Iterator::open_descriptor(fd_));
    if (it == nullptr) return fail(Code::refused, "out of memory");
    if (!it->status().ok()) {
      return fail(Code::damaged, "damaged after 0 words (" + std::string(it->status().reason) + ")");
    }
    *out = std::move(it);
    return Status{};
  }
  std::unique_ptr<SourceIterator> it(SourceIterator::open_descriptor(reader, fd_));
  if (it == nullptr) return fail(Code::refused, "out of memory");
  if (!it->status().ok()) {
    return fail(Code::refused,
                std::string(it->status().reason) + " (" + reader_stop_text(info_.revision, it->status().code) + ")");
  }
  *out = std::move(it);
  return Status{};
}

Status Dictionary::walk_end(const WordIterator& it, int64_t delivered) const {
  const IteratorStatus s = it.status();
  if (!s.ok()) {
    if (info_.revision == Revision::rev5 && info_.encoding != Encoding::earlier) {
      return fail(Code::damaged, "damaged after " + counted(delivered, "word", "words") + " (" + s.reason + ")");
    }
    return fail(Code::damaged, "damaged after " + counted(delivered, "word", "words") + " (" +
                                   reader_stop_text(info_.revision, s.code) + "); tarn check FILE says where");
  }
  const auto* current = dynamic_cast<const Rev5Iterator*>(&it);
  if (current != nullptr && current->unspelled() > 0) {
    // The engine stores a character its language has no code for under the
    // unknown code, which names no character.
    return fail(Code::unspelled, std::to_string(current->unspelled()) + " of " +
                                     counted(delivered + current->unspelled(), "word", "words") +
                                     " cannot be spelled out: the tables of language " +
                                     std::to_string(info_.language) +
                                     " have no code for a character of them, or their codes are broken");
  }
  return Status{};
}

Status Dictionary::lookup(const std::string& word, bool* found, Entry* out) const {
  *found = false;
  std::unique_ptr<WordIterator> it;
  Status s = words(&it);
  if (!s.ok()) return s;
  auto* current = dynamic_cast<Rev5Iterator*>(it.get());
  if (current != nullptr) {
    uint8_t stored[STORED_WORD_MAX + 1];
    uint16_t flags = 0;
    const int r = current->find(word.c_str(), stored, &flags);
    if (r == REV5_LOOKUP_FAILED) return walk_end(*current, 0);
    if (r == REV5_FOUND) {
      *found = true;
      *out = Entry{current->word(), flags, reinterpret_cast<const char*>(stored)};
    }
    return Status{};
  }
  it->seek(word.c_str());
  if (!it->status().ok()) return walk_end(*it, 0);
  if (it->valid()) {
    *found = true;
    *out = Entry{it->word(), it->flags(), std::string()};
  }
  return Status{};
}

Status Dictionary::bucket(const std::string& word, std::vector<Entry>* out) const {
  out->clear();
  std::unique_ptr<WordIterator> it;
  Status s = words(&it);
  if (!s.ok()) return s;
  auto* current = dynamic_cast<Rev5Iterator*>(it.get());
  if (current == nullptr) return fail(Code::not_current, "only current revision 5 files keep words by sound");
  uint8_t key[2];
  if (current->bucket_key_of(word.c_str(), key) != 0) return Status{};
  int64_t n = 0;
  for (current->seek_bucket(key); current->valid() && current->stored()[0] == key[0] && current->stored()[1] == key[1];
       current->next()) {
    out->push_back(Entry{current->word(), current->flags(), reinterpret_cast<const char*>(current->stored())});
    n++;
  }
  if (!current->status().ok()) return walk_end(*current, n);
  return Status{};
}

Status Dictionary::check(bool strict, CheckReport* out) const {
  *out = CheckReport{};
  out->blocks = info_.blocks;
  if (info_.revision == Revision::rev3_1 || info_.revision == Revision::rev4) {
    LegacyCheckResult r;
    const int32_t result = legacy_check_descriptor(
        fd_, info_.revision == Revision::rev3_1 ? LegacyRevision::rev3 : LegacyRevision::rev4, &r);
    *out = CheckReport{true, result >= 0, result == LEGACY_CHECK_UNREADABLE, r.words, r.blocks, r.levels,
                       r.block, r.offset, r.message};
    return Status{};
  }
  if (info_.revision == Revision::rev5) {
    if (!word_codec_has_tables(info_.language)) {
      out->rule = "language " + std::to_string(info_.language) + " has no tables";
      return Status{};
    }
    Rev5CheckResult r;
    const int32_t result =
        rev5_check_descriptor(fd_, info_.language, strict ? REV5_CHECK_WRITTEN : 0, &r, nullptr, nullptr);
    *out = CheckReport{true, result >= 0, result == REV5_CHECK_UNREADABLE, r.words, r.blocks, r.levels,
                       r.block, -1, r.message};
    // The earlier encoding's codes are its reader's to judge.
    if (out->sound && info_.encoding == Encoding::earlier) {
      std::unique_ptr<WordIterator> it;
      Status s = words(&it);
      int64_t n = 0;
      if (s.ok()) {
        for (it->seek_first(); it->valid(); it->next()) n++;
      }
      if (!s.ok() || !it->status().ok()) {
        out->sound = false;
        out->rule = "the earlier encoding's reader stops after " + std::to_string(n) + " words";
      }
    }
    return Status{};
  }
  out->rule = "revision 3.0 has no reader";
  return Status{};
}

}  // namespace tarn
