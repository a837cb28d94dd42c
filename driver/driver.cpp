// The driver: the command line, and the conversion's lines on standard
// output.

#include "driver/driver.h"

#include <cstdio>

#include "driver/convert.h"
#include "driver/messages.h"

void say(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

void say_line(void*, const char* line) { say(line); }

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
  // Each line goes out as the conversion decides it, so that the progress
  // line is seen while the conversion runs.
  ConvertOptions options;
  options.line = say_line;
  ConvertReport report;
  return finish(convert_file(argv[1], options, &report));
}
