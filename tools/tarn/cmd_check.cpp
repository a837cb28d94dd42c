// tarn check FILE...: the full structure check, one line per file.

#include <iostream>
#include <memory>

#include "tools/tarn/commands.h"
#include "tools/tarn/structure.h"
#include "tools/tarn/voice.h"

namespace {

// Checks dictionaries one after another and folds the results into one exit status. The callback
// hands each path to check_one, which identifies the file, runs the structure check and maps its
// answer to a status. A bad file does not end the run, and the numerically greatest status ends up
// in *status.
struct CheckOptions {
  std::vector<std::string> files;
  bool strict = false;
};

int check_one(const std::string& path, bool strict) {
  DictionaryFile f;
  if (identify(path, &f) != TARN_OK) return TARN_UNREADABLE;
  const Structure s = check_structure(f, strict);
  // The order matters: sound and the counts are consulted only after the check has run and the
  // file could be read.
  if (!s.checked) {
    complain(path, "cannot be checked: " + s.rule);
    return TARN_UNREADABLE;
  }
  if (s.unreadable) {
    complain(path, "cannot be read: " + where_and_why(s));
    return TARN_UNREADABLE;
  }
  if (!s.sound) {
    std::cout << path << ": damaged: " << where_and_why(s) << "\n";
    return TARN_DAMAGED;
  }
  std::cout << path << ": ok, " << counted(s.words, "word", "words") << ", " << counted(s.blocks, "block", "blocks")
            << ", " << counted(s.levels, "level", "levels") << "\n";
  return TARN_OK;
}

}  // namespace

void add_check_command(CLI::App& app, int* status) {
  // Shared with the callback, because parsing fills these fields after this function has returned.
  auto options = std::make_shared<CheckOptions>();
  CLI::App* cmd = app.add_subcommand("check", "Check the whole structure of each dictionary");
  cmd->add_option("FILE", options->files, "Dictionary files")->required();
  cmd->add_flag("--strict", options->strict,
                "Revision 5: also the habits of this system's writer (zeros after each node, maximal sharing)");
  cmd->callback([options, status]() {
    int worst = TARN_OK;
    for (const std::string& path : options->files) worst = std::max(worst, check_one(path, options->strict));
    *status = worst;
  });
}
