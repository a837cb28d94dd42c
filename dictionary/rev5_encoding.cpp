// The encoding test: every word decoded, classified and encoded again.

#include "dictionary/rev5_encoding.h"

#include <cstring>

#include "dictionary/rev5_check.h"
#include "words/words.h"
#include "language/language.h"

namespace {

// Whether the entry (`stored`, its WordFlags `value`) is one the current
// tables make: decoded to its displayed word, that word classifies to the
// same flags and the same StoredWord.
bool made_by_current_tables(const Language& language, const uint8_t* stored, int length, int16_t value) {
  uint8_t displayed[STORED_WORD_DISPLAY_SIZE];
  if (stored_word_display(language, stored, value, displayed) != 0) return false;
  uint8_t classified[2 * WORD_LIMIT];
  if (classify_word(language, displayed, classified, WORD_LIMIT) != value) return false;
  uint8_t again[STORED_WORD_MAX + 1];
  if (stored_word_make(language, classified, again) != 0) return false;
  return std::memcmp(again, stored, static_cast<size_t>(length) + 1) == 0;
}

struct Tally {
  const Language* language;
  Rev5EncodingCount count = {0, 0};
  bool until_first_miss = false;  // only whether all words pass is wanted
};

void visit(void* context, const uint8_t* stored, int length, int16_t value) {
  auto* tally = static_cast<Tally*>(context);
  const bool missed = tally->count.current < tally->count.words;
  tally->count.words++;
  // Once a word has failed, the answer is known; the walk goes on only to
  // check the rest of the tree.
  if (missed && tally->until_first_miss) return;
  if (made_by_current_tables(*tally->language, stored, length, value)) tally->count.current++;
}

// The file to test: a name, or an open descriptor.
struct FileToTest {
  bool by_name;
  const char* name;
  int fd;
};

int32_t tally_file(const FileToTest& file, Tally* tally) {
  if (!language_is_selected(*tally->language)) return REV5_CHECK_UNREADABLE;
  Rev5CheckResult result;
  const int16_t language = tally->language->record.language;
  if (file.by_name) return rev5_check_file(file.name, language, 0, &result, visit, tally);
  return rev5_check_descriptor(file.fd, language, 0, &result, visit, tally);
}

int32_t count(const Language& language, const FileToTest& file, Rev5EncodingCount* out) {
  Tally tally{&language};
  const int32_t words = tally_file(file, &tally);
  if (out != nullptr) *out = tally.count;
  return words;
}

int is_current(const Language& language, const FileToTest& file, int32_t* words_out) {
  Tally tally{&language};
  tally.until_first_miss = true;
  const int32_t words = tally_file(file, &tally);
  if (words_out != nullptr) *words_out = words < 0 ? 0 : words;
  if (words == REV5_CHECK_UNREADABLE) return -1;
  if (words <= 0) return 0;
  return tally.count.current == tally.count.words ? 1 : 0;
}

}  // namespace

int32_t rev5_encoding_count(const Language& language, const char* name, Rev5EncodingCount* out) {
  return count(language, FileToTest{true, name, -1}, out);
}

int32_t rev5_encoding_count_descriptor(const Language& language, int fd, Rev5EncodingCount* out) {
  return count(language, FileToTest{false, nullptr, fd}, out);
}

int rev5_encoding_is_current(const Language& language, const char* name, int32_t* words_out) {
  return is_current(language, FileToTest{true, name, -1}, words_out);
}

int rev5_encoding_is_current_descriptor(const Language& language, int fd, int32_t* words_out) {
  return is_current(language, FileToTest{false, nullptr, fd}, words_out);
}
