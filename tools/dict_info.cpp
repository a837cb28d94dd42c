// dict_info: checks a revision 5 custom dictionary with the engine's
// structure checker and prints what it holds.
//
//   dict_info FILE [LANGUAGE]
//
// LANGUAGE defaults to the file's own language byte. Exit status 0 when the
// file is a valid revision 5 dictionary, 1 otherwise.

#include <cstdio>
#include <cstdlib>

#include "library/current_check.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: dict_info FILE [LANGUAGE]\n");
    return 2;
  }
  int16_t language = static_cast<int16_t>(argc == 3 ? std::atoi(argv[2]) : -1);
  tarn::CheckReport result;
  const tarn::Status s = tarn::check_current_file(argv[1], language, &language, &result);
  if (!s.ok()) {
    std::printf("%s: not a valid revision 5 dictionary of language %d: %s (block %d)\n", argv[1], language,
                result.rule.c_str(), result.block);
    return 1;
  }
  std::printf("%s: valid revision 5 dictionary, language %d: %d words in %d blocks, %d levels\n", argv[1],
              language, result.words, result.blocks, result.levels);
  return 0;
}
