// Bucket keys and code strings. Every area is a fixed array of the size the
// header gives, and every write into it is checked against that size.

#include "words/bucket_key.h"

#include <bit>
#include <cstring>

#include "format/rev5_layout.h"
#include "language/char_tables.h"
#include "language/code_lookup.h"
#include "language/key_index.h"
#include "language/language.h"
#include "language/rule_steps.h"
#include "language/table_format.h"

namespace {

bool is_word_char(const LanguageDescriptor& d, uint8_t c) { return (d.class_table[c] & CLASS_WORD) != 0; }

// Appends bytes to a rewritten form, keeping room for its final 0. Once a
// byte does not fit, the form is cut back to its last whole pair (or to the
// end of the coded pairs, if the literal tail overflowed).
struct FormWriter {
  uint8_t* out;
  int length = 0;
  int pairs_end = -1;  // set when the pair (8, 11) begins
  bool full = false;

  void put(uint8_t b) {
    if (length < REWRITTEN_SIZE - 1) {
      out[length++] = b;
    } else {
      full = true;
    }
  }
  void pair(uint8_t character, uint8_t class_byte) {
    if (length + 2 <= REWRITTEN_SIZE - 1) {
      out[length] = character;
      out[length + 1] = class_byte;
      length += 2;
      return;
    }
    put(character);
    put(class_byte);
  }
  int finish() {
    if (full) {
      length = pairs_end >= 0 ? pairs_end : (length & ~1);
    }
    out[length] = 0;
    return full ? -1 : 0;
  }
};

// Builds the working text; *tail is set to the literal tail (the byte after
// LITERAL_MARK) or to nullptr.
int build_working_text(const LanguageDescriptor& d, const uint8_t* text, uint8_t* out, const uint8_t** tail) {
  int n = 0;
  out[n++] = START_MARK;
  const uint8_t* p = text;
  for (; *p != 0 && *p != LITERAL_MARK; p++) {
    if (n == WORKING_TEXT_SIZE - 2) {
      out[0] = 0;
      return -1;
    }
    uint8_t c = *p;
    if (!is_word_char(d, c)) {
      uint8_t f = CHAR_FOLD[c];
      c = is_word_char(d, f) ? f : CHAR_BASE[c];
    }
    out[n++] = c;
  }
  out[n++] = END_MARK;
  out[n] = 0;
  *tail = *p == LITERAL_MARK ? p + 1 : nullptr;
  return 0;
}

// The rewrite of a working text into `w` (a FormWriter, or anything that
// takes its pairs and bytes as one does), rule by rule.
template <typename Writer>
void rewrite_text(const Language& language, const uint8_t* text, Writer& w) {
  const LanguageDescriptor& d = language.descriptor;
  const RuleSteps& steps = language.rule_steps;
  // What every position reads, in locals: the form's bytes are written
  // through a byte pointer, which could alias the language and would make
  // each position read them again.
  const bool ready = steps.ready;
  const uint8_t* const trie_value = d.trie_value;
  const uint8_t* const rule_strings = d.rule_strings;
  const int bank2_offset = d.bank2_offset;
  int cur = 0;
  while (text[cur] != 0 && text[cur] != END_MARK) {
    // Longest rule from the cursor: the last cell with a value on the walk.
    int cell = 0;
    int match_length = 0;
    int value = NO_RULE;
    int i = 0;
    if (ready) {
      // The first two steps in one look-up; a 0 byte's column leads
      // nowhere, so the text's end stops them as it stops the walk.
      const RuleStart& first = steps.start[steps.column[text[cur]]][steps.column[text[cur + 1]]];
      cell = first.cell;
      match_length = first.match_length;
      value = first.value;
      i = first.steps == 2 ? 2 : -1;
    }
    for (; i >= 0 && text[cur + i] != 0; i++) {
      // One step: from the derived table, or from the trie arrays.
      int next = ready ? rule_step(steps, cell, text[cur + i])
                             : trie_child(d.trie_base, d.trie_check, d.trie_size, cell, text[cur + i]);
      if (next <= 0) break;
      cell = next;
      if (trie_value[cell] != NO_RULE) {
        match_length = i + 1;
        value = trie_value[cell];
      }
    }

    if (match_length == 0) {
      if (text[cur] != START_MARK) w.pair(text[cur], NO_CLASS);
      cur++;
    } else if (value < FIRST_STRING_RULE) {
      int m = match_length;
      if (text[cur] == START_MARK) {
        cur++;
        m--;
      }
      w.pair(text[cur], static_cast<uint8_t>(value + 16));
      if (text[cur] != 0) cur++;
      if (m == 2 && text[cur] != END_MARK && text[cur] != 0) {
        w.pair(REPEAT_MARK, NO_CLASS);
        cur++;
      }
    } else {
      int offset = value - FIRST_STRING_RULE + (match_length == 2 ? 0 : bank2_offset);
      const uint8_t* s = rule_strings + offset;
      if (s[0] >= 'A') {
        for (; *s != 0; s++) w.put(*s);
        cur += match_length;
      } else {
        for (int i = 0; i < match_length; i++) {
          uint8_t b = text[cur];
          uint8_t class_byte = *s != 0 ? *s : NO_CLASS;
          if (b == START_MARK) {
            cur++;
          } else if (b == END_MARK) {
            // No class string belongs to a key that ends in END_MARK; were
            // there one, its byte is used up without breaking the pairs.
            if (*s != 0) s++;
          } else {
            w.pair(b, class_byte);
            if (*s != 0) s++;
            cur++;
          }
        }
      }
    }
  }
}

int rewrite(const Language& language, const uint8_t* text, uint8_t* out) {
  uint8_t working[WORKING_TEXT_SIZE];
  const uint8_t* tail = nullptr;
  FormWriter w{out};
  if (build_working_text(language.descriptor, text, working, &tail) != 0) {
    out[0] = 0;
    return -1;
  }
  rewrite_text(language, working, w);
  if (tail != nullptr) {
    w.pairs_end = w.full ? (w.length & ~1) : w.length;
    w.pair(LITERAL_MARK, NO_CLASS);
    for (const uint8_t* p = tail; *p != 0 && !w.full; p++) w.put(*p);
  }
  return w.finish();
}

// The letter string of the second pass: the character bytes of the first
// form's pairs, accents taken off, a REPEAT_MARK as the letter before again.
void second_pass_letters(const uint8_t* rewritten, uint8_t* letters) {
  int n = 0;
  uint8_t last = 0;
  for (const uint8_t* p = rewritten; p[0] != 0 && p[0] != LITERAL_MARK && p[1] != 0; p += 2) {
    if (n == LETTER_STRING_SIZE - 1) break;
    uint8_t a = p[0];
    if (a == NO_CLASS) continue;
    if (a == REPEAT_MARK) {
      if (last != 0) letters[n++] = last;
      continue;
    }
    last = CHAR_BASE[a];
    letters[n++] = last;
  }
  letters[n] = 0;
}

int compare_unsigned(const uint8_t* a, const uint8_t* b) {
  while (*a != 0 && *a == *b) {
    a++;
    b++;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

// The class string, one pair at a time. The step takes no branch on the
// class bytes, which follow the sounds of the word and would be guessed
// wrong half the time: the byte is stored in any case and counted only when
// appended (the string's 0 or the next byte takes its place otherwise), and
// the tests are masks, not conditions.
struct ClassStep {
  uint8_t* out;
  bool key_letters;
  int n = 0;
  uint32_t last_class = 17;
  uint32_t last_character = 0;

  void pair(uint32_t a, uint32_t k) {
    last_character = a != NO_CLASS ? a : last_character;
    // 16 and 25 are appended as they are; a sound class 17 to 24 other than
    // the last one is a new sound, appended (as its class or its letter)
    // unless it is the vowels' 24.
    const uint32_t plain = static_cast<uint32_t>(k == 16) | static_cast<uint32_t>(k == 25);
    const uint32_t sound = static_cast<uint32_t>(k - 17 <= 7) & static_cast<uint32_t>(k != last_class);
    last_class = sound != 0 ? k : last_class;
    const uint32_t sounded = sound & static_cast<uint32_t>(k != 24);
    const uint32_t letter = key_letters ? last_character : k;
    const uint32_t append = (k & (0 - plain)) | (letter & (0 - sounded));
    out[n] = static_cast<uint8_t>(append);
    n += static_cast<int>(static_cast<uint32_t>(append != 0) & static_cast<uint32_t>(n < CLASS_STRING_SIZE - 1));
  }
  void finish() { out[n] = 0; }
};

// The class string of a rewritten form, for a descriptor known to be usable.
void class_string(const Language& language, const uint8_t* rewritten, uint8_t* out) {
  const LanguageDescriptor& d = language.descriptor;
  const uint8_t* pairs = rewritten;
  uint8_t second[REWRITTEN_SIZE];
  if (d.second_pass) {
    uint8_t letters[LETTER_STRING_SIZE];
    second_pass_letters(rewritten, letters);
    // A second form that does not fit keeps its whole pairs, which is all
    // the class string needs.
    rewrite(language, letters, second);
    pairs = second;
  }

  ClassStep step{out, d.key_letters};
  for (const uint8_t* p = pairs; p[0] != 0 && p[0] != LITERAL_MARK && p[1] != 0; p += 2) step.pair(p[0], p[1]);
  step.finish();
}

// The position of the greatest key string not greater than `class_string`
// (0 when none is), by halving over the keys from `lo` (one known not to be
// greater, or -1) to `hi`.
int greatest_key_not_above(const LanguageDescriptor& d, const uint8_t* class_string, int lo, int hi) {
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (compare_unsigned(class_string, d.key_table[mid]) >= 0) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo < 0 ? 0 : lo;
}

// The position of the greatest key string not greater than `class_string`,
// whose first 8 bytes as key_head gives them are `head`: with the key index,
// among the keys that begin with its first two bytes (or its first byte),
// those that begin with smaller ones being below it.
int find_bucket(const Language& language, const uint8_t* class_string, uint64_t head) {
  const LanguageDescriptor& d = language.descriptor;
  const KeyIndex& index = language.key_index;
  if (!index.ready) return greatest_key_not_above(d, class_string, 0, d.key_count - 1);
  const uint8_t first = class_string[0];
  if (!index.pairs_ready) {
    return greatest_key_not_above(d, class_string, index.from[first] - 1, index.from[first + 1] - 1);
  }
  const uint8_t second = first == 0 ? 0 : class_string[1];
  const int16_t* const row = index.below[index.slot[first]];
  const int t = index.slot[second];
  const int lo = row[t];
  const int hi = row[(t + 1) & ~1];
  if (!index.heads_ready) return greatest_key_not_above(d, class_string, lo - 1, hi - 1);
  // The keys from lo on that are not above the string, by their heads: a
  // smaller head is below it, a greater one above, and an equal one (the
  // string begins with the key's 8 bytes) needs the rest compared.
  const uint64_t* const heads = index.head;
  int below = lo;
  for (int i = lo; i < hi; i++) {
    below += heads[i] < head || (heads[i] == head && compare_unsigned(class_string, d.key_table[i]) >= 0);
  }
  return below == 0 ? 0 : below - 1;
}

int find_bucket(const Language& language, const uint8_t* class_string) {
  return find_bucket(language, class_string, key_head(class_string));
}

// key_head of a class string in a buffer of CLASS_STRING_SIZE bytes that
// are 0 from its end on.
uint64_t padded_head(const uint8_t* class_string) {
  uint64_t v;
  std::memcpy(&v, class_string, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// The two BucketKey bytes of bucket `index`, and a 0 byte.
void bucket_bytes(const LanguageDescriptor& d, int index, uint8_t* out) {
  uint8_t lowest = static_cast<uint8_t>(d.lowest_code & 0xFF);
  out[0] = static_cast<uint8_t>(index / d.code_radix + lowest);
  out[1] = static_cast<uint8_t>(index % d.code_radix + lowest);
  out[2] = 0;
}

// The code of a pair: from the lookup derived when the language was
// selected, or by a scan of the code table where there is none.
uint8_t code_of(const LanguageDescriptor& d, const CodeLookup& lookup, uint8_t a, uint8_t k) {
  if (lookup.ready) return code_lookup_find(lookup, a, k);
  for (int i = 0; i < d.code_count; i++) {
    if (d.code_table[2 * i] == a && d.code_table[2 * i + 1] == k) return static_cast<uint8_t>(i);
  }
  return static_cast<uint8_t>(d.unknown_code);
}

// Replaces a rewritten form by its code string; returns the string's length.
int codes_in_place(const Language& language, uint8_t* rewritten) {
  const LanguageDescriptor& d = language.descriptor;
  // Each pair becomes one byte, so the write position never passes the
  // read position.
  int r = 0;
  int w = 0;
  while (rewritten[r] != 0 && rewritten[r + 1] != 0) {
    uint8_t a = rewritten[r];
    rewritten[w++] = code_of(d, language.lookup, a, rewritten[r + 1]);
    r += 2;
    if (a == LITERAL_MARK) {
      while (rewritten[r] != 0) rewritten[w++] = rewritten[r++];
      break;
    }
  }
  rewritten[w] = 0;
  return w;
}

// What class_and_codes_in_place makes of the rewritten form, made from its
// pairs as the rewrite gives them, so that no form is written and read
// again: the class string, and the code string (after the two key bytes) in
// `codes`. It takes only forms that class_and_codes_in_place reads pair by
// pair to their end: where a pair holds a 0 byte or LITERAL_MARK, or the
// bytes do not fall into whole pairs, `unsure` is set and the form must be
// made the usual way. A code string too long for a StoredWord sets
// `too_long`; a form too long for REWRITTEN_SIZE has one (each code stands
// for at most two of its bytes), so nothing else need watch its length.
struct CodeWriter {
  static constexpr int CODES_MAX = STORED_WORD_MAX - 2;

  ClassStep step;
  const uint8_t* column;
  const uint8_t (*codes_of)[256];
  uint8_t* codes;  // CODES_MAX + 1 bytes
  int w = 0;
  int half = -1;  // a byte put without its pair's second
  bool unsure = false;
  bool too_long = false;

  void code(uint8_t b) {
    if (w < CODES_MAX) {
      codes[w++] = b;
    } else {
      too_long = true;
    }
  }
  void pair(uint8_t a, uint8_t k) {
    unsure |= half >= 0 || a == 0 || k == 0 || a == LITERAL_MARK;
    step.pair(a, k);
    code(codes_of[column[k]][a]);
  }
  void put(uint8_t b) {
    if (half < 0) {
      half = b;
    } else {
      const uint8_t a = static_cast<uint8_t>(half);
      half = -1;
      pair(a, b);
    }
  }
};

// encode_word by a CodeWriter, for a language without a second pass whose
// code lookup is ready. 1 with the result in *result (nullptr when the word
// has none); 0 when the form must be made the usual way.
int encode_by_pairs(const Language& language, const uint8_t* word, uint8_t* out, uint8_t** result) {
  uint8_t working[WORKING_TEXT_SIZE];
  const uint8_t* tail = nullptr;
  *result = nullptr;
  if (build_working_text(language.descriptor, word, working, &tail) != 0) return 1;
  // Zeroed, so that the bytes after the class string's end are 0 and its
  // first 8 make its head as they are.
  uint8_t class_bytes[CLASS_STRING_SIZE] = {};
  uint8_t stored[2 + CodeWriter::CODES_MAX + 1];
  CodeWriter c{ClassStep{class_bytes, language.descriptor.key_letters}, language.lookup.column, language.lookup.codes,
               stored + 2};
  rewrite_text(language, working, c);
  if (c.unsure || c.half >= 0) return 0;
  c.step.finish();
  if (tail != nullptr) {
    c.code(language.lookup.codes[language.lookup.column[NO_CLASS]][LITERAL_MARK]);
    for (const uint8_t* p = tail; *p != 0 && !c.too_long; p++) c.code(*p);
  }
  if (c.too_long) return 1;
  const int index = find_bucket(language, class_bytes, padded_head(class_bytes));
  uint8_t key[BUCKET_KEY_SIZE];
  bucket_bytes(language.descriptor, index, key);
  stored[0] = key[0];
  stored[1] = key[1];
  stored[2 + c.w] = 0;
  std::memcpy(out, stored, static_cast<size_t>(2 + c.w + 1));
  *result = out + 2 + c.w;
  return 1;
}

// The class string of a form made by one rewrite (a language without a
// second pass) and its code string in place of the form, in one pass over
// its pairs: what class_string and codes_in_place make one after the
// other. Each pair's class step reads it before its code is written, at a
// position never past it. Returns the code string's length.
int class_and_codes_in_place(const Language& language, uint8_t* form, uint8_t* class_out) {
  const LanguageDescriptor& d = language.descriptor;
  // The lookup's parts in locals: the stores below are of bytes, which
  // could alias anything, and would make every pair read them again.
  const CodeLookup& lookup = language.lookup;
  const bool direct = lookup.ready;
  const uint8_t* const column = lookup.column;
  const uint8_t(*const codes)[256] = lookup.codes;
  auto code = [&](uint8_t a, uint8_t k) { return direct ? codes[column[k]][a] : code_of(d, lookup, a, k); };
  ClassStep step{class_out, d.key_letters};
  int r = 0;
  int w = 0;
  while (form[r] != 0 && form[r + 1] != 0) {
    const uint8_t a = form[r];
    const uint8_t k = form[r + 1];
    r += 2;
    if (a == LITERAL_MARK) {
      // The class string ends before the literal tail; the codes take it
      // as it is.
      form[w++] = code(a, k);
      while (form[r] != 0) form[w++] = form[r++];
      break;
    }
    step.pair(a, k);
    form[w++] = code(a, k);
  }
  step.finish();
  form[w] = 0;
  return w;
}

}  // namespace

bool encode_language_ready(const Language& language) { return language.encodable; }

int phonetic_working_text(const Language& language, const uint8_t* text, uint8_t* out) {
  if (!encode_language_ready(language)) {
    out[0] = 0;
    return -1;
  }
  const uint8_t* tail = nullptr;
  return build_working_text(language.descriptor, text, out, &tail);
}

int phonetic_rewrite(const Language& language, const uint8_t* text, uint8_t* out) {
  if (!encode_language_ready(language)) {
    out[0] = 0;
    return -1;
  }
  return rewrite(language, text, out);
}

int bucket_class_string(const Language& language, const uint8_t* rewritten, uint8_t* out) {
  if (!encode_language_ready(language)) return -1;
  class_string(language, rewritten, out);
  return 0;
}

int bucket_index(const Language& language, const uint8_t* class_string) {
  if (!encode_language_ready(language)) return -1;
  return find_bucket(language, class_string);
}

int lookup_bucket(const Language& language, const uint8_t* class_string, uint8_t* out) {
  if (!encode_language_ready(language)) return -1;
  const LanguageDescriptor& d = language.descriptor;
  bucket_bytes(d, find_bucket(language, class_string), out);
  return 0;
}

int compute_bucket_key(const Language& language, const uint8_t* rewritten, uint8_t* out) {
  uint8_t class_string[CLASS_STRING_SIZE];
  if (bucket_class_string(language, rewritten, class_string) != 0) return -1;
  return lookup_bucket(language, class_string, out);
}

int encode_codes(const Language& language, uint8_t* rewritten) {
  if (!encode_language_ready(language)) return -1;
  codes_in_place(language, rewritten);
  return 0;
}

uint8_t* encode_word(const Language& language, const uint8_t* word, uint8_t* out) {
  // One check of the descriptor serves every step below.
  if (!encode_language_ready(language)) return nullptr;
  const LanguageDescriptor& d = language.descriptor;
  uint8_t* result;
  if (!d.second_pass && language.lookup.ready && encode_by_pairs(language, word, out, &result) != 0) return result;
  uint8_t form[REWRITTEN_SIZE];
  // Zeroed, so that the bytes after the class string's end are 0 and its
  // first 8 make its head as they are.
  uint8_t class_bytes[CLASS_STRING_SIZE] = {};
  if (rewrite(language, word, form) != 0) return nullptr;
  int codes;
  if (d.second_pass) {
    class_string(language, form, class_bytes);
    codes = codes_in_place(language, form);
  } else {
    codes = class_and_codes_in_place(language, form, class_bytes);
  }
  const int index = find_bucket(language, class_bytes, padded_head(class_bytes));
  if (2 + codes > STORED_WORD_MAX) return nullptr;
  bucket_bytes(d, index, out);
  std::memcpy(out + 2, form, static_cast<size_t>(codes) + 1);
  return out + 2 + codes;
}
