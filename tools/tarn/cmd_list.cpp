// tarn list FILE: every word in display form, in the file's order or by
// code point, as UTF-8 (escapes for bytes without a code point), as the raw
// bytes of the system's set, or as JSON Lines.

#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/text.h"

namespace {

struct ListOptions {
  std::string file;
  std::string encoding = "utf-8";
  bool flags = false;
  bool sort = false;
  bool json = false;
};

struct Line {
  std::string utf8;  // the word in UTF-8, escapes included
  const Word* word;
};

int list(const ListOptions& o) {
  if (o.json && o.encoding == "system") {
    std::cerr << "tarn: list: --json writes UTF-8; it cannot be combined with --encoding system\n";
    return TARN_USAGE;
  }
  DictionaryFile f;
  if (identify(o.file, &f) != TARN_OK) return TARN_UNREADABLE;
  std::vector<Word> words;
  const int status = read_words(f, &words);
  if (status == TARN_UNREADABLE) return status;
  std::vector<Line> lines;
  lines.reserve(words.size());
  size_t escaped = 0;
  for (const Word& w : words) {
    bool e = false;
    lines.push_back(Line{text_to_utf8(w.text, &e), &w});
    if (e) escaped++;
  }
  // UTF-8 bytes sort in code point order.
  if (o.sort) std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.utf8 < b.utf8; });
  if (o.json) {
    // JSON Lines, as info and convert write them: one object a word, so a
    // script reads every command's output the same way, line by line.
    std::string out;
    for (const Line& l : lines) {
      nlohmann::json item;
      item["word"] = l.utf8;
      item["flags"] = flag_names(l.word->flags);
      item["value"] = l.word->flags;
      out += item.dump();
      out += "\n";
    }
    std::cout << out;
  } else {
    const bool raw = o.encoding == "system";
    std::string out;
    for (const Line& l : lines) {
      out += raw ? l.word->text : l.utf8;
      if (o.flags) out += "\t" + flag_list(l.word->flags);
      out += "\n";
    }
    std::cout << out;
  }
  if (escaped > 0 && o.encoding != "system") {
    complain(o.file, std::to_string(escaped) + (escaped == 1 ? " word holds" : " words hold") +
                         " bytes without a Unicode form, written as \\xNN");
  }
  return status;
}

}  // namespace

void add_list_command(CLI::App& app, int* status) {
  auto options = std::make_shared<ListOptions>();
  CLI::App* cmd = app.add_subcommand("list", "List every word of a dictionary, one per line");
  cmd->add_option("FILE", options->file, "Dictionary file")->required();
  cmd->add_option("--encoding", options->encoding, "utf-8 (default) or system (the files' own bytes)")
      ->check(CLI::IsMember({"utf-8", "system"}));
  cmd->add_flag("--flags", options->flags, "Add each word's flags: capital, upper, abbrev, period, literal");
  cmd->add_flag("--sort", options->sort, "Sort by Unicode code point instead of the file's order");
  cmd->add_flag("--json", options->json, "One JSON object per word, one per line: {word, flags, value}");
  cmd->callback([options, status]() { *status = list(*options); });
}
