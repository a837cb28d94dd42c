// The StoredWord builder: the key and codes of the word without its
// markers, then the markers merged back in front of the codes they mark.

#include "words/stored_word.h"

#include <cstring>

#include "words/bucket_key.h"
#include "format/status.h"
#include "language/language.h"
#include "language/table_format.h"

namespace {

constexpr uint8_t FIRST_MARKER = 4;  // the classified word's bytes 4, 5, 6 ...
constexpr uint8_t LAST_MARKER = 6;
constexpr uint8_t MARKER_SHIFT = 3;  // ... become the codes 1, 2, 3

bool is_marker(uint8_t b) { return b >= FIRST_MARKER && b <= LAST_MARKER; }

int refuse(int16_t code) { return code; }

// Whether `code` is a continuation code: its pair has no character of its
// own (character byte 11) and it is not the unknown pair (11, 11).
bool is_continuation(const LanguageDescriptor& d, uint8_t code) {
  return code != d.unknown_code && code < d.code_count && d.code_table[2 * code] == NO_CLASS;
}

}  // namespace

int stored_word_make(const Language& language, const uint8_t* word, uint8_t* out) {
  if (!encode_language_ready(language)) return refuse(DICT_ERR_LANGUAGE);

  int length = 0;
  bool marked = false;
  while (length <= CLASSIFIED_WORD_MAX && word[length] != 0) marked |= is_marker(word[length++]);
  if (length == 0 || length > CLASSIFIED_WORD_MAX) return refuse(DICT_ERR_WORD);
  // Without markers the StoredWord is the key and codes themselves (the
  // merge below would copy them as they are), encoded straight into `out`,
  // which encode_word leaves untouched when it refuses.
  if (!marked) {
    if (word[0] == LITERAL_MARK || encode_word(language, word, out) == nullptr) return refuse(DICT_ERR_WORD);
    return 0;
  }

  // The copy without markers: the coded part loses them, the literal tail
  // (from LITERAL_MARK on) is the exact spelling and keeps every byte.
  uint8_t plain[CLASSIFIED_WORD_MAX + 1];
  int n = 0;
  int i = 0;
  bool has_character = false;
  for (; i < length && word[i] != LITERAL_MARK; i++) {
    if (is_marker(word[i])) continue;
    plain[n++] = word[i];
    has_character = true;
  }
  // Nothing but markers would give the sentinel's StoredWord.
  if (!has_character) return refuse(DICT_ERR_WORD);
  for (; i < length; i++) plain[n++] = word[i];
  plain[n] = 0;

  uint8_t encoded[STORED_WORD_MAX + 1];
  if (encode_word(language, plain, encoded) == nullptr) return refuse(DICT_ERR_WORD);

  const LanguageDescriptor& d = language.descriptor;
  uint8_t merged[STORED_WORD_MAX + 1];
  int m = 0;
  bool overflow = false;
  auto put = [&](uint8_t b) {
    if (m < STORED_WORD_MAX) {
      merged[m++] = b;
    } else {
      overflow = true;
    }
  };
  put(encoded[0]);
  put(encoded[1]);
  const uint8_t* code = encoded + 2;
  // Code 4 inside the coded part can only be LITERAL_CODE (no coded
  // character is the byte 8), so the coded part's codes end there.
  auto coded_left = [&]() { return *code != 0 && *code != LITERAL_CODE; };
  for (i = 0; i < length && word[i] != LITERAL_MARK; i++) {
    if (is_marker(word[i])) {
      put(static_cast<uint8_t>(word[i] - MARKER_SHIFT));
      continue;
    }
    if (coded_left()) put(*code++);
    if (coded_left() && is_continuation(d, *code)) put(*code++);
  }
  // LITERAL_CODE and the exact spelling, if the word has them.
  while (*code != 0) put(*code++);
  if (overflow) return refuse(DICT_ERR_WORD);

  merged[m] = 0;
  std::memcpy(out, merged, static_cast<size_t>(m) + 1);
  return 0;
}

int stored_word_display(const Language& language, const uint8_t* stored, int16_t flags, uint8_t* out) {
  out[0] = 0;
  if (!encode_language_ready(language)) return -1;
  int length = 0;
  while (length <= STORED_WORD_MAX && stored[length] != 0) length++;
  if (length < 2 || length > STORED_WORD_MAX) return -1;

  uint8_t word[STORED_WORD_MAX + 1];
  int n = 0;
  if (flags & WF_LITERAL) {
    // The exact spelling follows LITERAL_CODE; the codes before it only
    // place the word, and may be the unknown code of any character.
    const uint8_t* code = stored + 2;
    while (*code != 0 && *code != LITERAL_CODE) code++;
    if (*code == 0) return -1;
    for (code++; *code != 0; code++) word[n++] = *code;
  } else {
    const LanguageDescriptor& d = language.descriptor;
    uint8_t last = 0;  // the last character, markers passed over as the codes were made
    for (const uint8_t* code = stored + 2; *code != 0; code++) {
      const uint8_t c = *code;
      if (c >= FIRST_MARKER - MARKER_SHIFT && c <= LAST_MARKER - MARKER_SHIFT) {
        word[n++] = static_cast<uint8_t>(c + MARKER_SHIFT);
        continue;
      }
      if (c == LITERAL_CODE || c >= d.code_count || c == d.unknown_code) return -1;
      uint8_t character = d.code_table[2 * c];
      // A pair without a character continues the character before it.
      if (character == NO_CLASS) {
        if (last == 0) return -1;
        continue;
      }
      if (character == REPEAT_MARK) {
        if (last == 0) return -1;
        character = last;
      }
      word[n++] = character;
      last = character;
    }
  }
  word[n] = 0;
  word_display_form(language, word, flags, out);
  return 0;
}
