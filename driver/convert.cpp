// The three conversion runs, told apart by the reader they use.

#include "driver/convert.h"

#include "dictionary/storage/block_cache.h"
#include "dictionary/dict.h"
#include "dictionary/format/dict_error.h"
#include "dictionary/insert.h"
#include "dictionary/rev5_check.h"
#include "dictionary/rev5_reader.h"
#include "dictionary/words/words.h"
#include "driver/messages.h"
#include "driver/replace.h"
#include "language/language.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"

namespace {

// Room for what a reader delivers (a stored word, rebuilt or decoded) and
// for its display form, which can double a word and add a period: every
// reader's limits fit these.
constexpr int READER_BUFFER_SIZE = 160;
constexpr int DISPLAY_BUFFER_SIZE = 2 * READER_BUFFER_SIZE + 2;
static_assert(REV3_WORD_SIZE <= READER_BUFFER_SIZE && REV4_WORD_SIZE <= READER_BUFFER_SIZE &&
                  REV5_SOURCE_OUT_SIZE <= READER_BUFFER_SIZE,
              "the reader buffer holds what every reader delivers");
static_assert(REV3_DISPLAY_SIZE <= DISPLAY_BUFFER_SIZE && REV4_DISPLAY_SIZE <= DISPLAY_BUFFER_SIZE &&
                  REV5_SOURCE_DISPLAY_SIZE <= DISPLAY_BUFFER_SIZE,
              "display buffers hold the longest display form");

// What one revision's run needs of its reader.
struct ReaderOps {
  int (*select_table)();
  void* (*open)(const char* name);
  int16_t (*next_word)(uint8_t* out, void* source, uint16_t* flags, int first);
  void (*display)(uint8_t* delivered, uint16_t flags, uint8_t* out);
  int (*close)(void* source);
  const char* cant_open;
  uint16_t dict_flags;
  bool shares_cache;  // the reader's blocks pass through the new dictionary's cache
};

int no_table() { return 0; }

// Revision 3.1 to 3.3: the reader delivers the stored word, still encoded,
// and rebuilds the next one in the same buffer, which is left untouched.
void* rev3_open_source(const char* name) { return rev3_open(name, 0); }
int16_t rev3_next(uint8_t* out, void* s, uint16_t* f, int first) {
  return rev3_next_word(out, static_cast<Rev3Source*>(s), f, first);
}
void rev3_display(uint8_t* stored, uint16_t flags, uint8_t* out) {
  uint8_t decoded[READER_BUFFER_SIZE];
  rev3_decode(stored, decoded);
  rev3_apply_case(decoded, flags, out);
}
int rev3_close_source(void* s) { return rev3_close(static_cast<Rev3Source*>(s)); }

void* rev4_open_source(const char* name) { return rev4_open(name, 0); }
int16_t rev4_next(uint8_t* out, void* s, uint16_t* f, int first) {
  return rev4_next_word(out, static_cast<Rev4Source*>(s), f, first);
}
void rev4_display(uint8_t* word, uint16_t flags, uint8_t* out) { rev4_apply_case(word, flags, out); }
int rev4_close_source(void* s) { return rev4_close(static_cast<Rev4Source*>(s)); }

void* rev5_open_source(const char* name) { return rev5_source_open(name, 0); }
int16_t rev5_next(uint8_t* out, void* s, uint16_t* f, int first) {
  return rev5_source_next_word(out, static_cast<Rev5Source*>(s), f, first);
}
void rev5_display(uint8_t* word, uint16_t flags, uint8_t* out) { rev5_source_apply_case(word, flags, out); }
int rev5_close_source(void* s) { return rev5_source_close(static_cast<Rev5Source*>(s)); }

const ReaderOps REV3_OPS = {no_table, rev3_open_source, rev3_next, rev3_display, rev3_close_source,
                            "can't open the file as revision 3.1 custom dictionary", DICT_CREATE, false};
const ReaderOps REV4_OPS = {rev4_select_table, rev4_open_source, rev4_next, rev4_display, rev4_close_source,
                            "can't open the file as revision 4 custom dictionary", DICT_CREATE | DICT_APPEND,
                            false};
const ReaderOps REV5_OPS = {rev5_source_select_table, rev5_open_source, rev5_next, rev5_display,
                            rev5_close_source, "can't open the file as revision 5 custom dictionary",
                            DICT_CREATE | DICT_APPEND, true};

// Whether a failed insertion only means that revision 5 cannot hold this
// word (left out, as a rejected word is), rather than that the new
// dictionary could not be written.
bool word_cannot_be_stored() { return dict_error() == DICT_ERR_WORD; }

// Closes the new dictionary without writing anything more of it.
void dict_discard(CustomDictionary* dict) {
  cache_forget_file(dict->file);
  dict_close(dict);
}

// Ends a failed run: the message, the incomplete new file removed.
int fail(const char* message, const std::string& temporary, int status) {
  file_remove(temporary.c_str());
  say(message);
  return status;
}

int run(const ReaderOps& ops, const Detection& detection, const std::string& source, const std::string& temporary) {
  const int source_mode = file_permission_bits(source);
  ops.select_table();
  language_select_for_source(detection.source_language);
  const int16_t language = current_language().language;

  CustomDictionary* dict = dict_open(temporary.c_str(), ops.dict_flags);
  if (dict == nullptr) return fail("can't create the new dictionary; the file is unchanged", temporary, EXIT_CANT_CREATE);

  void* reader = ops.open(source.c_str());
  if (reader == nullptr) {
    // The new file stays behind, empty, as it always has in this case.
    dict_discard(dict);
    say(ops.cant_open);
    return EXIT_SOURCE_REFUSED;
  }

  uint8_t delivered[READER_BUFFER_SIZE] = {};
  uint8_t displayed[DISPLAY_BUFFER_SIZE];
  uint8_t classified[2 * WORD_LIMIT];
  uint16_t source_flags = 0;
  int16_t status = ops.next_word(delivered, reader, &source_flags, 1);
  bool full = false;
  bool insert_failed = false;
  while (status == 0) {
    ops.display(delivered, source_flags, displayed);
    int16_t flags = classify_word(displayed, classified, WORD_LIMIT);
    if (flags != -1 && dict_insert(classified, flags, dict) != 0 && !word_cannot_be_stored()) {
      full = dict_error() == DICT_ERR_BLOCK_LIMIT || dict_error() == DICT_ERR_LEVEL_LIMIT;
      insert_failed = true;
      break;
    }
    status = ops.next_word(delivered, reader, &source_flags, 0);
  }
  const int32_t stored = dict_word_count(dict);

  if (insert_failed || status != -2) {
    // A reader sharing the cache has its request refused when the block it
    // would replace, a changed one of the new dictionary, cannot be written
    // back. Writing those blocks again tells a disk that refuses the new
    // dictionary from a source that cannot be read.
    const bool unwritable = !insert_failed && ops.shares_cache && cache_flush(dict->file) != 0;
    dict_discard(dict);
    ops.close(reader);
    if (full) return fail("the new dictionary would be too large; the file is unchanged", temporary, EXIT_TOO_LARGE);
    if (insert_failed || unwritable) {
      return fail("can't write the new dictionary; the file is unchanged", temporary, EXIT_WRITE_FAILED);
    }
    return fail("can't read the whole dictionary; the file is unchanged", temporary, EXIT_READ_FAILED);
  }
  const int closed = dict_close(dict);
  // The source is closed before it is replaced; a reader's close only
  // releases what it held, so its result changes nothing here.
  ops.close(reader);
  if (closed != 0) return fail("can't write the new dictionary; the file is unchanged", temporary, EXIT_WRITE_FAILED);

  if (rev5_check_file(temporary.c_str(), language, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr) != stored) {
    return fail("can't write the new dictionary; the file is unchanged", temporary, EXIT_WRITE_FAILED);
  }

  switch (replace_source(source, temporary, source_mode)) {
    case ReplaceResult::replaced:
      say(msg::complete);
      return 0;
    case ReplaceResult::read_only:
      say(("the file is read-only; the converted dictionary is left as " + temporary).c_str());
      return EXIT_NOT_REPLACED;
    case ReplaceResult::failed:
      break;
  }
  return fail("can't replace the file; it is unchanged", temporary, EXIT_NOT_REPLACED);
}

}  // namespace

int convert_and_replace(const Detection& detection, const std::string& source, const std::string& temporary) {
  switch (detection.revision) {
    case Revision::rev3_1:
      return run(REV3_OPS, detection, source, temporary);
    case Revision::rev4:
      return run(REV4_OPS, detection, source, temporary);
    case Revision::rev5:
      return run(REV5_OPS, detection, source, temporary);
    default:
      return 0;
  }
}

void conversion_reset() {
  cache_reset();
  language_reset();
  dict_reset();
  dict_insert_reset();
  rev3_reset();
  rev4_reset();
  rev5_source_reset();
  block_file_fault_disarm();
  dict_set_error(0);
}
