// tarn: the companion tool of tarnconv. Looks into custom dictionaries of
// every revision: what they are (info), their words (list, export), whether
// they are sound (check) and their blocks (dump); makes and changes
// revision 5 dictionaries (create, add, remove, merge) and converts many
// files at once (convert).

#include <iostream>
#include <new>

#include "driver/temporary_file.h"
#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"

#ifndef TARN_VERSION
#define TARN_VERSION "0"
#endif

namespace {

int run(int argc, char** argv) {
  CLI::App app{"tarn: see, check, make, edit, merge and convert custom dictionaries", "tarn"};
  app.set_version_flag("--version", "tarn " TARN_VERSION);
  app.require_subcommand(1);
  app.fallthrough(false);
  int status = TARN_OK;
  add_info_command(app, &status);
  add_list_command(app, &status);
  add_export_command(app, &status);
  add_check_command(app, &status);
  add_dump_command(app, &status);
  add_create_command(app, &status);
  add_add_command(app, &status);
  add_remove_command(app, &status);
  add_merge_command(app, &status);
  add_convert_command(app, &status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return TARN_OK;
  } catch (const CLI::ParseError& e) {
    // --help ends the parse too, successfully.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "tarn: " << e.what() << "\n" << "Run with --help for more information.\n";
    return TARN_USAGE;
  }
  std::cout.flush();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A signal removes the temporary file of a dictionary being built (and
  // an export's, which installs its own handlers over these while it
  // exists) before the process ends with 128 + the signal.
  temporary_file_catch_signals();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Whatever was being built is given up on the way out.
    temporary_file_discard();
    std::cerr << "tarn: out of memory\n";
    return TARN_NO_MEMORY;
  } catch (const std::exception& e) {
    std::cerr << "tarn: " << e.what() << "\n";
    return TARN_DAMAGED;
  }
}
