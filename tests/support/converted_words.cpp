// The words of converted dictionaries, through the engine's own reader.

#include "support/converted_words.h"

#include "dictionary/dict.h"
#include "dictionary/rev5_check.h"
#include "words/words.h"
#include "driver/convert.h"
#include "language/language.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

namespace {

struct Collected {
  std::multiset<std::string>* words;
  std::string* error;
};

void collect_displayed(void* context, const uint8_t* word, int, int16_t value) {
  Collected& c = *static_cast<Collected*>(context);
  uint8_t displayed[STORED_WORD_DISPLAY_SIZE];
  if (stored_word_display(test_language(), word, value, displayed) != 0) {
    if (c.error->empty()) *c.error = "an entry without a displayed form: " + show_bytes(word);
    return;
  }
  c.words->insert(as_string(displayed));
}

}  // namespace

bool displayed_words(const std::string& path, int16_t language, std::multiset<std::string>* words,
                     std::string* error) {
  conversion_reset();
  test_language_select(language);
  words->clear();
  error->clear();
  Collected c{words, error};
  Rev5CheckResult result;
  if (rev5_check_file(path.c_str(), language, REV5_CHECK_WRITTEN, &result, collect_displayed, &c) < 0) {
    *error = path + ": " + result.message;
  }
  conversion_reset();
  return error->empty();
}

std::string stored_form(const std::string& word, int16_t language) {
  conversion_reset();
  test_language_select(language);
  uint8_t classified[2 * WORD_LIMIT];
  uint8_t stored[STORED_WORD_MAX + 1];
  std::string out;
  if (classify_word(test_language(), as_bytes(word), classified, WORD_LIMIT) != -1 && stored_word_make(test_language(), classified, stored) == 0) {
    out = as_string(stored);
  }
  conversion_reset();
  return out;
}

bool StoredLess::operator()(const std::string& a, const std::string& b) const {
  return stored_word_compare(as_bytes(a), as_bytes(b)) < 0;
}

std::string unaccounted_words(const std::string& path, int16_t language, const std::vector<std::string>& source,
                              const std::vector<std::string>& left_out_words,
                              const std::vector<std::string>& merged_words) {
  std::multiset<std::string> kept;
  std::string error;
  if (!displayed_words(path, language, &kept, &error)) return error;
  std::multiset<std::string> missing;
  for (const std::string& word : source) {
    auto at = kept.find(word);
    if (at == kept.end()) {
      missing.insert(word);
    } else {
      kept.erase(at);
    }
  }
  std::multiset<std::string> left_out(left_out_words.begin(), left_out_words.end());
  std::set<std::string, StoredLess> merged_entries;
  for (const std::string& word : merged_words) merged_entries.insert(stored_form(word, language));
  for (const std::string& word : kept) {
    if (merged_entries.count(stored_form(word, language)) != 1) {
      return "the dictionary holds a word the source did not: " + show_bytes(word);
    }
  }
  for (const std::string& word : missing) {
    auto at = left_out.find(word);
    if (at != left_out.end()) {
      left_out.erase(at);
    } else if (merged_entries.count(stored_form(word, language)) != 1) {
      return "missing without a word of it reported: " + show_bytes(word);
    }
  }
  if (!left_out.empty()) return "reported left out, yet in the dictionary: " + show_bytes(*left_out.begin());
  return "";
}
