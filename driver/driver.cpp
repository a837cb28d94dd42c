// The driver: command line, detection, messages and exit statuses.

#include "driver/driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "dictionary/rev5_encoding.h"
#include "driver/convert.h"
#include "driver/detect.h"
#include "driver/messages.h"
#include "language/language.h"

void say(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

namespace {

// Files are always read and written as raw bytes here: the file layer opens
// every file untranslated, so there is no default access mode to switch and
// put back.

int finish(int status) {
  std::fflush(stdout);
  return status;
}

// The file a name leads to. A dictionary linked into place (from a synced
// or versioned folder) is converted where it lies: the new file is built
// beside it and replaces it there, and the link stays as it is. Any other
// name is used as given. Empty when the link cannot be followed.
std::string file_behind(const std::string& name) {
  struct stat st;
  if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* resolved = realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string target = resolved;
  std::free(resolved);
  return target;
}

}  // namespace

int driver_main(int argc, char** argv) {
  if (argc != 2) {
    say(msg::usage);
    return finish(EXIT_USAGE);
  }
  const std::string source = argv[1];

  Detection detection = {Revision::unreadable, 0};
  if (BlockFile* file = block_file_open(source.c_str(), OPEN_READ)) {
    detection = detect_revision(file);
    block_file_close(file);
  }
  const std::string target = detection.revision == Revision::unreadable ? std::string() : file_behind(source);
  if (target.empty()) {
    say(msg::cant_open);
    say(source.c_str());
    return finish(EXIT_CANT_OPEN);
  }

  switch (detection.revision) {
    case Revision::unreadable:
    case Revision::unidentified:
      say(msg::not_dictionary);
      return finish(EXIT_NOT_DICTIONARY);
    case Revision::rev3_0:
      say(msg::was_rev30);
      return finish(EXIT_DONE);
    case Revision::rev3_1:
      say(msg::was_rev31);
      break;
    case Revision::rev4:
      say(msg::was_rev4);
      break;
    case Revision::rev5:
      say(msg::is_rev5);
      if (detection.source_language != 4) return finish(EXIT_DONE);
      // A file this tool has already converted is left as it is: read with
      // the earlier release's table, its words would be garbled.
      language_select_for_source(detection.source_language);
      switch (rev5_encoding_is_current(target.c_str())) {
        case 1:
          return finish(EXIT_DONE);
        case 0:
          break;
        default:
          say(msg::in_progress);
          say(msg::cant_read);
          return finish(EXIT_READ_FAILED);
      }
      break;
  }
  say(msg::in_progress);
  const std::string temporary = temporary_name_for(target);
  if (temporary.empty()) {
    say(msg::no_temporary_name);
    return finish(EXIT_CANT_CREATE);
  }
  return finish(convert_and_replace(detection, target, temporary));
}
