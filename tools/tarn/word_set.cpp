// Judging words for a language, settling duplicates and writing the result
// as one new dictionary.

#include "tools/tarn/word_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format/status.h"
#include "format/rev5_layout.h"
#include "dictionary/insert.h"
#include "words/classify.h"
#include "words/words.h"
#include "language/table_format.h"
#include "tools/lib/word_lists.h"
#include "tools/tarn/text.h"
#include "tools/tarn/voice.h"

namespace {

const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.c_str()); }

// Whether the coded part of the classified word `classified` (before a
// literal tail) holds nothing but the markers 4 to 6: such a word has no
// StoredWord of its own.
bool only_markers(const uint8_t* classified) {
  for (const uint8_t* p = classified; *p != 0 && *p != LITERAL_MARK; p++) {
    if (*p < 4 || *p > 6) return false;
  }
  return true;
}

bool stored_less(const WordEntry& a, const WordEntry& b) {
  return stored_word_compare(bytes_of(a.stored), bytes_of(b.stored)) < 0;
}

}  // namespace

WordVerdict word_judge(const std::string& word, WordEntry* entry) {
  if (word.empty()) return WordVerdict::empty;
  // A NUL ends the engine's strings; the word would lose its tail.
  if (word.find('\0') != std::string::npos) return WordVerdict::not_held;
  if (word.find(static_cast<char>(LITERAL_MARK)) != std::string::npos) return WordVerdict::holds_mark;
  uint8_t classified[2 * WORD_LIMIT];
  // A word of WORD_LIMIT bytes or more has at least that many characters.
  if (word.size() >= static_cast<size_t>(WORD_LIMIT)) return WordVerdict::too_long;
  const int16_t flags = classify_word(tool_language(), bytes_of(word), classified, WORD_LIMIT);
  if (flags == -1) return WordVerdict::too_long;
  // Not a word: once classification has set its periods aside, nothing but
  // the marks 4 to 6 (or nothing at all) is left to code, as for "." alone.
  // This is the very test the conversion's insertion makes, so every word
  // the conversion keeps is kept here; apostrophes, hyphens and periods
  // that stay in the word ("-", "'", "--", "...") are characters like any
  // other.
  if (only_markers(classified)) return WordVerdict::not_a_word;
  uint8_t stored[STORED_WORD_MAX + 1];
  if (stored_word_make(tool_language(), classified, stored) != 0) return WordVerdict::long_form;
  // A character the language has no code for is stored under a code that
  // names no character: the word would not come back.
  uint8_t back[STORED_WORD_DISPLAY_SIZE];
  if (stored_word_display(tool_language(), stored, flags, back) != 0 || word != reinterpret_cast<const char*>(back)) {
    return WordVerdict::not_held;
  }
  entry->stored = reinterpret_cast<const char*>(stored);
  entry->flags = flags;
  return WordVerdict::stored;
}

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

std::string word_verdict_text(WordVerdict verdict, int16_t language, const std::string& word) {
  std::string text = word_verdict_text(verdict, language);
  if (verdict != WordVerdict::not_held) return text;
  for (char c : word) {
    // The character alone between two letters: judged as the word judged
    // it, without the rest of the word.
    WordEntry ignored{std::string(), 0, 0};
    if (c != '\0' && word_judge(std::string("a") + c + "a", &ignored) != WordVerdict::not_held) continue;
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

std::string word_entry_display(const WordEntry& entry) {
  uint8_t back[STORED_WORD_DISPLAY_SIZE];
  if (stored_word_display(tool_language(), bytes_of(entry.stored), entry.flags, back) != 0) return std::string();
  return reinterpret_cast<const char*>(back);
}

bool word_flags_accept(int16_t flags, int16_t other) {
  if (flags == other) return true;
  if ((flags & WF_LITERAL) || (other & WF_LITERAL)) return false;
  // The periods must match; small letters accept more capitals than a
  // capital first letter, which accepts more than capitals alone.
  if ((flags & ~WF_CASE) != (other & ~WF_CASE)) return false;
  return (flags & WF_CASE) <= (other & WF_CASE);
}

SameWord same_word(const WordEntry& earlier, const WordEntry& later) {
  // A literal form's spelling is in its bytes: two of them are alike only
  // when the bytes are.
  const bool literal = (earlier.flags & WF_LITERAL) && (later.flags & WF_LITERAL);
  if (literal && earlier.stored != later.stored) return SameWord{true, true};
  if (word_flags_accept(earlier.flags, later.flags)) return SameWord{false, false};
  if (word_flags_accept(later.flags, earlier.flags)) return SameWord{true, false};
  return SameWord{true, true};
}

void word_entries_settle(std::vector<WordEntry>* entries, DroppedVisitor dropped, void* context) {
  std::vector<WordEntry>& e = *entries;
  std::sort(e.begin(), e.end(), [](const WordEntry& a, const WordEntry& b) {
    const int c = stored_word_compare(bytes_of(a.stored), bytes_of(b.stored));
    if (c != 0) return c < 0;
    return a.origin < b.origin;
  });
  // Each run of equal words folds into one entry, in the order of arrival;
  // the forms left out are named once the run's form is known.
  size_t kept = 0;
  size_t i = 0;
  while (i < e.size()) {
    size_t end = i + 1;
    size_t best = i;
    while (end < e.size() && !stored_less(e[i], e[end])) {
      if (same_word(e[best], e[end]).later_kept) best = end;
      end++;
    }
    if (dropped != nullptr) {
      for (size_t j = i; j < end; j++) {
        if (j == best) continue;
        const bool literal = (e[j].flags & WF_LITERAL) && (e[best].flags & WF_LITERAL);
        const bool accepted = word_flags_accept(e[best].flags, e[j].flags) && !(literal && e[j].stored != e[best].stored);
        dropped(context, e[best], e[j], !accepted);
      }
    }
    if (kept != best) e[kept] = std::move(e[best]);
    kept++;
    i = end;
  }
  e.resize(kept);
}

int64_t dictionary_blocks_at_least(int64_t words) {
  constexpr int64_t per_node = (BLOCK_SIZE - NODE_HEADER_SIZE) / ENTRY_MIN_SIZE;
  int64_t entries = words + 1;  // the sentinel
  int64_t blocks = 0;
  for (;;) {
    const int64_t nodes = (entries + per_node - 1) / per_node;
    blocks += nodes;
    if (nodes <= 1) return blocks;
    entries = nodes;
  }
}

SizeBound::SizeBound(int64_t max_blocks) {
  int64_t low = 0;
  int64_t high = max_blocks * ((BLOCK_SIZE - NODE_HEADER_SIZE) / ENTRY_MIN_SIZE) + 1;
  while (low < high) {
    const int64_t mid = low + (high - low) / 2;
    if (dictionary_blocks_at_least(mid) > max_blocks) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  too_many_ = low;
  next_look_ = too_many_;
}

bool SizeBound::passed(std::vector<WordEntry>* entries, DroppedVisitor dropped, void* context) {
  if (static_cast<int64_t>(entries->size()) < next_look_) return false;
  word_entries_settle(entries, dropped, context);
  const auto distinct = static_cast<int64_t>(entries->size());
  if (distinct >= too_many_) return true;
  next_look_ = distinct + too_many_;
  return false;
}

namespace {

// Gives the new dictionary up when the write is left by an exception.
struct Unfinished {
  NewDictionary* nd;
  ~Unfinished() {
    if (nd != nullptr) new_dictionary_abandon(nd);
  }
};

}  // namespace

int word_entries_write(const std::vector<WordEntry>& entries, TargetFile* target, NewTarget kind,
                       int16_t language) {
  NewDictionary nd;
  const int begun =
      new_dictionary_begin(&nd, target, kind, TemporaryNaming::hidden, std::string(), language, DICT_APPEND);
  if (begun != NEW_DICT_DONE) return begun;
  Unfinished unfinished{&nd};
  for (const WordEntry& entry : entries) {
    if (dict_insert_stored(bytes_of(entry.stored), entry.flags, nd.dict) != 0) {
      const int16_t why = dict_last_error(nd.dict);
      const int error = errno;
      unfinished.nd = nullptr;
      new_dictionary_abandon(&nd);
      errno = error;
      const bool full = why == DICT_ERR_BLOCK_LIMIT || why == DICT_ERR_LEVEL_LIMIT;
      return full ? static_cast<int>(WORD_WRITE_TOO_MANY) : static_cast<int>(NEW_DICT_CANT_WRITE);
    }
  }
  unfinished.nd = nullptr;
  const int finished = new_dictionary_finish(&nd, static_cast<int32_t>(entries.size()));
  if (finished != NEW_DICT_DONE) return finished;
  const int committed = new_dictionary_commit(&nd);
  // A command asked to change a file either changes it or leaves nothing.
  if (committed == NEW_DICT_READ_ONLY) new_dictionary_abandon(&nd);
  return committed;
}

std::string word_write_failure(int status, bool existed, int error) {
  const std::string unchanged = existed ? "it is unchanged" : "it is not written";
  const std::string cause = error != 0 ? std::string(": ") + std::strerror(error) : std::string();
  switch (status) {
    case NEW_DICT_NO_NAME:
      return "no temporary name beside it can be used; " + unchanged;
    case NEW_DICT_CANT_CREATE:
      return "the new dictionary cannot be created beside it" + cause + "; " + unchanged;
    case NEW_DICT_TARGET_EXISTS:
      return "exists already (--force replaces it)";
    case NEW_DICT_CANT_WRITE:
      return "the new dictionary cannot be written" + (error != 0 ? cause : std::string(" (a full disk?)")) + "; " +
             unchanged;
    case NEW_DICT_READ_ONLY:
      return "is read-only; it is unchanged";
    case NEW_DICT_CANT_REPLACE:
      return "cannot be replaced" + cause + "; " + unchanged;
    case WORD_WRITE_TOO_MANY:
      return "more words than a dictionary can hold: at most " + with_thousands(MAX_BLOCK_COUNT) + " blocks; " +
             unchanged;
    default:
      return "done";
  }
}
