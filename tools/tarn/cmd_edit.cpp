// tarn add FILE WORD... and tarn remove FILE WORD... (also --input LIST,
// --wait SECONDS, -q, --dry-run): words into or out of a revision 5 dictionary, in place
// and safely, one line per word saying what became of it.

#include <cstdio>
#include <iostream>
#include <memory>

#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/language_option.h"
#include "tools/tarn/edit.h"
#include "library/text.h"
#include "tools/tarn/word_list.h"

namespace {

struct EditOptions {
  std::string file;
  std::vector<std::string> words;
  std::string input;
  double wait = 10;
  std::string encoding;  // of the --input list; empty: UTF-8, or what an aspell list's header says
  bool quiet = false;    // no line per word (refusals are still named)
  bool dry_run = false;  // nothing written; the lines say what would happen
};

// A word to apply and where it came from, for messages.
struct Given {
  std::string word;   // the system's set
  std::string shown;  // UTF-8 as given
  std::string where;  // "" for the command line, else "LIST: line N"
};

void complain_word(const std::string& file, const Given& g, const std::string& verb, const std::string& why) {
  complain(g.where.empty() ? file : g.where, "\"" + g.shown + "\" not " + verb + ": " + why);
}

// The words of the command line and of the list; false when the list
// cannot be read. Words that are no text the set holds are named and
// counted in `*refused`.
bool gather(const EditOptions& o, const std::string& verb, std::vector<Given>* given, int* refused) {
  for (const std::string& w : o.words) {
    std::string bytes;
    uint32_t bad = 0;
    const TextError e = text_from_utf8(w, &bytes, &bad);
    if (e == TextError::none) {
      given->push_back(Given{bytes, w, ""});
      continue;
    }
    (*refused)++;
    char cp[16];
    std::snprintf(cp, sizeof cp, " (U+%04X)", bad);
    complain_word(o.file, Given{"", w, ""}, verb,
                  e == TextError::invalid_utf8 ? std::string("not UTF-8")
                                               : std::string("a character no dictionary can hold") + (bad != 0 ? cp : ""));
  }
  if (o.input.empty()) return true;
  WordList list;
  std::string why;
  ListEncoding encoding;
  if (o.encoding.empty()) {
    encoding.chosen = false;
  } else {
    list_encoding_from_name(o.encoding, &encoding);
  }
  if (word_list_open(&list, o.input, ListFormat::automatic, encoding, &why) != 0) {
    complain(o.input, why);
    return false;
  }
  ListLine line;
  int got;
  while ((got = word_list_next(&list, &line, &why)) == 1) {
    const Given g{line.word, line.shown, o.input + ": line " + std::to_string(line.number)};
    if (line.problem == LineProblem::empty) continue;
    if (line.problem == LineProblem::none) {
      given->push_back(g);
    } else {
      (*refused)++;
      complain_word(o.file, g, verb, line_problem_text(line, 0, list));
    }
  }
  word_list_close(&list);
  if (got < 0) complain(o.input, why);
  return got == 0;
}

const char* outcome_text(EditOutcome outcome, bool dry_run) {
  switch (outcome) {
    case EditOutcome::added:
      return dry_run ? "would add" : "added";
    case EditOutcome::present:
      return "already present";
    case EditOutcome::changed:
      return dry_run ? "would change" : "changed";
    case EditOutcome::removed:
      return dry_run ? "would remove" : "removed";
    case EditOutcome::absent:
      return "not present";
    default:
      return "refused";
  }
}

int edit(const EditOptions& o, EditKind kind) {
  const std::string verb = kind == EditKind::add ? "added" : "removed";
  if (o.words.empty() && o.input.empty()) {
    std::cerr << "tarn: " << (kind == EditKind::add ? "add" : "remove") << ": no words given (WORD... or --input LIST)\n";
    return TARN_USAGE;
  }
  if (o.file == "-") {
    complain(o.file, DICTIONARY_NOT_TO_STDOUT);
    return TARN_USAGE;
  }
  std::vector<Given> given;
  int refused = 0;
  // The list is read once the dictionary is open and locked, with the
  // rights the edit runs with.
  const EditWords words = [&](std::vector<std::string>* out) {
    if (!gather(o, verb, &given, &refused)) return static_cast<int>(TARN_UNREADABLE);
    for (const Given& g : given) out->push_back(g.word);
    return static_cast<int>(TARN_OK);
  };
  EditReport report;
  const int status = edit_dictionary(o.file, kind, words, o.wait, &report, o.dry_run);
  if (status != TARN_OK && status != TARN_LEFT_OUT) {
    if (!report.error.empty()) complain(o.file, report.error);
    return status;
  }
  const tarn::Speller speller(report.language);
  std::string out;
  bool absent = false;
  for (size_t i = 0; i < given.size(); i++) {
    const EditItem& item = report.items[i];
    if (item.outcome == EditOutcome::refused) {
      complain_word(o.file, given[i], verb, word_verdict_text(speller, item.verdict, given[i].word));
      continue;
    }
    absent = absent || item.outcome == EditOutcome::absent;
    if (o.quiet) continue;
    out += outcome_text(item.outcome, o.dry_run);
    // A word present in another form is named by the form it is held as:
    // that form already accepts the spelling given.
    if (item.outcome == EditOutcome::present && item.before != given[i].word) {
      out += " as " + text_to_utf8(item.before) + "\n";
      continue;
    }
    out += " " + given[i].shown;
    if (item.outcome == EditOutcome::changed) {
      out += " (was " + text_to_utf8(item.before) +
             (item.conflict ? ", a conflict: neither accepts every spelling of the other)" : ")");
    }
    if (item.outcome == EditOutcome::removed && item.before != given[i].word) out += " (as " + text_to_utf8(item.before) + ")";
    out += "\n";
  }
  std::cout << out;
  // A word to remove that is not there is reported in the status as well:
  // a script learns that the dictionary did not hold what it asked for.
  if (absent) return TARN_NOT_FOUND;
  return status == TARN_LEFT_OUT || refused > 0 ? TARN_LEFT_OUT : TARN_OK;
}

void add_edit_command(CLI::App& app, int* status, EditKind kind) {
  auto options = std::make_shared<EditOptions>();
  const bool add = kind == EditKind::add;
  CLI::App* cmd = app.add_subcommand(add ? "add" : "remove", add ? "Add words to a revision 5 dictionary, in place"
                                                                 : "Remove words from a revision 5 dictionary, in place");
  cmd->add_option("FILE", options->file, "Dictionary file (revision 5)")->required();
  cmd->add_option("WORD", options->words, add ? "Words to add (UTF-8)" : "Words to remove (UTF-8)");
  cmd->add_option("--input", options->input, "A word list of more words, one a line ('-': standard input)");
  cmd->add_option("--wait", options->wait, "Seconds to wait for another program's lock on FILE (default 10)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--encoding", options->encoding,
                  "Encoding of the --input list: utf-8 (default), system or any encoding iconv knows")
      ->check(encoding_option());
  cmd->add_flag("-q,--quiet", options->quiet, "No line per word; words refused are still named");
  cmd->add_flag("--dry-run", options->dry_run, "Write nothing; the lines say what would become of each word");
  cmd->callback([options, status, kind]() { *status = edit(*options, kind); });
}

}  // namespace

void add_add_command(CLI::App& app, int* status) { add_edit_command(app, status, EditKind::add); }

void add_remove_command(CLI::App& app, int* status) { add_edit_command(app, status, EditKind::remove); }
