// The table checker: each check appends its findings to one list.

#include "support/table_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <map>
#include <set>
#include <utility>

#include "language/char_tables.h"

namespace {

using Pair = std::pair<uint8_t, uint8_t>;

// A key or string in readable form: letters as themselves, markers as Y/Z,
// other bytes as <hex>.
std::string show(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c >= 0x21 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      s += buf;
    }
  }
  return s;
}

// A key string: class bytes 16 to 25 as their digits, so 18 18 reads "22".
std::string show_key(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c >= 16 && c <= 25) {
      s += static_cast<char>('0' + (c - 16));
    } else {
      s += show(std::string(1, static_cast<char>(c)));
    }
  }
  return s;
}

std::string show_pair(Pair p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "(%u, %u)", p.first, p.second);
  return buf;
}

std::string show_bytes(const std::vector<uint8_t>& bytes) {
  std::string s;
  for (size_t i = 0; i < bytes.size(); i++) {
    if (i) s += ' ';
    s += std::to_string(bytes[i]);
  }
  return s;
}

bool is_marker(uint8_t b) { return b == START_MARK || b == END_MARK; }

// A letter of the working text: small or caseless (capitals are folded away).
bool is_small_letter(uint8_t b) { return (CHAR_FLAGS[b] & (CF_LOWER | CF_CASELESS)) != 0; }

bool is_class_byte(uint8_t b) { return b == NO_CLASS || (b >= 16 && b <= 25); }

struct Checker {
  const LanguageDescriptor& d;
  const TableExpectation& e;
  std::vector<std::string> problems;
  std::set<Pair> codes;
  std::set<Pair> emitted;       // pairs the rules can emit
  std::set<int> used_offsets;   // rule-string offsets that rules address
  bool strings_readable = false;

  void fail(const std::string& what) { problems.push_back(what); }

  bool word_character(uint8_t c) const { return (d.class_table[c] & CLASS_WORD) != 0; }

  void check_numbers() {
    auto same = [&](const char* name, int have, int want) {
      if (have != want) fail(std::string(name) + " is " + std::to_string(have) + ", expected " + std::to_string(want));
    };
    same("language", d.language, e.language);
    same("key_count", d.key_count, e.key_count);
    same("code_count", d.code_count, e.code_count);
    same("lowest_code", d.lowest_code, e.lowest_code);
    same("code_radix", d.code_radix, e.code_radix);
    same("unknown_code", d.unknown_code, e.unknown_code);
    same("trie_size", d.trie_size, e.trie_size);
    same("bank2_offset", d.bank2_offset, e.bank2_offset);
    if (d.key_table == nullptr || d.code_table == nullptr || d.class_table == nullptr ||
        d.aux_table_1 == nullptr || d.aux_table_2 == nullptr || d.trie_base == nullptr ||
        d.trie_check == nullptr || d.trie_value == nullptr || d.rule_strings == nullptr) {
      fail("a table reference is null");
    }
  }

  bool tables_present() const {
    return d.key_table != nullptr && d.code_table != nullptr && d.class_table != nullptr &&
           d.trie_base != nullptr && d.trie_check != nullptr && d.trie_value != nullptr &&
           d.rule_strings != nullptr && d.code_count >= 0 && d.key_count >= 0 && d.trie_size > 0;
  }

  void check_codes() {
    const Pair leading[] = {{0, 0}, {4, 11}, {5, 11}, {6, 11}, {8, 11}, {9, 11}};
    for (int i = 0; i < 6; i++) {
      if (i >= d.code_count) break;
      Pair p{d.code_table[2 * i], d.code_table[2 * i + 1]};
      if (p != leading[i]) fail("code " + std::to_string(i) + " is " + show_pair(p) + ", expected " + show_pair(leading[i]));
    }
    if (d.unknown_code < 0 || d.unknown_code >= d.code_count ||
        Pair{d.code_table[2 * d.unknown_code], d.code_table[2 * d.unknown_code + 1]} != Pair{11, 11}) {
      fail("unknown_code " + std::to_string(d.unknown_code) + " is not the pair (11, 11)");
    }
    for (int i = 0; i < d.code_count; i++) {
      Pair p{d.code_table[2 * i], d.code_table[2 * i + 1]};
      if (!codes.insert(p).second) fail("code " + std::to_string(i) + " repeats the pair " + show_pair(p));
    }
  }

  // Where the string of a string rule begins, by its key length.
  int string_offset(const std::string& key, int value) const {
    return (key.size() == 2 ? 0 : d.bank2_offset) + value - FIRST_STRING_RULE;
  }

  void check_key_shape(const std::string& key) {
    for (size_t i = 0; i < key.size(); i++) {
      uint8_t b = static_cast<uint8_t>(key[i]);
      if (b == START_MARK) {
        if (i != 0) fail("rule " + show(key) + ": START_MARK not first");
      } else if (b == END_MARK) {
        if (i + 1 != key.size()) fail("rule " + show(key) + ": END_MARK not last");
      } else if (!is_small_letter(b) || !word_character(b)) {
        fail("rule " + show(key) + ": byte " + std::to_string(b) + " is not a small word letter");
      }
    }
  }

  void check_class_rule(const std::string& key, int value) {
    if (value < 2) fail("class rule " + show(key) + " has class " + std::to_string(value) + ", below 2");
    uint8_t first = static_cast<uint8_t>(key[0]);
    bool single = key.size() == 1 && !is_marker(first);
    bool started = key.size() == 2 && first == START_MARK && !is_marker(static_cast<uint8_t>(key[1]));
    bool doubled = key.size() == 2 && key[0] == key[1] && !is_marker(first);
    if (!single && !started && !doubled) {
      fail("class rule " + show(key) + " is not a letter, START_MARK + letter or a doubled letter");
      return;
    }
    uint8_t letter = started ? static_cast<uint8_t>(key[1]) : first;
    emitted.insert({letter, static_cast<uint8_t>(16 + value)});
    if (doubled) emitted.insert({REPEAT_MARK, NO_CLASS});
  }

  void check_string_rule(const std::string& key, int value) {
    int offset = string_offset(key, value);
    bool bank1 = key.size() == 2;
    if (offset < 0 || offset >= e.rule_string_bytes) {
      fail("string rule " + show(key) + " addresses offset " + std::to_string(offset) + ", past the rule strings");
      return;
    }
    if (bank1 && offset >= d.bank2_offset) {
      fail("string rule " + show(key) + " of two bytes addresses bank 2 (offset " + std::to_string(offset) + ")");
    }
    if (offset > 0 && d.rule_strings[offset - 1] != 0) {
      fail("string rule " + show(key) + " addresses offset " + std::to_string(offset) + ", inside a string");
      return;
    }
    used_offsets.insert(offset);
    std::vector<uint8_t> s;
    for (int i = offset; i < e.rule_string_bytes && d.rule_strings[i] != 0; i++) s.push_back(d.rule_strings[i]);
    if (s.empty()) {
      fail("string rule " + show(key) + " addresses an empty string");
      return;
    }
    if (s[0] >= 0x41) {
      check_literal(key, s);
    } else {
      check_class_string(key, s);
    }
  }

  void check_literal(const std::string& key, const std::vector<uint8_t>& s) {
    std::string where = "literal string of " + show(key) + " (" + show_bytes(s) + ")";
    if (s.size() % 2 != 0) {
      fail(where + " has an odd length");
      return;
    }
    bool after_letter = false;
    for (size_t i = 0; i < s.size(); i += 2) {
      Pair p{s[i], s[i + 1]};
      if (!is_class_byte(p.second)) fail(where + ": " + show_pair(p) + " has no class byte");
      if (p.first == 11) {
        if (p.second == NO_CLASS) fail(where + " emits (11, 11)");
        else if (!after_letter) fail(where + ": continuation pair " + show_pair(p) + " does not follow a letter");
        after_letter = false;
      } else if (p.first == REPEAT_MARK) {
        after_letter = false;
      } else if (is_small_letter(p.first)) {
        after_letter = true;
      } else {
        fail(where + ": " + show_pair(p) + " is not a letter, REPEAT_MARK or continuation pair");
        after_letter = false;
      }
      emitted.insert(p);
    }
  }

  void check_class_string(const std::string& key, const std::vector<uint8_t>& s) {
    std::string where = "class string of " + show(key) + " (" + show_bytes(s) + ")";
    if (static_cast<uint8_t>(key.back()) == END_MARK) fail(where + " belongs to a key ending in END_MARK");
    std::string letters;
    for (char c : key) {
      if (!is_marker(static_cast<uint8_t>(c))) letters += c;
    }
    if (s.size() != letters.size()) {
      fail(where + " has " + std::to_string(s.size()) + " bytes for " + std::to_string(letters.size()) + " letters");
      return;
    }
    for (size_t i = 0; i < s.size(); i++) {
      if (!is_class_byte(s[i])) fail(where + ": byte " + std::to_string(s[i]) + " is no class byte");
      emitted.insert({static_cast<uint8_t>(letters[i]), s[i]});
    }
  }

  void check_rules() {
    int class_count = 0, string_count = 0;
    std::set<std::string> keys;
    for (const RuleSource& r : e.rules) {
      std::string key = r.key;
      if (key.empty()) {
        fail("a rule has an empty key");
        continue;
      }
      if (!keys.insert(key).second) fail("rule " + show(key) + " is listed twice");
      check_key_shape(key);
      if (r.value >= NO_RULE) {
        fail("rule " + show(key) + " has the value " + std::to_string(r.value));
      } else if (r.value < FIRST_STRING_RULE) {
        class_count++;
        check_class_rule(key, r.value);
      } else {
        string_count++;
        if (strings_readable) check_string_rule(key, r.value);
      }
    }
    if (class_count != e.class_rules) {
      fail(std::to_string(class_count) + " class rules, expected " + std::to_string(e.class_rules));
    }
    if (string_count != e.string_rules) {
      fail(std::to_string(string_count) + " string rules, expected " + std::to_string(e.string_rules));
    }
  }

  void check_rule_strings() {
    int size = e.rule_string_bytes;
    strings_readable = size > 0 && d.rule_strings[size - 1] == 0;
    if (!strings_readable) {
      fail("the rule strings do not end with a 0 byte at byte " + std::to_string(size));
      return;
    }
    if (d.bank2_offset < 0 || d.bank2_offset > size || (d.bank2_offset > 0 && d.rule_strings[d.bank2_offset - 1] != 0)) {
      fail("bank2_offset " + std::to_string(d.bank2_offset) + " does not start a string");
    }
  }

  void check_unused_strings() {
    if (!strings_readable) return;
    for (int at = 0; at < e.rule_string_bytes;) {
      int end = at;
      while (d.rule_strings[end] != 0) end++;
      if (end > at && used_offsets.count(at) == 0) {
        fail("the rule string at offset " + std::to_string(at) + " is addressed by no rule");
      }
      at = end + 1;
    }
  }

  void check_keys() {
    if (d.key_count < 1) {
      fail("the key table is empty");
      return;
    }
    if (d.key_table[0] == nullptr || d.key_table[0][0] != 0) fail("key string 0 is not empty");
    std::set<uint8_t> alphabet(e.key_alphabet.begin(), e.key_alphabet.end());
    std::string previous;
    for (int i = 0; i < d.key_count; i++) {
      if (d.key_table[i] == nullptr) {
        fail("key string " + std::to_string(i) + " is null");
        return;
      }
      std::string key(reinterpret_cast<const char*>(d.key_table[i]));
      std::string at = "key string " + std::to_string(i) + " (" + show_key(key) + ")";
      if (static_cast<int>(key.size()) > e.max_key_length) fail(at + " is longer than " + std::to_string(e.max_key_length));
      for (unsigned char c : key) {
        if (alphabet.count(c) == 0) fail(at + " holds the byte " + std::to_string(c));
      }
      // std::string compares char as unsigned char through char_traits.
      if (i > 0 && !(previous < key)) fail(at + " does not follow " + show_key(previous));
      previous = key;
    }
  }

  void check_trie() {
    if (d.trie_value[0] != NO_RULE) fail("the root holds the value " + std::to_string(d.trie_value[0]));
    std::map<std::string, int> expected;
    size_t longest = 0;
    for (const RuleSource& r : e.rules) {
      expected[r.key] = r.value;
      longest = std::max(longest, std::strlen(r.key));
    }
    std::map<std::string, int> found;
    // Depth-first over every label; a path longer than any key the working
    // text can give, or too many cells visited, means the trie loops.
    constexpr size_t kDepthLimit = 66;
    constexpr long kVisitLimit = 200000;
    long visits = 0;
    bool looping = false;
    struct Frame {
      int cell;
      std::string key;
    };
    std::vector<Frame> stack{{0, ""}};
    while (!stack.empty() && !looping) {
      Frame f = stack.back();
      stack.pop_back();
      if (++visits > kVisitLimit || f.key.size() > kDepthLimit) {
        looping = true;
        break;
      }
      if (!f.key.empty() && d.trie_value[f.cell] != NO_RULE) found[f.key] = d.trie_value[f.cell];
      for (int b = 0; b < 256; b++) {
        int child = trie_child(d.trie_base, d.trie_check, d.trie_size, f.cell, static_cast<uint8_t>(b));
        if (child >= 0) stack.push_back({child, f.key + static_cast<char>(b)});
      }
    }
    if (looping) {
      // Whatever else the walk found is an echo of the loop.
      fail("the trie walk does not end: its paths loop");
      found.clear();
    }
    for (const auto& [key, value] : expected) {
      int cell = table_walk(d, key.c_str());
      if (cell < 0) {
        fail("rule " + show(key) + " is not reached in the trie");
      } else if (d.trie_value[cell] != value) {
        fail("rule " + show(key) + " has the value " + std::to_string(d.trie_value[cell]) + " in the trie, expected " +
             std::to_string(value));
      }
    }
    for (const auto& [key, value] : found) {
      if (expected.count(key) == 0) fail("the trie holds " + show(key) + " " + std::to_string(value) + ", which is no rule");
    }
  }

  // The letters the working text can hold: each character of a folded word
  // is kept when it is a word character and replaced by its base letter
  // otherwise.
  std::set<uint8_t> working_letters() const {
    std::set<uint8_t> letters;
    for (int c = 1; c < 256; c++) {
      uint8_t folded = CHAR_FOLD[c];
      uint8_t kept = word_character(folded) ? folded : CHAR_BASE[folded];
      if (is_small_letter(kept)) letters.insert(kept);
    }
    return letters;
  }

  void check_code_coverage() {
    std::set<uint8_t> single;
    for (const RuleSource& r : e.rules) {
      if (std::strlen(r.key) == 1) single.insert(static_cast<uint8_t>(r.key[0]));
    }
    std::set<Pair> produced = emitted;
    for (uint8_t c : working_letters()) {
      if (single.count(c) == 0) produced.insert({c, NO_CLASS});
    }
    for (Pair p : produced) {
      if (codes.count(p) == 0) fail("the pair " + show_pair(p) + " can be emitted but has no code");
    }
    for (int i = 0; i < d.code_count; i++) {
      Pair p{d.code_table[2 * i], d.code_table[2 * i + 1]};
      // The six leading pairs are the markers' own and need no rule.
      bool letter_pair = i >= 6 && (is_small_letter(p.first) || p.first == REPEAT_MARK);
      bool continuation = p.first == 11 && p.second != NO_CLASS;
      if ((letter_pair || continuation) && produced.count(p) == 0) {
        fail("code " + std::to_string(i) + " " + show_pair(p) + " is never produced");
      }
    }
  }
};

}  // namespace

std::vector<std::string> check_language_tables(const LanguageDescriptor& descriptor,
                                               const TableExpectation& expected) {
  Checker c{descriptor, expected, {}, {}, {}, {}, false};
  c.check_numbers();
  if (!c.tables_present()) return c.problems;
  c.check_codes();
  c.check_rule_strings();
  c.check_rules();
  c.check_unused_strings();
  c.check_keys();
  c.check_trie();
  c.check_code_coverage();
  return c.problems;
}

std::vector<uint8_t> class_byte_alphabet(const char* digits) {
  std::vector<uint8_t> bytes;
  for (const char* p = digits; *p != 0; p++) bytes.push_back(static_cast<uint8_t>(16 + (*p - '0')));
  return bytes;
}

int table_walk(const LanguageDescriptor& d, const char* key) {
  int cell = 0;
  for (const char* p = key; *p != 0; p++) {
    cell = trie_child(d.trie_base, d.trie_check, d.trie_size, cell, static_cast<uint8_t>(*p));
    if (cell < 0) return -1;
  }
  return cell;
}

int table_rule_value(const LanguageDescriptor& d, const char* key) {
  int cell = table_walk(d, key);
  return cell < 0 ? -1 : d.trie_value[cell];
}

int table_code_of(const LanguageDescriptor& d, uint8_t character, uint8_t class_byte) {
  for (int i = 0; i < d.code_count; i++) {
    if (d.code_table[2 * i] == character && d.code_table[2 * i + 1] == class_byte) return i;
  }
  return -1;
}

std::vector<uint8_t> table_rule_string(const LanguageDescriptor& d, const char* key, int value) {
  int offset = (std::strlen(key) == 2 ? 0 : d.bank2_offset) + value - FIRST_STRING_RULE;
  std::vector<uint8_t> s;
  for (int i = offset; i < offset + 256 && d.rule_strings[i] != 0; i++) s.push_back(d.rule_strings[i]);
  return s;
}

std::vector<RuleSource> rules_from_text(const char* text) {
  static std::deque<std::string> keys;  // a deque keeps earlier strings in place
  std::vector<RuleSource> rules;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    std::stringstream words(item);
    std::vector<std::string> parts;
    for (std::string w; words >> w;) parts.push_back(w);
    if (parts.empty()) continue;
    std::string key;
    int value = -1;
    if (parts.size() >= 2) {
      for (size_t i = 0; i + 1 < parts.size(); i++) {
        const std::string& w = parts[i];
        char* end = nullptr;
        long byte = w.size() == 4 && w[0] == '0' && w[1] == 'x' ? std::strtol(w.c_str() + 2, &end, 16) : -1;
        if (byte >= 0 && end == w.c_str() + 4) {
          key += static_cast<char>(byte);
        } else {
          key += w;
        }
      }
      value = std::atoi(parts.back().c_str());
    }
    if (value < 0 || value > 255) {
      key.clear();
      value = 0;
    }
    keys.push_back(key);
    rules.push_back(RuleSource{keys.back().c_str(), static_cast<uint8_t>(value)});
  }
  return rules;
}
