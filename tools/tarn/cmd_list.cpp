// tarn list FILE: every word in display form, in the file's order or by
// code point, as UTF-8 (escapes for bytes without a code point), as the raw
// bytes of the system's set, or as JSON Lines.

#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "library/library.h"
#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"
#include "library/text.h"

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
  Word word;
};

// Writes one word's line into `out`.
void format_line(const ListOptions& o, const Line& l, std::string* out) {
  if (o.json) {
    // JSON Lines, as info and convert write them: one object a word, so a
    // script reads every command's output the same way, line by line.
    nlohmann::json item;
    item["word"] = l.utf8;
    item["flags"] = flag_names(l.word.flags);
    item["value"] = l.word.flags;
    *out += item.dump();
  } else {
    *out += o.encoding == "system" ? l.word.text : l.utf8;
    if (o.flags) *out += "\t" + flag_list(l.word.flags);
  }
  *out += "\n";
}

int list(const ListOptions& o) {
  if (o.json && o.encoding == "system") {
    std::cerr << "tarn: list: --json writes UTF-8; it cannot be combined with --encoding system\n";
    return TARN_USAGE;
  }
  DictionaryFile f;
  if (identify(o.file, &f) != TARN_OK) return TARN_UNREADABLE;
  tarn::Dictionary* dictionary = f.dictionary.get();
  std::unique_ptr<WordIterator> it;
  tarn::Status s = dictionary->words(&it);
  if (!s.ok()) {
    complain(o.file, s.reason);
    return read_status(s);
  }
  // Words go out as they come, a chunk at a time, unless they are sorted
  // first: what the list holds in memory is one chunk and the reader's
  // blocks.
  constexpr size_t CHUNK = 64 * 1024;
  std::vector<Line> lines;
  std::string out;
  size_t escaped = 0;
  int64_t delivered = 0;
  for (it->seek_first(); it->valid(); it->next()) {
    delivered++;
    bool e = false;
    Line line{text_to_utf8(it->word(), &e), Word{it->word(), it->flags()}};
    if (e) escaped++;
    if (o.sort) {
      lines.push_back(std::move(line));
      continue;
    }
    format_line(o, line, &out);
    if (out.size() >= CHUNK) {
      std::cout << out;
      out.clear();
    }
  }
  // UTF-8 bytes sort in code point order.
  if (o.sort) std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.utf8 < b.utf8; });
  for (const Line& l : lines) format_line(o, l, &out);
  std::cout << out;
  std::cout.flush();
  const tarn::Status end = dictionary->walk_end(*it, delivered);
  if (!end.ok()) complain(o.file, end.reason);
  if (escaped > 0 && o.encoding != "system") {
    complain(o.file, std::to_string(escaped) + (escaped == 1 ? " word holds" : " words hold") +
                         " bytes without a Unicode form, written as \\xNN");
  }
  return end.ok() ? TARN_OK : read_status(end);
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
