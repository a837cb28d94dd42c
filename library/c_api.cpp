// The C interface (include/tarn/tarn.h): a thin shim over the facade
// (library.h), its spelling calls (suggest.h) and its write side
// (staged_edit.h). Words are turned between UTF-8 and the system's set
// here and nowhere else; every entry point catches whatever the C++ side
// throws, so that nothing but a status crosses into C.

#include "include/tarn/tarn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/word_codec.h"
#include "driver/convert.h"
#include "format/rev5_layout.h"
#include "driver/target_file.h"
#include "library/library.h"
#include "library/shared_engine.h"
#include "library/staged_edit.h"
#include "library/suggest.h"
#include "library/utf8.h"

struct tarn_dict {
  std::string path;
  int mode = TARN_OPEN_READ;
  struct stat opened = {};
  std::unique_ptr<tarn::Dictionary> dictionary;
  std::unique_ptr<tarn::LookupSession> speller;
  std::string reason;
  // What the last calls handed out.
  bool info_done = false;
  tarn_info info = {};
  std::string encoding;
  std::string stored;
  std::vector<std::string> suggestions;
  std::vector<const char*> suggestion_texts;
  std::string rule;
  std::vector<tarn::StagedChange> staged;
};

struct tarn_iter {
  tarn_dict* dict = nullptr;
  std::unique_ptr<WordIterator> it;                    // a current file's words, read as they are asked for
  std::vector<std::pair<std::string, uint16_t>> held;  // an older file's words, read at once
  size_t at = 0;
  bool started = false;
  int end = TARN_STATUS_OK;  // the older walk's end, given after its words
  int64_t delivered = 0;
  std::string word;
  std::string reason;
};

namespace {

int status_of(tarn::Code code) {
  switch (code) {
    case tarn::Code::ok:
      return TARN_STATUS_OK;
    case tarn::Code::cannot_open:
      return TARN_STATUS_CANNOT_OPEN;
    case tarn::Code::not_dictionary:
      return TARN_STATUS_NOT_DICTIONARY;
    case tarn::Code::no_reader:
      return TARN_STATUS_NO_READER;
    case tarn::Code::refused:
      return TARN_STATUS_REFUSED;
    case tarn::Code::damaged:
      return TARN_STATUS_DAMAGED;
    case tarn::Code::unspelled:
      return TARN_STATUS_UNSPELLED;
    case tarn::Code::not_current:
    case tarn::Code::earlier_encoding:
      return TARN_STATUS_NOT_CURRENT;
    case tarn::Code::absent:
    case tarn::Code::not_regular:
    case tarn::Code::forbidden:
      return TARN_STATUS_CANNOT_OPEN;
    case tarn::Code::in_use:
      return TARN_STATUS_IN_USE;
    case tarn::Code::read_only:
      return TARN_STATUS_READ_ONLY;
    case tarn::Code::no_name:
    case tarn::Code::cannot_create:
    case tarn::Code::exists:
    case tarn::Code::cannot_write:
    case tarn::Code::cannot_replace:
    case tarn::Code::too_many:
      return TARN_STATUS_CANNOT_WRITE;
    case tarn::Code::no_memory:
      return TARN_STATUS_NO_MEMORY;
  }
  return TARN_STATUS_INTERNAL;
}

int fail(tarn_dict* d, int status, std::string reason) {
  d->reason = std::move(reason);
  return status;
}

int fail(tarn_dict* d, const tarn::Status& s) { return fail(d, status_of(s.code), s.reason); }

void put_reason(char* buffer, size_t size, const std::string& reason) {
  if (buffer == nullptr || size == 0) return;
  const size_t n = std::min(size - 1, reason.size());
  std::memcpy(buffer, reason.data(), n);
  buffer[n] = 0;
}

// Runs `body`, turning what it throws into a status on `d` (may be nullptr).
template <typename Body>
int guarded(tarn_dict* d, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    if (d != nullptr) d->reason = "out of memory";
    return TARN_STATUS_NO_MEMORY;
  } catch (const std::exception& e) {
    if (d != nullptr) d->reason = e.what();
    return TARN_STATUS_INTERNAL;
  } catch (...) {
    if (d != nullptr) d->reason = "an unexpected failure";
    return TARN_STATUS_INTERNAL;
  }
}

// The word given, in the system's set; false with the reason on `d`.
bool word_in(tarn_dict* d, const char* word, std::string* out) {
  if (word == nullptr) {
    d->reason = "no word given";
    return false;
  }
  std::string why;
  if (!tarn::system_from_utf8(word, out, &why)) {
    d->reason = "\"" + std::string(word) + "\": " + why;
    return false;
  }
  return true;
}

const char* fate_text(tarn::Fate fate) {
  switch (fate) {
    case tarn::Fate::converts:
      return "converts";
    case tarn::Fate::current:
      return "current";
    case tarn::Fate::reports_only:
      return "reports only";
    case tarn::Fate::refuses:
      return "refuses";
    case tarn::Fate::cannot_read:
      return "cannot read";
    case tarn::Fate::cannot_open:
      return "cannot open";
    case tarn::Fate::not_dictionary:
      break;
  }
  return "not a dictionary";
}

// Opens `path` into `d` (its mode set): resolved once, read through the
// descriptor. The library never takes another user's rights.
int open_into(tarn_dict* d, const std::string& path) {
  TargetOptions options;
  options.as_owner = false;
  TargetFile target;
  const int t = target_open(path, options, &target);
  if (t != TARGET_OK) {
    std::string why = t == TARGET_ABSENT || target.error == ENOENT ? "no such file"
                      : !target.why.empty() ? target.why
                      : target.error != 0   ? std::strerror(target.error)
                                            : "it cannot be opened";
    target_close(&target);
    return fail(d, TARN_STATUS_CANNOT_OPEN, why);
  }
  std::unique_ptr<tarn::Dictionary> dictionary;
  tarn::Status s;
  {
    std::lock_guard<std::recursive_mutex> lock(tarn::shared_engine_lock());
    s = tarn::Dictionary::open_descriptor(target.fd, &dictionary);
  }
  const struct stat st = target.st;
  target_close(&target);
  if (!s.ok()) return fail(d, s);
  const tarn::Info& info = dictionary->info();
  if (d->mode == TARN_OPEN_CHANGE && !tarn::keyed(info)) {
    std::string why = std::string("revision ") + info.revision_name + ": only a current revision 5 file is changed";
    if (info.revision == tarn::Revision::rev5) {
      why = "written with the earlier language-4 tables: only a current revision 5 file is changed "
            "(tarn_convert converts it first)";
    }
    return fail(d, TARN_STATUS_NOT_CURRENT, why);
  }
  d->path = path;
  d->opened = st;
  d->speller.reset();
  d->dictionary = std::move(dictionary);
  d->speller = std::make_unique<tarn::LookupSession>(*d->dictionary);
  d->info_done = false;
  return TARN_STATUS_OK;
}

}  // namespace

extern "C" {

TARN_API const char* tarn_version(void) { return TARN_VERSION_STRING; }

TARN_API int tarn_version_number(void) { return TARN_VERSION_NUMBER; }

TARN_API const char* tarn_status_text(int status) {
  switch (status) {
    case TARN_STATUS_OK:
      return "ok";
    case TARN_STATUS_END:
      return "no more words";
    case TARN_STATUS_INVALID:
      return "invalid argument";
    case TARN_STATUS_CANNOT_OPEN:
      return "cannot be opened";
    case TARN_STATUS_NOT_DICTIONARY:
      return "not a custom dictionary";
    case TARN_STATUS_NO_READER:
      return "a kind nothing reads";
    case TARN_STATUS_REFUSED:
      return "refused by its reader";
    case TARN_STATUS_DAMAGED:
      return "damaged";
    case TARN_STATUS_UNSPELLED:
      return "words its tables cannot spell out";
    case TARN_STATUS_NOT_CURRENT:
      return "not a current revision 5 file";
    case TARN_STATUS_BAD_WORD:
      return "not a word the dictionary can hold";
    case TARN_STATUS_READ_ONLY:
      return "opened for reading only";
    case TARN_STATUS_IN_USE:
      return "in use";
    case TARN_STATUS_CHANGED:
      return "changed";
    case TARN_STATUS_CANNOT_WRITE:
      return "cannot be written";
    case TARN_STATUS_NO_MEMORY:
      return "out of memory";
    case TARN_STATUS_INTERNAL:
      return "internal failure";
    default:
      return "unknown status";
  }
}

TARN_API int tarn_open(const char* path, int mode, tarn_dict** out, char* reason, size_t reason_size) {
  if (out == nullptr) return TARN_STATUS_INVALID;
  *out = nullptr;
  if (path == nullptr || (mode != TARN_OPEN_READ && mode != TARN_OPEN_CHANGE)) {
    put_reason(reason, reason_size, path == nullptr ? "no file named" : "no such mode");
    return TARN_STATUS_INVALID;
  }
  tarn_dict* d = new (std::nothrow) tarn_dict();
  if (d == nullptr) {
    put_reason(reason, reason_size, "out of memory");
    return TARN_STATUS_NO_MEMORY;
  }
  d->mode = mode;
  const int s = guarded(d, [&] { return open_into(d, path); });
  if (s != TARN_STATUS_OK) {
    put_reason(reason, reason_size, d->reason);
    delete d;
    return s;
  }
  *out = d;
  return TARN_STATUS_OK;
}

TARN_API void tarn_close(tarn_dict* dict) {
  try {
    delete dict;
  } catch (...) {
  }
}

TARN_API const char* tarn_reason(const tarn_dict* dict) { return dict == nullptr ? "" : dict->reason.c_str(); }

TARN_API int tarn_info_get(tarn_dict* d, tarn_info* out) {
  if (d == nullptr || out == nullptr) return TARN_STATUS_INVALID;
  return guarded(d, [&] {
    if (!d->info_done) {
      const tarn::Info& i = d->dictionary->info();
      tarn_info info = {};
      info.revision = i.revision_name;
      info.language = i.language;
      info.tables = i.tables;
      d->encoding = i.encoding == tarn::Encoding::earlier    ? "earlier"
                    : i.encoding == tarn::Encoding::current  ? "current"
                    : i.encoding == tarn::Encoding::unknown  ? "unknown"
                                                             : "";
      info.bytes = i.bytes;
      info.blocks = i.blocks;
      info.tarnconv = fate_text(i.tarnconv);
      info.tarnconv_status = i.tarnconv_status;
      tarn::CheckReport check;
      tarn::Status s;
      {
        std::lock_guard<std::recursive_mutex> lock(tarn::shared_engine_lock());
        s = d->dictionary->check(false, &check);
      }
      const bool counted = s.ok() && check.checked && !check.unreadable;
      info.words = counted ? check.words : -1;
      info.levels = counted && check.levels > 0 ? check.levels : -1;
      d->info = info;
      d->info_done = true;
    }
    *out = d->info;
    out->encoding = d->encoding.c_str();
    return static_cast<int>(TARN_STATUS_OK);
  });
}

TARN_API int tarn_iter_open(tarn_dict* d, tarn_iter** out) {
  if (d == nullptr || out == nullptr) return TARN_STATUS_INVALID;
  *out = nullptr;
  return guarded(d, [&] {
    auto it = std::make_unique<tarn_iter>();
    it->dict = d;
    if (tarn::keyed(d->dictionary->info())) {
      tarn::Status s = d->dictionary->words(&it->it);
      if (!s.ok()) return fail(d, s);
    } else {
      // An older reader walks one file at a time in the process: its
      // words are read at once, under the lock, and handed out from here.
      std::lock_guard<std::recursive_mutex> lock(tarn::shared_engine_lock());
      std::unique_ptr<WordIterator> older;
      tarn::Status s = d->dictionary->words(&older);
      if (!s.ok()) return fail(d, s);
      int64_t n = 0;
      for (older->seek_first(); older->valid(); older->next(), n++) it->held.emplace_back(older->word(), older->flags());
      const tarn::Status end = d->dictionary->walk_end(*older, n);
      it->end = status_of(end.code);
      it->reason = end.reason;
    }
    *out = it.release();
    return static_cast<int>(TARN_STATUS_OK);
  });
}

TARN_API int tarn_iter_next(tarn_iter* it, const char** word, unsigned* flags) {
  if (it == nullptr || word == nullptr) return TARN_STATUS_INVALID;
  *word = nullptr;
  try {
    if (it->it == nullptr) {
      if (it->at >= it->held.size()) return it->end == TARN_STATUS_OK ? TARN_STATUS_END : it->end;
      it->word = tarn::utf8_from_system(it->held[it->at].first);
      if (flags != nullptr) *flags = it->held[it->at].second;
      it->at++;
      *word = it->word.c_str();
      return TARN_STATUS_OK;
    }
    if (!it->started) {
      it->it->seek_first();
      it->started = true;
    } else if (it->it->valid()) {
      it->it->next();
    }
    if (!it->it->valid()) {
      const tarn::Status end = it->dict->dictionary->walk_end(*it->it, it->delivered);
      if (end.ok()) return TARN_STATUS_END;
      it->reason = end.reason;
      return status_of(end.code);
    }
    it->delivered++;
    it->word = tarn::utf8_from_system(it->it->word());
    if (flags != nullptr) *flags = it->it->flags();
    *word = it->word.c_str();
    return TARN_STATUS_OK;
  } catch (const std::bad_alloc&) {
    it->reason = "out of memory";
    return TARN_STATUS_NO_MEMORY;
  } catch (...) {
    it->reason = "an unexpected failure";
    return TARN_STATUS_INTERNAL;
  }
}

TARN_API const char* tarn_iter_reason(const tarn_iter* it) { return it == nullptr ? "" : it->reason.c_str(); }

TARN_API void tarn_iter_close(tarn_iter* it) {
  try {
    delete it;
  } catch (...) {
  }
}

TARN_API int tarn_lookup(tarn_dict* d, const char* word, tarn_entry* out) {
  if (d == nullptr || out == nullptr) return TARN_STATUS_INVALID;
  *out = tarn_entry{0, 0, "", 0};
  return guarded(d, [&] {
    std::string given;
    if (!word_in(d, word, &given)) return static_cast<int>(TARN_STATUS_BAD_WORD);
    tarn::Spelling spelling;
    tarn::Status s = d->speller->check(given, &spelling);
    if (!s.ok()) return fail(d, s);
    d->stored = spelling.found ? tarn::utf8_from_system(spelling.entry.word) : std::string();
    *out = tarn_entry{spelling.found ? 1 : 0, spelling.accepted ? 1 : 0, d->stored.c_str(), spelling.entry.flags};
    return static_cast<int>(TARN_STATUS_OK);
  });
}

TARN_API int tarn_suggest(tarn_dict* d, const char* word, size_t max, const char* const** words, size_t* count) {
  if (d == nullptr || words == nullptr || count == nullptr) return TARN_STATUS_INVALID;
  *words = nullptr;
  *count = 0;
  return guarded(d, [&] {
    std::string given;
    if (!word_in(d, word, &given)) return static_cast<int>(TARN_STATUS_BAD_WORD);
    std::vector<tarn::Suggestion> found;
    tarn::Status s = d->speller->suggest(given, max, tarn::Reach::neighbours, &found);
    if (!s.ok()) return fail(d, s);
    d->suggestions.clear();
    d->suggestion_texts.clear();
    for (const tarn::Suggestion& f : found) d->suggestions.push_back(tarn::utf8_from_system(f.word));
    for (const std::string& text : d->suggestions) d->suggestion_texts.push_back(text.c_str());
    *words = d->suggestion_texts.data();
    *count = d->suggestion_texts.size();
    return static_cast<int>(TARN_STATUS_OK);
  });
}

static int stage(tarn_dict* d, const char* word, bool add) {
  if (d == nullptr) return TARN_STATUS_INVALID;
  return guarded(d, [&] {
    if (d->mode != TARN_OPEN_CHANGE) return fail(d, TARN_STATUS_READ_ONLY, "opened for reading only");
    std::string given;
    if (!word_in(d, word, &given)) return static_cast<int>(TARN_STATUS_BAD_WORD);
    // A word the language cannot store is refused now, not at commit.
    uint8_t stored[STORED_WORD_MAX + 1];
    int16_t flags = 0;
    const int16_t language = d->dictionary->info().language;
    if (word_codec_stored(language, given.c_str(), stored, &flags) != 0) {
      return fail(d, TARN_STATUS_BAD_WORD,
                  "\"" + std::string(word) + "\": language " + std::to_string(language) + " cannot hold it");
    }
    d->staged.push_back(tarn::StagedChange{add, given});
    return static_cast<int>(TARN_STATUS_OK);
  });
}

TARN_API int tarn_add(tarn_dict* d, const char* word) { return stage(d, word, true); }

TARN_API int tarn_remove(tarn_dict* d, const char* word) { return stage(d, word, false); }

TARN_API size_t tarn_staged(const tarn_dict* d) { return d == nullptr ? 0 : d->staged.size(); }

TARN_API int tarn_commit(tarn_dict* d, double wait_seconds) {
  if (d == nullptr) return TARN_STATUS_INVALID;
  return guarded(d, [&] {
    if (d->mode != TARN_OPEN_CHANGE) return fail(d, TARN_STATUS_READ_ONLY, "opened for reading only");
    if (d->staged.empty()) return static_cast<int>(TARN_STATUS_OK);
    const tarn::CommitReport r = tarn::commit_changes(d->path, d->opened, d->staged, wait_seconds);
    switch (r.result) {
      case tarn::CommitResult::done:
        break;
      case tarn::CommitResult::in_use:
        return fail(d, TARN_STATUS_IN_USE, r.reason);
      case tarn::CommitResult::changed:
        return fail(d, TARN_STATUS_CHANGED, r.reason);
      case tarn::CommitResult::not_current:
        return fail(d, TARN_STATUS_NOT_CURRENT, r.reason);
      case tarn::CommitResult::damaged:
        return fail(d, TARN_STATUS_DAMAGED, r.reason);
      case tarn::CommitResult::cannot_open:
        return fail(d, TARN_STATUS_CANNOT_OPEN, r.reason);
      case tarn::CommitResult::cannot_write:
        return fail(d, TARN_STATUS_CANNOT_WRITE, r.reason);
    }
    d->staged.clear();
    // The handle reads the file as it now is.
    return open_into(d, d->path);
  });
}

TARN_API int tarn_check(tarn_dict* d, int strict, tarn_check_report* out) {
  if (d == nullptr || out == nullptr) return TARN_STATUS_INVALID;
  return guarded(d, [&] {
    tarn::CheckReport r;
    tarn::Status s;
    {
      std::lock_guard<std::recursive_mutex> lock(tarn::shared_engine_lock());
      s = d->dictionary->check(strict != 0, &r);
    }
    if (!s.ok()) return fail(d, s);
    d->rule = r.rule;
    *out = tarn_check_report{r.checked ? 1 : 0, r.sound ? 1 : 0, r.words, r.blocks, r.levels, r.block, d->rule.c_str()};
    if (r.checked && !r.sound) d->reason = r.rule;
    return static_cast<int>(TARN_STATUS_OK);
  });
}

}  // extern "C"

namespace {

struct LeftOutContext {
  tarn_left_out_fn visit;
  void* context;
  int64_t count;
};

const char* left_out_text(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::empty:
      return "empty";
    case LeftOutReason::holds_mark:
      return "holds the byte 8";
    case LeftOutReason::too_long:
      return "too long";
    case LeftOutReason::unstorable:
      return "revision 5 cannot hold it";
    case LeftOutReason::merged:
      return "merged into an earlier word";
  }
  return "left out";
}

void on_left_out(void* context, const uint8_t* word, LeftOutReason reason) {
  auto* c = static_cast<LeftOutContext*>(context);
  c->count++;
  if (c->visit == nullptr) return;
  try {
    const std::string text = tarn::utf8_from_system(reinterpret_cast<const char*>(word));
    c->visit(c->context, text.c_str(), left_out_text(reason));
  } catch (...) {
  }
}

}  // namespace

extern "C" TARN_API int tarn_convert(const char* path, int dry_run, tarn_left_out_fn left_out, void* context,
                                     tarn_convert_report* out, char* reason, size_t reason_size) {
  if (path == nullptr) return TARN_STATUS_INVALID;
  std::string why;
  int status = TARN_STATUS_OK;
  try {
    LeftOutContext c{left_out, context, 0};
    ConvertOptions options;
    options.dry_run = dry_run != 0;
    options.left_out = on_left_out;
    options.context = &c;
    ConvertReport report;
    {
      // The engine converts one file at a time in the process.
      std::lock_guard<std::recursive_mutex> lock(tarn::shared_engine_lock());
      convert_file(path, options, &report);
      conversion_reset();
    }
    if (out != nullptr) {
      *out = tarn_convert_report{report.status, report.result == ConvertResult::converted ? 1 : 0, report.words_read,
                                 report.words_written, report.words_left_out + report.words_merged};
    }
    if (report.result == ConvertResult::failed || report.result == ConvertResult::refused) {
      why = !report.refusal.empty() ? report.refusal : report.lines.empty() ? "the conversion failed" : report.lines.back();
      status = report.status == 0 ? TARN_STATUS_CANNOT_WRITE : TARN_STATUS_REFUSED;
      if (report.detection.revision == ::Revision::unidentified) status = TARN_STATUS_NOT_DICTIONARY;
    }
  } catch (const std::bad_alloc&) {
    why = "out of memory";
    status = TARN_STATUS_NO_MEMORY;
  } catch (...) {
    why = "an unexpected failure";
    status = TARN_STATUS_INTERNAL;
  }
  put_reason(reason, reason_size, why);
  return status;
}
