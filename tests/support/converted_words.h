// What a converted dictionary holds, for tests that account for every word
// of its source: the displayed words it gives back and the StoredWord a
// displayed word has.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The displayed words the revision 5 dictionary `path` of `language` gives
// back. False, with `*error` saying why, when the file fails the structure
// check or holds an entry that has no displayed form. Resets the engine
// before and after.
bool displayed_words(const std::string& path, int16_t language, std::multiset<std::string>* words,
                     std::string* error);

// The StoredWord of the displayed `word` in `language`; empty when it has none.
std::string stored_form(const std::string& word, int16_t language);

// Orders StoredWords as the dictionary does (marker codes do not count).
struct StoredLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// Whether the words reported left out and merged account exactly for what
// the converted dictionary `path` (of `language`) lacks of its `source`
// words. A word left out must be missing (as often as it is reported); the
// words of a merged entry are one entry, which keeps the first one's bytes
// and the last one's flags, so each of them may be missing, and the
// dictionary may give back a spelling that only such an entry explains.
// Returns "" when everything is accounted for, else the first discrepancy.
std::string unaccounted_words(const std::string& path, int16_t language, const std::vector<std::string>& source,
                              const std::vector<std::string>& left_out, const std::vector<std::string>& merged);
