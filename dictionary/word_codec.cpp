// The language calls of the current-file readers, in one place.

#include "dictionary/word_codec.h"

#include "language/language.h"
#include "words/classify.h"
#include "words/stored_word.h"

namespace {

// Makes the language's tables current; false when it has none.
bool use(int16_t language) {
  if (language_builtin_descriptor(language) == nullptr) return false;
  if (language_is_selected() && current_descriptor().language == language) return true;
  language_select_for_source(language);
  return language_is_selected() && current_descriptor().language == language;
}

}  // namespace

bool word_codec_select(int16_t language) { return use(language); }

bool word_codec_has_tables(int16_t language) { return language_builtin_descriptor(language) != nullptr; }

uint8_t word_codec_lowest(int16_t language) {
  const LanguageDescriptor* d = language_builtin_descriptor(language);
  return d == nullptr ? 0 : static_cast<uint8_t>(d->lowest_code & 0xFF);
}

int word_codec_stored(int16_t language, const char* word, uint8_t* stored, int16_t* flags) {
  if (!use(language)) return -1;
  uint8_t classified[2 * WORD_LIMIT + 2];
  const int16_t f = classify_word(reinterpret_cast<const uint8_t*>(word), classified, WORD_LIMIT);
  if (f < 0) return -1;
  if (stored_word_make(classified, stored) != 1) return -1;
  *flags = f;
  return 0;
}

int word_codec_display(int16_t language, const uint8_t* stored, int16_t flags, char* out) {
  if (!use(language)) {
    out[0] = 0;
    return -1;
  }
  return stored_word_display(stored, flags, reinterpret_cast<uint8_t*>(out));
}
