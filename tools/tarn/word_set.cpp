// What tarn says of words judged and written through the facade.

#include "tools/tarn/word_set.h"

#include <cstdio>
#include <cstring>

#include "format/rev5_layout.h"
#include "library/text.h"
#include "tools/tarn/voice.h"

std::string word_verdict_text(WordVerdict verdict, int16_t language) {
  switch (verdict) {
    case WordVerdict::stored:
      return "stored";
    case WordVerdict::empty:
      return "empty";
    case WordVerdict::holds_mark:
      return "not a word (it holds the byte 08)";
    case WordVerdict::too_long:
      return "too long (at most 31 characters)";
    case WordVerdict::long_form:
      return "too long (its stored form would pass 65 bytes)";
    case WordVerdict::not_a_word:
      return "not a word (nothing left once its periods and marks are set aside)";
    case WordVerdict::not_held:
      return "a character language " + std::to_string(language) + " cannot hold";
  }
  return "?";
}

std::string word_verdict_text(const tarn::Speller& speller, WordVerdict verdict, const std::string& word) {
  std::string text = word_verdict_text(verdict, speller.language());
  if (verdict != WordVerdict::not_held) return text;
  for (char c : word) {
    // The character alone between two letters: judged as the word judged
    // it, without the rest of the word.
    WordEntry ignored{std::string(), 0, 0};
    if (c != '\0' && speller.judge(std::string("a") + c + "a", &ignored) != WordVerdict::not_held) continue;
    const std::string utf8 = c == '\0' ? std::string(1, '\0') : text_to_utf8(std::string(1, c));
    uint32_t cp = static_cast<uint8_t>(utf8[0]);
    if (cp >= 0xC0 && utf8.size() >= 2) {
      const size_t n = cp >= 0xF0 ? 4 : cp >= 0xE0 ? 3 : 2;
      cp &= 0x3Fu >> (n - 1);
      for (size_t i = 1; i < n && i < utf8.size(); i++) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i]) & 0x3F);
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, " (U+%04X)", cp);
    return text + hex;
  }
  return text;
}

std::string word_write_failure(const tarn::Status& status, bool existed) {
  const std::string unchanged = existed ? "it is unchanged" : "it is not written";
  const int error = status.system_error;
  const std::string cause = error != 0 ? std::string(": ") + std::strerror(error) : std::string();
  switch (status.code) {
    case tarn::Code::ok:
      return "done";
    case tarn::Code::no_name:
      return "no temporary name beside it can be used; " + unchanged;
    case tarn::Code::cannot_create:
      return "the new dictionary cannot be created beside it" + cause + "; " + unchanged;
    case tarn::Code::exists:
      return "exists already (--force replaces it)";
    case tarn::Code::read_only:
      return "is read-only; it is unchanged";
    case tarn::Code::cannot_replace:
      return "cannot be replaced" + cause + "; " + unchanged;
    case tarn::Code::too_many:
      return "more words than a dictionary can hold: at most " + with_thousands(MAX_BLOCK_COUNT) + " blocks; " +
             unchanged;
    default:
      return "the new dictionary cannot be written" + (error != 0 ? cause : std::string(" (a full disk?)")) + "; " +
             unchanged;
  }
}
