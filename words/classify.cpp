// Word classification: one scan of the displayed word to judge its case,
// periods and characters, which also writes the folded word that is the
// classified form of most words; the others take a pass of their own.

#include "words/classify.h"

#include <cstring>

#include "words/display_form.h"

#include "language/char_tables.h"
#include "language/language.h"
#include "language/table_format.h"

namespace {

constexpr uint8_t PERIOD = '.';

struct Scan {
  int16_t length = 0;    // characters seen, a skipped leading I included
  int capitals = 0;
  bool no_small = true;
  bool inner_period = false;
  bool alternating = true;  // still "character, period, character, period, ..."
  bool literal = false;
};

}  // namespace

int16_t classify_word(const Language& language, const uint8_t* word, uint8_t* out, int16_t limit) {
  const uint8_t* class_table = language.descriptor.class_table;
  if (class_table == nullptr || word[0] == 0) return -1;

  Scan s;
  // The folded word without its periods, made along the scan, is the
  // classified word of most words; `quick` says whether it was made (a
  // scan of more than WORD_LIMIT characters leaves it to the pass below).
  uint8_t folded[WORD_LIMIT];
  int folded_length = 0;
  bool periods = false;
  const bool quick = limit <= WORD_LIMIT;
  const uint8_t* p = word;
  if (language.descriptor.leading_ij && word[0] == 'I') {
    // The I is judged here, not by the scan: before a small j the word
    // cannot be told by flags; before a capital J the J alone is counted.
    p++;
    s.length = 1;
    if (quick) folded[folded_length++] = CHAR_FOLD[static_cast<uint8_t>('I')];
    if (*p == 'j') {
      s.literal = true;
      s.alternating = false;
    } else if (*p != 'J') {
      s.capitals++;
    }
  }
  for (; *p != 0; p++) {
    // Stopping at the limit gives the same rejection as the length test
    // below, and bounds the scan.
    if (s.length >= limit) return -1;
    s.length++;
    uint8_t c = *p;
    // Most characters are small letters of the language: they end a run of
    // capitals only, and (never being a period) break the alternation at an
    // even position. The rest take the full judgement below.
    if ((CHAR_FLAGS[c] & (CF_LOWER | CF_UPPER | CF_INNER)) == CF_LOWER && (class_table[c] & CLASS_WORD) != 0) {
      s.no_small = false;
      if ((s.length & 1) == 0) s.alternating = false;
      // A small letter folds to itself.
      if (quick) folded[folded_length++] = c;
      continue;
    }
    if (c == LITERAL_MARK) return -1;
    if (quick) {
      if (c == PERIOD) {
        periods = true;
      } else {
        folded[folded_length++] = CHAR_FOLD[c];
      }
    }
    if ((class_table[c] & CLASS_WORD) == 0) {
      s.literal = true;
      s.alternating = false;
      continue;
    }
    if (CHAR_FLAGS[c] & CF_UPPER) s.capitals++;
    if (CHAR_FLAGS[c] & CF_LOWER) s.no_small = false;
    if (c == PERIOD && p[1] != 0) s.inner_period = true;
    bool odd = (s.length & 1) != 0;
    if (odd ? c == PERIOD : c != PERIOD) s.alternating = false;
  }
  if (s.length >= limit) return -1;

  uint8_t last = p[-1];
  int16_t flags;
  if (s.inner_period && s.alternating && last == PERIOD) {
    flags = WF_ABBREV;
  } else {
    flags = (s.literal || s.inner_period) ? WF_LITERAL : 0;
    if (last == PERIOD) flags |= WF_PERIOD;
  }
  if (s.no_small && s.capitals > 0) {
    flags |= WF_UPPER;
  } else if ((CHAR_FLAGS[word[0]] & CF_UPPER) && s.capitals == 1) {
    flags |= WF_CAPITAL;
  } else if (s.capitals == 0) {
    flags |= WF_LOWER;
  } else {
    flags |= WF_LITERAL;
  }

  bool literal = (flags & WF_LITERAL) != 0;
  uint8_t* o = out;
  if (quick && (!literal || !periods)) {
    // The periods left out, or none there to keep: the folded word as the
    // scan made it.
    std::memcpy(o, folded, static_cast<size_t>(folded_length));
    o += folded_length;
  } else {
    for (const uint8_t* q = word; CHAR_FOLD[*q] != 0; q++) {
      uint8_t f = CHAR_FOLD[*q];
      if (f == PERIOD && !literal) continue;
      *o++ = f;
    }
  }
  if (literal) {
    flags &= WF_LITERAL | WF_PERIOD;
    bool period = (flags & WF_PERIOD) != 0;
    if (period) o--;
    *o++ = LITERAL_MARK;
    for (const uint8_t* q = word; *q != 0; q++) *o++ = *q;
    if (period) o--;
  }
  *o = 0;
  return flags;
}

void word_display_form(const Language& language, const uint8_t* word, int16_t flags, uint8_t* out) {
  // Classification counts a leading IJ as one capital where the language
  // says so: the I is written here, the J as the capital of what follows.
  if (!(flags & WF_LITERAL) && (flags & WF_CASE) == WF_CAPITAL && language.descriptor.leading_ij &&
      word[0] == 'i' && word[1] == 'j') {
    *out++ = 'I';
    if (flags & WF_ABBREV) *out++ = PERIOD;
    word++;
  }
  display_form(word, static_cast<uint16_t>(flags), SYSTEM_CASE, out);
}
