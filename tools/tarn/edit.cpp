// The edit of add and remove: the target resolved and locked, the words
// gathered, the facade's edit run and its refusals worded.

#include "tools/tarn/edit.h"

#include "tools/tarn/dictionary_file.h"

namespace {

int refuse(EditReport* report, int status, const std::string& why) {
  report->error = why;
  return status;
}

// A file this command does not change: the advice comes from what tarnconv
// does with this very file.
int refuse_other_revision(const tarn::Dictionary& d, EditReport* report) {
  const tarn::Info& info = d.info();
  std::string kind = std::string("revision ") + info.revision_name;
  if (info.revision == tarn::Revision::rev4 && info.language != 1) kind += " of language " + std::to_string(info.language);
  const std::string changed = kind + ": only revision 5 is changed";
  // A file the reader opens may still break down further on, as the
  // structure check finds; tarnconv then fails on it, as tarn info says.
  bool damaged = false;
  if (info.tarnconv == tarn::Fate::converts) {
    tarn::CheckReport r;
    d.check(false, &r);
    damaged = r.checked && !r.sound;
  }
  if (info.tarnconv == tarn::Fate::converts && !damaged) {
    return refuse(report, TARN_UNREADABLE, changed + " (tarnconv converts it, tarn merge copies its words)");
  }
  if (damaged) return refuse(report, TARN_DAMAGED, changed + "; tarnconv fails on it (tarn check says where)");
  return refuse(report, TARN_UNREADABLE, changed + "; tarnconv " + tarnconv_words(info, false));
}

}  // namespace

int edit_dictionary(const std::string& path, EditKind kind, const EditWords& gather, double wait_seconds,
                    EditReport* report, bool dry_run) {
  *report = EditReport{};
  tarn::TargetOptions options;
  options.lock = true;
  options.wait_seconds = wait_seconds;
  std::unique_ptr<tarn::Target> target;
  tarn::Status s = tarn::Target::open(path, options, &target);
  if (!s.ok()) {
    std::string why;
    const int status = target_failure(s, false, &why);
    return refuse(report, status, why);
  }
  std::vector<std::string> words;
  const int gathered = gather(&words);
  if (gathered != TARN_OK) return gathered;
  {
    std::unique_ptr<tarn::Dictionary> d;
    s = tarn::Dictionary::open_descriptor(target->fd(), &d);
    if (s.code == tarn::Code::cannot_open) return refuse(report, TARN_UNREADABLE, "its header cannot be read");
    if (!s.ok()) return refuse(report, TARN_UNREADABLE, "not a custom dictionary");
    if (d->info().revision != tarn::Revision::rev5) return refuse_other_revision(*d, report);
  }
  s = tarn::edit_dictionary(target.get(), kind, words, dry_run, report);
  switch (s.code) {
    case tarn::Code::ok:
      break;
    case tarn::Code::no_reader:
    case tarn::Code::cannot_open:
      return refuse(report, TARN_UNREADABLE, s.reason);
    case tarn::Code::damaged:
      if (report->language == 4 && s.reason.rfind("block ", 0) != 0) {
        return refuse(report, TARN_DAMAGED, "damaged (" + s.reason + "); tarnconv fails on it; it is unchanged");
      }
      return refuse(report, TARN_DAMAGED, "damaged (" + s.reason + "); it is unchanged");
    case tarn::Code::earlier_encoding: {
      std::unique_ptr<tarn::Dictionary> d;
      tarn::Dictionary::open_descriptor(target->fd(), &d);
      const bool converts = d != nullptr && d->info().tarnconv == tarn::Fate::converts;
      return refuse(report, TARN_UNREADABLE,
                    converts ? "written with the earlier language-4 tables; tarnconv converts it first"
                             : "written with the earlier language-4 tables, and tarnconv refuses it (status 255)");
    }
    default:
      return refuse(report, TARN_OUTPUT, word_write_failure(s, true));
  }
  bool refused = false;
  for (const EditItem& item : report->items) refused = refused || item.outcome == EditOutcome::refused;
  return refused ? TARN_LEFT_OUT : TARN_OK;
}

int edit_dictionary(const std::string& path, EditKind kind, const std::vector<std::string>& words,
                    EditReport* report) {
  return edit_dictionary(
      path, kind,
      [&words](std::vector<std::string>* out) {
        *out = words;
        return TARN_OK;
      },
      10, report);
}
