// tarn merge A B... -o OUT [--language N] [--force] [--wait SECONDS]: the
// words of several dictionaries of any readable revision in one new
// revision 5 file; a word in more than one takes the form of the latest
// file.

#include <cerrno>
#include <iostream>
#include <memory>

#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/quote.h"
#include "tools/tarn/language_option.h"
#include "library/text.h"
#include "tools/tarn/voice.h"
#include "tools/tarn/word_set.h"

namespace {

struct MergeOptions {
  std::vector<std::string> files;
  std::string out;
  int language = 0;
  bool force = false;
  double wait = 10;
};

struct Settling {
  const tarn::Speller* speller;
  const std::vector<std::string>* files;
  const std::vector<int64_t>* first_origin;  // of each file's words
  int64_t conflicts = 0;   // neither form accepts the other: the later form kept
  int64_t folded = 0;      // another form, folded into one that accepts it
  int64_t duplicates = 0;  // the same form again
  std::string file_of(int64_t origin) const {
    size_t i = 0;
    while (i + 1 < first_origin->size() && (*first_origin)[i + 1] <= origin) i++;
    return (*files)[i];
  }
};

// Names each form folded into another, with the files of both.
void note_dropped(void* context, const WordEntry& kept, const WordEntry& dropped, bool conflict) {
  auto* s = static_cast<Settling*>(context);
  const std::string kept_word = text_to_utf8(s->speller->display(kept));
  const std::string word = text_to_utf8(s->speller->display(dropped));
  if (kept_word == word) {
    s->duplicates++;
    return;
  }
  (conflict ? s->conflicts : s->folded)++;
  complain(s->file_of(dropped.origin),
           "\"" + word + "\" folded into \"" + kept_word + "\" of " + quote_name(s->file_of(kept.origin)) +
               (conflict ? ": a conflict, neither accepts every spelling of the other (the later is kept)"
                         : ", which accepts every spelling of it"));
}

int merge(const MergeOptions& o) {
  // OUT first, as create takes it: as root the files merged are then read
  // with the rights of whoever controls OUT's way, and an OUT replaced is
  // locked from before any of them (it may be one) is read.
  std::unique_ptr<tarn::Target> target;
  const int opened = open_output(o.out, o.force, o.wait, &target);
  if (opened != TARN_OK) return opened;
  const bool existed = target->exists();
  // Every file is read before anything is written, one descriptor at a
  // time however many files; what a word becomes is said once all are read.
  struct LeftOut {
    size_t file;
    std::string word;
    WordVerdict verdict;
  };
  std::vector<LeftOut> left_out;
  std::unique_ptr<tarn::NewWords> words;
  int64_t origin = 0;
  std::vector<int64_t> first_origin;
  for (size_t i = 0; i < o.files.size(); i++) {
    DictionaryFile file;
    if (identify(o.files[i], &file) != TARN_OK) return TARN_UNREADABLE;
    if (i == 0) {
      const auto language = static_cast<int16_t>(o.language != 0 ? o.language : file.tables);
      words = std::make_unique<tarn::NewWords>(language);
    }
    // A language without tables is named once the files are known to be read.
    first_origin.push_back(origin);
    const tarn::Status s = words->add_words_of(
        *file.dictionary, &origin,
        [&](const std::string& word, WordVerdict verdict) { left_out.push_back(LeftOut{i, word, verdict}); });
    if (!s.ok()) {
      complain(o.files[i], s.reason);
      return read_status(s);
    }
  }
  const tarn::Speller& speller = words->speller();
  const int16_t language = speller.language();
  if (!speller.usable()) {
    complain(o.files[0], "language " + std::to_string(language) + " has no tables; --language names the result's");
    return TARN_USAGE;
  }
  for (const LeftOut& l : left_out) {
    complain(o.files[l.file], "left out \"" + text_to_utf8(l.word) + "\": " + word_verdict_text(speller, l.verdict, l.word));
  }
  const int64_t left_out_count = static_cast<int64_t>(left_out.size());
  Settling settling{&speller, &o.files, &first_origin};
  const tarn::Status written = words->write(target.get(), existed ? tarn::WriteKind::replace : tarn::WriteKind::create,
                                            note_dropped, &settling);
  if (!written.ok()) {
    complain(o.out, word_write_failure(written, existed));
    return TARN_OUTPUT;
  }
  const std::vector<WordEntry>& entries = words->entries();
  std::cout << o.out << ": " << counted(static_cast<int64_t>(entries.size()), "word", "words") << " from "
            << counted(static_cast<int64_t>(o.files.size()), "file", "files") << ", language " << language << "; "
            << counted(settling.conflicts, "conflict", "conflicts") << " (the later form kept), " << settling.folded
            << " folded into a form that accepts them, " << counted(settling.duplicates, "duplicate", "duplicates")
            << ", " << left_out_count << " left out\n";
  return left_out_count == 0 ? TARN_OK : TARN_LEFT_OUT;
}

}  // namespace

void add_merge_command(CLI::App& app, int* status) {
  auto options = std::make_shared<MergeOptions>();
  CLI::App* cmd = app.add_subcommand("merge", "Join the words of several dictionaries in one revision 5 file");
  cmd->add_option("FILE", options->files, "Dictionaries of any revision tarn reads")->required();
  cmd->add_option("-o,--output", options->out, "The new dictionary")->required();
  cmd->add_option("--language", options->language,
                  "Language of the result, by number, name or tag (default: the first file's): " +
                      language_names_text())
      ->transform(language_option())
      ->type_name("LANGUAGE");
  cmd->add_flag("--force", options->force, "Replace OUT when it exists");
  cmd->add_option("--wait", options->wait, "Seconds to wait for another program's lock on OUT (default 10)")
      ->check(CLI::NonNegativeNumber);
  cmd->callback([options, status]() { *status = merge(*options); });
}
