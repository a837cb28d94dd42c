// tarn convert PATH...: tarnconv's work on many files at once, in parallel
// processes, with one line per file saying what became of it and of its
// words, and a summary.

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "tools/tarn/batch_convert.h"
#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/find_dictionaries.h"
#include "tools/tarn/left_out_file.h"
#include "tools/tarn/progress_bar.h"
#include "tools/tarn/quote.h"
#include "tools/tarn/voice.h"

namespace {

struct ConvertCommandOptions {
  std::vector<std::string> paths;
  bool dry_run = false;
  int jobs = 0;  // 0: the number of cores
  std::string left_out_dir;
  bool json = false;
  double wait_seconds = 10;
  bool backup = false;
  bool follow_links = false;
};

// The refusal of a read-only file (driver/convert.h, skip_read_only).
const std::string READ_ONLY = "read-only";

enum class Verdict { converted, current, not_convertible, refused, failed };
constexpr int VERDICTS = 5;

// What became of a file, from what tarnconv does with it: a revision 5
// file of language 4 it leaves alone is current; revision 3.0 and revision
// 5 of the other languages it passes over with status 0 (among them the
// files an earlier run converted); a revision 4 file it cannot open (a
// language other than 1, status 255) failed, and so did a read-only file,
// which tarn leaves with nothing beside it. Only the rules of ownership of
// a root run refuse a file.
Verdict verdict_of(const FileOutcome& o) {
  const tarn::ConvertReport& r = o.report;
  switch (r.result) {
    case tarn::ConvertResult::converted:
      return Verdict::converted;
    case tarn::ConvertResult::current:
      return Verdict::current;
    case tarn::ConvertResult::not_convertible:
      return r.detection.revision == tarn::Revision::rev4 ? Verdict::failed : Verdict::not_convertible;
    case tarn::ConvertResult::refused:
      return r.refusal == READ_ONLY ? Verdict::failed : Verdict::refused;
    case tarn::ConvertResult::failed:
      break;
  }
  return Verdict::failed;
}

const char* verdict_text(Verdict v, bool dry_run) {
  switch (v) {
    case Verdict::converted:
      return dry_run ? "would be converted" : "converted";
    case Verdict::current:
      return "already current";
    case Verdict::not_convertible:
      return "not convertible";
    case Verdict::refused:
      return "refused";
    case Verdict::failed:
      break;
  }
  return "failed";
}

// What the header said.
std::string found_text(const tarn::Detection& d) {
  if (d.unreadable) return "unreadable";
  switch (d.revision) {
    case tarn::Revision::unidentified:
      return "not a custom dictionary";
    case tarn::Revision::rev3_0:
    case tarn::Revision::rev3_1:
      return std::string("revision ") + tarn::revision_name(d.revision);
    default:
      return std::string("revision ") + tarn::revision_name(d.revision) + ", language " +
             std::to_string(d.language);
  }
}

// Why a file failed: the converter's own last line, or what kept its
// worker from finishing.
std::string reason_of(const FileOutcome& o) {
  if (!o.problem.empty()) return o.problem;
  // A file that cannot be opened: the system's reason with the
  // converter's words.
  if (o.report.tarnconv_status == tarn::TARNCONV_CANNOT_OPEN) {
    return std::string(tarn::TARNCONV_CANNOT_OPEN_LINE) + (o.report.refusal.empty() ? "" : ": " + o.report.refusal);
  }
  if (!o.report.refusal.empty()) return o.report.refusal;
  return o.report.lines.empty() ? std::string() : o.report.lines.back();
}

struct Totals {
  int64_t by_verdict[VERDICTS] = {};
  int64_t vanished = 0;
  int64_t read = 0;
  int64_t written = 0;
  int64_t left_out = 0;
  int status = TARN_OK;
};

nlohmann::json json_of(const FoundFile& file, const FileOutcome& o, Verdict v, bool dry_run) {
  const tarn::ConvertReport& r = o.report;
  nlohmann::json j;
  j["file"] = file.path;
  const bool known = !r.detection.unreadable && r.detection.revision != tarn::Revision::unidentified;
  j["found"] = found_text(r.detection);
  j["revision"] = known ? nlohmann::json(tarn::revision_name(r.detection.revision)) : nlohmann::json();
  j["language"] = known ? nlohmann::json(r.detection.language) : nlohmann::json();
  j["result"] = verdict_text(v, false);
  j["dry_run"] = dry_run;
  j["reason"] = v == Verdict::failed    ? nlohmann::json(reason_of(o))
                : v == Verdict::refused ? nlohmann::json(r.refusal)
                                        : nlohmann::json();
  j["status"] = r.tarnconv_status & 0xFF;
  j["words_read"] = r.words_read;
  j["words_written"] = r.words_written;
  j["words_left_out"] = r.words_left_out + r.words_merged;
  j["words_merged"] = r.words_merged;
  nlohmann::json words = nlohmann::json::array();
  for (const LeftOutWord& w : o.left_out) words.push_back({{"word", w.word}, {"reason", tarn::left_out_text(w.reason)}});
  j["left_out"] = std::move(words);
  j["left_out_file"] = o.left_out_file.empty() ? nlohmann::json() : nlohmann::json(o.left_out_file);
  j["backup"] = r.backup.empty() ? nlohmann::json() : nlohmann::json(r.backup);
  return j;
}

// What tarnconv FILE would have exited with, for the report's line.
std::string tarnconv_status(const tarn::ConvertReport& r) {
  return " (tarnconv status " + std::to_string(r.tarnconv_status & 0xFF) + ")";
}

// The report's line (and, in a dry run, the words under it). Names, and
// the converter's words, which may hold names, are quoted when they hold
// control characters (tools/tarn/quote.h).
std::string line_of(const FoundFile& file, const FileOutcome& o, Verdict v, bool dry_run) {
  const tarn::ConvertReport& r = o.report;
  if (v == Verdict::refused) {
    return quote_name(file.path) + ": " + quote_name(r.refusal) + ": not converted" + tarnconv_status(r) + "\n";
  }
  std::string line = quote_name(file.path) + ": " + found_text(r.detection) + ", " +
                     counted(r.words_read, "word", "words") + " read, " + std::to_string(r.words_written) + " written, " +
                     std::to_string(r.words_left_out + r.words_merged) + " left out";
  if (r.words_merged > 0) line += " (" + std::to_string(r.words_merged) + " merged)";
  line += ": ";
  line += verdict_text(v, dry_run);
  if (v == Verdict::failed) line += ": " + quote_name(reason_of(o));
  line += tarnconv_status(r);
  if (!r.backup.empty()) line += "; original kept as " + quote_name(r.backup);
  if (!o.left_out_file.empty()) line += "; left-out words in " + quote_name(o.left_out_file);
  line += "\n";
  if (dry_run) {
    for (const LeftOutWord& w : o.left_out) line += "\t" + w.word + "\t" + tarn::left_out_text(w.reason) + "\n";
  }
  return line;
}

std::string dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

int convert(const ConvertCommandOptions& o) {
  BatchOptions batch;
  batch.dry_run = o.dry_run;
  batch.jobs = o.jobs > 0 ? o.jobs : std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
  batch.left_out_dir = o.left_out_dir;
  batch.wait_seconds = o.wait_seconds;
  batch.backup = o.backup;

  FindOptions find;
  find.follow_links = o.follow_links;
  const FoundFiles found = find_dictionaries(o.paths, find);
  Totals t;
  if (found.unreadable_dirs > 0) t.status = TARN_DAMAGED;
  ProgressBar bar;
  const bool show_bar = progress_bar_wanted();
  std::cout.flush();

  const int signal = batch_convert(
      found.files, batch,
      [&](size_t index, const FileOutcome& outcome) {
        if (outcome.vanished) {
          t.vanished++;
          return;
        }
        const FoundFile& file = found.files[index];
        const Verdict v = verdict_of(outcome);
        t.by_verdict[static_cast<int>(v)]++;
        t.read += outcome.report.words_read;
        t.written += outcome.report.words_written;
        t.left_out += outcome.report.words_left_out + outcome.report.words_merged;
        if (v == Verdict::failed) t.status = std::max(t.status, static_cast<int>(TARN_DAMAGED));
        if (outcome.left_out_unwritable) t.status = std::max(t.status, static_cast<int>(TARN_OUTPUT));
        progress_bar_clear(&bar);
        std::cout << (o.json ? dump(json_of(file, outcome, v, o.dry_run)) + "\n" : line_of(file, outcome, v, o.dry_run));
        std::cout.flush();
      },
      [&](const BatchProgress& p) {
        if (show_bar) {
          progress_bar_draw(&bar, p.files_done, p.files_total, p.words_done, p.bytes_done, p.bytes_total, p.seconds);
        }
      });
  progress_bar_clear(&bar);
  // Stopped by a signal: the workers are gone, and so is the summary.
  if (signal != 0) {
    std::cout.flush();
    return TARN_SIGNAL + signal;
  }

  int64_t total = 0;
  for (int64_t n : t.by_verdict) total += n;
  const int64_t skipped = found.skipped + t.vanished;
  if (o.json) {
    nlohmann::json s;
    s["dictionaries"] = total;
    s["converted"] = t.by_verdict[static_cast<int>(Verdict::converted)];
    s["already_current"] = t.by_verdict[static_cast<int>(Verdict::current)];
    s["not_convertible"] = t.by_verdict[static_cast<int>(Verdict::not_convertible)];
    s["refused"] = t.by_verdict[static_cast<int>(Verdict::refused)];
    s["failed"] = t.by_verdict[static_cast<int>(Verdict::failed)];
    s["words_read"] = t.read;
    s["words_written"] = t.written;
    s["words_left_out"] = t.left_out;
    s["skipped"] = skipped;
    s["dry_run"] = o.dry_run;
    std::cout << dump(nlohmann::json{{"summary", s}}) << "\n";
  } else {
    std::cout << total << (total == 1 ? " dictionary: " : " dictionaries: ")
              << t.by_verdict[static_cast<int>(Verdict::converted)] << " "
              << verdict_text(Verdict::converted, o.dry_run) << ", " << t.by_verdict[static_cast<int>(Verdict::current)]
              << " already current, " << t.by_verdict[static_cast<int>(Verdict::not_convertible)]
              << " not convertible, " << t.by_verdict[static_cast<int>(Verdict::refused)] << " refused, "
              << t.by_verdict[static_cast<int>(Verdict::failed)] << " failed; " << counted(t.read, "word", "words") << " read, "
              << t.written << " written, " << t.left_out << " left out; " << skipped << " other "
              << (skipped == 1 ? "file" : "files") << " skipped\n";
  }
  return t.status;
}

}  // namespace

void add_convert_command(CLI::App& app, int* status) {
  auto options = std::make_shared<ConvertCommandOptions>();
  CLI::App* cmd = app.add_subcommand("convert", "Convert many dictionaries as tarnconv does, with a report");
  cmd->add_option("PATH", options->paths, "Dictionary files, or directories to search for dictionaries")->required();
  cmd->add_flag("--dry-run", options->dry_run,
                "Do everything but replace the files; list the words that would be left out");
  cmd->add_option("-j,--jobs", options->jobs, "Conversions at a time (default: the number of cores)")
      ->check(CLI::Range(1, 4096));
  cmd->add_option("--left-out", options->left_out_dir, "Write each dictionary's left-out words to a file in DIR")
      ->type_name("DIR");
  cmd->add_flag("--json", options->json, "One JSON object per file, one per line, then the summary");
  cmd->add_option("--wait", options->wait_seconds,
                  "Seconds to wait for a file another program holds (default: 10)")
      ->type_name("SECONDS")
      ->check(CLI::NonNegativeNumber);
  cmd->add_flag("--backup", options->backup, "Keep each original as NAME.orig (or the first free NAME.orig.N)");
  cmd->add_flag("-L,--follow", options->follow_links,
                "Follow links met in the directories, but only to what lies inside the paths given");
  cmd->callback([options, status]() { *status = convert(*options); });
}
