// The facade's conversion over driver/convert.

#include "library/convert.h"

#include "driver/convert.h"
#include "driver/detect.h"
#include "driver/messages.h"
#include "driver/status.h"
#include "storage/block_file.h"

namespace tarn {

namespace {

struct Hooks {
  const ConvertOptions* options;
};

void on_left_out(void* context, const uint8_t* word, ::LeftOutReason reason) {
  const auto* h = static_cast<Hooks*>(context);
  if (!h->options->left_out) return;
  LeftOutReason r = LeftOutReason::unstorable;
  switch (reason) {
    case ::LeftOutReason::empty:
      r = LeftOutReason::empty;
      break;
    case ::LeftOutReason::holds_mark:
      r = LeftOutReason::holds_mark;
      break;
    case ::LeftOutReason::too_long:
      r = LeftOutReason::too_long;
      break;
    case ::LeftOutReason::unstorable:
      r = LeftOutReason::unstorable;
      break;
    case ::LeftOutReason::merged:
      r = LeftOutReason::merged;
      break;
  }
  h->options->left_out(reinterpret_cast<const char*>(word), r);
}

void on_line(void* context, const char* line) {
  const auto* h = static_cast<Hooks*>(context);
  if (h->options->line) h->options->line(line);
}

bool on_before_replace(void* context) {
  const auto* h = static_cast<Hooks*>(context);
  return !h->options->before_replace || h->options->before_replace();
}

Detection detection_of(const ::Detection& d) {
  Detection out;
  out.unreadable = d.revision == ::Revision::unreadable;
  out.language = d.source_language;
  switch (d.revision) {
    case ::Revision::rev3_0:
      out.revision = Revision::rev3_0;
      break;
    case ::Revision::rev3_1:
      out.revision = Revision::rev3_1;
      break;
    case ::Revision::rev4:
      out.revision = Revision::rev4;
      break;
    case ::Revision::rev5:
      out.revision = Revision::rev5;
      break;
    default:
      out.revision = Revision::unidentified;
      break;
  }
  return out;
}

}  // namespace

const int TARNCONV_CANNOT_OPEN = EXIT_CANT_OPEN;
const char* const TARNCONV_CANNOT_OPEN_LINE = msg::cant_open;

Detection detect_descriptor(int fd) {
  ::Detection d{::Revision::unreadable, 0};
  if (BlockFile* file = block_file_from_descriptor(fd, OPEN_READ)) {
    d = detect_revision(file);
    block_file_close(file);
  }
  return detection_of(d);
}

const char* left_out_text(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::empty:
      return "empty";
    case LeftOutReason::holds_mark:
      return "holds the byte 8";
    case LeftOutReason::too_long:
      return "32 characters or more";
    case LeftOutReason::unstorable:
      return "revision 5 cannot store it";
    case LeftOutReason::merged:
      return "merged with an earlier word";
  }
  return "?";
}

Status convert(const std::string& path, const ConvertOptions& options, ConvertReport* report) {
  *report = ConvertReport{};
  Hooks hooks{&options};
  ::ConvertOptions o;
  o.dry_run = options.dry_run;
  o.wait_seconds = options.wait_seconds;
  o.follow_link = options.follow_link;
  o.skip_read_only = options.skip_read_only;
  o.backup = options.backup;
  o.left_out = on_left_out;
  o.line = on_line;
  o.before_replace = on_before_replace;
  o.context = &hooks;
  ::ConvertReport r;
  convert_file(path, o, &r);
  report->detection = detection_of(r.detection);
  report->tarnconv_status = r.status;
  report->lines = r.lines;
  report->temporary = r.temporary;
  report->refusal = r.refusal;
  report->backup = r.backup;
  report->words_read = r.words_read;
  report->words_written = r.words_written;
  report->words_left_out = r.words_left_out;
  report->words_merged = r.words_merged;
  switch (r.result) {
    case ::ConvertResult::converted:
      report->result = ConvertResult::converted;
      return Status{};
    case ::ConvertResult::current:
      report->result = ConvertResult::current;
      return Status{};
    case ::ConvertResult::not_convertible:
      report->result = ConvertResult::not_convertible;
      return Status{};
    case ::ConvertResult::refused:
      report->result = ConvertResult::refused;
      return Status{Code::forbidden, r.refusal};
    case ::ConvertResult::failed:
      break;
  }
  report->result = ConvertResult::failed;
  const std::string last = r.lines.empty() ? std::string("the conversion failed") : r.lines.back();
  return Status{r.status == EXIT_IN_USE ? Code::in_use : Code::cannot_write, last};
}

}  // namespace tarn
