// The C interface (include/tarn/tarn.h): a thin shim over the facade
// (library.h), its spelling calls (suggest.h), its write side (writer.h)
// and its conversion (convert.h). Words are turned between UTF-8 and the system's set
// here and nowhere else; every entry point catches whatever the C++ side
// throws, so that nothing but a status crosses into C.

#include "include/tarn/tarn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "library/convert.h"
#include "library/library.h"
#include "library/suggest.h"
#include "library/target.h"
#include "library/text.h"
#include "library/writer.h"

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
  std::vector<tarn::EditChange> staged;
};

struct tarn_iter {
  tarn_dict* dict = nullptr;
  std::unique_ptr<WordIterator> it;  // the file's words, read as they are asked for
  bool started = false;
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
  uint32_t bad = 0;
  const TextError error = text_from_utf8(word, out, &bad);
  if (error == TextError::none) return true;
  char why[64] = "not UTF-8";
  if (error != TextError::invalid_utf8) {
    std::snprintf(why, sizeof why, "a character no dictionary can hold (U+%04X)", static_cast<unsigned>(bad));
  }
  d->reason = "\"" + std::string(word) + "\": " + why;
  return false;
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

// The name as the library opens it: resolved once, never with another
// user's rights.
tarn::TargetOptions target_options(bool lock, double wait_seconds) {
  tarn::TargetOptions options;
  options.as_owner = false;
  options.lock = lock;
  options.wait_seconds = wait_seconds;
  return options;
}

int open_failure(tarn_dict* d, const tarn::Status& s) {
  if (s.code == tarn::Code::absent || s.system_error == ENOENT) return fail(d, TARN_STATUS_CANNOT_OPEN, "no such file");
  return fail(d, TARN_STATUS_CANNOT_OPEN, s.reason);
}

// Opens `path` into `d` (its mode set): resolved once, read through the
// descriptor.
int open_into(tarn_dict* d, const std::string& path) {
  std::unique_ptr<tarn::Target> target;
  tarn::Status s = tarn::Target::open(path, target_options(false, 0), &target);
  if (!s.ok()) return open_failure(d, s);
  std::unique_ptr<tarn::Dictionary> dictionary;
  s = tarn::Dictionary::open_descriptor(target->fd(), &dictionary);
  const struct stat st = target->file_status();
  target.reset();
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

// Writes the changes staged on `d` to its file, which must still be the
// one opened, under the file's lock.
int commit_staged(tarn_dict* d, double wait_seconds) {
  std::unique_ptr<tarn::Target> target;
  tarn::Status s = tarn::Target::open(d->path, target_options(true, wait_seconds), &target);
  if (s.code == tarn::Code::in_use) return fail(d, TARN_STATUS_IN_USE, "in use by another program; it is unchanged");
  if (s.code == tarn::Code::absent || s.system_error == ENOENT) {
    return fail(d, TARN_STATUS_CHANGED, "no longer there; nothing was written");
  }
  if (!s.ok()) return open_failure(d, s);
  if (!tarn::same_file_state(target->file_status(), d->opened)) {
    return fail(d, TARN_STATUS_CHANGED, "changed since it was opened; nothing was written (open it again)");
  }
  tarn::EditReport report;
  s = tarn::edit_dictionary(target.get(), d->staged, false, &report);
  if (!s.ok()) {
    const int status = status_of(s.code);
    return fail(d, status, status == TARN_STATUS_CANNOT_WRITE ? s.reason + "; it is unchanged" : s.reason);
  }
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
      const tarn::Status s = d->dictionary->check(false, &check);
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
    const tarn::Status s = d->dictionary->words(&it->it);
    if (!s.ok()) return fail(d, s);
    *out = it.release();
    return static_cast<int>(TARN_STATUS_OK);
  });
}

TARN_API int tarn_iter_next(tarn_iter* it, const char** word, unsigned* flags) {
  if (it == nullptr || word == nullptr) return TARN_STATUS_INVALID;
  *word = nullptr;
  try {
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
    it->word = text_to_utf8(it->it->word());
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
    d->stored = spelling.found ? text_to_utf8(spelling.entry.word) : std::string();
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
    for (const tarn::Suggestion& f : found) d->suggestions.push_back(text_to_utf8(f.word));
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
    const int16_t language = d->dictionary->info().language;
    tarn::WordEntry entry{std::string(), 0, 0};
    if (tarn::Speller(language).judge(given, &entry) != tarn::WordVerdict::stored) {
      return fail(d, TARN_STATUS_BAD_WORD,
                  "\"" + std::string(word) + "\": language " + std::to_string(language) + " cannot hold it");
    }
    d->staged.push_back(tarn::EditChange{add ? tarn::EditKind::add : tarn::EditKind::remove, given});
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
    const int status = commit_staged(d, wait_seconds);
    if (status != TARN_STATUS_OK) return status;
    d->staged.clear();
    // The handle reads the file as it now is.
    return open_into(d, d->path);
  });
}

TARN_API int tarn_check(tarn_dict* d, int strict, tarn_check_report* out) {
  if (d == nullptr || out == nullptr) return TARN_STATUS_INVALID;
  return guarded(d, [&] {
    tarn::CheckReport r;
    const tarn::Status s = d->dictionary->check(strict != 0, &r);
    if (!s.ok()) return fail(d, s);
    d->rule = r.rule;
    *out = tarn_check_report{r.checked ? 1 : 0, r.sound ? 1 : 0, r.words, r.blocks, r.levels, r.block, d->rule.c_str()};
    if (r.checked && !r.sound) d->reason = r.rule;
    return static_cast<int>(TARN_STATUS_OK);
  });
}

}  // extern "C"

namespace {


// The status of a conversion the facade reports as not done.
int convert_status(const tarn::Status& s, const tarn::ConvertReport& report) {
  if (s.code == tarn::Code::forbidden) return TARN_STATUS_REFUSED;
  if (s.code == tarn::Code::in_use) return TARN_STATUS_IN_USE;
  if (report.detection.unreadable) return TARN_STATUS_CANNOT_OPEN;
  if (report.detection.revision == tarn::Revision::unidentified) return TARN_STATUS_NOT_DICTIONARY;
  return TARN_STATUS_CANNOT_WRITE;
}

}  // namespace

extern "C" TARN_API int tarn_convert(const char* path, int dry_run, tarn_left_out_fn left_out, void* context,
                                     tarn_convert_report* out, char* reason, size_t reason_size) {
  if (path == nullptr) return TARN_STATUS_INVALID;
  std::string why;
  int status = TARN_STATUS_OK;
  try {
    tarn::ConvertOptions options;
    options.dry_run = dry_run != 0;
    if (left_out != nullptr) {
      options.left_out = [&](const std::string& word, tarn::LeftOutReason r) {
        try {
          left_out(context, text_to_utf8(word).c_str(), tarn::left_out_text(r));
        } catch (...) {
        }
      };
    }
    tarn::ConvertReport report;
    const tarn::Status s = tarn::convert(path, options, &report);
    if (out != nullptr) {
      *out = tarn_convert_report{report.tarnconv_status, report.result == tarn::ConvertResult::converted ? 1 : 0,
                                 report.words_read, report.words_written,
                                 report.words_left_out + report.words_merged};
    }
    if (!s.ok()) {
      why = s.reason;
      status = convert_status(s, report);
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
