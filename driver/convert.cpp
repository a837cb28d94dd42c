// The conversion of one file: the driver's decisions after the command
// line, and the three runs, told apart by the reader they use.

#include "driver/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dictionary/dict.h"
#include "format/status.h"
#include "dictionary/insert.h"
#include "dictionary/rev5_encoding.h"
#include "dictionary/rev5_reader.h"
#include "dictionary/source_reader.h"
#include "storage/block_cache.h"
#include "words/words.h"
#include "driver/messages.h"
#include "driver/new_dictionary.h"
#include "driver/source_words.h"
#include "driver/target_file.h"
#include "language/language.h"
#include "language/table_format.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"

namespace {

// What a run needs beyond its reader: how the new dictionary is created
// and whether a read that fails is first told apart from a disk that
// refuses the new dictionary, by writing the new dictionary's changed
// blocks back.
struct RunFacts {
  Revision revision;
  const SourceReader* reader;
  uint16_t dict_flags;
  bool tries_writes_on_read_failure;
};

constexpr RunFacts RUNS[] = {
    {Revision::rev3_1, &REV3_READER, 0, false},
    {Revision::rev4, &REV4_READER, DICT_APPEND, false},
    {Revision::rev5, &REV5_READER, DICT_APPEND, true},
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

// The conversion under way: what the caller asked for and what it is told.
struct Session {
  const ConvertOptions& options;
  ConvertReport* report;
};

void tell(Session& s, const std::string& line) {
  s.report->lines.push_back(line);
  if (s.options.line != nullptr) s.options.line(s.options.context, line.c_str());
}

void tell_left_out(Session& s, const uint8_t* word, LeftOutReason reason) {
  if (s.options.left_out != nullptr) s.options.left_out(s.options.context, word, reason);
}

int fail(Session& s, Failure failure) {
  tell(s, FAILURES[failure].line);
  return FAILURES[failure].status;
}

// Why classify_word refused the displayed `word`.
LeftOutReason refusal(const uint8_t* word) {
  if (word[0] == 0) return LeftOutReason::empty;
  if (std::strchr(reinterpret_cast<const char*>(word), LITERAL_MARK) != nullptr) return LeftOutReason::holds_mark;
  return LeftOutReason::too_long;
}

// Whether a failed insertion only means that revision 5 cannot hold this
// word (left out, as a rejected word is), rather than that the new
// dictionary could not be written.
bool word_cannot_be_stored(const CustomDictionary* dict) { return dict_last_error(dict) == DICT_ERR_WORD; }

// Reads every word of the open source into the new dictionary. Returns the
// reader's last result (-2 when it reached the end); *insert_failed when an
// insertion failed for another reason than the word itself. The words are
// read and encoded ahead on a thread of their own: every reader reads its
// source through its own blocks, which the insertion never touches.
int16_t move_words(Session& s, const RunFacts& facts, void* handle, CustomDictionary* dict, bool* insert_failed) {
  ConvertReport& report = *s.report;
  // The words are encoded with the built-in language the new dictionary
  // was made with, a constant: the handle's copy lies among fields that
  // every insertion writes, and a thread reading it would slow them.
  const Language* language = language_builtin(dict->language);
  const bool ahead = language != nullptr;
  SourceWords words;
  source_words_start(&words, *facts.reader, handle, ahead ? *language : dict->lang,
                     ahead ? SourceWordsMode::ahead : SourceWordsMode::in_turn);
  SourceWord w;
  int16_t status;
  while ((status = source_words_next(&words, &w)) == 0) {
    report.words_read++;
    if (w.flags == -1) {
      report.words_left_out++;
      tell_left_out(s, w.displayed, refusal(w.displayed));
      continue;
    }
    const int32_t before = dict_word_count(dict);
    // A word whose StoredWord could not be made is inserted as its
    // classified form, which the insertion refuses for the same reason.
    const int inserted = w.made == 0 ? dict_insert_stored(w.stored, w.flags, dict) : dict_insert(w.stored, w.flags, dict);
    if (inserted != 0) {
      if (!word_cannot_be_stored(dict)) {
        *insert_failed = true;
        break;
      }
      report.words_left_out++;
      tell_left_out(s, w.displayed, LeftOutReason::unstorable);
    } else if (dict_word_count(dict) == before) {
      report.words_merged++;
      tell_left_out(s, w.displayed, LeftOutReason::merged);
    }
  }
  source_words_stop(&words);
  report.words_written = dict_word_count(dict);
  return status;
}

// Keeps the original under NAME.orig (the first free NAME.orig.N): a second
// name of the very file read, made in its directory. False when none could
// be made.
bool keep_original(Session& s, const TargetFile& target) {
  constexpr int TRIES = 1000;
  const FilePlace& place = target.place;
  for (int n = 0; n < TRIES; n++) {
    const std::string name = place.name + ".orig" + (n == 0 ? std::string() : "." + std::to_string(n));
    if (linkat(place.directory, place.name.c_str(), place.directory, name.c_str(), 0) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    // The name may have moved to another file just before the link: only
    // a second name of the file read is a backup of it.
    struct stat st;
    if (fstatat(place.directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != target.st.st_dev ||
        st.st_ino != target.st.st_ino) {
      file_remove_at(place.directory, name.c_str(), static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
      return false;
    }
    s.report->backup = place.shown_dir + name;
    return true;
  }
  return false;
}

// Opens the source `fd` with the reader of its revision, as a run does
// (the source owns its table and its buffers). nullptr when the reader
// refuses the file.
void* open_reader(const RunFacts& facts, int fd) { return facts.reader->open_descriptor(fd, nullptr); }

const RunFacts* facts_for(Revision revision) {
  for (const RunFacts& facts : RUNS) {
    if (facts.revision == revision) return &facts;
  }
  return nullptr;
}

// What the header and, for a language-4 revision 5 file, the encoding test
// decide before a run: the first steps of every conversion.
enum class Stage { run, current, reports_only, cannot_read, cannot_open, not_dictionary };

Stage first_steps(int fd, Detection* detection, int32_t* words) {
  *detection = Detection{Revision::unreadable, 0};
  if (BlockFile* file = block_file_from_descriptor(fd, OPEN_READ)) {
    *detection = detect_revision(file);
    block_file_close(file);
  }
  switch (detection->revision) {
    case Revision::unreadable:
      return Stage::cannot_open;
    case Revision::unidentified:
      return Stage::not_dictionary;
    case Revision::rev3_0:
      return Stage::reports_only;
    case Revision::rev3_1:
    case Revision::rev4:
      return Stage::run;
    case Revision::rev5:
      break;
  }
  if (detection->source_language != 4) return Stage::reports_only;
  // A file this tool has already converted is left as it is: read with
  // the earlier release's table, its words would be garbled.
  switch (rev5_encoding_is_current_descriptor(*language_builtin(detection->source_language), fd, words)) {
    case 1:
      return Stage::current;
    case 0:
      *words = 0;
      return Stage::run;
    default:
      return Stage::cannot_read;
  }
}

int run(Session& s, const RunFacts& facts, const Detection& detection, TargetFile* target,
        const std::string& temporary) {
  const SourceReader& reader = *facts.reader;
  // The source is opened before anything is created: a file its reader
  // refuses leaves nothing behind.
  void* handle = open_reader(facts, target->fd);
  if (handle == nullptr) {
    tell(s, reader.cant_open);
    return EXIT_SOURCE_REFUSED;
  }
  NewDictionary nd;
  const TemporaryNaming naming = s.options.dry_run ? TemporaryNaming::anonymous : TemporaryNaming::converter;
  const int begun = new_dictionary_begin(&nd, target, NewTarget::replace, naming, temporary,
                                         detection.source_language, facts.dict_flags);
  s.report->temporary = nd.temporary_shown;
  if (begun != NEW_DICT_DONE) {
    reader.close(handle);
    if (begun == NEW_DICT_NO_NAME) {
      tell(s, msg::no_temporary_name);
      return EXIT_CANT_CREATE;
    }
    return fail(s, CANT_CREATE);
  }

  bool insert_failed = false;
  const int16_t status = move_words(s, facts, handle, nd.dict, &insert_failed);
  if (insert_failed || status != -2) {
    const int16_t why = dict_last_error(nd.dict);
    const bool full = insert_failed && (why == DICT_ERR_BLOCK_LIMIT || why == DICT_ERR_LEVEL_LIMIT);
    // Writing the new dictionary's changed blocks back tells a disk that
    // refuses the new dictionary from a source that cannot be read.
    const bool unwritable = !insert_failed && facts.tries_writes_on_read_failure && dict_flush(nd.dict) != 0;
    reader.close(handle);
    new_dictionary_abandon(&nd);
    if (full) return fail(s, TOO_LARGE);
    return fail(s, insert_failed || unwritable ? CANT_WRITE : CANT_READ);
  }
  const int finished = new_dictionary_finish(&nd, s.report->words_written);
  // The source is closed before it is replaced; a reader's close only
  // releases what it held, so its result changes nothing here.
  reader.close(handle);
  if (finished != NEW_DICT_DONE) return fail(s, CANT_WRITE);
  if (s.options.dry_run) {
    new_dictionary_abandon(&nd);
    return EXIT_DONE;
  }
  if (s.options.before_replace != nullptr && !s.options.before_replace(s.options.context)) {
    new_dictionary_abandon(&nd);
    return fail(s, CANT_WRITE);
  }
  const bool read_only = (target->st.st_mode & 0222) == 0;
  if (s.options.backup && !read_only && !keep_original(s, *target)) {
    new_dictionary_abandon(&nd);
    return fail(s, CANT_REPLACE);
  }

  switch (new_dictionary_commit(&nd)) {
    case NEW_DICT_DONE:
      tell(s, msg::complete);
      return EXIT_DONE;
    case NEW_DICT_READ_ONLY:
      new_dictionary_keep(&nd);
      tell(s, msg::read_only + nd.temporary_shown);
      return EXIT_NOT_REPLACED;
    default:
      // The file was not replaced: its second name would be no backup
      // but a copy of a file still in place.
      if (!s.report->backup.empty()) {
        const std::string name = s.report->backup.substr(target->place.shown_dir.size());
        file_remove_at(target->place.directory, name.c_str(), static_cast<uint64_t>(target->st.st_dev),
                       static_cast<uint64_t>(target->st.st_ino));
        s.report->backup.clear();
      }
      return fail(s, CANT_REPLACE);
  }
}

int run_for(Session& s, const Detection& detection, TargetFile* target, const std::string& temporary) {
  const RunFacts* facts = facts_for(detection.revision);
  return facts == nullptr ? EXIT_DONE : run(s, *facts, detection, target, temporary);
}

int done(Session& s, ConvertResult result, int status) {
  s.report->result = result;
  s.report->status = status;
  return status;
}

// The run's status as a result: a revision 4 file of a language its reader
// has no table for is refused by design, not by damage.
ConvertResult result_of(const Detection& detection, int status) {
  if (status == EXIT_DONE) return ConvertResult::converted;
  if (status == EXIT_SOURCE_REFUSED && detection.revision == Revision::rev4 && detection.source_language != 1) {
    return ConvertResult::not_convertible;
  }
  return ConvertResult::failed;
}

// Opens the file named, as a writer: locked (except for a dry run, which
// changes nothing), with the rights of whoever controls the way.
int open_source(Session& s, const std::string& path, TargetFile* target) {
  TargetOptions options;
  options.follow_link = s.options.follow_link;
  options.lock = !s.options.dry_run;
  options.wait_seconds = s.options.wait_seconds;
  const int opened = target_open(path, options, target);
  if (opened == TARGET_OK) return EXIT_DONE;
  if (opened == TARGET_IN_USE) {
    tell(s, msg::in_use);
    return done(s, ConvertResult::failed, EXIT_IN_USE);
  }
  tell(s, msg::cant_open);
  tell(s, path);
  switch (opened) {
    case TARGET_REFUSED:
      s.report->refusal = target->why;
      return done(s, ConvertResult::refused, EXIT_CANT_OPEN);
    case TARGET_NOT_REGULAR:
      s.report->refusal = target->why;
      break;
    default:
      s.report->refusal = std::strerror(target->error == 0 ? ENOENT : target->error);
      break;
  }
  return done(s, ConvertResult::failed, EXIT_CANT_OPEN);
}

// The conversion of the opened, locked source.
int convert_target(Session& s, const std::string& path, TargetFile* target, const std::string& temporary) {
  ConvertReport* report = s.report;
  Detection& detection = report->detection;
  const Stage stage = first_steps(target->fd, &detection, &report->words_read);
  switch (stage) {
    case Stage::cannot_open:
      tell(s, msg::cant_open);
      tell(s, path);
      return done(s, ConvertResult::failed, EXIT_CANT_OPEN);
    case Stage::not_dictionary:
      tell(s, msg::not_dictionary);
      return done(s, ConvertResult::failed, EXIT_NOT_DICTIONARY);
    default:
      break;
  }
  switch (detection.revision) {
    case Revision::rev3_0:
      tell(s, msg::was_rev30);
      break;
    case Revision::rev3_1:
      tell(s, msg::was_rev31);
      break;
    case Revision::rev4:
      tell(s, msg::was_rev4);
      break;
    default:
      tell(s, msg::is_rev5);
      break;
  }
  switch (stage) {
    case Stage::reports_only:
      return done(s, ConvertResult::not_convertible, EXIT_DONE);
    case Stage::current:
      report->words_written = report->words_read;
      return done(s, ConvertResult::current, EXIT_DONE);
    case Stage::cannot_read:
      tell(s, msg::in_progress);
      tell(s, msg::cant_read);
      return done(s, ConvertResult::failed, EXIT_READ_FAILED);
    default:
      break;
  }
  // A read-only file would only get a converted copy beside it; a caller
  // that does not want such copies hears so before anything is built.
  if (s.options.skip_read_only && (target->st.st_mode & 0222) == 0) {
    report->refusal = "read-only";
    return done(s, ConvertResult::refused, EXIT_NOT_REPLACED);
  }
  tell(s, msg::in_progress);
  const int status = run_for(s, detection, target, temporary);
  return done(s, result_of(detection, status), status);
}

}  // namespace

int convert_file(const std::string& path, const ConvertOptions& options, ConvertReport* report) {
  *report = ConvertReport{Detection{Revision::unreadable, 0}, ConvertResult::failed, 0, {}, {}, {}, {}, 0, 0, 0, 0};
  Session s{options, report};
  TargetFile target;
  int status = open_source(s, path, &target);
  if (status == EXIT_DONE) status = convert_target(s, path, &target, std::string());
  target_close(&target);
  return status;
}

ConvertVerdict tarnconv_verdict(int fd) {
  ConvertVerdict verdict{Detection{Revision::unreadable, 0}, Fate::cannot_open, EXIT_CANT_OPEN};
  int32_t words = 0;
  switch (first_steps(fd, &verdict.detection, &words)) {
    case Stage::cannot_open:
      return verdict;
    case Stage::not_dictionary:
      return ConvertVerdict{verdict.detection, Fate::not_dictionary, EXIT_NOT_DICTIONARY};
    case Stage::reports_only:
      return ConvertVerdict{verdict.detection, Fate::reports_only, EXIT_DONE};
    case Stage::current:
      return ConvertVerdict{verdict.detection, Fate::current, EXIT_DONE};
    case Stage::cannot_read:
      return ConvertVerdict{verdict.detection, Fate::cannot_read, EXIT_READ_FAILED};
    case Stage::run:
      break;
  }
  const RunFacts* facts = facts_for(verdict.detection.revision);
  void* handle = facts == nullptr ? nullptr : open_reader(*facts, fd);
  if (handle == nullptr) return ConvertVerdict{verdict.detection, Fate::refuses, EXIT_SOURCE_REFUSED};
  // The reader's close only releases what it held.
  facts->reader->close(handle);
  struct stat st;
  const bool read_only = fstat(fd, &st) == 0 && (st.st_mode & 0222) == 0;
  return ConvertVerdict{verdict.detection, Fate::converts, read_only ? EXIT_NOT_REPLACED : EXIT_DONE};
}

int convert_and_replace(const Detection& detection, const std::string& source, const std::string& temporary) {
  ConvertReport report = {detection, ConvertResult::failed, 0, {}, temporary, {}, {}, 0, 0, 0, 0};
  const ConvertOptions options;
  ConvertOptions printing = options;
  printing.line = say_line;
  Session s{printing, &report};
  TargetFile target;
  TargetOptions open_options;
  open_options.lock = true;
  if (target_open(source, open_options, &target) != TARGET_OK) {
    target_close(&target);
    return fail(s, CANT_CREATE);
  }
  const size_t slash = temporary.rfind('/');
  const int status = run_for(s, detection, &target, slash == std::string::npos ? temporary : temporary.substr(slash + 1));
  target_close(&target);
  return status;
}

void conversion_reset() {
  dict_insert_limit_blocks(MAX_BLOCK);
  block_file_fault_disarm();
}
