// The three conversion runs, told apart by the reader they use.

#include "driver/convert.h"

#include "dictionary/source_reader.h"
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

// What a run needs beyond its reader: how the new dictionary is created
// and whether the reader's blocks pass through the new dictionary's cache.
struct RunFacts {
  Revision revision;
  const SourceReader* reader;
  uint16_t dict_flags;
  bool shares_cache;
};

constexpr RunFacts RUNS[] = {
    {Revision::rev3_1, &REV3_READER, DICT_CREATE, false},
    {Revision::rev4, &REV4_READER, DICT_CREATE | DICT_APPEND, false},
    {Revision::rev5, &REV5_READER, DICT_CREATE | DICT_APPEND, true},
};

// The ways a run can fail after the progress line, each with its line and
// exit status.
enum Failure { CANT_CREATE, CANT_READ, CANT_WRITE, TOO_LARGE, CANT_REPLACE };

struct FailureLine {
  const char* line;
  int status;
};

constexpr FailureLine FAILURES[] = {
    {msg::cant_create, EXIT_CANT_CREATE}, {msg::cant_read, EXIT_READ_FAILED},
    {msg::cant_write, EXIT_WRITE_FAILED}, {msg::too_large, EXIT_TOO_LARGE},
    {msg::cant_replace, EXIT_NOT_REPLACED},
};

// Whether a failed insertion only means that revision 5 cannot hold this
// word (left out, as a rejected word is), rather than that the new
// dictionary could not be written.
bool word_cannot_be_stored() { return dict_error() == DICT_ERR_WORD; }

// Ends a failed run: the message, the incomplete new file removed.
int fail(Failure failure, const std::string& temporary) {
  file_remove(temporary.c_str());
  say(FAILURES[failure].line);
  return FAILURES[failure].status;
}

int run(const RunFacts& facts, const Detection& detection, const std::string& source, const std::string& temporary) {
  const SourceReader& reader = *facts.reader;
  const SourceAttributes attributes = source_attributes(source);
  reader.select_table();
  language_select_for_source(detection.source_language);
  const int16_t language = current_language().language;

  // Created exclusively: a file that appeared under the name since it was
  // chosen makes the run fail rather than be replaced.
  CustomDictionary* dict = dict_open(temporary.c_str(), facts.dict_flags | DICT_EXCLUSIVE);
  if (dict == nullptr) return fail(CANT_CREATE, temporary);

  void* handle = reader.open(source.c_str());
  if (handle == nullptr) {
    // The new file stays behind, empty, as it always has in this case.
    dict_abandon(dict);
    say(reader.cant_open);
    return EXIT_SOURCE_REFUSED;
  }

  uint8_t displayed[SOURCE_DISPLAY_SIZE];
  uint8_t classified[2 * WORD_LIMIT];
  uint16_t source_flags = 0;
  int16_t status = reader.next_word(handle, displayed, &source_flags, 1);
  bool full = false;
  bool insert_failed = false;
  while (status == 0) {
    int16_t flags = classify_word(displayed, classified, WORD_LIMIT);
    if (flags != -1 && dict_insert(classified, flags, dict) != 0 && !word_cannot_be_stored()) {
      full = dict_error() == DICT_ERR_BLOCK_LIMIT || dict_error() == DICT_ERR_LEVEL_LIMIT;
      insert_failed = true;
      break;
    }
    status = reader.next_word(handle, displayed, &source_flags, 0);
  }
  const int32_t stored = dict_word_count(dict);

  if (insert_failed || status != -2) {
    // A reader sharing the cache has its request refused when the block it
    // would replace, a changed one of the new dictionary, cannot be written
    // back. Writing those blocks again tells a disk that refuses the new
    // dictionary from a source that cannot be read.
    const bool unwritable = !insert_failed && facts.shares_cache && dict_flush(dict) != 0;
    dict_abandon(dict);
    reader.close(handle);
    if (full) return fail(TOO_LARGE, temporary);
    return fail(insert_failed || unwritable ? CANT_WRITE : CANT_READ, temporary);
  }
  const int closed = dict_close(dict);
  // The source is closed before it is replaced; a reader's close only
  // releases what it held, so its result changes nothing here.
  reader.close(handle);
  if (closed != 0 ||
      rev5_check_file(temporary.c_str(), language, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr) != stored) {
    return fail(CANT_WRITE, temporary);
  }

  switch (replace_source(source, temporary, attributes)) {
    case ReplaceResult::replaced:
      say(msg::complete);
      return 0;
    case ReplaceResult::read_only:
      say((msg::read_only + temporary).c_str());
      return EXIT_NOT_REPLACED;
    case ReplaceResult::failed:
      break;
  }
  return fail(CANT_REPLACE, temporary);
}

}  // namespace

int convert_and_replace(const Detection& detection, const std::string& source, const std::string& temporary) {
  for (const RunFacts& facts : RUNS) {
    if (facts.revision == detection.revision) return run(facts, detection, source, temporary);
  }
  return 0;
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
