// dict_info: checks a revision 5 custom dictionary with the engine's
// structure checker and prints what it holds.
//
//   dict_info FILE [LANGUAGE]
//
// LANGUAGE defaults to the file's own language byte. Exit status 0 when the
// file is a valid revision 5 dictionary, 1 otherwise.

#include <cstdio>
#include <cstdlib>

#include "storage/block_file.h"
#include "dictionary/rev5_check.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: dict_info FILE [LANGUAGE]\n");
    return 2;
  }
  int language = argc == 3 ? std::atoi(argv[2]) : -1;
  if (language < 0) {
    BlockFile* f = block_file_open(argv[1], OPEN_READ);
    unsigned char header[2] = {0, 0};
    if (f != nullptr) {
      block_file_read(header, 2, f);
      block_file_close(f);
    }
    language = header[1];
  }
  Rev5CheckResult result;
  int32_t words = rev5_check_file(argv[1], static_cast<int16_t>(language), REV5_CHECK_ZERO_TAIL, &result, nullptr,
                                  nullptr);
  if (words < 0) {
    std::printf("%s: not a valid revision 5 dictionary of language %d: %s (block %d)\n", argv[1], language,
                result.message, result.block);
    return 1;
  }
  std::printf("%s: valid revision 5 dictionary, language %d: %d words in %d blocks, %d levels\n", argv[1],
              language, words, result.blocks, result.levels);
  return 0;
}
