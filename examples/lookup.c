/* Looks words up in a dictionary and prints what sounds like the ones it
 * does not accept:  lookup FILE WORD...
 * Build: cc lookup.c $(pkg-config --cflags --libs tarn) */
#include <stdio.h>

#include <tarn/tarn.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: lookup FILE WORD...\n");
    return 2;
  }
  char reason[256];
  tarn_dict* d = NULL;
  int s = tarn_open(argv[1], TARN_OPEN_READ, &d, reason, sizeof reason);
  if (s != TARN_STATUS_OK) {
    fprintf(stderr, "lookup: %s: %s (%s)\n", argv[1], tarn_status_text(s), reason);
    return 1;
  }
  tarn_info info;
  if (tarn_info_get(d, &info) == TARN_STATUS_OK) {
    printf("libtarn %s: revision %s, language %d, %lld words, %d levels\n", tarn_version(), info.revision,
           info.language, info.words, info.levels);
  }
  int missing = 0;
  for (int i = 2; i < argc; i++) {
    tarn_entry e;
    s = tarn_lookup(d, argv[i], &e);
    if (s != TARN_STATUS_OK) {
      fprintf(stderr, "lookup: %s: %s\n", argv[i], tarn_reason(d));
      missing = 1;
      continue;
    }
    if (e.accepted) {
      printf("%s: found (as %s)\n", argv[i], e.stored);
      continue;
    }
    missing = 1;
    const char* const* words = NULL;
    size_t n = 0;
    tarn_suggest(d, argv[i], 5, &words, &n);
    printf("%s: not found;", argv[i]);
    for (size_t j = 0; j < n; j++) printf("%s %s", j == 0 ? "" : ",", words[j]);
    printf("\n");
  }
  tarn_close(d);
  return missing;
}
