// The copy, the engine's insertion into it, the check and the rename.

#include "library/add_in_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dictionary/dict.h"
#include "dictionary/insert.h"
#include "dictionary/rev5_check.h"
#include "format/status.h"
#include "language/language.h"

namespace tarn {

namespace {

// Copies the `length` bytes of `from` into `to` (empty), both from offset
// 0: by the kernel where it can (no bytes through this process), else in
// chunks. True when every byte arrived.
bool copy_file(int from, int to, off_t length) {
  off_t in = 0;
  off_t out = 0;
  while (in < length) {
    const ssize_t n = copy_file_range(from, &in, to, &out, static_cast<size_t>(length - in), 0);
    if (n > 0) continue;
    if (n == 0) return false;  // the file shrank under the lock: not the file checked
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    // No copy between these files by the kernel: through a buffer.
    static constexpr size_t CHUNK = 64 * 1024;
    static thread_local unsigned char buffer[CHUNK];
    while (in < length) {
      const size_t want = static_cast<size_t>(std::min<off_t>(length - in, static_cast<off_t>(CHUNK)));
      const ssize_t r = pread(from, buffer, want, in);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      size_t done = 0;
      while (done < static_cast<size_t>(r)) {
        const ssize_t w = pwrite(to, buffer + done, static_cast<size_t>(r) - done, out + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
      }
      in += r;
      out += r;
    }
  }
  return true;
}

}  // namespace

int add_in_place(TargetFile* target, int16_t language, const std::vector<PlacedWord>& words, AddReport* report,
                 const std::function<int32_t()>& original_words) {
  AddReport local;
  AddReport& r = report != nullptr ? *report : local;
  r = AddReport{};
  const Language* tables = language_builtin(language);
  if (tables == nullptr || target == nullptr || target->fd < 0) return WRITE_NOT_IN_PLACE;
  for (const PlacedWord& w : words) {
    if (w.flags == 0 || w.stored.size() < 2 || w.stored.size() > STORED_WORD_MAX) return WRITE_BAD_WORDS;
  }
  auto check_original = [&] {
    return rev5_check_descriptor(target->fd, tables->record.language, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr);
  };
  int32_t before = -1;
  if (!original_words || words.empty()) {
    before = original_words ? original_words() : check_original();
    if (before < 0) return WRITE_NOT_IN_PLACE;
    r.words_before = before;
    r.words_after = before;
    if (words.empty()) return NEW_DICT_DONE;
  }
  struct stat st;
  if (fstat(target->fd, &st) != 0) return NEW_DICT_CANT_WRITE;

  NewDictionary nd;
  const int begun =
      new_dictionary_begin(&nd, target, NewTarget::replace, TemporaryNaming::hidden, std::string(), language, 0);
  if (begun != NEW_DICT_DONE) return begun;
  // The record's new, empty handle has written nothing; the copy takes its place.
  dict_abandon(nd.dict);
  nd.dict = nullptr;
  auto give_up = [&nd](int status) {
    const int error = errno;
    new_dictionary_abandon(&nd);
    errno = error;
    return status;
  };
  if (!copy_file(target->fd, block_file_descriptor(nd.file), st.st_size)) return give_up(NEW_DICT_CANT_WRITE);

  CustomDictionary* dict = dict_open_descriptor(block_file_descriptor(nd.file), DICT_STRICT, *tables);
  if (dict == nullptr || (dict->state & DICT_READ_ONLY) != 0) {
    if (dict != nullptr) dict_abandon(dict);
    return give_up(NEW_DICT_CANT_WRITE);
  }
  for (const PlacedWord& w : words) {
    if (dict_insert_stored(reinterpret_cast<const uint8_t*>(w.stored.c_str()), w.flags, dict) != 0) {
      const int16_t why = dict_last_error(dict);
      dict_abandon(dict);
      if (why == DICT_ERR_BLOCK_LIMIT || why == DICT_ERR_LEVEL_LIMIT) return give_up(WRITE_TOO_MANY);
      return give_up(why == DICT_ERR_WORD ? static_cast<int>(WRITE_BAD_WORDS) : static_cast<int>(NEW_DICT_CANT_WRITE));
    }
  }
  const int32_t added = dict_word_count(dict);
  if (dict_close(dict) != 0) return give_up(NEW_DICT_CANT_WRITE);
  if (before >= 0) {
    const int finished = new_dictionary_finish(&nd, before + added);
    if (finished != NEW_DICT_DONE) return finished;
  } else {
    // The copy is checked while the caller's check of the file may still
    // run; then the counts must agree.
    int32_t found = -1;
    const int finished = new_dictionary_finish_counted(&nd, &found);
    before = original_words();
    if (before < 0) return finished != NEW_DICT_DONE ? static_cast<int>(WRITE_NOT_IN_PLACE) : give_up(WRITE_NOT_IN_PLACE);
    if (finished != NEW_DICT_DONE) return finished;
    if (found != before + added) return give_up(NEW_DICT_CANT_WRITE);
    r.words_before = before;
    r.words_after = before;
  }
  const int committed = new_dictionary_commit(&nd);
  if (committed == NEW_DICT_READ_ONLY) new_dictionary_abandon(&nd);
  if (committed == NEW_DICT_DONE) {
    r.added = added;
    r.words_after = before + added;
  }
  return committed;
}

}  // namespace tarn
