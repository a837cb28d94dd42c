// tarn lookup FILE WORD... (or '-': one word a line on standard input) and
// tarn suggest FILE WORD: what a spelling checker asks of a dictionary,
// through the facade's lookup and its sounds-alike words (library/suggest.h),
// never by listing the file.

#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "library/library.h"
#include "library/suggest.h"
#include "library/target.h"
#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"
#include "library/text.h"

namespace {

struct LookupOptions {
  std::string file;
  std::vector<std::string> words;
  bool json = false;
  size_t suggestions = 5;
};

// The dictionary open for questions, and the state of the file it read.
struct Open {
  std::unique_ptr<tarn::Dictionary> dictionary;
  std::unique_ptr<tarn::LookupSession> speller;
  struct stat state = {};
};

int exit_status(const tarn::Status& s) {
  return s.code == tarn::Code::damaged || s.code == tarn::Code::unspelled ? TARN_DAMAGED : TARN_UNREADABLE;
}

// Opens `file` into `out`; says why on standard error when it cannot.
int open_file(const std::string& file, Open* out) {
  DictionaryFile f;
  if (identify(file, &f) != TARN_OK) return TARN_UNREADABLE;
  Open o;
  tarn::Status s = tarn::Dictionary::open_descriptor(f.fd(), &o.dictionary);
  if (!s.ok()) {
    complain(file, s.reason);
    return exit_status(s);
  }
  o.state = f.target->file_status();
  o.speller = std::make_unique<tarn::LookupSession>(*o.dictionary);
  *out = std::move(o);
  return TARN_OK;
}

// Whether the name now leads to another file than the one read.
bool replaced(const std::string& file, const Open& o) {
  struct stat now;
  return stat(file.c_str(), &now) == 0 && !tarn::same_file_state(now, o.state);
}

std::string joined(const std::vector<tarn::Suggestion>& words) {
  std::string out;
  for (const tarn::Suggestion& s : words) out += (out.empty() ? "" : ", ") + text_to_utf8(s.word);
  return out;
}

// The answer for one word given in UTF-8: its line (with its newline) and
// whether the word is found. A failure of the file says why and returns
// its status in `*status`.
bool answer(const LookupOptions& o, Open* d, const std::string& given, std::string* line, int* status) {
  std::string word;
  uint32_t bad = 0;
  const TextError e = text_from_utf8(given, &word, &bad);
  tarn::Spelling spelling;
  std::vector<tarn::Suggestion> near;
  if (e == TextError::none) {
    tarn::Status s = d->speller->check(word, &spelling);
    if (s.ok() && !spelling.accepted) s = d->speller->suggest(word, o.suggestions, tarn::Reach::neighbours, &near);
    if (!s.ok()) {
      complain(o.file, s.reason);
      *status = exit_status(s);
      return false;
    }
  }
  const bool exact = spelling.accepted && spelling.entry.word == word;
  if (o.json) {
    nlohmann::json j;
    j["word"] = given;
    j["found"] = spelling.accepted;
    if (spelling.found) j["stored"] = text_to_utf8(spelling.entry.word);
    if (!spelling.accepted) {
      nlohmann::json list = nlohmann::json::array();
      for (const tarn::Suggestion& s : near) list.push_back(text_to_utf8(s.word));
      j["suggestions"] = list;
    }
    if (e != TextError::none) j["error"] = e == TextError::invalid_utf8 ? "not UTF-8" : "a character no dictionary can hold";
    *line = j.dump() + "\n";
    return spelling.accepted;
  }
  *line = given + ": ";
  if (exact) {
    *line += "found";
  } else if (spelling.accepted) {
    *line += "found (as " + text_to_utf8(spelling.entry.word) + ")";
  } else {
    *line += "not found";
    if (spelling.found) *line += " (stored as " + text_to_utf8(spelling.entry.word) + ")";
    if (e == TextError::invalid_utf8) *line += " (not UTF-8)";
    if (e == TextError::not_in_set || e == TextError::nul) *line += " (a character no dictionary can hold)";
    if (!near.empty()) *line += "; sounds like: " + joined(near);
  }
  *line += "\n";
  return spelling.accepted;
}

void say_slow_once(const std::string& file, const Open& d, bool* said) {
  if (*said || !d.speller->slow()) return;
  *said = true;
  complain(file, std::string("revision ") + d.dictionary->info().revision_name +
                     (d.dictionary->info().revision == tarn::Revision::rev5 ? " in the earlier language-4 encoding" : "") +
                     ": its words are read one by one; a converted file answers faster (tarnconv FILE)");
}

int lookup(const LookupOptions& o) {
  if (o.words.empty()) {
    std::cerr << "tarn: lookup: no words given (WORD... or - for standard input)\n";
    return TARN_USAGE;
  }
  Open d;
  int status = open_file(o.file, &d);
  if (status != TARN_OK) return status;
  bool said = false;
  bool all = true;
  const bool pipe = o.words.size() == 1 && o.words[0] == "-";
  if (!pipe) {
    std::string out;
    for (const std::string& w : o.words) {
      say_slow_once(o.file, d, &said);
      std::string line;
      int failed = TARN_OK;
      all = answer(o, &d, w, &line, &failed) && all;
      if (failed != TARN_OK) {
        std::cout << out;
        return failed;
      }
      out += line;
    }
    std::cout << out;
    std::cout.flush();
    return all ? TARN_OK : TARN_NOT_FOUND;
  }
  // One answer a line, written at once: a program may keep the pipe open
  // and wait for each answer. A file replaced meanwhile is read afresh.
  std::string given;
  while (std::getline(std::cin, given)) {
    if (!given.empty() && given.back() == '\r') given.pop_back();
    if (replaced(o.file, d)) {
      status = open_file(o.file, &d);
      if (status != TARN_OK) return status;
    }
    say_slow_once(o.file, d, &said);
    std::string line;
    int failed = TARN_OK;
    all = answer(o, &d, given, &line, &failed) && all;
    if (failed != TARN_OK) return failed;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  return all ? TARN_OK : TARN_NOT_FOUND;
}

struct SuggestOptions {
  std::string file;
  std::string word;
  size_t n = 10;
  bool json = false;
  bool bucket = false;
};

int suggest(const SuggestOptions& o) {
  Open d;
  const int status = open_file(o.file, &d);
  if (status != TARN_OK) return status;
  std::string word;
  uint32_t bad = 0;
  if (text_from_utf8(o.word, &word, &bad) != TextError::none) {
    complain(o.file, "\"" + o.word + "\": not a word a dictionary can hold");
    return TARN_USAGE;
  }
  bool said = false;
  say_slow_once(o.file, d, &said);
  std::vector<tarn::Suggestion> near;
  const tarn::Status s =
      d.speller->suggest(word, o.n, o.bucket ? tarn::Reach::bucket : tarn::Reach::neighbours, &near);
  if (!s.ok()) {
    complain(o.file, s.reason);
    return exit_status(s);
  }
  std::string out;
  for (const tarn::Suggestion& n : near) {
    if (o.json) {
      nlohmann::json j;
      j["word"] = text_to_utf8(n.word);
      j["distance"] = n.distance;
      j["same_bucket"] = n.same_key;
      out += j.dump() + "\n";
    } else {
      out += text_to_utf8(n.word) + "\n";
    }
  }
  std::cout << out;
  std::cout.flush();
  return TARN_OK;
}

}  // namespace

void add_lookup_command(CLI::App& app, int* status) {
  auto options = std::make_shared<LookupOptions>();
  CLI::App* cmd = app.add_subcommand("lookup", "Whether words are in a dictionary, and what sounds like them");
  cmd->add_option("FILE", options->file, "Dictionary file")->required();
  cmd->add_option("WORD", options->words, "Words to look up (UTF-8); '-': one a line from standard input")->required();
  cmd->add_flag("--json", options->json, "One JSON object per word: {word, found, stored, suggestions}");
  cmd->add_option("-n", options->suggestions, "Sounds-alike words given for a word not found (default 5)");
  cmd->callback([options, status]() { *status = lookup(*options); });
}

void add_suggest_command(CLI::App& app, int* status) {
  auto options = std::make_shared<SuggestOptions>();
  CLI::App* cmd = app.add_subcommand("suggest", "The words of a dictionary that sound like a word, best first");
  cmd->add_option("FILE", options->file, "Dictionary file")->required();
  cmd->add_option("WORD", options->word, "The word (UTF-8)")->required();
  cmd->add_option("-n", options->n, "At most this many (default 10; 0: all)");
  cmd->add_flag("--bucket", options->bucket, "Only the word's own bucket, not its neighbours");
  cmd->add_flag("--json", options->json, "One JSON object per word: {word, distance, same_bucket}");
  cmd->callback([options, status]() { *status = suggest(*options); });
}
