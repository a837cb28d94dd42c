// tarn info FILE...: one line (or one JSON object) per file saying what it
// is and what it holds.

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "tools/tarn/commands.h"
#include "tools/tarn/structure.h"
#include "tools/tarn/voice.h"

namespace {

struct InfoOptions {
  std::vector<std::string> files;
  bool json = false;
};

const char* encoding_name(Encoding e) {
  switch (e) {
    case Encoding::earlier:
      return "earlier";
    case Encoding::current:
      return "current";
    case Encoding::unknown:
      return "unknown";
    default:
      return nullptr;
  }
}

// One word for what tarnconv does, for --json.
const char* fate_name(const tarn::Info& v, bool damaged) {
  switch (v.tarnconv) {
    case tarn::Fate::converts:
      return damaged ? "fails" : "converts";
    case tarn::Fate::current:
    case tarn::Fate::reports_only:
      return "leaves";
    case tarn::Fate::refuses:
      return "refuses";
    default:
      return "fails";
  }
}

int info_one(const std::string& path, bool json) {
  DictionaryFile f;
  if (identify(path, &f) != TARN_OK) return TARN_UNREADABLE;
  const Structure s = check_structure(f, false);
  const char* encoding = encoding_name(f.encoding);
  const tarn::Info& fate = f.dictionary->info();
  const bool damaged = s.checked && !s.sound;
  const std::string verdict = tarnconv_words(fate, damaged);
  if (json) {
    nlohmann::json o;
    o["file"] = path;
    o["revision"] = revision_name(f.revision);
    o["language"] = f.language;
    o["encoding"] = encoding == nullptr ? nlohmann::json() : nlohmann::json(encoding);
    o["words"] = s.checked && s.sound ? nlohmann::json(s.words) : nlohmann::json();
    o["blocks"] = s.blocks;
    o["levels"] = s.checked && s.sound ? nlohmann::json(s.levels) : nlohmann::json();
    o["size"] = f.size;
    o["convertible"] = fate.tarnconv == tarn::Fate::converts && !damaged;
    o["tarnconv"] = fate_name(fate, damaged);
    o["sound"] = s.checked ? nlohmann::json(s.sound) : nlohmann::json();
    if (s.checked && !s.sound) o["damage"] = where_and_why(s);
    std::cout << o.dump() << "\n";
  } else {
    std::cout << path << ": revision " << revision_name(f.revision) << ", language "
              << f.language;
    if (encoding != nullptr) std::cout << ", " << encoding << " encoding";
    if (!s.checked) {
      std::cout << ", " << counted(s.blocks, "block", "blocks");
    } else if (s.sound) {
      std::cout << ", " << counted(s.words, "word", "words") << ", " << counted(s.blocks, "block", "blocks") << ", "
                << counted(s.levels, "level", "levels");
    } else {
      std::cout << ", damaged (" << where_and_why(s) << "), " << counted(s.blocks, "block", "blocks");
    }
    std::cout << ", " << counted(f.size, "byte", "bytes") << ", tarnconv " << verdict << "\n";
  }
  return s.checked && !s.sound ? TARN_DAMAGED : TARN_OK;
}

}  // namespace

void add_info_command(CLI::App& app, int* status) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* cmd = app.add_subcommand("info", "Say what each dictionary is and what it holds");
  cmd->add_option("FILE", options->files, "Dictionary files")->required();
  cmd->add_flag("--json", options->json, "One JSON object per file, one per line");
  cmd->callback([options, status]() {
    int worst = TARN_OK;
    for (const std::string& path : options->files) worst = std::max(worst, info_one(path, options->json));
    *status = worst;
  });
}
