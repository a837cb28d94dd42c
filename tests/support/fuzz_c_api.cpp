// The fuzz body of the C interface: an arbitrary file opened through
// tarn_open, its facts, its words walked, each of the first words looked
// up and its sounds-alike words asked for, and the structure check; what
// must hold whatever the bytes are is below.

#include <cstring>
#include <string>
#include <vector>

#include "support/fuzz_bodies.h"
#include "tarn/tarn.h"
#include "tools/lib/files.h"

namespace {

bool known(int status) { return status >= TARN_STATUS_OK && status <= TARN_STATUS_INTERNAL; }

}  // namespace

const char* fuzz_c_api(const uint8_t* data, size_t size) {
  const std::string path = fuzz_directory() + "/c_api.dic";
  write_file(path, Bytes(data, data + size));
  tarn_dict* d = nullptr;
  char reason[256];
  const int opened = tarn_open(path.c_str(), TARN_OPEN_READ, &d, reason, sizeof reason);
  if (!known(opened)) return "tarn_open gave a status the header does not list";
  if (opened != TARN_STATUS_OK) return d == nullptr ? nullptr : "a failed tarn_open handed out a handle";
  if (d == nullptr) return "tarn_open succeeded without a handle";
  const char* failure = nullptr;
  tarn_info info;
  const int informed = tarn_info_get(d, &info);
  if (informed != TARN_STATUS_OK) failure = "tarn_info_get failed on an open handle";
  tarn_iter* it = nullptr;
  std::vector<std::string> words;
  int end = TARN_STATUS_OK;
  const int iterated = tarn_iter_open(d, &it);
  if (!known(iterated)) failure = "tarn_iter_open gave a status the header does not list";
  if (iterated == TARN_STATUS_OK) {
    const char* w = nullptr;
    unsigned flags = 0;
    // A file holds at most half its bytes' worth of entries.
    while ((end = tarn_iter_next(it, &w, &flags)) == TARN_STATUS_OK) {
      if (w == nullptr) {
        failure = "tarn_iter_next gave no word";
        break;
      }
      if (words.size() < 64) words.emplace_back(w);
      if (words.size() > size / 2 + 1) {
        failure = "more words than the file can hold";
        break;
      }
    }
    if (!known(end)) failure = "tarn_iter_next gave a status the header does not list";
    tarn_iter_close(it);
  }
  const bool current = informed == TARN_STATUS_OK && std::strcmp(info.revision, "5") == 0 &&
                       std::strcmp(info.encoding, "earlier") != 0 && std::strcmp(info.encoding, "unknown") != 0;
  for (const std::string& w : words) {
    if (failure != nullptr) break;
    tarn_entry e;
    const int looked = tarn_lookup(d, w.c_str(), &e);
    if (!known(looked)) failure = "tarn_lookup gave a status the header does not list";
    // A current file walked to its end gives back every word it holds
    // (a word with an escaped byte is no text to look up).
    if (current && end == TARN_STATUS_END && looked == TARN_STATUS_OK && !e.found && w.find('\\') == std::string::npos) {
      failure = "a word the walk gave is not found by tarn_lookup";
    }
    const char* const* near = nullptr;
    size_t n = 0;
    const int suggested = tarn_suggest(d, w.c_str(), 4, &near, &n);
    if (!known(suggested)) failure = "tarn_suggest gave a status the header does not list";
    if (suggested == TARN_STATUS_OK && n > 4) failure = "tarn_suggest gave more words than asked for";
    std::vector<std::string> alike;
    for (size_t i = 0; suggested == TARN_STATUS_OK && i < n; i++) {
      if (near[i] == nullptr) {
        failure = "tarn_suggest gave a null word";
      } else {
        alike.emplace_back(near[i]);
      }
    }
    // A word suggested is one a lookup finds, also in a file damaged
    // elsewhere: the bucket walk holds the words it gives to their entries.
    for (const std::string& a : alike) {
      tarn_entry f;
      if (current && a.find('\\') == std::string::npos &&
          tarn_lookup(d, a.c_str(), &f) == TARN_STATUS_OK && !f.found) {
        failure = "a word tarn_suggest gave is not found by tarn_lookup";
      }
    }
  }
  tarn_check_report report;
  if (failure == nullptr && !known(tarn_check(d, 0, &report))) failure = "tarn_check gave a status the header does not list";
  tarn_close(d);
  return failure;
}
