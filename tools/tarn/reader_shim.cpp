// BRIDGE, to be deleted when dictionary/source_reader.h lands (see the
// header).

#include "tools/tarn/reader_shim.h"

#include "dictionary/dict_error.h"
#include "dictionary/rev5_reader.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"

namespace {

static_assert(REV3_DISPLAY_SIZE <= SOURCE_DISPLAY_SIZE && REV4_DISPLAY_SIZE <= SOURCE_DISPLAY_SIZE &&
                  REV5_SOURCE_DISPLAY_SIZE <= SOURCE_DISPLAY_SIZE,
              "the display buffer holds every reader's longest display form");

int no_table() { return 0; }
int16_t no_error() { return 0; }

void* rev3_open_source(const char* name) { return rev3_open(name, 0); }
int16_t rev3_next(void* source, uint8_t* displayed, uint16_t* flags, int first) {
  uint8_t stored[REV3_WORD_SIZE];
  uint8_t decoded[REV3_WORD_SIZE];
  const int16_t status = rev3_next_word(stored, static_cast<Rev3Source*>(source), flags, first);
  if (status != 0) return status;
  rev3_decode(stored, decoded);
  rev3_apply_case(decoded, *flags, displayed);
  return 0;
}
int rev3_close_source(void* source) { return rev3_close(static_cast<Rev3Source*>(source)); }

void* rev4_open_source(const char* name) { return rev4_open(name, 0); }
int16_t rev4_next(void* source, uint8_t* displayed, uint16_t* flags, int first) {
  uint8_t word[REV4_WORD_SIZE];
  const int16_t status = rev4_next_word(word, static_cast<Rev4Source*>(source), flags, first);
  if (status == 0) rev4_apply_case(word, *flags, displayed);
  return status;
}
int rev4_close_source(void* source) { return rev4_close(static_cast<Rev4Source*>(source)); }

void* rev5_open_source(const char* name) { return rev5_source_open(name, 0); }
int16_t rev5_next(void* source, uint8_t* displayed, uint16_t* flags, int first) {
  uint8_t word[REV5_SOURCE_OUT_SIZE];
  const int16_t status = rev5_source_next_word(word, static_cast<Rev5Source*>(source), flags, first);
  if (status == 0) rev5_source_apply_case(word, *flags, displayed);
  return status;
}
int rev5_close_source(void* source) { return rev5_source_close(static_cast<Rev5Source*>(source)); }

}  // namespace

const SourceReader REV3_READER = {"3.1", "can't open the file as revision 3.1 custom dictionary", no_table,
                                  rev3_open_source, rev3_next, no_error, rev3_close_source};
const SourceReader REV4_READER = {"4", "can't open the file as revision 4 custom dictionary", rev4_select_table,
                                  rev4_open_source, rev4_next, rev4_error, rev4_close_source};
const SourceReader REV5_READER = {"5", "can't open the file as revision 5 custom dictionary",
                                  rev5_source_select_table, rev5_open_source, rev5_next, dict_error,
                                  rev5_close_source};
