// The decoding and display rules shared by the readers of revision 4 and of
// older language-4 revision 5 files.

#include "words/display_form.h"

#include <cstring>

#include "words/classify.h"
#include "language/char_tables.h"

namespace {

constexpr int KEY_BYTES = 2;

bool is_mark(uint8_t c) { return c >= 0x04 && c <= 0x07; }

}  // namespace

DisplayDecoder display_decoder(const DisplayCodes& codes) {
  DisplayDecoder d{};
  for (int code = 0; code < 256; code++) {
    DisplayStep& s = d.step[code];
    if (code >= codes.code_count) {
      s = DisplayStep{DisplayAction::refuse, 0};
      continue;
    }
    const uint8_t c = codes.code_table[2 * code];
    // The order of display_decode's tests: a written character first.
    if (codes.written(c)) {
      s = DisplayStep{codes.letter(c) ? DisplayAction::letter : DisplayAction::write, c};
    } else if (c == codes.repeat_char) {
      s = DisplayStep{DisplayAction::repeat, 0};
    } else if (c == codes.tail_char) {
      s = DisplayStep{DisplayAction::tail, 0};
    } else {
      s = DisplayStep{DisplayAction::drop, 0};
    }
  }
  return d;
}

int16_t display_decode(uint8_t* word, const DisplayDecoder& decoder) {
  if (word[0] == 0 || word[1] == 0) {
    word[0] = 0;
    return -1;
  }
  int last = -1;  // the letter a repeat writes again; none yet
  int w = 0;
  for (int r = KEY_BYTES; word[r] != 0; r++) {
    const DisplayStep s = decoder.step[word[r]];
    // Most codes are letters.
    if (s.action == DisplayAction::letter) {
      last = s.character;
      word[w++] = s.character;
      continue;
    }
    switch (s.action) {
      case DisplayAction::letter:
        last = s.character;
        word[w++] = s.character;
        break;
      case DisplayAction::write:
        word[w++] = s.character;
        break;
      case DisplayAction::drop:
        break;
      case DisplayAction::repeat:
        if (last < 0) {
          word[0] = 0;
          return -1;
        }
        word[w++] = static_cast<uint8_t>(last);
        break;
      case DisplayAction::tail: {
        size_t n = std::strlen(reinterpret_cast<const char*>(word + r + 1));
        std::memmove(word, word + r + 1, n);
        word[n] = 0;
        return 0;
      }
      case DisplayAction::refuse:
        word[0] = 0;
        return -1;
    }
  }
  word[w] = 0;
  return 0;
}

bool display_literal(const uint8_t* word, uint16_t flags, uint8_t* out) {
  if (!(flags & WF_LITERAL)) return false;
  size_t n = std::strlen(reinterpret_cast<const char*>(word));
  std::memcpy(out, word, n);
  if (flags & WF_PERIOD) out[n++] = '.';
  out[n] = 0;
  return true;
}

namespace {
uint8_t system_capital(uint8_t c) { return CHAR_UPPER[c]; }
uint8_t system_capital_small(uint8_t c) { return (CHAR_FLAGS[c] & CF_LOWER) ? CHAR_UPPER[c] : c; }
}  // namespace

const DisplayCase SYSTEM_CASE = {system_capital, system_capital_small};

void display_form(const uint8_t* word, uint16_t flags, const DisplayCase& rule, uint8_t* out) {
  if (display_literal(word, flags, out)) return;
  const int case_field = flags & WF_CASE;
  if ((flags & WF_ABBREV) == 0 && case_field != WF_UPPER) {
    // No periods between the characters and at most the first one
    // changed: the word as it is, its first character perhaps a capital.
    size_t n = std::strlen(reinterpret_cast<const char*>(word));
    std::memcpy(out, word, n);
    if (case_field == WF_CAPITAL && n > 0) out[0] = rule.capital_first(word[0]);
    if (flags & WF_PERIOD) out[n++] = '.';
    out[n] = 0;
    return;
  }
  auto put = [&](uint8_t c) {
    *out++ = c;
    if ((flags & WF_ABBREV) && !is_mark(c)) *out++ = '.';
  };
  const uint8_t* p = word;
  if (case_field == WF_CAPITAL && *p != 0) put(rule.capital_first(*p++));
  for (; *p != 0; p++) put(case_field == WF_UPPER ? rule.capital_all(*p) : *p);
  if (flags & WF_PERIOD) *out++ = '.';
  *out = 0;
}
