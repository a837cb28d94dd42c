// Judging words for a language, settling duplicates and writing the result
// as one new dictionary.

#include "tools/tarn/word_set.h"

#include <algorithm>

#include "dictionary/insert.h"
#include "dictionary/words/words.h"
#include "language/table_format.h"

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
  const int16_t flags = classify_word(bytes_of(word), classified, WORD_LIMIT);
  if (flags == -1) return WordVerdict::too_long;
  uint8_t stored[STORED_WORD_MAX + 1];
  if (stored_word_make(classified, stored) != 1) {
    return only_markers(classified) ? WordVerdict::not_a_word : WordVerdict::long_form;
  }
  // A character the language has no code for is stored under a code that
  // names no character: the word would not come back.
  uint8_t back[STORED_WORD_DISPLAY_SIZE];
  if (stored_word_display(stored, flags, back) != 0 || word != reinterpret_cast<const char*>(back)) {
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
      return "not a word (no letter or digit, only marks)";
    case WordVerdict::not_held:
      return "a character language " + std::to_string(language) + " cannot hold";
  }
  return "?";
}

std::string word_entry_display(const WordEntry& entry) {
  uint8_t back[STORED_WORD_DISPLAY_SIZE];
  if (stored_word_display(bytes_of(entry.stored), entry.flags, back) != 0) return std::string();
  return reinterpret_cast<const char*>(back);
}

void word_entries_settle(std::vector<WordEntry>* entries, bool keep_latest, DroppedVisitor dropped,
                         void* context) {
  std::vector<WordEntry>& e = *entries;
  std::sort(e.begin(), e.end(), [keep_latest](const WordEntry& a, const WordEntry& b) {
    const int c = stored_word_compare(bytes_of(a.stored), bytes_of(b.stored));
    if (c != 0) return c < 0;
    return keep_latest ? a.origin > b.origin : a.origin < b.origin;
  });
  // The first of each run of equal words is the one kept.
  size_t kept = 0;
  for (size_t i = 0; i < e.size(); i++) {
    if (i > 0 && !stored_less(e[kept - 1], e[i])) {
      if (dropped != nullptr) dropped(context, e[kept - 1], e[i]);
      continue;
    }
    if (kept != i) e[kept] = std::move(e[i]);
    kept++;
  }
  e.resize(kept);
}

int write_entries(NewDictionary* nd, TargetFile* file, const std::vector<WordEntry>& entries, NewTarget kind,
                  int16_t language);

int word_entries_write(const std::vector<WordEntry>& entries, const std::string& target, NewTarget kind,
                       int16_t language) {
  NewDictionary nd;
  TargetFile file;
  TargetOptions options;
  options.lock = true;
  options.may_be_absent = kind != NewTarget::replace;
  const int opened = target_open(target, options, &file);
  if (opened != TARGET_OK && opened != TARGET_ABSENT) {
    target_close(&file);
    return NEW_DICT_CANT_CREATE;
  }
  const int written = write_entries(&nd, &file, entries, kind, language);
  target_close(&file);
  return written;
}

int write_entries(NewDictionary* nd_, TargetFile* file, const std::vector<WordEntry>& entries, NewTarget kind,
                  int16_t language) {
  NewDictionary& nd = *nd_;
  const int begun = new_dictionary_begin(&nd, file, kind, TemporaryNaming::hidden, std::string(), language, DICT_APPEND);
  if (begun != NEW_DICT_DONE) return begun;
  for (const WordEntry& entry : entries) {
    if (dict_insert_stored(bytes_of(entry.stored), entry.flags, nd.dict) != 0) {
      new_dictionary_abandon(&nd);
      return NEW_DICT_CANT_WRITE;
    }
  }
  const int finished = new_dictionary_finish(&nd, static_cast<int32_t>(entries.size()));
  if (finished != NEW_DICT_DONE) return finished;
  const int committed = new_dictionary_commit(&nd);
  // A command asked to change a file either changes it or leaves nothing.
  if (committed == NEW_DICT_READ_ONLY) new_dictionary_abandon(&nd);
  return committed;
}

const char* word_write_failure(int status) {
  switch (status) {
    case NEW_DICT_NO_NAME:
      return "no temporary name beside it can be used";
    case NEW_DICT_CANT_CREATE:
      return "the new dictionary cannot be created beside it";
    case NEW_DICT_TARGET_EXISTS:
      return "exists already (--force replaces it)";
    case NEW_DICT_CANT_WRITE:
      return "the new dictionary cannot be written (a full disk, or more words than a dictionary holds)";
    case NEW_DICT_READ_ONLY:
      return "is read-only; it is unchanged";
    case NEW_DICT_CANT_REPLACE:
      return "cannot be replaced; it is unchanged";
    default:
      return "done";
  }
}
