// The language calls of the current-file readers, in one place.

#include "dictionary/word_codec.h"

#include "language/language.h"
#include "words/classify.h"
#include "words/stored_word.h"

bool word_codec_has_tables(int16_t language) { return language_builtin(language) != nullptr; }

uint8_t word_codec_lowest(int16_t language) {
  const Language* l = language_builtin(language);
  return l == nullptr ? 0 : static_cast<uint8_t>(l->descriptor.lowest_code & 0xFF);
}

int word_codec_stored(int16_t language, const char* word, uint8_t* stored, int16_t* flags) {
  const Language* l = language_builtin(language);
  if (l == nullptr) return -1;
  uint8_t classified[2 * WORD_LIMIT + 2];
  const int16_t f = classify_word(*l, reinterpret_cast<const uint8_t*>(word), classified, WORD_LIMIT);
  if (f < 0) return -1;
  if (stored_word_make(*l, classified, stored) != 0) return -1;
  *flags = f;
  return 0;
}

int word_codec_display(int16_t language, const uint8_t* stored, int16_t flags, char* out) {
  const Language* l = language_builtin(language);
  if (l == nullptr) {
    out[0] = 0;
    return -1;
  }
  return stored_word_display(*l, stored, flags, reinterpret_cast<uint8_t*>(out));
}
