// Fuzz target bodies: arbitrary bytes through detection, the three readers,
// the word encoders and insertion, each followed by the checks of what must
// hold for any input.

#include "support/fuzz_bodies.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "storage/block_cache.h"
#include "storage/block_file.h"
#include "dictionary/dict.h"
#include "format/status.h"
#include "dictionary/insert.h"
#include "dictionary/rev5_check.h"
#include "dictionary/rev5_encoding.h"
#include "dictionary/rev5_reader.h"
#include "dictionary/source_reader.h"
#include "words/words.h"
#include "driver/convert.h"
#include "driver/detect.h"
#include "driver/driver.h"
#include "driver/status.h"
#include "language/language.h"
#include "language/table_format.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"
#include "support/test_files.h"
#include "library/text.h"
#include "tools/tarn/word_list.h"
#include "tools/tarn/word_set.h"

namespace {

using Buffer = std::vector<uint8_t>;

// The input as a file of the private directory, returned by name.
std::string write_input(const char* name, const uint8_t* data, size_t size) {
  std::string path = fuzz_directory() + "/" + name;
  write_file(path, Bytes(data, data + size));
  return path;
}

size_t length_of(const uint8_t* s) { return std::strlen(reinterpret_cast<const char*>(s)); }

// A buffer of exactly `size` bytes on the heap, so that the address
// sanitizer sees any byte written past what a contract promises.
Buffer exact(size_t size, uint8_t fill = 0) { return Buffer(size, fill); }

// The words of `data` between 0 bytes (empty ones included), each with its
// 0 byte.
std::vector<Buffer> split_words(const uint8_t* data, size_t size) {
  std::vector<Buffer> words(1);
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0) {
      words.back().push_back(0);
      words.emplace_back();
    } else {
      words.back().push_back(data[i]);
    }
  }
  words.back().push_back(0);
  return words;
}

int16_t language_at(uint8_t byte) {
  const size_t count = BUILTIN_LANGUAGES.size();
  return BUILTIN_LANGUAGES[byte % count];
}

uint8_t lowest_key_byte() { return static_cast<uint8_t>(test_language().descriptor.lowest_code & 0xFF); }

bool all_equal(const Buffer& b, uint8_t value) {
  for (uint8_t x : b) {
    if (x != value) return false;
  }
  return true;
}

bool is_word_flags(int16_t flags) {
  static constexpr int16_t valid[] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 16, 20};
  for (int16_t v : valid) {
    if (flags == v) return true;
  }
  return false;
}

struct StoredLess {
  bool operator()(const Buffer& a, const Buffer& b) const { return stored_word_compare(a.data(), b.data()) < 0; }
};

// What the dictionary must hold: each StoredWord (as first inserted) with
// its latest value, in the dictionary's order.
using Model = std::map<Buffer, int16_t, StoredLess>;

// What reading a source as the conversion does gave: whether the reader
// opened it, how its iteration ended (-2 or -1), and the words a new
// dictionary made from it must hold.
struct Reading {
  bool opened = false;
  int16_t end = 0;
  Model words;
};

// The sentinel's StoredWord in the current language; a word must sort
// after it to be stored.
Buffer sentinel() { return Buffer{lowest_key_byte(), lowest_key_byte(), 0}; }

// Checks of a StoredWord built into `out`: its length and its key bytes.
const char* check_stored(const uint8_t* out) {
  size_t n = length_of(out);
  if (n < 2 || n > static_cast<size_t>(STORED_WORD_MAX)) return "a StoredWord has a length outside 2..65";
  if (out[0] < lowest_key_byte() || out[1] < lowest_key_byte()) return "a BucketKey byte is below lowest_code";
  return nullptr;
}

// classify_word of a displayed word, then stored_word_make, with the
// current language: what the conversion does with each word it reads. A
// word that can be stored joins `reading`'s words.
const char* classify_and_store(const uint8_t* displayed, Reading* reading) {
  Buffer classified = exact(2 * WORD_LIMIT, 0xEE);
  int16_t flags = classify_word(test_language(), displayed, classified.data(), WORD_LIMIT);
  if (flags == -1) {
    if (!all_equal(classified, 0xEE)) return "classify_word wrote to its output and refused the word";
    return nullptr;
  }
  if (!is_word_flags(flags)) return "classify_word gave WordFlags outside its set";
  if (std::memchr(classified.data(), 0, classified.size()) == nullptr) return "a classified word without its 0 byte";
  if (length_of(classified.data()) > static_cast<size_t>(CLASSIFIED_WORD_MAX)) return "a classified word over 63 bytes";

  Buffer stored = exact(STORED_WORD_MAX + 1, 0xEE);
  const int made = stored_word_make(test_language(), classified.data(), stored.data());
  if (made == 0) {
    if (const char* failure = check_stored(stored.data())) return failure;
    stored.resize(length_of(stored.data()) + 1);
    if (stored_word_compare(stored.data(), sentinel().data()) > 0) reading->words[stored] = flags;
    return nullptr;
  }
  if (!all_equal(stored, 0xEE)) return "stored_word_make wrote to its output and refused the word";
  if (made != DICT_ERR_WORD) return "stored_word_make refused a word without status 1028";
  return nullptr;
}

// What a reader costs and gives on a file of `blocks` blocks.
struct ReadBudget {
  long blocks;
  long reads_allowed() const { return FUZZ_READS_PER_BLOCK * blocks + FUZZ_READS_EXTRA; }
  // Every entry takes at least four bytes (value, drop count, 0 byte).
  long words_allowed() const { return blocks * (BLOCK_SIZE / 4) + 1; }
  bool over_reads() const { return block_file_stats().reads > reads_allowed(); }
};

const char* over_budget(const ReadBudget& budget, long words) {
  if (budget.over_reads()) return "a reader read more blocks than a small multiple of the file's blocks";
  if (words > budget.words_allowed()) return "a reader gave more words than the file can hold entries";
  return nullptr;
}

// ---- Detection --------------------------------------------------------------

// The header rules applied straight to the bytes, with the one 10-byte
// buffer and the overwrite of a short second read that detection has.
Detection expected_detection(const uint8_t* data, size_t size) {
  uint8_t header[HEADER_SIZE] = {};
  size_t got = size < HEADER_SIZE ? size : HEADER_SIZE;
  if (got > 0) std::memcpy(header, data, got);
  if (got < 4) return Detection{Revision::unidentified, 0};
  if (header[2] == 0xFF && header[3] == 0xFF) {
    size_t second = size > static_cast<size_t>(REV3_SECOND_HEADER) ? size - REV3_SECOND_HEADER : 0;
    if (second > HEADER_SIZE) second = HEADER_SIZE;
    if (second > 0) std::memcpy(header, data + REV3_SECOND_HEADER, second);
    bool rev30 = (header[2] == 0xFF && header[3] == 0xFF) || (header[4] == 0xFF && header[5] == 0xFF);
    return Detection{rev30 ? Revision::rev3_0 : Revision::rev3_1, 1};
  }
  if (header[0] >= 1 && header[0] <= 3) return Detection{Revision::rev4, header[0]};
  if (header[0] == 5) return Detection{Revision::rev5, header[1]};
  return Detection{Revision::unidentified, 0};
}

// ---- Readers ----------------------------------------------------------------

// What the bodies expect of one reader beyond the interface's contract.
// Every reader keeps its buffers in its source, so nothing of a source
// outlives it.
struct FuzzSource {
  const SourceReader* reader;
  int16_t after_end;          // a continuing call after -2: -2 again, or -1
  bool close_reports_failure; // its close result on an unchanged source is checked
};

const FuzzSource REV3_SOURCE = {&REV3_READER, -2, false};
const FuzzSource REV4_SOURCE = {&REV4_READER, -1, false};
const FuzzSource REV5_SOURCE = {&REV5_READER, -1, true};

// Reads the file `path` (`size` bytes) through the reader's interface as the
// conversion does: every word in display form, classified and stored.
const char* read_source(const FuzzSource& s, const std::string& path, size_t size, Reading* reading) {
  const SourceReader& r = *s.reader;
  int16_t refused = 0;
  void* source = r.open(path.c_str(), &refused);
  if (source == nullptr) {
    if (refused == 0) return "a refused open gave no reason";
    return nullptr;
  }
  reading->opened = true;
  ReadBudget budget{static_cast<long>(size / BLOCK_SIZE)};
  Buffer displayed = exact(SOURCE_DISPLAY_SIZE, 0xEE);
  uint16_t flags = 0;
  const char* failure = nullptr;
  long words = 0;
  int16_t result = 0;
  for (int first = 1; failure == nullptr; first = 0) {
    std::fill(displayed.begin(), displayed.end(), 0xEE);
    flags = 0xEEEE;
    result = r.next_word(source, displayed.data(), &flags, first);
    if (result != 0) {
      if (result == -1 && (!all_equal(displayed, 0xEE) || flags != 0xEEEE)) {
        failure = "next_word failed and changed its outputs";
      }
      break;
    }
    words++;
    if ((failure = over_budget(budget, words)) != nullptr) break;
    if (std::memchr(displayed.data(), 0, displayed.size()) == nullptr) {
      failure = "next_word gave a display form without its 0 byte";
      break;
    }
    failure = classify_and_store(displayed.data(), reading);
  }
  if (failure == nullptr) {
    const int16_t again = r.next_word(source, displayed.data(), &flags, 0);
    if (result == -2 && again != s.after_end) failure = "next_word did not keep to its end";
    if (result == -1 && again != -1) failure = "next_word went on after a failure";
  }
  if (failure == nullptr) failure = over_budget(budget, words);
  if (failure == nullptr && result == -1 && r.error(source) == 0) failure = "next_word failed without a reason";
  reading->end = result;
  if (r.close(source) != 0 && s.close_reports_failure && failure == nullptr) {
    failure = "close failed on an unchanged source";
  }
  return failure;
}

// The input as a file for one reader, opened after the conversion's
// selections (`language` for the words).
const char* run_reader(const char* name, const uint8_t* data, size_t size, int16_t language, const FuzzSource& s) {
  fuzz_reset_engine();
  std::string path = write_input(name, data, size);
  test_language_select(language);
  block_file_stats_reset();
  Reading reading;
  const char* failure = read_source(s, path, size, &reading);
  fuzz_reset_engine();
  return failure;
}

// ---- Encoding ---------------------------------------------------------------

// `word` without the marker bytes that stored_word_make takes out of the
// coded part (before LITERAL_MARK), `from` to `to`.
Buffer without_markers(const uint8_t* word, uint8_t from, uint8_t to) {
  Buffer plain;
  bool tail = false;
  for (const uint8_t* p = word; *p != 0; p++) {
    if (*p == LITERAL_MARK) tail = true;
    if (!tail && *p >= from && *p <= to) continue;
    plain.push_back(*p);
  }
  plain.push_back(0);
  return plain;
}

// A StoredWord without its marker codes 1-3 (before LITERAL_CODE).
Buffer without_marker_codes(const uint8_t* stored) {
  Buffer plain(stored, stored + 2);
  bool tail = false;
  for (const uint8_t* p = stored + 2; *p != 0; p++) {
    if (*p == LITERAL_CODE) tail = true;
    if (!tail && *p >= 1 && *p <= 3) continue;
    plain.push_back(*p);
  }
  plain.push_back(0);
  return plain;
}

const char* check_encode_word(const uint8_t* word) {
  Buffer out = exact(STORED_WORD_MAX + 1, 0xEE);
  uint8_t* end = encode_word(test_language(), word, out.data());
  if (end == nullptr) {
    if (!all_equal(out, 0xEE)) return "encode_word wrote to its output and refused the word";
    return nullptr;
  }
  if (end < out.data() || end >= out.data() + out.size() || *end != 0) return "encode_word returned no 0 byte";
  if (static_cast<size_t>(end - out.data()) != length_of(out.data())) return "encode_word returned the wrong end";
  return check_stored(out.data());
}

const char* encode_one(const Buffer& word) {
  const size_t n = word.size() - 1;
  bool refused = n == 0 || n >= static_cast<size_t>(WORD_LIMIT) || std::memchr(word.data(), LITERAL_MARK, n) != nullptr;
  Buffer classified = exact(2 * WORD_LIMIT, 0xEE);
  int16_t flags = classify_word(test_language(), word.data(), classified.data(), WORD_LIMIT);
  if ((flags == -1) != refused) return "classify_word refused a word it should take, or took one it should refuse";

  // encode_word on the raw bytes: any string without the marker bytes.
  if (const char* f = check_encode_word(without_markers(word.data(), 4, 7).data())) return f;
  if (flags == -1) {
    return all_equal(classified, 0xEE) ? nullptr : "classify_word wrote to its output and refused the word";
  }

  if (!is_word_flags(flags)) return "classify_word gave WordFlags outside its set";
  if (std::memchr(classified.data(), 0, classified.size()) == nullptr) return "a classified word without its 0 byte";
  const uint8_t* mark =
      static_cast<const uint8_t*>(std::memchr(classified.data(), LITERAL_MARK, length_of(classified.data())));
  if ((mark != nullptr) != ((flags & WF_LITERAL) != 0)) {
    return "LITERAL_MARK in a classified word without WF_LITERAL, or missing";
  }
  if (mark != nullptr) {
    // The exact spelling follows the mark, without a final period that
    // WF_PERIOD stands for.
    size_t spelled = n - ((flags & WF_PERIOD) ? 1 : 0);
    if (length_of(mark + 1) != spelled || std::memcmp(mark + 1, word.data(), spelled) != 0) {
      return "the literal tail of a classified word is not the word's spelling";
    }
  }
  if (const char* f = check_encode_word(classified.data())) return f;

  Buffer stored = exact(STORED_WORD_MAX + 1, 0xEE);
  const int made = stored_word_make(test_language(), classified.data(), stored.data());
  if (made != 0) {
    if (!all_equal(stored, 0xEE)) return "stored_word_make wrote to its output and refused the word";
    return made == DICT_ERR_WORD ? nullptr : "stored_word_make refused a word without status 1028";
  }
  if (const char* f = check_stored(stored.data())) return f;

  // The markers only stand in front of codes: without them the StoredWord
  // is the encoding of the word without its marker bytes.
  Buffer encoded = exact(STORED_WORD_MAX + 1);
  if (encode_word(test_language(), without_markers(classified.data(), 4, 6).data(), encoded.data()) == nullptr) {
    return "stored_word_make took a word whose encoding without markers fails";
  }
  if (without_marker_codes(stored.data()) != Buffer(encoded.data(), encoded.data() + length_of(encoded.data()) + 1)) {
    return "a StoredWord without its marker codes differs from the encoding of the word without markers";
  }
  return nullptr;
}

// ---- Insertion --------------------------------------------------------------

struct Visited {
  std::vector<std::pair<Buffer, int16_t>> words;
};

void collect(void* context, const uint8_t* word, int length, int16_t value) {
  Buffer w(word, word + length);
  w.push_back(0);
  static_cast<Visited*>(context)->words.emplace_back(std::move(w), value);
}

// The structure checker on `path` as a dictionary of `language`, and its
// words against `model`: the same StoredWords in the same order, each with
// its value.
const char* check_file_holds(const std::string& path, int16_t language, const Model& model) {
  Visited visited;
  Rev5CheckResult info;
  int32_t words = rev5_check_file(path.c_str(), language, REV5_CHECK_ZERO_TAIL, &info, collect, &visited);
  if (words < 0) return "the new dictionary fails the structure checker";
  if (words != static_cast<int32_t>(model.size()) || visited.words.size() != model.size()) {
    return "the structure checker found another number of words";
  }
  size_t i = 0;
  for (const auto& [word, value] : model) {
    if (visited.words[i].first != word) return "the dictionary holds other StoredWords than were inserted";
    if (visited.words[i].second != value) return "a word of the dictionary has another value than its last insertion";
    i++;
  }
  return nullptr;
}

const char* insert_all(const uint8_t* data, size_t size, const std::string& path) {
  const uint8_t options = data[0];
  test_language_select(language_at(options));
  dict_insert_limit_blocks(options >> 4 ? static_cast<int16_t>(options >> 4) : MAX_BLOCK);
  const int16_t language = test_language().record.language;
  CustomDictionary* dict = dict_open(path.c_str(), DICT_CREATE | ((options & 8) ? DICT_APPEND : 0), test_language());
  if (dict == nullptr) return "dict_open could not create a dictionary in the private directory";


  const Buffer lowest = sentinel();
  Model model;
  bool full = false;  // a split was refused: every later insertion fails
  const char* failure = nullptr;
  for (const Buffer& record : split_words(data + 1, size - 1)) {
    if (record.size() < 2) continue;
    const uint8_t control = record[0];
    const uint8_t* word = record.data() + 1;
    Buffer classified = exact(2 * WORD_LIMIT);
    int16_t value = static_cast<int16_t>(control >> 1);
    if ((control & 1) == 0) {
      value = classify_word(test_language(), word, classified.data(), WORD_LIMIT);
      if (value == -1) continue;
      word = classified.data();
    }
    Buffer stored(STORED_WORD_MAX + 1);
    bool storable = stored_word_make(test_language(), word, stored.data()) == 0 && value != 0;
    if (storable) {
      stored.resize(length_of(stored.data()) + 1);
      storable = stored_word_compare(stored.data(), lowest.data()) > 0;
    }
    int result = dict_insert(word, value, dict);
    if (!storable) {
      if (result != -1 || (!full && dict_last_error(dict) != DICT_ERR_WORD)) failure = "dict_insert took a word it must refuse";
    } else if (full) {
      if (result != -1) failure = "dict_insert went on after a refused split";
    } else if (result == 0) {
      model[stored] = value;
    } else if (dict_last_error(dict) == DICT_ERR_BLOCK_LIMIT || dict_last_error(dict) == DICT_ERR_LEVEL_LIMIT) {
      full = true;
    } else {
      failure = "dict_insert failed for a storable word";
    }
    if (failure != nullptr) break;
  }
  if (failure == nullptr && dict_word_count(dict) != static_cast<int32_t>(model.size())) {
    failure = "dict_word_count differs from the words inserted";
  }
  if (dict_close(dict) != 0 && failure == nullptr) failure = "dict_close failed";
  if (failure != nullptr) return failure;

  return check_file_holds(path, language, model);
}

// ---- Conversion -------------------------------------------------------------

// The names in `dir`, sorted, with the size of each.
std::map<std::string, uintmax_t> listing(const std::string& dir) {
  std::map<std::string, uintmax_t> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::error_code error;
    names[entry.path().filename().string()] = entry.file_size(error);
  }
  return names;
}

// The source `data` read as the conversion would read it, through the
// reader its header chooses and with the language it selects.
const char* read_as_converted(const Detection& detection, const uint8_t* data, size_t size, Reading* reading) {
  const FuzzSource& source = detection.revision == Revision::rev3_1 ? REV3_SOURCE
                             : detection.revision == Revision::rev4 ? REV4_SOURCE
                                                                    : REV5_SOURCE;
  fuzz_reset_engine();
  std::string path = write_input("original.lex", data, size);
  test_language_select(detection.source_language);
  block_file_stats_reset();
  const char* failure = read_source(source, path, size, reading);
  fuzz_reset_engine();
  std::filesystem::remove(path);
  return failure;
}

bool already_current(const uint8_t* data, size_t size) {
  fuzz_reset_engine();
  std::string path = write_input("current.lex", data, size);
  test_language_select(4);
  const bool current = rev5_encoding_is_current(test_language(), path.c_str()) == 1;
  fuzz_reset_engine();
  std::filesystem::remove(path);
  return current;
}

const char* convert_file(const uint8_t* data, size_t size) {
  const std::string dir = fuzz_directory() + "/convert";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  const std::string source = dir + "/" + FUZZ_SOURCE_NAME;
  const std::string temporary = dir + "/" + FUZZ_TEMPORARY_NAME;
  const Bytes original(data, data + size);
  write_file(source, original);
  struct stat before;
  if (::stat(source.c_str(), &before) != 0) return "the source cannot be written in the private directory";

  fuzz_reset_engine();
  std::string argument = source;
  char program[] = "tarnconv";
  char* argv[] = {program, argument.data(), nullptr};
  const int status = driver_main(2, argv);
  std::fflush(stdout);
  fuzz_reset_engine();

  const Bytes after = read_file(source);
  const bool unchanged = after == original;
  const auto names = listing(dir);
  const bool source_alone = names.size() == 1 && names.count(FUZZ_SOURCE_NAME) == 1;
  if (!unchanged && status != EXIT_DONE) return "the source changed and the conversion did not succeed";

  const Detection detection = expected_detection(data, size);
  const bool convertible = detection.revision == Revision::rev3_1 || detection.revision == Revision::rev4 ||
                           (detection.revision == Revision::rev5 && detection.source_language == 4);
  if (!convertible) {
    if (!unchanged || !source_alone) return "a file that is not converted was changed or got company";
    int want = detection.revision == Revision::unidentified ? EXIT_NOT_DICTIONARY : EXIT_DONE;
    return status == want ? nullptr : "another status than the header calls for";
  }

  // A language-4 file already in the current encoding is left as it is:
  // whether it is, the encoding test says on a copy of its own.
  if (detection.revision == Revision::rev5 && already_current(data, size)) {
    if (status != EXIT_DONE) return "a file in the current encoding did not end with status 0";
    return unchanged && source_alone ? nullptr : "a file in the current encoding was changed or got company";
  }

  Reading reading;
  if (const char* failure = read_as_converted(detection, data, size, &reading)) return failure;
  if (!reading.opened) {
    // The run's own refusal: the source is opened before anything is
    // created, so nothing stays beside it.
    if (status != EXIT_SOURCE_REFUSED) return "a source its reader refuses did not end with status 255";
    if (!unchanged || names.size() != 1) {
      return "a refused source is changed or left with a file beside it";
    }
    return nullptr;
  }
  if (reading.end != -2) {
    if (status != EXIT_READ_FAILED) return "a source that cannot be read to its end did not end with status 5";
    return unchanged && source_alone ? nullptr : "a source that cannot be read to its end was not left alone";
  }
  if (status == EXIT_TOO_LARGE) return unchanged && source_alone ? nullptr : "a dictionary too large left files behind";
  if (status != EXIT_DONE) return "a source read to its end did not convert";
  if (!source_alone) return "a conversion left a file beside the source";
  struct stat now;
  if (::stat(source.c_str(), &now) != 0 || (now.st_mode & 07777) != (before.st_mode & 07777)) {
    return "the converted file lost the source's permission bits";
  }
  test_language_select(detection.source_language);
  const int16_t language = test_language().record.language;
  const char* failure = check_file_holds(source, language, reading.words);
  fuzz_reset_engine();
  return failure;
}

}  // namespace

// ---- The bodies -------------------------------------------------------------

const char* fuzz_detect(const uint8_t* data, size_t size) {
  fuzz_reset_engine();
  std::string path = write_input("detect.lex", data, size);
  BlockFile* file = block_file_open(path.c_str(), OPEN_READ);
  if (file == nullptr) return "the input file cannot be opened";
  // Detection must not depend on where the file stands.
  block_file_seek(static_cast<int32_t>(size / 2), file);
  block_file_stats_reset();
  Detection got = detect_revision(file);
  long reads = block_file_stats().reads;
  block_file_close(file);
  Detection want = expected_detection(data, size);
  if (got.revision != want.revision) return "detect_revision gave another revision than the header rules";
  if (got.source_language != want.source_language) return "detect_revision gave another language than the header";
  if (reads > 2) return "detect_revision read more than its two headers";
  return nullptr;
}

const char* fuzz_rev3_reader(const uint8_t* data, size_t size) {
  return run_reader("rev3.lex", data, size, 1, REV3_SOURCE);
}

const char* fuzz_rev4_reader(const uint8_t* data, size_t size) {
  return run_reader("rev4.lex", data, size, 1, REV4_SOURCE);
}

const char* fuzz_rev5_reader(const uint8_t* data, size_t size) {
  return run_reader("rev5.lex", data, size, 4, REV5_SOURCE);
}

const char* fuzz_encode(const uint8_t* data, size_t size) {
  fuzz_reset_engine();
  if (size == 0) return nullptr;
  test_language_select(language_at(data[0]));
  const char* failure = nullptr;
  for (const Buffer& word : split_words(data + 1, size - 1)) {
    if ((failure = encode_one(word)) != nullptr) break;
  }
  fuzz_reset_engine();
  return failure;
}

const char* fuzz_insert(const uint8_t* data, size_t size) {
  fuzz_reset_engine();
  if (size == 0) return nullptr;
  const char* failure = insert_all(data, size, fuzz_directory() + "/insert.dic");
  fuzz_reset_engine();
  return failure;
}

const char* fuzz_convert(const uint8_t* data, size_t size) {
  fuzz_reset_engine();
  return convert_file(data, size);
}

// ---- Word lists -------------------------------------------------------------

namespace {

// The encodings the word_list body reads through iconv.
const char* const ICONV_ENCODINGS[] = {"latin1", "cp1252", "utf-16", "utf-16le", "utf-16be", "UTF-8"};

struct ReadLine {
  int64_t number;
  LineProblem problem;
  std::string word;
  std::string shown;  // the line, blanks around it dropped
};

// Reads the list at `path` to its end, judging each word as create does.
// nullptr, or what broke.
const char* read_list(const std::string& path, size_t size, ListFormat format, const ListEncoding& encoding,
                      std::vector<ReadLine>* lines) {
  WordList list;
  std::string why;
  if (word_list_open(&list, path, format, encoding, &why) != 0) return "a list file cannot be opened";
  ListLine line;
  int got;
  int64_t last = 0;
  const char* failure = nullptr;
  while (failure == nullptr && (got = word_list_next(&list, &line, &why)) == 1) {
    if (line.number <= last) failure = "line numbers do not grow";
    // Every line ends at an LF the input had, or at its end; a UTF-16 LF
    // is two bytes or more.
    if (line.number > static_cast<int64_t>(size) + 1) failure = "more lines than the input has bytes";
    last = line.number;
    std::string ignored;
    if (text_from_utf8(line.shown, &ignored) == TextError::invalid_utf8) failure = "a line is shown as no UTF-8";
    if (line.problem == LineProblem::overlong && line.length <= static_cast<int64_t>(LIST_LINE_MAX)) {
      failure = "a line within the limit is called too long";
    }
    if (line.problem == LineProblem::none) {
      if (line.word.empty() || line.word.find('\0') != std::string::npos) failure = "an empty word or one with a NUL";
      WordEntry entry{std::string(), 0, line.number};
      if (tarn::Speller(test_language().record.language).judge(line.word, &entry) == WordVerdict::stored && tarn::Speller(test_language().record.language).display(entry) != line.word) {
        failure = "a word judged stored does not come back";
      }
    } else if (line_problem_text(line, 1, list).empty()) {
      failure = "a problem without words";
    }
    if (!line.raw.empty()) guess_encoding(line.raw);
    if (encoding.kind == ListEncoding::system &&
        (line.problem == LineProblem::invalid_utf8 || line.problem == LineProblem::not_in_set)) {
      failure = "a list in the system's bytes has a line of no encoding";
    }
    lines->push_back(ReadLine{line.number, line.problem, line.word, line.shown});
  }
  word_list_close(&list);
  return failure;
}

}  // namespace

const char* fuzz_word_list(const uint8_t* data, size_t size) {
  fuzz_reset_engine();
  if (size < 2) return nullptr;
  static const ListFormat FORMATS[] = {ListFormat::automatic, ListFormat::text, ListFormat::aspell,
                                       ListFormat::libreoffice, ListFormat::hunspell};
  const uint8_t mode = data[0];
  const ListFormat format = FORMATS[(mode >> 2) % 5];
  test_language_select(BUILTIN_LANGUAGES[(mode >> 5) % (BUILTIN_LANGUAGES.size())]);
  const std::string path = write_input("list.txt", data + 2, size - 2);
  ListEncoding encoding;
  switch (mode & 3) {
    case 0:
    case 3:
      encoding.kind = ListEncoding::utf8;
      break;
    case 1:
      encoding.kind = ListEncoding::system;
      break;
    default:
      encoding.kind = ListEncoding::iconv;
      encoding.name = ICONV_ENCODINGS[data[1] % (sizeof ICONV_ENCODINGS / sizeof ICONV_ENCODINGS[0])];
      break;
  }
  std::vector<ReadLine> lines;
  const char* failure = read_list(path, size - 2, format, encoding, &lines);
  // UTF-8 read directly and through iconv: the same lines, and the same
  // word wherever the direct reading found one.
  if (failure == nullptr && (mode & 3) == 3) {
    ListEncoding through{ListEncoding::iconv, "UTF-8"};
    std::vector<ReadLine> again;
    failure = read_list(path, size - 2, format, through, &again);
    if (failure == nullptr && again.size() != lines.size()) failure = "UTF-8 through iconv gives other lines";
    for (size_t i = 0; failure == nullptr && i < lines.size(); i++) {
      if (lines[i].problem == LineProblem::none &&
          (again[i].problem != LineProblem::none || again[i].word != lines[i].word)) {
        failure = "UTF-8 through iconv gives another word";
      }
    }
  }
  fuzz_reset_engine();
  return failure;
}

namespace {

// One list of `format`, read as create --from FORMAT reads it.
const char* fuzz_list(ListFormat format, const uint8_t* data, size_t size) {
  fuzz_reset_engine();
  if (size < 1) return nullptr;
  const uint8_t mode = data[0];
  test_language_select(BUILTIN_LANGUAGES[(mode & 7) % BUILTIN_LANGUAGES.size()]);
  const std::string path = write_input("list.txt", data + 1, size - 1);
  ListEncoding encoding;
  encoding.chosen = (mode & 8) != 0;
  std::vector<ReadLine> lines;
  const char* failure = read_list(path, size - 1, format, encoding, &lines);
  for (size_t i = 0; failure == nullptr && i < lines.size(); i++) {
    if (lines[i].problem != LineProblem::none) continue;
    const std::string& w = lines[i].word;
    if (format == ListFormat::libreoffice && w.find_first_of("=[]") != std::string::npos) {
      failure = "a libreoffice word keeps a hyphenation mark";
    }
    // A comment is a line whose first character, blanks aside, is '#'; the
    // word of any other line may still begin with one once libreoffice's
    // marks are off ("=#b" is the word "#b", as libreoffice reads it).
    if ((format == ListFormat::libreoffice || format == ListFormat::enchant) && lines[i].shown[0] == '#') {
      failure = "a comment line is taken as a word";
    }
    if (format == ListFormat::hunspell && w.find('/') != std::string::npos) failure = "a hunspell word keeps its /";
  }
  fuzz_reset_engine();
  return failure;
}

}  // namespace

const char* fuzz_list_aspell(const uint8_t* data, size_t size) { return fuzz_list(ListFormat::aspell, data, size); }
const char* fuzz_list_hunspell(const uint8_t* data, size_t size) { return fuzz_list(ListFormat::hunspell, data, size); }
const char* fuzz_list_libreoffice(const uint8_t* data, size_t size) {
  return fuzz_list(ListFormat::libreoffice, data, size);
}
const char* fuzz_list_enchant(const uint8_t* data, size_t size) { return fuzz_list(ListFormat::enchant, data, size); }
const char* fuzz_list_text(const uint8_t* data, size_t size) { return fuzz_list(ListFormat::text, data, size); }

const FuzzTarget FUZZ_TARGETS[] = {
    {"detect", fuzz_detect},           {"rev3_reader", fuzz_rev3_reader}, {"rev4_reader", fuzz_rev4_reader},
    {"rev5_reader", fuzz_rev5_reader}, {"encode", fuzz_encode},           {"insert", fuzz_insert},
    {"convert", fuzz_convert},         {"word_list", fuzz_word_list},
    {"list_aspell", fuzz_list_aspell}, {"list_hunspell", fuzz_list_hunspell},
    {"list_libreoffice", fuzz_list_libreoffice}, {"list_enchant", fuzz_list_enchant},
    {"list_text", fuzz_list_text},   {"c_api", fuzz_c_api},
};
const size_t FUZZ_TARGET_COUNT = sizeof FUZZ_TARGETS / sizeof FUZZ_TARGETS[0];

const std::string& fuzz_directory() {
  static TempDir directory;
  return directory.path();
}

void fuzz_reset_engine() { conversion_reset(); }
