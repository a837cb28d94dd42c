// tarn create --language N [--input FILE|-] [--encoding utf-8|system|NAME]
// [--from FORMAT] [--strict] [--force] [--wait SECONDS] OUT: a revision 5
// dictionary from a word list, every word that cannot be stored named with
// its line and why.

#include <cerrno>
#include <algorithm>
#include <iostream>
#include <memory>

#include "format/rev5_layout.h"
#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/judged_lines.h"
#include "tools/tarn/language_option.h"
#include "library/text.h"
#include "tools/tarn/voice.h"
#include "tools/tarn/word_list.h"
#include "tools/tarn/word_set.h"

namespace {

struct CreateOptions {
  int language = 0;
  std::string input = "-";
  std::string encoding;  // empty: UTF-8, or what an aspell list's header says
  std::string from = "auto";
  bool strict = false;
  bool force = false;
  double wait = 10;
  std::string out;
};

struct LeftOut {
  int64_t line;
  std::string shown;
  std::string reason;
};

struct Duplicates {
  std::vector<LeftOut>* left_out;
  const tarn::Speller* speller;
};

// A line folded into another line's form of the same word: it is named
// with the line kept, and why that one is kept.
void note_duplicate(void* context, const WordEntry& kept, const WordEntry& dropped, bool conflict) {
  auto* d = static_cast<Duplicates*>(context);
  const std::string kept_word = text_to_utf8(d->speller->display(kept));
  const std::string word = text_to_utf8(d->speller->display(dropped));
  std::string reason = "the same word as line " + std::to_string(kept.origin);
  if (kept_word != word) {
    reason += " (\"" + kept_word + "\"), which is kept: ";
    reason += conflict ? "a conflict, neither accepts every spelling of the other (the later is kept)"
                       : "it accepts every spelling of this one";
  }
  d->left_out->push_back(LeftOut{dropped.origin, word, reason});
}


// Of two guesses at a list's encoding, the one the bytes say more surely:
// NUL bytes only UTF-16 explains, bytes 0x80 to 0x9F only cp1252 among the
// single-byte sets.
std::string more_likely(const std::string& a, const std::string& b) {
  for (const char* e : {"utf-16", "cp1252", "latin1"}) {
    if (a == e || b == e) return e;
  }
  return std::string();
}

int create(const CreateOptions& o) {
  ListFormat format = ListFormat::automatic;
  list_format_from_name(o.from, &format);
  // OUT is resolved first: as root the rights of whoever controls its way
  // are taken before the list is opened, and an existing OUT is refused
  // before the list is read. The creation itself refuses an OUT that
  // appears meanwhile; one replaced stays locked until its replacement.
  std::unique_ptr<tarn::Target> target;
  const int opened = open_output(o.out, o.force, o.wait, &target);
  if (opened != TARN_OK) return opened;
  const bool existed = target->exists();
  WordList list;
  std::string why;
  ListEncoding encoding;
  if (o.encoding.empty()) {
    encoding.chosen = false;
  } else {
    list_encoding_from_name(o.encoding, &encoding);
  }
  if (word_list_open(&list, o.input, format, encoding, &why) != 0) {
    complain(o.input, why);
    return TARN_UNREADABLE;
  }
  const auto language = static_cast<int16_t>(o.language);
  const tarn::Speller speller(language);
  // The words are held compactly (one run of prefix-compressed entries per
  // batch), so that a list of any length takes about its own size.
  EntryList entries;
  std::vector<LeftOut> left_out;
  Duplicates duplicates{&left_out, &speller};
  SizeBound bound(MAX_BLOCK_COUNT);
  int64_t empty = 0;
  // Lines not in the list's encoding: the first is named with a guess at
  // the encoding the list is in, the others only counted.
  int64_t first_invalid = 0;
  int64_t more_invalid = 0;
  size_t invalid_at = 0;  // the first one's place in left_out
  std::string likely;     // the encoding they look like
  // Lines of which libreoffice's marks were taken off: counted, the first
  // one shown.
  int64_t replacements = 0;
  int64_t hyphenations = 0;
  std::string first_replacement;
  std::string first_hyphenation;
  // The lines are read, and their words judged, on threads of their own
  // while this loop takes them in; of the list, only its encoding is looked
  // at before the threads are done.
  auto lines = std::make_unique<JudgedLines>(&list, speller);
  const ListLine* judged = nullptr;
  const WordEntry* stored = nullptr;
  WordVerdict verdict = WordVerdict::empty;
  int got;
  while ((got = lines->next(&judged, &verdict, &stored, &why)) == 1) {
    const ListLine& line = *judged;
    if (line.problem == LineProblem::none && line.note != LineNote::none) {
      const std::string example = "line " + std::to_string(line.number) + ", \"" + line.shown + "\" as \"" +
                                  text_to_utf8(line.word) + "\"";
      if (line.note == LineNote::replacement && replacements++ == 0) first_replacement = example;
      if (line.note == LineNote::hyphenation && hyphenations++ == 0) first_hyphenation = example;
    }
    if (line.problem == LineProblem::empty) {
      empty++;
      continue;
    }
    const std::string guess = line.raw.empty() || encoding.kind == ListEncoding::iconv ? std::string()
                                                                                        : guess_encoding(line.raw);
    if (line.problem == LineProblem::invalid_utf8 || !guess.empty()) {
      likely = more_likely(likely, guess);
      if (first_invalid != 0) {
        more_invalid++;
        continue;
      }
      first_invalid = line.number;
      invalid_at = left_out.size();
      left_out.push_back(LeftOut{line.number, line.shown, "not " + list.encoding});
      continue;
    }
    if (line.problem != LineProblem::none) {
      left_out.push_back(LeftOut{line.number, line.shown, line_problem_text(line, language, list)});
      continue;
    }
    if (verdict != WordVerdict::stored) {
      left_out.push_back(LeftOut{line.number, line.shown, word_verdict_text(speller, verdict, line.word)});
      continue;
    }
    // add cannot refuse it: the lines come in order, and a stored word is a
    // StoredWord with its flags.
    entries.add(stored->stored, stored->flags, line.number);
    if (bound.passed(&entries, note_duplicate, &duplicates)) {
      lines.reset();
      word_list_close(&list);
      complain(o.out, word_write_failure(tarn::Status{tarn::Code::too_many, std::string()}, existed));
      return TARN_OUTPUT;
    }
  }
  lines.reset();
  const int64_t lines_read = list.line;
  const int64_t comments = list.comments;
  const int64_t first_comment = list.first_comment;
  word_list_close(&list);
  if (got < 0) {
    complain(o.input, why + "; " + o.out + (existed ? " is unchanged" : " is not written"));
    return TARN_UNREADABLE;
  }
  if (first_invalid != 0 && !likely.empty()) {
    left_out[invalid_at].reason += " (the file looks like " + likely + ": --encoding " + likely + ")";
  }
  // Without --strict the words are written whatever was left out, and are
  // settled while they are written; with it, the words folded into others
  // count among those left out, which decide whether anything is written.
  const tarn::WriteKind kind = existed ? tarn::WriteKind::replace : tarn::WriteKind::create;
  tarn::Status written;
  if (o.strict) {
    entries.settle(note_duplicate, &duplicates);
  } else {
    written = tarn::write_entries(&entries, target.get(), kind, language, note_duplicate, &duplicates);
  }
  std::stable_sort(left_out.begin(), left_out.end(), [](const LeftOut& a, const LeftOut& b) { return a.line < b.line; });
  for (const LeftOut& l : left_out) {
    complain(o.input, "line " + std::to_string(l.line) + ": \"" + l.shown + "\": " + l.reason);
  }
  if (more_invalid > 0) {
    complain(o.input, counted(more_invalid, "more line", "more lines") + " after line " + std::to_string(first_invalid) +
                          " not " + list.encoding + ", left out as well");
  }
  // What became of the lines that are no plain words, as their checker
  // reads them: notes, not words left out.
  const std::string checker = format == ListFormat::enchant ? "enchant" : "libreoffice";
  if (comments > 0) {
    complain(o.input, counted(comments, "comment line", "comment lines") + " (beginning with #) passed over, as " +
                          checker + " reads them; the first is line " + std::to_string(first_comment));
  }
  if (replacements > 0) {
    complain(o.input, counted(replacements, "word", "words") +
                          " with a replacement (word==replacement): the word kept, the replacement dropped, as "
                          "libreoffice checks spelling with a list of words to accept; the first is " +
                          first_replacement);
  }
  if (hyphenations > 0) {
    complain(o.input, counted(hyphenations, "word", "words") +
                          " with hyphenation marks (= and [ ]): kept as libreoffice checks them, without the marks "
                          "and the letters in brackets; the first is " + first_hyphenation);
  }
  const int64_t all_left_out = static_cast<int64_t>(left_out.size()) + more_invalid;
  if (o.strict && all_left_out > 0) {
    complain(o.out, "not written: " + counted(all_left_out, "word", "words") + " left out (--strict)");
    return TARN_LEFT_OUT;
  }
  if (o.strict) written = tarn::write_entries(&entries, target.get(), kind, language);
  if (!written.ok()) {
    complain(o.out, word_write_failure(written, existed));
    return TARN_OUTPUT;
  }
  std::cout << o.out << ": " << counted(entries.size(), "word", "words") << " written, "
            << all_left_out << " left out, " << counted(empty, "empty line", "empty lines") << " ("
            << counted(lines_read, "line", "lines") << " read)\n";
  return all_left_out == 0 ? TARN_OK : TARN_LEFT_OUT;
}

}  // namespace

void add_create_command(CLI::App& app, int* status) {
  auto options = std::make_shared<CreateOptions>();
  CLI::App* cmd = app.add_subcommand("create", "Make a revision 5 dictionary from a word list");
  cmd->add_option("--language", options->language,
                  "Language of the dictionary, by number, name or tag: " + language_names_text())
      ->required()
      ->transform(language_option())
      ->type_name("LANGUAGE");
  cmd->add_option("--input", options->input, "The word list, one word a line (default: standard input)");
  cmd->add_option("--encoding", options->encoding,
                  "utf-8 (default, normalised to NFC; an aspell list: the encoding its header names, else its "
                  "language's 8-bit set), system (the files' own bytes) or any encoding iconv knows "
                  "(latin1, cp1252, utf-16, ...)")
      ->check(encoding_option());
  cmd->add_option("--from", options->from,
                  "auto (default), text, aspell, hunspell (a personal list), hunspell-dic (a dictionary with its "
                  "count line), libreoffice or enchant")
      ->check(CLI::IsMember({"auto", "text", "aspell", "hunspell", "hunspell-dic", "libreoffice", "enchant"}));
  cmd->add_flag("--strict", options->strict, "Write nothing when any word is left out");
  cmd->add_flag("--force", options->force, "Replace OUT when it exists");
  cmd->add_option("--wait", options->wait, "Seconds to wait for another program's lock on OUT (default 10)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("OUT", options->out, "The new dictionary")->required();
  cmd->callback([options, status]() { *status = create(*options); });
}
