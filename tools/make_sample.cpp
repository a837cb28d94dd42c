// make_sample: writes a sample custom dictionary of an older revision, for
// trying the converter out and for benchmark inputs.
//
//   make_sample --revision 3|4|5 [--language N] [--node-limit BYTES]
//               [--words FILE [--utf8 | --latin1 | --system] | --generate COUNT] OUT
//
// Words come from FILE, one per line, in UTF-8 as the system's word lists
// are (--latin1 reads ISO-8859-1; --system takes the lines as bytes of the
// system's own character set, unconverted); a word that does not convert is
// left out and counted. Or COUNT distinct pseudo-words are generated,
// the same ones on every run. Words the revision cannot hold are left out
// and counted.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/charset.h"
#include "tools/lib/legacy_writers.h"
#include "tools/lib/files.h"
#include "tools/lib/word_lists.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: make_sample --revision 3|4|5 [--language N] [--node-limit BYTES]\n"
               "                   [--words FILE [--utf8 | --latin1 | --system] | --generate COUNT] OUT\n");
  return 2;
}

bool parse_number(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long revision = 0, language = -1, count = -1, node_limit = 1024;
  const char* words_file = nullptr;
  const char* out_name = nullptr;
  enum { raw, latin1, utf8 } encoding = utf8;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    const bool has_value = i + 1 < argc;
    if (std::strcmp(a, "--revision") == 0 && has_value) {
      if (!parse_number(argv[++i], 3, 5, &revision)) return usage();
    } else if (std::strcmp(a, "--language") == 0 && has_value) {
      if (!parse_number(argv[++i], 0, 0xFFFF, &language)) return usage();
    } else if (std::strcmp(a, "--node-limit") == 0 && has_value) {
      if (!parse_number(argv[++i], 0, 1024, &node_limit)) return usage();
    } else if (std::strcmp(a, "--words") == 0 && has_value) {
      words_file = argv[++i];
    } else if (std::strcmp(a, "--generate") == 0 && has_value) {
      if (!parse_number(argv[++i], 0, 10000000, &count)) return usage();
    } else if (std::strcmp(a, "--latin1") == 0) {
      encoding = latin1;
    } else if (std::strcmp(a, "--utf8") == 0) {
      encoding = utf8;
    } else if (std::strcmp(a, "--system") == 0) {
      encoding = raw;
    } else if (a[0] == '-' || out_name != nullptr) {
      return usage();
    } else {
      out_name = a;
    }
  }
  if (revision == 0 || out_name == nullptr || (words_file == nullptr) == (count < 0)) return usage();

  std::vector<std::string> words;
  size_t unconverted = 0;
  if (words_file != nullptr) {
    for (const std::string& line : read_word_list(words_file)) {
      if (line.empty()) continue;
      std::string w;
      bool ok = true;
      if (encoding == latin1) {
        ok = latin1_text_to_system(line, &w);
      } else if (encoding == utf8) {
        ok = utf8_to_system(line, w);
      } else {
        w = line;
      }
      if (ok) {
        words.push_back(std::move(w));
      } else {
        unconverted++;
      }
    }
  } else {
    words = sample_words(static_cast<size_t>(count), revision == 5);
  }

  LegacyOptions options;
  options.node_limit = static_cast<int>(node_limit);
  options.language = static_cast<int>(language);
  LegacyFile file;
  if (revision == 3) {
    file = write_rev3_file(words, options);
  } else if (revision == 4) {
    file = write_rev4_file(words, options);
  } else {
    file = write_rev5_source_file(words, options);
  }
  if (!file.ok) {
    std::fprintf(stderr, "make_sample: %s\n", file.error.c_str());
    return 1;
  }
  write_file(out_name, file.bytes);
  std::printf("%s: revision %ld, %zu words, %zu left out, %zu blocks, %d levels\n", out_name, revision,
              file.entries.size(), file.refused.size() + unconverted, file.bytes.size() / 1024, file.levels);
  return 0;
}
