// The driver: command line, detection, messages and exit statuses.

#include "driver/driver.h"

#include <cstdio>
#include <string>

#include "driver/convert.h"
#include "driver/detect.h"
#include "driver/messages.h"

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
  if (detection.revision == Revision::unreadable) {
    say(msg::cant_open);
    say(source.c_str());
    return finish(EXIT_CANT_OPEN);
  }

  const std::string temporary = temporary_name_for(source);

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
      break;
  }
  say(msg::in_progress);
  if (temporary.empty()) {
    say(msg::no_temporary_name);
    return finish(EXIT_CANT_CREATE);
  }
  return finish(convert_and_replace(detection, source, temporary));
}
