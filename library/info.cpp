// What a dictionary holds, counted on request.

#include "library/library.h"

namespace tarn {

Status Dictionary::measure() {
  CheckReport r;
  Status s = check(false, &r);
  if (!s.ok()) return s;
  if (r.checked && r.sound) {
    info_.words = r.words;
    info_.levels = r.levels;
    return Status{};
  }
  if (r.checked) return Status{Code::damaged, r.rule};
  // No checker judges it: its reader counts the words.
  std::unique_ptr<WordIterator> it;
  s = words(&it);
  if (!s.ok()) return s;
  int64_t n = 0;
  for (it->seek_first(); it->valid(); it->next()) n++;
  s = walk_end(*it, n);
  if (!s.ok()) return s;
  info_.words = n;
  return Status{};
}

}  // namespace tarn
