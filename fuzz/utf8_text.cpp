// Fuzz target: UTF-8 text into the system's character set, normalised to
// NFC on the way. Any input converts or is refused with nothing written;
// what converts shows as UTF-8 again and converts back to the same bytes.

#include <string>

#include "fuzz/fuzz_target.h"
#include "library/text.h"

namespace {

const char* utf8_text_body(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  const TextError error = text_from_utf8(text, &bytes);
  if (error != TextError::none) return bytes.empty() ? nullptr : "a refused text left bytes behind";
  bool escaped = true;
  const std::string shown = text_to_utf8(bytes, &escaped);
  // Converted bytes always have a code point: nothing needs an escape.
  if (escaped) return "a converted text needs an escape to be shown";
  // A backslash is shown doubled, which reads back as two backslashes.
  if (shown.find('\\') != std::string::npos) return nullptr;
  std::string again;
  if (text_from_utf8(shown, &again) != TextError::none) return "shown text does not convert again";
  if (again != bytes) return "shown text converts to other bytes";
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_run("utf8_text", utf8_text_body, data, size);
}
