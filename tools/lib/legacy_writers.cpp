// Writers of revision 3.1-3.3, revision 4 and earlier-encoding revision 5
// files: word encoding, sorting, tree building and the optional damage.

#include "tools/lib/legacy_writers.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "format/legacy_layout.h"
#include "storage/coding.h"
#include "words/classify.h"
#include "language/char_tables.h"

namespace {

constexpr int MAX_BLOCKS = LEGACY_MAX_BLOCKS;
constexpr uint16_t NO_LINK = LEGACY_NO_BLOCK;

// ---- Encoding -------------------------------------------------------------

enum class Case { lower, upper, capital, mixed };

// What a format knows about characters, for choosing flags and codes.
struct Alphabet {
  bool (*is_upper)(uint8_t);
  bool (*is_lower)(uint8_t);
  uint8_t (*fold)(uint8_t);
  bool (*is_letter)(uint8_t);  // becomes the decoder's last letter
  // Appends the code of `c` at character position `i` (`repeat`: `c` is
  // the decoder's last letter); false when no code spells it.
  bool (*code)(uint8_t c, size_t i, bool repeat, std::string* out);
  bool marks_take_no_period;  // abbreviation periods skip the marks 4-7
  uint16_t lower_flags;       // the case field of a word without capitals
  int literal_code;           // -1: no literal tail (revision 3)
  size_t stored_max;
};

Case case_of(const Alphabet& a, const std::string& body) {
  size_t uppers = 0;
  bool lower = false;
  for (unsigned char c : body) {
    if (a.is_upper(c)) uppers++;
    if (a.is_lower(c)) lower = true;
  }
  if (uppers == 0) return Case::lower;
  if (!lower) return Case::upper;
  if (a.is_upper(static_cast<uint8_t>(body[0])) && uppers == 1) return Case::capital;
  return Case::mixed;
}

uint16_t case_flags(const Alphabet& a, Case c) {
  switch (c) {
    case Case::lower:
      return a.lower_flags;
    case Case::upper:
      return 3;
    case Case::capital:
      return 2;
    default:
      return 0;
  }
}

// The characters the decoder must give for `body` shown under case `c`.
std::string stored_form(const Alphabet& a, const std::string& body, Case c) {
  std::string s = body;
  if (c == Case::upper) {
    for (char& ch : s) {
      if (a.is_upper(static_cast<uint8_t>(ch))) ch = static_cast<char>(a.fold(static_cast<uint8_t>(ch)));
    }
  } else if (c == Case::capital) {
    s[0] = static_cast<char>(a.fold(static_cast<uint8_t>(s[0])));
  }
  return s;
}

uint8_t key_byte(uint8_t c) { return static_cast<uint8_t>(0x0D + c % 0x72); }

void append_key(const Alphabet& a, const std::string& body, std::string* out) {
  uint8_t c0 = body.size() > 0 ? a.fold(static_cast<uint8_t>(body[0])) : 0;
  uint8_t c1 = body.size() > 1 ? a.fold(static_cast<uint8_t>(body[1])) : 0;
  out->push_back(static_cast<char>(key_byte(c0)));
  out->push_back(static_cast<char>(key_byte(c1)));
}

// Appends the codes of `chars`; with `skip`, characters without a code are
// left out (the prefix of a literal tail), else they fail the word.
bool append_codes(const Alphabet& a, const std::string& chars, bool skip, size_t room, std::string* out) {
  int last = -1;
  for (size_t i = 0; i < chars.size(); i++) {
    const uint8_t c = static_cast<uint8_t>(chars[i]);
    std::string code;
    if (!a.code(c, i, a.is_letter(c) && c == last, &code)) {
      if (skip) continue;
      return false;
    }
    if (code.size() > room) {
      if (skip) break;
      return false;
    }
    room -= code.size();
    out->append(code);
    if (a.is_letter(c)) last = c;
  }
  return true;
}

bool encode(const Alphabet& a, const std::string& word, std::string* stored, uint16_t* flags) {
  if (word.empty() || word.find('\0') != std::string::npos) return false;
  const size_t n = word.size();
  const size_t room = a.stored_max - 2;

  // Characters each followed by a period.
  bool abbreviation = n >= 4 && n % 2 == 0;
  std::string base;
  for (size_t i = 0; abbreviation && i < n; i += 2) {
    const uint8_t c = static_cast<uint8_t>(word[i]);
    if (c == '.' || word[i + 1] != '.' || (a.marks_take_no_period && c >= 4 && c <= 7)) abbreviation = false;
    base.push_back(static_cast<char>(c));
  }
  if (abbreviation) {
    Case c = case_of(a, base);
    if (c != Case::mixed) {
      std::string s;
      append_key(a, base, &s);
      if (append_codes(a, stored_form(a, base, c), false, room, &s)) {
        *stored = s;
        *flags = static_cast<uint16_t>(WF_ABBREV | case_flags(a, c));
        return true;
      }
    }
  }

  uint16_t period = 0;
  std::string body = word;
  if (body.back() == '.') {
    body.pop_back();
    period = WF_PERIOD;
  }
  Case c = body.empty() ? Case::lower : case_of(a, body);
  if (c != Case::mixed) {
    std::string s;
    append_key(a, body, &s);
    if (append_codes(a, stored_form(a, body, c), false, room, &s)) {
      *stored = s;
      *flags = static_cast<uint16_t>(period | case_flags(a, c));
      return true;
    }
  }

  // Literal: shown exactly as decoded.
  std::string s;
  append_key(a, body, &s);
  if (a.literal_code < 0) {
    if (!append_codes(a, body, false, room, &s)) return false;
  } else {
    if (body.size() + 1 > room) return false;
    std::string folded = body;
    for (char& ch : folded) ch = static_cast<char>(a.fold(static_cast<uint8_t>(ch)));
    append_codes(a, folded, true, room - body.size() - 1, &s);
    s.push_back(static_cast<char>(a.literal_code));
    s.append(body);
  }
  *stored = s;
  *flags = static_cast<uint16_t>(WF_LITERAL | period);
  return true;
}

bool ascii_upper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool ascii_lower(uint8_t c) { return c >= 'a' && c <= 'z'; }
uint8_t ascii_fold(uint8_t c) { return ascii_upper(c) ? static_cast<uint8_t>(c + 0x20) : c; }
bool ascii_letter(uint8_t c) { return ascii_upper(c) || ascii_lower(c); }

// Codes of a character in a table of (character, class) pairs, from
// `first` to `last`.
struct CodeChoice {
  uint8_t codes[6];
  int count;
};

// Revision 3: codes 0x80 + i for pair i of the table below.
const char REV3_PAIRS[] =
    "!x':-:.4.::4a8b2b3c2c4c9c:d2e8e:f4g2g4g:h:i8i:j2k2k9k:l7l:m6n6o8p3p4p:q2r7s4s9t2t4t:u7u8u:v5w7w:x2x4y8z44";

bool rev3_code(uint8_t c, size_t i, bool repeat, std::string* out) {
  static const uint8_t doubles[] = {0x2E, 0x83, 0x84};
  if (c == 0 || c >= 0x80 || c == ':') return false;
  if (repeat) {
    out->push_back(static_cast<char>(doubles[i % 3]));
    return true;
  }
  if (c == '.') {
    out->push_back(static_cast<char>(0x80));
    return true;
  }
  if (c == '\'' || c == '-' || c == '4' || ascii_lower(c)) {
    uint8_t found[6];
    int count = 0;
    for (int p = 1; p < 53 && count < 6; p++) {
      if (static_cast<uint8_t>(REV3_PAIRS[2 * p]) == c) found[count++] = static_cast<uint8_t>(0x80 + p);
    }
    out->push_back(static_cast<char>(found[i % static_cast<size_t>(count)]));
    return true;
  }
  out->push_back(static_cast<char>(c));
  return true;
}

// Whatever the decoder takes as its last character: everything written but
// '/', '<' and '$' (a period is always written by its code, which counts).
bool rev3_letter(uint8_t c) { return c != 0 && c < 0x80 && c != ':' && c != '/' && c != '<' && c != '$'; }

const Alphabet REV3_ALPHABET = {ascii_upper, ascii_lower, ascii_fold, rev3_letter, rev3_code, false, 0, -1, 99};

// Revision 4: character of each code.
const uint8_t REV4_CHARS[58] = {0,    4,    5,    6,    8,    8,    9,    9,    0x0B, ' ',  '\'', '-',  'a', 'b', 'b',
                                'c',  'c',  'c',  'c',  'd',  'e',  'e',  'f',  'g',  'g',  'g',  'h',  'i', 'i', 'j',
                                'k',  'k',  'k',  'l',  'l',  'm',  'n',  'o',  'p',  'p',  'p',  'q',  'r', 's', 's',
                                't',  't',  't',  'u',  'u',  'u',  'v',  'w',  'w',  'x',  'x',  'y',  'z'};

bool table_code(const uint8_t* chars, int count, int first_plain, uint8_t c, size_t i, bool repeat,
                uint8_t repeat_a, uint8_t repeat_b, std::string* out) {
  if (repeat) {
    out->push_back(static_cast<char>(i % 2 ? repeat_b : repeat_a));
    return true;
  }
  uint8_t found[6];
  int n = 0;
  for (int code = 1; code < count && n < 6; code++) {
    if (chars[code] == c && (code >= first_plain || (c >= 4 && c <= 6))) found[n++] = static_cast<uint8_t>(code);
  }
  if (n == 0) return false;
  out->push_back(static_cast<char>(found[i % static_cast<size_t>(n)]));
  return true;
}

bool rev4_code(uint8_t c, size_t i, bool repeat, std::string* out) {
  return table_code(REV4_CHARS, 58, 9, c, i, repeat, 6, 7, out);
}

const Alphabet REV4_ALPHABET = {ascii_upper, ascii_lower, ascii_fold, ascii_letter, rev4_code, true, 0, 8, 64};

// Revision 5, earlier language-4 encoding: character of each code.
const uint8_t REV5_CHARS[51] = {0,   4,   5,   6,   8,    9,   0x0B, 0x0B, '-', 'a', 0xA0, 'b', 'b',
                                'c', 'c', 'c', 'd', 'e',  0x82, 'f', 'g',  'g', 'h', 'i',  0xA1, 'j',
                                'j', 'k', 'l', 'l', 'm',  'n', 'o',  0xA2, 'p', 'q', 'r',  's',  's',
                                't', 'u', 'u', 0x81, 0xA3, 'v', 'v',  'w',  'x', 'y', 'z',  0xA4};

bool rev5_code(uint8_t c, size_t i, bool repeat, std::string* out) {
  return table_code(REV5_CHARS, 51, 8, c, i, repeat, 5, 5, out);
}

bool system_upper(uint8_t c) { return (CHAR_FLAGS[c] & CF_UPPER) != 0; }
bool system_lower(uint8_t c) { return (CHAR_FLAGS[c] & CF_LOWER) != 0; }
uint8_t system_fold(uint8_t c) { return CHAR_FOLD[c]; }
bool system_letter(uint8_t c) { return char_is_letter(c); }

const Alphabet REV5_ALPHABET = {system_upper, system_lower, system_fold, system_letter, rev5_code, true, 1, 4, 65};

// ---- Tree building -------------------------------------------------------

struct TreeFormat {
  int header;
  int length_at;
  int link_at;
  bool sentinel;
  bool root_has_link;  // block 0's link field is followed (revision 3)
  uint8_t pad;
  uint8_t unused;
  bool marker_order;  // bytes 1-3 give way to the byte after them in the order
  uint8_t bad_code;
  int literal_code;
  int revision;
  char sentinel_key;  // both bytes of the sentinel's stored word
};

int compare_stored(const std::string& a, const std::string& b, bool markers) {
  size_t i = 0, j = 0;
  for (;;) {
    if (i >= a.size() || j >= b.size()) return (i < a.size()) - (j < b.size());
    uint8_t x = static_cast<uint8_t>(a[i]);
    uint8_t y = static_cast<uint8_t>(b[j]);
    if (markers && x >= 1 && x <= 3 && i + 1 < a.size()) x = static_cast<uint8_t>(a[++i]);
    if (markers && y >= 1 && y <= 3 && j + 1 < b.size()) y = static_cast<uint8_t>(b[++j]);
    if (x != y) return x < y ? -1 : 1;
    i++;
    j++;
  }
}

size_t common_prefix(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) i++;
  return i;
}

int entry_bytes(size_t suffix) { return static_cast<int>((3 + suffix + 1 + 1) & ~static_cast<size_t>(1)); }

struct Node {
  size_t first;
  size_t count;
  int16_t block;
};

struct Level {
  std::vector<const std::string*> words;
  std::vector<uint16_t> values;
  std::vector<Node> nodes;
};

void pack(Level* level, int header, int limit, size_t min_first, size_t min_other) {
  Node node{0, 0, 0};
  int used = header;
  for (size_t i = 0; i < level->words.size(); i++) {
    const std::string& w = *level->words[i];
    int size = entry_bytes(node.count == 0 ? w.size() : w.size() - common_prefix(*level->words[i - 1], w));
    size_t minimum = level->nodes.empty() ? min_first : min_other;
    if (node.count > 0 && ((node.count >= minimum && used + size > limit) || used + size > BLOCK_SIZE)) {
      level->nodes.push_back(node);
      node = Node{i, 0, 0};
      used = header;
      size = entry_bytes(w.size());
    }
    used += size;
    node.count++;
  }
  level->nodes.push_back(node);
}

struct Written {
  int start;  // offset of the node's last entry
  int used;
};

Written write_node(const TreeFormat& f, const Level& level, const Node& node, bool leaf, uint8_t* block,
                   size_t damaged_drop) {
  int at = f.header;
  int last = at;
  const std::string* previous = nullptr;
  for (size_t i = node.first; i < node.first + node.count; i++) {
    const std::string& w = *level.words[i];
    size_t common = previous == nullptr ? 0 : common_prefix(*previous, w);
    size_t drop = previous == nullptr ? 0 : previous->size() - common;
    if (i == damaged_drop) drop = (previous == nullptr ? 0 : previous->size()) + 1;
    const size_t suffix = w.size() - common;
    last = at;
    put16(block + at, level.values[i]);
    block[at + 2] = static_cast<uint8_t>(drop);
    std::memcpy(block + at + 3, w.data() + common, suffix);
    block[at + 3 + suffix] = 0;
    at += static_cast<int>(4 + suffix);
    if (at & 1) block[at++] = f.pad;
    previous = &w;
  }
  put16(block + f.length_at, static_cast<uint16_t>(at | (leaf ? LEGACY_NODE_LEAF : 0)));
  return Written{last, at};
}

LegacyFile build(const std::vector<std::string>& words, const TreeFormat& f,
                 bool (*encoder)(const std::string&, std::string*, uint16_t*), int language,
                 const LegacyOptions& options) {
  LegacyFile out;
  std::vector<LegacyEntry> all;
  all.reserve(words.size());
  for (const std::string& w : words) {
    LegacyEntry e{w, std::string(), 0};
    if (encoder(w, &e.stored, &e.flags)) {
      all.push_back(std::move(e));
    } else {
      out.refused.push_back(w);
    }
  }
  const bool markers = f.marker_order;
  std::stable_sort(all.begin(), all.end(), [markers](const LegacyEntry& a, const LegacyEntry& b) {
    return compare_stored(a.stored, b.stored, markers) < 0;
  });
  out.entries.reserve(all.size());
  for (LegacyEntry& e : all) {
    if (!out.entries.empty() && compare_stored(out.entries.back().stored, e.stored, markers) == 0) {
      out.refused.push_back(e.word);
    } else {
      out.entries.push_back(std::move(e));
    }
  }
  const size_t n = out.entries.size();
  const size_t offset = f.sentinel ? 1 : 0;  // leaf items before the first word
  const size_t middle = n / 2;

  // A word whose first code is spoilt.
  std::string spoilt;
  size_t spoilt_at = static_cast<size_t>(-1);
  if (options.damage == LegacyDamage::code_outside_table) {
    for (size_t k = middle; k < n && spoilt_at == static_cast<size_t>(-1); k++) {
      const std::string& s = out.entries[k].stored;
      if (s.size() > 2 && (f.literal_code < 0 || static_cast<uint8_t>(s[2]) != f.literal_code)) {
        spoilt = s;
        spoilt[2] = static_cast<char>(f.bad_code);
        spoilt_at = k;
      }
    }
  }

  const std::string sentinel_word(2, f.sentinel_key);
  const int limit = options.node_limit;
  std::vector<Level> levels(1);
  {
  Level& leaves = levels[0];
  leaves.words.reserve(n + offset);
  leaves.values.reserve(n + offset);
  if (f.sentinel) {
    leaves.words.push_back(&sentinel_word);
    leaves.values.push_back(0);
  }
  for (size_t k = 0; k < n; k++) {
    leaves.words.push_back(k == spoilt_at ? &spoilt : &out.entries[k].stored);
    leaves.values.push_back(out.entries[k].flags);
  }

  pack(&leaves, f.header, limit, f.sentinel && n > 0 ? 2 : 1, 1);
  }
  while (levels.back().nodes.size() > 1) {
    Level up;
    const Level& below = levels.back();
    for (const Node& child : below.nodes) {
      up.words.push_back(below.words[child.first]);
      up.values.push_back(0);
    }
    pack(&up, f.header, limit, 2, 2);
    levels.push_back(std::move(up));
  }
  out.levels = static_cast<int>(levels.size());

  // Block 0 is the root; the rest are numbered from the top level down.
  int16_t next = 0;
  size_t total = 0;
  for (const Level& l : levels) total += l.nodes.size();
  if (total > static_cast<size_t>(MAX_BLOCKS) - 1) {
    out.error = "the tree needs " + std::to_string(total) + " blocks, more than block numbers reach";
    out.entries.clear();
    return out;
  }
  for (size_t l = levels.size(); l-- > 0;) {
    for (Node& node : levels[l].nodes) node.block = next++;
  }
  for (size_t l = 1; l < levels.size(); l++) {
    for (size_t i = 0; i < levels[l].values.size(); i++) {
      levels[l].values[i] = static_cast<uint16_t>(levels[l - 1].nodes[i].block);
    }
  }

  out.bytes.assign(total * BLOCK_SIZE, f.unused);
  std::vector<Written> leaf_written;
  const size_t damaged_drop =
      options.damage == LegacyDamage::drop_too_large && n > 0 ? middle + offset : static_cast<size_t>(-1);
  for (size_t l = 0; l < levels.size(); l++) {
    const Level& level = levels[l];
    for (size_t i = 0; i < level.nodes.size(); i++) {
      const Node& node = level.nodes[i];
      uint8_t* block = out.bytes.data() + static_cast<size_t>(node.block) * BLOCK_SIZE;
      Written w = write_node(f, level, node, l == 0, block, l == 0 ? damaged_drop : static_cast<size_t>(-1));
      if (l == 0) leaf_written.push_back(w);
      if (node.block != 0) {
        put16(block + f.link_at, i + 1 < level.nodes.size() ? static_cast<uint16_t>(level.nodes[i + 1].block) : NO_LINK);
        if (f.revision == 3) put16(block + 2, 0);
      }
    }
  }
  const Level& leaves = levels[0];
  uint8_t* root = out.bytes.data();
  if (f.revision == 3) {
    put16(root + REV3_NODE_UNREAD, LEGACY_NO_BLOCK);
    put16(root + 4, NO_LINK);
  } else if (f.revision == 4) {
    put16(root, static_cast<uint16_t>(language));
  } else {
    root[0] = 5;
    root[1] = static_cast<uint8_t>(language);
  }
  for (const Node& node : leaves.nodes) out.leaves.push_back(node.block);
  out.ok = true;

  // Which leaf holds word k, and how many words come before that leaf's end.
  auto leaf_of = [&](size_t k) {
    size_t item = k + offset;
    size_t j = 0;
    while (leaves.nodes[j].first + leaves.nodes[j].count <= item) j++;
    return j;
  };
  auto words_through = [&](size_t j) { return leaves.nodes[j].first + leaves.nodes[j].count - offset; };
  const size_t last_leaf = leaves.nodes.size() - 1;
  const int16_t last_block = leaves.nodes[last_leaf].block;
  const bool last_links = last_block != 0 || f.root_has_link;
  auto link_of = [&](int16_t block) { return out.bytes.data() + static_cast<size_t>(block) * BLOCK_SIZE + f.link_at; };

  switch (options.damage) {
    case LegacyDamage::none:
      break;
    case LegacyDamage::leaf_chain_loop:
      if (last_links) {
        put16(link_of(last_block), static_cast<uint16_t>(leaves.nodes[0].block));
        out.damaged = true;
        out.fail_at = n;
      }
      break;
    case LegacyDamage::link_past_end:
      if (last_links) {
        put16(link_of(last_block), static_cast<uint16_t>(total));
        out.damaged = true;
        out.fail_at = n;
      }
      break;
    case LegacyDamage::drop_too_large:
      if (n > 0) {
        out.damaged = true;
        out.fail_at = middle;
      }
      break;
    case LegacyDamage::code_outside_table:
      if (spoilt_at != static_cast<size_t>(-1)) {
        out.damaged = true;
        out.fail_at = spoilt_at;
      }
      break;
    case LegacyDamage::entry_past_used:
      if (n > 0) {
        size_t j = leaf_of(middle);
        uint8_t* block = out.bytes.data() + static_cast<size_t>(leaves.nodes[j].block) * BLOCK_SIZE;
        put16(block + f.length_at, static_cast<uint16_t>((leaf_written[j].start + 3) | LEGACY_NODE_LEAF));
        out.damaged = true;
        out.fail_at = words_through(j) - 1;
      }
      break;
    case LegacyDamage::length_not_multiple:
      out.bytes.insert(out.bytes.end(), 100, f.unused);
      out.damaged = true;
      out.opens = false;
      out.fail_at = 0;
      break;
    case LegacyDamage::empty_leaf: {
      if (n == 0 || total + 1 > static_cast<size_t>(MAX_BLOCKS)) break;
      size_t j = leaf_of(middle);
      const int16_t before = leaves.nodes[j].block;
      if (before == 0 && !f.root_has_link) break;
      const int16_t empty = static_cast<int16_t>(total);
      out.bytes.resize((total + 1) * BLOCK_SIZE, f.unused);
      uint8_t* block = out.bytes.data() + static_cast<size_t>(empty) * BLOCK_SIZE;
      put16(block + f.length_at, static_cast<uint16_t>(f.header | LEGACY_NODE_LEAF));
      if (f.revision == 3) put16(block + 2, 0);
      std::memcpy(block + f.link_at, link_of(before), 2);
      put16(link_of(before), static_cast<uint16_t>(empty));
      out.leaves.insert(out.leaves.begin() + static_cast<long>(j) + 1, empty);
      out.damaged = true;
      out.fail_at = words_through(j);
      break;
    }
  }
  return out;
}

const TreeFormat REV3_TREE = {6, 0, 4, false, true, 0x5F, 0xAA, false, 0xB5, -1, 3, 0};
const TreeFormat REV4_TREE = {4, 2, 0, true, false, 0x5F, 0xAA, true, 58, 8, 4, 0x0C};
// The sentinel of language 4's lowest code, as the engine writes it.
const TreeFormat REV5_TREE = {4, 2, 0, true, false, 0x00, 0x00, true, 51, 4, 5, 0x0A};

}  // namespace

bool rev3_encode_word(const std::string& word, std::string* stored, uint16_t* flags) {
  return encode(REV3_ALPHABET, word, stored, flags);
}

bool rev4_encode_word(const std::string& word, std::string* stored, uint16_t* flags) {
  return encode(REV4_ALPHABET, word, stored, flags);
}

LegacyFile write_rev3_file(const std::vector<std::string>& words, const LegacyOptions& options) {
  return build(words, REV3_TREE, rev3_encode_word, 0, options);
}

LegacyFile write_rev4_file(const std::vector<std::string>& words, const LegacyOptions& options) {
  return build(words, REV4_TREE, rev4_encode_word, options.language < 0 ? 1 : options.language,
               options);
}

bool rev5_source_encode_word(const std::string& word, std::string* stored, uint16_t* flags) {
  return encode(REV5_ALPHABET, word, stored, flags);
}

LegacyFile write_rev5_source_file(const std::vector<std::string>& words, const LegacyOptions& options) {
  return build(words, REV5_TREE, rev5_source_encode_word, options.language < 0 ? 4 : options.language, options);
}

std::vector<std::string> sample_words(size_t count, bool accents) {
  static const char* const onsets[] = {"b", "c", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p", "r",
                                       "s", "t", "v", "z", "ch", "qu", "ll", "br", "tr", "pl", "st"};
  static const char vowels[] = "aeiou";
  static const char codas[] = "nrsltmd";
  // Accented letters of language 4 and their capitals: á é í ó ú ñ ü.
  static const uint8_t accented[] = {0xA0, 0x82, 0xA1, 0xA2, 0xA3};
  static const uint8_t accented_upper[] = {0xB5, 0x90, 0xB6, 0xB7, 0xB8};
  uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&state](uint32_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>((state >> 33) % bound);
  };
  std::vector<std::string> out;
  out.reserve(count);
  std::unordered_set<std::string> seen;
  seen.reserve(count * 2);
  while (out.size() < count) {
    std::string w;
    uint32_t syllables = 1 + next(4);
    for (uint32_t s = 0; s < syllables; s++) {
      w += onsets[next(sizeof onsets / sizeof onsets[0])];
      uint32_t v = next(5);
      if (accents && next(8) == 0) {
        w.push_back(static_cast<char>(accented[v]));
      } else {
        w.push_back(vowels[v]);
      }
    }
    if (next(3) == 0) w.push_back(codas[next(7)]);
    if (accents && next(12) == 0) w.push_back(static_cast<char>(0xA4));  // ñ
    uint32_t shape = next(100);
    if (shape < 8) {
      w[0] = static_cast<char>(w[0] - 0x20);
    } else if (shape < 10) {
      for (char& ch : w) {
        uint8_t c = static_cast<uint8_t>(ch);
        if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 0x20);
        for (int i = 0; i < 5; i++) {
          if (c == accented[i]) ch = static_cast<char>(accented_upper[i]);
        }
        if (c == 0xA4) ch = static_cast<char>(0xA5);
      }
    } else if (shape < 11) {
      w.push_back('.');
    }
    // Words that differ only in capitals or a final period share a stored
    // form; one of them is kept.
    std::string form = w;
    if (form.back() == '.') form.pop_back();
    for (char& ch : form) {
      uint8_t c = static_cast<uint8_t>(ch);
      if (c >= 'A' && c <= 'Z') ch = static_cast<char>(c + 0x20);
      for (int i = 0; i < 5; i++) {
        if (c == accented_upper[i]) ch = static_cast<char>(accented[i]);
      }
      if (c == 0xA5) ch = static_cast<char>(0xA4);
    }
    if (seen.insert(form).second) out.push_back(std::move(w));
  }
  return out;
}
