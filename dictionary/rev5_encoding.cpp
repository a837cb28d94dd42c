// The encoding test: every word decoded, classified and encoded again.

#include "dictionary/rev5_encoding.h"

#include <cstring>

#include "dictionary/rev5_check.h"
#include "dictionary/words.h"
#include "language/language.h"

namespace {

// Whether the entry (`stored`, its WordFlags `value`) is one the current
// tables make: decoded to its displayed word, that word classifies to the
// same flags and the same StoredWord.
bool made_by_current_tables(const uint8_t* stored, int length, int16_t value) {
  uint8_t displayed[STORED_WORD_DISPLAY_SIZE];
  if (stored_word_display(stored, value, displayed) != 0) return false;
  uint8_t classified[2 * WORD_LIMIT];
  if (classify_word(displayed, classified, WORD_LIMIT) != value) return false;
  uint8_t again[STORED_WORD_MAX + 1];
  if (stored_word_make(classified, again) == 0) return false;
  return std::memcmp(again, stored, static_cast<size_t>(length) + 1) == 0;
}

void visit(void* context, const uint8_t* stored, int length, int16_t value) {
  auto* count = static_cast<Rev5EncodingCount*>(context);
  count->words++;
  if (made_by_current_tables(stored, length, value)) count->current++;
}

}  // namespace

int32_t rev5_encoding_count(const char* name, Rev5EncodingCount* out) {
  Rev5EncodingCount count = {0, 0};
  int32_t words = REV5_CHECK_UNREADABLE;
  if (language_is_selected()) {
    Rev5CheckResult result;
    words = rev5_check_file(name, current_language().language, 0, &result, visit, &count);
  }
  if (out != nullptr) *out = count;
  return words;
}

int rev5_encoding_is_current(const char* name) {
  Rev5EncodingCount count;
  const int32_t words = rev5_encoding_count(name, &count);
  if (words == REV5_CHECK_UNREADABLE) return -1;
  if (words <= 0) return 0;
  return count.current == count.words ? 1 : 0;
}
