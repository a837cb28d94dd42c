// BRIDGE, to be deleted when dictionary/source_reader.h lands: the one
// interface of the three readers, built here from today's reader functions
// so that tarn is written against that interface already. When the engine
// provides it, this file and reader_shim.cpp go and the includes name
// dictionary/source_reader.h, legacy/rev3_reader.h, legacy/rev4_reader.h and
// dictionary/rev5_reader.h instead.
#pragma once

#include <cstdint>

constexpr int SOURCE_DISPLAY_SIZE = 322;

struct SourceReader {
  const char* revision;   // "3.1", "4" or "5"
  const char* cant_open;  // the conversion's line when open refuses the file
  int (*select_table)();  // makes the reader's built-in table current; 0
  void* (*open)(const char* name);  // opens with flags 0; nullptr when refused
  // The next word in display form (SOURCE_DISPLAY_SIZE bytes) and its flag
  // word: 0 word, -2 end, -1 failure.
  int16_t (*next_word)(void* source, uint8_t* displayed, uint16_t* source_flags, int first);
  int16_t (*error)();  // why the last call failed (dict_error/rev4_error code)
  int (*close)(void* source);
};

extern const SourceReader REV3_READER;
extern const SourceReader REV4_READER;
extern const SourceReader REV5_READER;
