// A current dictionary rebuilt with words added and removed.

#include "library/staged_edit.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "dictionary/dict.h"
#include "dictionary/insert.h"
#include "dictionary/rev5_check.h"
#include "dictionary/rev5_encoding.h"
#include "dictionary/word_codec.h"
#include "driver/new_dictionary.h"
#include "driver/target_file.h"
#include "language/language.h"
#include "library/shared_engine.h"
#include "library/library.h"
#include "library/suggest.h"
#include "words/classify.h"

namespace tarn {

namespace {

const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.c_str()); }

struct StoredOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    return stored_word_compare(bytes_of(a), bytes_of(b)) < 0;
  }
};

using Words = std::map<std::string, int16_t, StoredOrder>;

void take_word(void* context, const uint8_t* stored, int /*length*/, int16_t value) {
  auto* words = static_cast<Words*>(context);
  words->emplace_hint(words->end(), reinterpret_cast<const char*>(stored), value);
}

CommitReport failure(CommitResult result, std::string reason) {
  CommitReport r;
  r.result = result;
  r.reason = std::move(reason);
  return r;
}

struct TargetCloser {
  TargetFile* target;
  ~TargetCloser() { target_close(target); }
};

// Writes `words` as the new dictionary for `target`; NEW_DICT_DONE or the
// step that failed.
int write_words(const Words& words, TargetFile* target, int16_t language) {
  NewDictionary nd;
  const int begun =
      new_dictionary_begin(&nd, target, NewTarget::replace, TemporaryNaming::hidden, std::string(), language, DICT_APPEND);
  if (begun != NEW_DICT_DONE) return begun;
  for (const auto& [stored, flags] : words) {
    if (dict_insert_stored(bytes_of(stored), flags, nd.dict) != 0) {
      new_dictionary_abandon(&nd);
      return NEW_DICT_CANT_WRITE;
    }
  }
  const int finished = new_dictionary_finish(&nd, static_cast<int32_t>(words.size()));
  if (finished != NEW_DICT_DONE) return finished;
  const int committed = new_dictionary_commit(&nd);
  if (committed == NEW_DICT_READ_ONLY) new_dictionary_abandon(&nd);
  return committed;
}

std::string write_failure(int status, int error) {
  const std::string cause = error != 0 ? std::string(": ") + std::strerror(error) : std::string();
  switch (status) {
    case NEW_DICT_NO_NAME:
      return "no temporary name beside it can be used; it is unchanged";
    case NEW_DICT_CANT_CREATE:
      return "the new dictionary cannot be created beside it" + cause + "; it is unchanged";
    case NEW_DICT_READ_ONLY:
      return "is read-only; it is unchanged";
    case NEW_DICT_CANT_REPLACE:
      return "cannot be replaced" + cause + "; it is unchanged";
    default:
      return "the new dictionary cannot be written" + cause + "; it is unchanged";
  }
}

}  // namespace

bool same_file_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

CommitReport commit_changes(const std::string& path, const struct stat& opened,
                            const std::vector<StagedChange>& changes, double wait_seconds) {
  TargetOptions options;
  options.lock = true;
  options.wait_seconds = wait_seconds;
  options.as_owner = false;
  TargetFile target;
  TargetCloser closer{&target};
  const int status = target_open(path, options, &target);
  if (status == TARGET_IN_USE) return failure(CommitResult::in_use, "in use by another program; it is unchanged");
  if (status == TARGET_ABSENT) return failure(CommitResult::changed, "no longer there; nothing was written");
  if (status != TARGET_OK) {
    return failure(CommitResult::cannot_open,
                   target.why.empty() ? std::string("it cannot be opened") +
                                            (target.error != 0 ? std::string(": ") + std::strerror(target.error) : "")
                                      : target.why);
  }
  if (!same_file_state(target.st, opened)) {
    return failure(CommitResult::changed, "changed since it was opened; nothing was written (open it again)");
  }
  // The file is this process's to replace from here to the rename: the
  // engine builds one new dictionary at a time.
  std::lock_guard<std::recursive_mutex> lock(shared_engine_lock());
  std::unique_ptr<Dictionary> dictionary;
  const Status opened_now = Dictionary::open_descriptor(target.fd, &dictionary);
  if (!opened_now.ok()) return failure(CommitResult::cannot_open, opened_now.reason);
  const Info& info = dictionary->info();
  if (!keyed(info) || !word_codec_has_tables(info.language)) {
    return failure(CommitResult::not_current, "only a current revision 5 file is changed");
  }
  const int16_t language = info.language;
  Words words;
  Rev5CheckResult check;
  const int32_t found = rev5_check_descriptor(target.fd, language, 0, &check, take_word, &words);
  if (found == REV5_CHECK_UNREADABLE) return failure(CommitResult::cannot_open, "it cannot be read");
  if (found < 0) {
    return failure(CommitResult::damaged,
                   "damaged (block " + std::to_string(check.block) + ": " + check.message + "); it is unchanged");
  }
  CommitReport report;
  report.words_before = found;
  bool changed = false;
  for (const StagedChange& c : changes) {
    uint8_t stored[STORED_WORD_MAX + 1];
    int16_t flags = 0;
    if (word_codec_stored(language, c.word.c_str(), stored, &flags) != 0) continue;  // refused when staged
    const std::string key(reinterpret_cast<const char*>(stored));
    auto at = words.find(key);
    if (!c.add) {
      if (at != words.end()) {
        words.erase(at);
        changed = true;
      }
      continue;
    }
    if (at == words.end()) {
      words.emplace(key, flags);
      changed = true;
      continue;
    }
    // The form present stays when it accepts every spelling of the new one.
    const bool literal_differs = (at->second & WF_LITERAL) && (flags & WF_LITERAL) && at->first != key;
    if (!literal_differs && flags_accept(static_cast<uint16_t>(at->second), static_cast<uint16_t>(flags))) continue;
    words.erase(at);
    words.emplace(key, flags);
    changed = true;
  }
  report.words_after = static_cast<int32_t>(words.size());
  if (!changed) return report;
  errno = 0;
  const int written = write_words(words, &target, language);
  if (written != NEW_DICT_DONE) {
    CommitReport f = failure(CommitResult::cannot_write, write_failure(written, errno));
    f.words_before = f.words_after = found;
    return f;
  }
  report.written = true;
  return report;
}

}  // namespace tarn
