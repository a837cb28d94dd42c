// The shared character tables, computed at compile time from the lists
// below: the case pairs, the base letters of the accented letters, and the
// flag ranges. Each list is in the order of the character set; the counts
// and the relations between the tables are checked as the file compiles.

#include "language/char_tables.h"

namespace {

struct Table256 {
  uint8_t v[256];
};

constexpr Table256 identity_table() {
  Table256 t{};
  for (int c = 0; c < 256; c++) t.v[c] = static_cast<uint8_t>(c);
  return t;
}

// ---- Case pairs ---------------------------------------------------------

struct CasePair {
  uint8_t upper;
  uint8_t lower;
};

// The 26 ASCII pairs 'A'/'a' to 'Z'/'z' are added by case_table(); these
// are the pairs above 0x7F.
constexpr CasePair CASE_PAIRS[] = {
    {0x80, 0x87},  // Ç ç
    {0x8E, 0x84},  // Ä ä
    {0x8F, 0x86},  // Å å
    {0x90, 0x82},  // É é
    {0x92, 0x91},  // Æ æ
    {0x99, 0x94},  // Ö ö
    {0x9A, 0x81},  // Ü ü
    {0xA5, 0xA4},  // Ñ ñ
    // The system's own capitals, partners of small letters of code page 437.
    {0xB0, 0x85},  // À
    {0xB1, 0x8A},  // È
    {0xB2, 0x8D},  // Ì
    {0xB3, 0x95},  // Ò
    {0xB4, 0x97},  // Ù
    {0xB5, 0xA0},  // Á
    {0xB6, 0xA1},  // Í
    {0xB7, 0xA2},  // Ó
    {0xB8, 0xA3},  // Ú
    {0xB9, 0x89},  // Ë
    {0xBA, 0x8B},  // Ï
    {0xBB, 0x83},  // Â
    {0xBC, 0x88},  // Ê
    {0xBD, 0x8C},  // Î
    {0xBE, 0x93},  // Ô
    {0xBF, 0x96},  // Û
    // Further accented forms of e, a, o, y and l.
    {0xC0, 0xC1},
    {0xC3, 0xC2},
    {0xC7, 0xC6},
    {0xC9, 0xC8},
    {0xCB, 0xCA},
};
constexpr int ASCII_CASE_PAIRS = 26;
static_assert(ASCII_CASE_PAIRS + sizeof(CASE_PAIRS) / sizeof(CASE_PAIRS[0]) == 55);

// fold = true: upper to lower; false: lower to upper.
constexpr Table256 case_table(bool fold) {
  Table256 t = identity_table();
  for (int i = 0; i < ASCII_CASE_PAIRS; i++) {
    uint8_t upper = static_cast<uint8_t>('A' + i);
    uint8_t lower = static_cast<uint8_t>('a' + i);
    if (fold) {
      t.v[upper] = lower;
    } else {
      t.v[lower] = upper;
    }
  }
  for (const CasePair& p : CASE_PAIRS) {
    if (fold) {
      t.v[p.upper] = p.lower;
    } else {
      t.v[p.lower] = p.upper;
    }
  }
  return t;
}

constexpr Table256 FOLD = case_table(true);
constexpr Table256 UPPER = case_table(false);

// ---- Base letters ---------------------------------------------------------

struct BaseLetter {
  uint8_t accented;
  uint8_t plain;
};

constexpr BaseLetter BASE_LETTERS[] = {
    // Small letters.
    {0x81, 'u'}, {0x82, 'e'}, {0x83, 'a'}, {0x84, 'a'}, {0x85, 'a'}, {0x86, 'a'},
    {0x87, 'c'}, {0x88, 'e'}, {0x89, 'e'}, {0x8A, 'e'}, {0x8B, 'i'}, {0x8C, 'i'},
    {0x8D, 'i'}, {0x91, 'e'}, {0x93, 'o'}, {0x94, 'o'}, {0x95, 'o'}, {0x96, 'u'},
    {0x97, 'u'}, {0xA0, 'a'}, {0xA1, 'i'}, {0xA2, 'o'}, {0xA3, 'u'}, {0xA4, 'n'},
    {0xC1, 'e'}, {0xC2, 'a'}, {0xC5, 'n'}, {0xC6, 'o'}, {0xC8, 'y'}, {0xCA, 'l'},
    {0xE1, 's'}, {0xED, 'o'},
    // Capitals.
    {0x80, 'C'}, {0x8E, 'A'}, {0x8F, 'A'}, {0x90, 'E'}, {0x92, 'E'}, {0x99, 'O'},
    {0x9A, 'U'}, {0xA5, 'N'}, {0xB0, 'A'}, {0xB1, 'E'}, {0xB2, 'I'}, {0xB3, 'O'},
    {0xB4, 'U'}, {0xB5, 'A'}, {0xB6, 'I'}, {0xB7, 'O'}, {0xB8, 'U'}, {0xB9, 'E'},
    {0xBA, 'I'}, {0xBB, 'A'}, {0xBC, 'E'}, {0xBD, 'I'}, {0xBE, 'O'}, {0xBF, 'U'},
    {0xC0, 'E'}, {0xC3, 'A'}, {0xC7, 'O'}, {0xC9, 'Y'}, {0xCB, 'L'},
};
static_assert(sizeof(BASE_LETTERS) / sizeof(BASE_LETTERS[0]) == 61);

constexpr Table256 base_table() {
  Table256 t = identity_table();
  for (const BaseLetter& b : BASE_LETTERS) {
    if (t.v[b.accented] != b.accented) throw "a character has two base letters";
    t.v[b.accented] = b.plain;
  }
  return t;
}

constexpr Table256 BASE = base_table();

// ---- Flags ----------------------------------------------------------------

struct FlagRange {
  uint8_t first;
  uint8_t last;
  uint8_t flags;
};

// Flags of a character are the union of the ranges that hold it.
constexpr FlagRange FLAG_RANGES[] = {
    {0x20, 0x26, CF_OTHER},
    {0x27, 0x27, CF_INNER},  // apostrophe
    {0x28, 0x2C, CF_OTHER},
    {0x2D, 0x2E, CF_INNER},  // hyphen, period
    {0x2F, 0x2F, CF_OTHER},
    {0x30, 0x39, CF_DIGIT},
    {0x3A, 0x40, CF_OTHER},
    {0x41, 0x5A, CF_UPPER},
    {0x41, 0x45, CF_A_TO_E},
    {0x5B, 0x60, CF_OTHER},
    {0x61, 0x7A, CF_LOWER},
    {0x61, 0x65, CF_A_TO_E},
    {0x7B, 0x7E, CF_OTHER},
    {0x80, 0x80, CF_UPPER},
    {0x81, 0x8D, CF_LOWER},
    {0x8E, 0x90, CF_UPPER},
    {0x91, 0x91, CF_LOWER},
    {0x92, 0x92, CF_UPPER},
    {0x93, 0x97, CF_LOWER},
    {0x99, 0x9A, CF_UPPER},
    {0xA0, 0xA4, CF_LOWER},
    {0xA5, 0xA5, CF_UPPER},
    {0xA8, 0xA8, CF_OTHER},
    {0xAD, 0xAF, CF_OTHER},
    {0xB0, 0xC0, CF_UPPER},
    {0xC1, 0xC2, CF_LOWER},
    {0xC3, 0xC3, CF_UPPER},
    {0xC4, 0xC4, CF_OTHER},
    {0xC5, 0xC5, CF_CASELESS},
    {0xC6, 0xC6, CF_LOWER},
    {0xC7, 0xC7, CF_UPPER},
    {0xC8, 0xC8, CF_LOWER},
    {0xC9, 0xC9, CF_UPPER},
    {0xCA, 0xCA, CF_LOWER},
    {0xCB, 0xCB, CF_UPPER},
    {0xE1, 0xE1, CF_CASELESS},
    {0xED, 0xED, CF_CASELESS},
    {0xF8, 0xF8, CF_OTHER},
};

constexpr Table256 flag_table() {
  Table256 t{};
  for (const FlagRange& r : FLAG_RANGES) {
    for (int c = r.first; c <= r.last; c++) t.v[c] = static_cast<uint8_t>(t.v[c] | r.flags);
  }
  return t;
}

constexpr Table256 FLAGS = flag_table();

// ---- Relations checked at compile time ------------------------------------

constexpr int changed_entries(const Table256& t) {
  int n = 0;
  for (int c = 0; c < 256; c++) n += t.v[c] != c;
  return n;
}

static_assert(changed_entries(FOLD) == 55);
static_assert(changed_entries(UPPER) == 55);
static_assert(changed_entries(BASE) == 61);

// UPPER undoes FOLD exactly, and the case bits mark exactly the letters
// that the two tables change.
constexpr bool case_tables_agree() {
  for (int c = 0; c < 256; c++) {
    bool folds = FOLD.v[c] != c;
    bool raises = UPPER.v[c] != c;
    if (folds && UPPER.v[FOLD.v[c]] != c) return false;
    if (raises && FOLD.v[UPPER.v[c]] != c) return false;
    if (folds && raises) return false;
    if (((FLAGS.v[c] & CF_UPPER) != 0) != folds) return false;
    if (((FLAGS.v[c] & CF_LOWER) != 0) != raises) return false;
  }
  return true;
}
static_assert(case_tables_agree());

// Taking the base letter and folding can be done in either order.
constexpr bool base_commutes_with_fold() {
  for (int c = 0; c < 256; c++) {
    if (BASE.v[FOLD.v[c]] != FOLD.v[BASE.v[c]]) return false;
  }
  return true;
}
static_assert(base_commutes_with_fold());

// Only letters have a base letter other than themselves, and no entry
// carries more than one class bit besides CF_A_TO_E.
constexpr bool flags_are_plain() {
  for (int c = 0; c < 256; c++) {
    uint8_t f = static_cast<uint8_t>(FLAGS.v[c] & ~CF_A_TO_E);
    if ((f & (f - 1)) != 0) return false;
    if ((FLAGS.v[c] & CF_A_TO_E) != 0 && (f & (CF_LOWER | CF_UPPER)) == 0) return false;
    bool letter = (f & (CF_LOWER | CF_UPPER | CF_CASELESS)) != 0;
    if (BASE.v[c] != c && !letter) return false;
  }
  return true;
}
static_assert(flags_are_plain());

}  // namespace

// The tables are exported as plain arrays; the expansion copies the 256
// computed entries into each initialiser.
#define TABLE_4(t, i) t.v[(i)], t.v[(i) + 1], t.v[(i) + 2], t.v[(i) + 3]
#define TABLE_16(t, i) TABLE_4(t, i), TABLE_4(t, (i) + 4), TABLE_4(t, (i) + 8), TABLE_4(t, (i) + 12)
#define TABLE_64(t, i) TABLE_16(t, i), TABLE_16(t, (i) + 16), TABLE_16(t, (i) + 32), TABLE_16(t, (i) + 48)
#define TABLE_256(t) TABLE_64(t, 0), TABLE_64(t, 64), TABLE_64(t, 128), TABLE_64(t, 192)

const uint8_t CHAR_FOLD[256] = {TABLE_256(FOLD)};
const uint8_t CHAR_UPPER[256] = {TABLE_256(UPPER)};
const uint8_t CHAR_BASE[256] = {TABLE_256(BASE)};
const uint8_t CHAR_FLAGS[256] = {TABLE_256(FLAGS)};

#undef TABLE_256
#undef TABLE_64
#undef TABLE_16
#undef TABLE_4
