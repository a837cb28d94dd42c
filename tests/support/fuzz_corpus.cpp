// Seed inputs of the fuzz targets: small files and word lists, each a few
// blocks at most, so that the fuzzers mutate inputs they can run quickly.

#include "support/fuzz_corpus.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

#include <algorithm>
#include <cstdio>

#include "dictionary/dict.h"
#include "dictionary/insert.h"
#include "words/words.h"
#include "language/language.h"
#include "support/fuzz_bodies.h"
#include "tools/lib/legacy_writers.h"

namespace {

using Words = std::vector<std::string>;

// Words that take the display-form and classification paths a plain list
// misses: periods, abbreviations, capitals, marks, digits, the length limit.
// Octal escapes: a hex escape would swallow the letters after it.
Words edge_words() {
  return {"a",       "I",      "U.S.A.",  "e.g.",    "Mr.",      "McDonald", "NASA",    "O'Neil",
          "co-op",   "l'eau",  "x.y",     "A.b.",    "ll",       "Call",     "cal",     "call",
          "cats",    "Cats",   "CD-ROM",  "b4",      "2nd",      "IJsland",  "Ijs",     "ijs",
          "..",      ".",      "a\004b",  "\005ab",  "ab\006",   "\007x",    "\244and\242", "\265rbol",
          "NI\245O", std::string(31, 'q'), std::string(32, 'r')};
}

Words with_edges(Words words) {
  for (std::string& w : edge_words()) words.push_back(std::move(w));
  return words;
}

void add(std::vector<FuzzSeed>* seeds, std::string name, const Bytes& bytes) {
  seeds->push_back(FuzzSeed{std::move(name), bytes});
}

const char* damage_name(LegacyDamage damage) {
  switch (damage) {
    case LegacyDamage::none: return "valid";
    case LegacyDamage::leaf_chain_loop: return "leaf_chain_loop";
    case LegacyDamage::link_past_end: return "link_past_end";
    case LegacyDamage::drop_too_large: return "drop_too_large";
    case LegacyDamage::code_outside_table: return "code_outside_table";
    case LegacyDamage::entry_past_used: return "entry_past_used";
    case LegacyDamage::length_not_multiple: return "length_not_multiple";
    case LegacyDamage::empty_leaf: return "empty_leaf";
  }
  return "unknown";
}

constexpr LegacyDamage DAMAGES[] = {
    LegacyDamage::leaf_chain_loop,    LegacyDamage::link_past_end,   LegacyDamage::drop_too_large,
    LegacyDamage::code_outside_table, LegacyDamage::entry_past_used, LegacyDamage::length_not_multiple,
    LegacyDamage::empty_leaf,
};

using Writer = LegacyFile (*)(const Words&, const LegacyOptions&);

// Files of one legacy format: lists of several sizes at several node fills
// (one level up to four), then each damage on a file of several leaves.
void legacy_files(std::vector<FuzzSeed>* seeds, const char* prefix, Writer write, bool accents, int language = -1) {
  struct Shape {
    const char* name;
    size_t words;
    int node_limit;
    bool edges;
  };
  static const Shape shapes[] = {
      {"empty", 0, 1024, false},        {"one_word", 1, 1024, false},    {"edges", 0, 1024, true},
      {"small", 40, 1024, false},       {"two_levels", 120, 300, false}, {"tall", 10, 0, false},
      {"full_blocks", 300, 1024, true},
  };
  for (const Shape& s : shapes) {
    Words words = sample_words(s.words, accents);
    if (s.edges) words = with_edges(std::move(words));
    LegacyOptions options;
    options.node_limit = s.node_limit;
    options.language = language;
    LegacyFile file = write(words, options);
    if (file.ok) add(seeds, std::string(prefix) + "_" + s.name, file.bytes);
  }
  for (LegacyDamage damage : DAMAGES) {
    LegacyOptions options;
    options.node_limit = 200;
    options.language = language;
    options.damage = damage;
    LegacyFile file = write(sample_words(60, accents), options);
    if (file.ok) add(seeds, std::string(prefix) + "_" + damage_name(damage), file.bytes);
  }
}

Bytes prefix_of(const Bytes& bytes, size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + std::min(size, bytes.size()));
}

std::vector<FuzzSeed> detect_seeds() {
  std::vector<FuzzSeed> seeds;
  // Detection reads 10 bytes at 0 and, for the revision 3 family, 10 at
  // 512: the first block and a little more is all it sees.
  const size_t seen = 1024 + 16;
  LegacyFile rev3 = write_rev3_file(sample_words(60, false));
  add(&seeds, "rev3_1", prefix_of(rev3.bytes, seen));
  Bytes rev30 = prefix_of(rev3.bytes, seen);
  rev30[514] = rev30[515] = 0xFF;
  add(&seeds, "rev3_0_at_514", rev30);
  rev30 = prefix_of(rev3.bytes, seen);
  rev30[516] = rev30[517] = 0xFF;
  add(&seeds, "rev3_0_at_516", rev30);
  add(&seeds, "rev3_short_second_header", prefix_of(rev3.bytes, 515));
  for (int language : {1, 2, 3}) {
    LegacyOptions options;
    options.language = language;
    LegacyFile rev4 = write_rev4_file(sample_words(60, false), options);
    if (rev4.ok) add(&seeds, "rev4_language_" + std::to_string(language), prefix_of(rev4.bytes, seen));
  }
  LegacyFile rev5 = write_rev5_source_file(sample_words(60, true));
  add(&seeds, "rev5_language_4", prefix_of(rev5.bytes, seen));
  for (int16_t language : BUILTIN_LANGUAGES) {
    Bytes file = engine_rev5_file(language, sample_words(20, false));
    if (!file.empty()) add(&seeds, "rev5_engine_language_" + std::to_string(language), file);
  }
  add(&seeds, "empty", {});
  add(&seeds, "three_bytes", {0x01, 0x00, 0x00});
  add(&seeds, "four_bytes_rev3", {0x00, 0x00, 0xFF, 0xFF});
  add(&seeds, "four_bytes_rev4", {0x01, 0x00, 0x04, 0x80});
  add(&seeds, "older_rev5_header", {0x04, 0x00, 0x0A, 0x80, 0, 0, 0, 0x0C, 0x0C, 0});
  add(&seeds, "unidentified", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  return seeds;
}

std::vector<FuzzSeed> reader_seeds(int revision) {
  std::vector<FuzzSeed> seeds;
  if (revision == 3) legacy_files(&seeds, "rev3", write_rev3_file, false);
  if (revision == 4) {
    legacy_files(&seeds, "rev4", write_rev4_file, false);
    LegacyOptions options;
    options.language = 2;
    LegacyFile other = write_rev4_file(sample_words(40, false), options);
    if (other.ok) add(&seeds, "rev4_language_2", other.bytes);
  }
  if (revision == 5) {
    legacy_files(&seeds, "rev5", write_rev5_source_file, true);
    Bytes current = engine_rev5_file(4, with_edges(sample_words(100, true)));
    if (!current.empty()) add(&seeds, "rev5_engine_language_4", current);
    Bytes other = engine_rev5_file(1, sample_words(40, false));
    if (!other.empty()) add(&seeds, "rev5_engine_language_1", other);
  }
  return seeds;
}

Bytes joined(uint8_t head, const Words& words) {
  Bytes bytes{head};
  for (size_t i = 0; i < words.size(); i++) {
    if (i > 0) bytes.push_back(0);
    bytes.insert(bytes.end(), words[i].begin(), words[i].end());
  }
  return bytes;
}

const uint8_t LANGUAGE_COUNT = static_cast<uint8_t>(BUILTIN_LANGUAGES.size());

std::vector<FuzzSeed> encode_seeds() {
  std::vector<FuzzSeed> seeds;
  for (uint8_t i = 0; i < LANGUAGE_COUNT; i++) {
    const std::string name = "language_" + std::to_string(BUILTIN_LANGUAGES[i]);
    add(&seeds, name + "_edges", joined(i, edge_words()));
    add(&seeds, name + "_words", joined(i, sample_words(40, true)));
  }
  return seeds;
}

// Records of the insert body: control byte 0 (classify the word) before
// each word; every fourth word instead taken as classified with a value.
Bytes insert_records(uint8_t options, const Words& words) {
  Bytes bytes{options};
  for (size_t i = 0; i < words.size(); i++) {
    if (i > 0) bytes.push_back(0);
    bytes.push_back(i % 4 == 3 ? static_cast<uint8_t>(((i % 20 + 1) << 1) | 1) : 0);
    bytes.insert(bytes.end(), words[i].begin(), words[i].end());
  }
  return bytes;
}

std::vector<FuzzSeed> insert_seeds() {
  std::vector<FuzzSeed> seeds;
  for (uint8_t i = 0; i < LANGUAGE_COUNT; i++) {
    const std::string name = "language_" + std::to_string(BUILTIN_LANGUAGES[i]);
    add(&seeds, name + "_edges", insert_records(i, edge_words()));
    add(&seeds, name + "_splits", insert_records(i, sample_words(300, true)));
  }
  Words sorted = sample_words(300, false);
  std::sort(sorted.begin(), sorted.end());
  add(&seeds, "append_ascending", insert_records(8, sorted));
  // Highest new block 2: the third split is refused.
  add(&seeds, "block_limit", insert_records(2 << 4, sample_words(400, false)));
  add(&seeds, "value_zero", Bytes{0, 1, 'a', 'b', 0, 3, 'a', 'b', 0, 0, 'a', 'b'});
  return seeds;
}

// Files of every revision for the whole conversion: each reader's valid and
// damaged files, and files the driver only reports.
std::vector<FuzzSeed> convert_seeds() {
  std::vector<FuzzSeed> seeds;
  legacy_files(&seeds, "rev3", write_rev3_file, false);
  legacy_files(&seeds, "rev4", write_rev4_file, false);
  legacy_files(&seeds, "rev5", write_rev5_source_file, true);
  LegacyOptions options;
  options.language = 2;
  LegacyFile other = write_rev4_file(sample_words(40, false), options);
  if (other.ok) add(&seeds, "rev4_language_2", other.bytes);
  Bytes current = engine_rev5_file(1, sample_words(40, false));
  if (!current.empty()) add(&seeds, "rev5_engine_language_1", current);
  LegacyFile rev3 = write_rev3_file(sample_words(40, false));
  if (rev3.ok) {
    rev3.bytes[514] = rev3.bytes[515] = 0xFF;
    add(&seeds, "rev3_0", rev3.bytes);
  }
  add(&seeds, "unidentified", Bytes(1024, 0));
  return seeds;
}

}  // namespace

Bytes engine_rev5_file(int16_t language, const std::vector<std::string>& words) {
  fuzz_reset_engine();
  test_language_select(language);
  Bytes bytes;
  const std::string path = fuzz_directory() + "/seed.dic";
  if (test_language().record.language == language) {
    CustomDictionary* dict = dict_open(path.c_str(), DICT_CREATE, test_language());
    if (dict != nullptr) {
      for (const std::string& w : words) {
        uint8_t classified[2 * WORD_LIMIT];
        int16_t flags = classify_word(test_language(), reinterpret_cast<const uint8_t*>(w.c_str()), classified, WORD_LIMIT);
        if (flags != -1) dict_insert(classified, flags, dict);
      }
      if (dict_close(dict) == 0) bytes = read_file(path);
    }
  }
  std::remove(path.c_str());
  fuzz_reset_engine();
  return bytes;
}

// Word lists for the word_list body: the sample words in UTF-8, latin1
// and UTF-16, read every way.
std::vector<FuzzSeed> word_list_seeds() {
  std::vector<FuzzSeed> seeds;
  std::string utf8, latin1, utf16 = "\xFF\xFE";
  for (const std::string& w : sample_words(40, true)) utf8 += w + "\n";
  utf8 += "Perro\r\n  blank \n\n*wrong\nword/flags\n";
  for (size_t i = 0; i < utf8.size(); i++) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    if (c == 0xC3 && i + 1 < utf8.size()) {
      latin1.push_back(static_cast<char>(0xC0 | (static_cast<uint8_t>(utf8[++i]) & 0x3F)));
    } else if (c < 0x80) {
      latin1.push_back(static_cast<char>(c));
    }
  }
  for (char c : latin1) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  const struct {
    const char* name;
    uint8_t mode;
    uint8_t encoding;
    const std::string* text;
  } lists[] = {
      {"utf8_as_utf8", 0x00 | (3 << 5), 0, &utf8},   {"utf8_both_ways", 0x03, 0, &utf8},
      {"utf8_as_system", 0x01, 0, &utf8},             {"latin1_as_utf8", 0x00, 0, &latin1},
      {"latin1_by_iconv", 0x02 | (3 << 5), 0, &latin1}, {"cp1252_by_iconv", 0x02, 1, &latin1},
      {"utf16_by_iconv", 0x02, 2, &utf16},            {"hunspell_utf8", 0x03 | (4 << 2), 0, &utf8},
  };
  for (const auto& l : lists) {
    Bytes bytes{l.mode, l.encoding};
    bytes.insert(bytes.end(), l.text->begin(), l.text->end());
    add(&seeds, l.name, bytes);
  }
  return seeds;
}

// Lists of one format for the list_* bodies: the sample words as the
// format's checker writes them, each with the encoding chosen and left to
// the list.
std::vector<FuzzSeed> format_list_seeds(const std::string& format) {
  std::string words;
  for (const std::string& w : sample_words(30, true)) words += w + "\n";
  std::vector<std::string> texts;
  if (format == "aspell") {
    texts = {"personal_ws-1.1 es 30 utf-8\n" + words, "personal_ws-1.1 es 2 \nni\xF1o\nperro\n",
             "personal_ws-1.1 it 1 iso-8859-15\n\xBCuvre\n"};
  } else if (format == "hunspell") {
    texts = {"123\n" + words + "word/model\n*wrong\n"};
  } else if (format == "libreoffice") {
    texts = {"OOoUserDict1\nlang: es-ES\n# note\ntype: positive\n---\n" + words +
             "#comment\ncolour==color\nSchif[f]fahrt\nhy=phen\na===b\n"};
  } else if (format == "enchant") {
    texts = {words + "#comment\n"};
  } else {
    texts = {words};
  }
  std::vector<FuzzSeed> seeds;
  for (size_t i = 0; i < texts.size(); i++) {
    for (uint8_t mode : {uint8_t{3}, uint8_t{8 | 3}}) {
      Bytes bytes{mode};
      bytes.insert(bytes.end(), texts[i].begin(), texts[i].end());
      add(&seeds, format + std::to_string(i) + (mode & 8 ? "_chosen" : "_from_list"), bytes);
    }
  }
  return seeds;
}

std::vector<FuzzSeed> fuzz_seeds(const std::string& target) {
  if (target.rfind("list_", 0) == 0) return format_list_seeds(target.substr(5));
  if (target == "detect") return detect_seeds();
  if (target == "rev3_reader") return reader_seeds(3);
  if (target == "rev4_reader") return reader_seeds(4);
  if (target == "rev5_reader") return reader_seeds(5);
  if (target == "encode") return encode_seeds();
  if (target == "insert") return insert_seeds();
  if (target == "convert") return convert_seeds();
  if (target == "word_list") return word_list_seeds();
  if (target == "c_api") {
    // Files of every revision, and current files deep enough to descend.
    std::vector<FuzzSeed> seeds = convert_seeds();
    Bytes spanish = engine_rev5_file(4, sample_words(300, true));
    if (!spanish.empty()) add(&seeds, "rev5_engine_language_4", spanish);
    Bytes deep = engine_rev5_file(1, sample_words(3000, false));
    if (!deep.empty()) add(&seeds, "rev5_engine_three_levels", deep);
    return seeds;
  }
  return {};
}
