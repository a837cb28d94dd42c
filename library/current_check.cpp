// A file judged as a current dictionary of a named language.

#include "library/current_check.h"

#include "dictionary/rev5_check.h"
#include "storage/block_file.h"

namespace tarn {

Status check_current_file(const std::string& path, int16_t language, int16_t* language_used, CheckReport* out) {
  if (language < 0) {
    BlockFile* f = block_file_open(path.c_str(), OPEN_READ);
    unsigned char header[2] = {0, 0};
    if (f != nullptr) {
      block_file_read(header, 2, f);
      block_file_close(f);
    }
    language = header[1];
  }
  *language_used = language;
  Rev5CheckResult r{};
  const int32_t words = rev5_check_file(path.c_str(), language, REV5_CHECK_ZERO_TAIL, &r, nullptr, nullptr);
  *out = CheckReport{};
  out->checked = true;
  out->sound = words >= 0;
  out->unreadable = words == REV5_CHECK_UNREADABLE;
  out->words = words >= 0 ? words : r.words;
  out->blocks = r.blocks;
  out->levels = r.levels;
  out->block = r.block;
  out->rule = r.message;
  if (words < 0) return Status{Code::damaged, r.message};
  return Status{};
}

}  // namespace tarn
