// tarn: the companion tool of tarnconv. Looks into custom dictionaries of
// every revision: what they are (info), their words (list, export), whether
// they are sound (check) and their blocks (dump); makes and changes
// revision 5 dictionaries (create, add, remove, merge) and converts many
// files at once (convert).

#include <algorithm>
#include <cctype>
#include <iostream>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "library/signals.h"
#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"

#ifndef TARN_VERSION
#define TARN_VERSION "0"
#endif

namespace {

// The number of one-letter edits (insertions, deletions, changes and
// swaps of neighbours) that make `a` into `b`.
size_t edits(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); i++) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); j++) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    for (size_t j = 1; j <= b.size(); j++) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The name among `names` closest to `given`, when it is close enough to
// be what was meant (at most two edits, fewer than half its letters);
// empty otherwise.
std::string closest(const std::string& given, const std::vector<std::string>& names) {
  std::string best;
  size_t best_edits = 3;
  for (const std::string& n : names) {
    const size_t e = edits(given, n);
    if (e < best_edits && e * 2 < std::max(n.size(), given.size())) {
      best = n;
      best_edits = e;
    }
  }
  return best;
}

std::string did_you_mean(const std::string& given, const std::vector<std::string>& names) {
  const std::string near = closest(given, names);
  return near.empty() ? std::string() : " (did you mean '" + near + "'?)";
}

// A command line whose first word is no command: the message, or empty
// when the parser is to go on (a command, --help, --version, nothing).
std::string unknown_command(const CLI::App& app, int argc, char** argv) {
  if (argc < 2) return std::string();
  const std::string first = argv[1];
  if (first == "-h" || first == "--help" || first == "--version") return std::string();
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  if (first.size() > 1 && first[0] == '-') {
    return "unknown option '" + first + "' (a command comes first: tarn --help lists them)";
  }
  if (std::find(names.begin(), names.end(), first) != names.end()) return std::string();
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
  const std::string near = did_you_mean(first, names);
  return "unknown command '" + first + "'" + (near.empty() ? " (the commands: " + all + ")" : near);
}

// The argument parser's message in tarn's own words, for the command
// `command` (empty: none was reached).
std::string parse_error_text(const CLI::ParseError& e, const CLI::App* command) {
  std::string what = e.what();
  const std::string extra_one = "The following argument was not expected: ";
  const std::string extra_many = "The following arguments were not expected: ";
  if (what.rfind(extra_one, 0) == 0 || what.rfind(extra_many, 0) == 0) {
    const std::string args = what.substr(what.find(": ") + 2);
    const std::string first = args.substr(0, args.find(' '));
    if (!first.empty() && first[0] == '-') {
      std::vector<std::string> options;
      if (command != nullptr) {
        for (const CLI::Option* opt : command->get_options()) {
          for (const std::string& name : opt->get_lnames()) options.push_back("--" + name);
        }
      }
      return "unknown option '" + first + "'" + did_you_mean(first, options);
    }
    return (what.rfind(extra_one, 0) == 0 ? "one argument too many: '" : "arguments too many: '") + args + "'";
  }
  if (what == "A subcommand is required") return "no command given (tarn --help lists them)";
  // The others begin with an option's name ("--jobs: Value 0 not in
  // range ...") or with a capital: both are spoken in lower case.
  const size_t colon = what.rfind("--", 0) == 0 ? what.find(": ") : std::string::npos;
  const size_t at = colon == std::string::npos ? 0 : colon + 2;
  if (at + 1 < what.size() && std::isupper(static_cast<unsigned char>(what[at])) &&
      !std::isupper(static_cast<unsigned char>(what[at + 1]))) {
    what[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[at])));
  }
  // The check of a number that has only a lower bound names the largest
  // double as the upper one.
  static const std::regex unbounded("value (.*) not in range 0\\.0+ to [0-9]{30,}\\.0+");
  return std::regex_replace(what, unbounded, "'$1' is not a number of 0 or more");
}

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
  add_lookup_command(app, &status);
  add_suggest_command(app, &status);
  const std::string unknown = unknown_command(app, argc, argv);
  if (!unknown.empty()) {
    std::cerr << "tarn: " << unknown << "\n";
    return TARN_USAGE;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return TARN_OK;
  } catch (const CLI::ParseError& e) {
    // --help ends the parse too, successfully.
    if (e.get_exit_code() == 0) return app.exit(e);
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    const CLI::App* command = parsed.empty() ? nullptr : parsed.front();
    const std::string name = command == nullptr ? std::string() : command->get_name() + ": ";
    const std::string text = parse_error_text(e, command);
    std::cerr << "tarn: " << name << text;
    // Where to read more, unless the message points somewhere already.
    if (text.back() != ')') {
      std::cerr << " (tarn " << (command == nullptr ? "" : command->get_name() + " ") << "--help tells more)";
    }
    std::cerr << "\n";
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
  tarn::catch_cleanup_signals();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Whatever was being built is given up on the way out.
    tarn::discard_temporary();
    std::cerr << "tarn: out of memory\n";
    return TARN_NO_MEMORY;
  } catch (const std::exception& e) {
    std::cerr << "tarn: " << e.what() << "\n";
    return TARN_DAMAGED;
  }
}
