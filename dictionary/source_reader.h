// One interface for every reader of a source dictionary: open a file,
// deliver its words one by one in display form with their source flag
// words, say why the last call failed, close. The conversion, the fuzz
// bodies and the tools read every revision through it and never know which
// format lies underneath; a new source format is one more SourceReader.
//
// The records themselves are defined beside their readers:
// REV3_READER (legacy/rev3_reader.h), REV4_READER (legacy/rev4_reader.h),
// REV5_READER (dictionary/rev5_reader.h).
#pragma once

#include <cstdint>

// Room for any reader's display form (every reader's limit static_asserted against it).
constexpr int SOURCE_DISPLAY_SIZE = 322;

// Every source a reader opens owns its table, its buffers or cache, its
// iteration and its last error: any number of sources, of any readers, may
// be open and read at once, interleaved in one thread or one per thread.
struct SourceReader {
  const char* revision;   // "3.1", "4" or "5", as a tool names the revision it reads
  const char* cant_open;  // the conversion's line when open refuses the file
  // Opens with flags 0, against the reader's built-in table; nullptr when
  // refused, with the code in *error (format/status.h; `error` may be
  // nullptr).
  void* (*open)(const char* name, int16_t* error);
  // The same over the open descriptor `fd`, which the source duplicates: the
  // caller keeps and closes `fd`. Open for reading only, it gives a
  // read-only source. nullptr when refused (also for a descriptor not open
  // for reading, or no regular file).
  void* (*open_descriptor)(int fd, int16_t* error);
  // Next word in display form (capitals and periods restored) into `displayed`
  // (SOURCE_DISPLAY_SIZE bytes), its source flag word (entry value + 0x0800) into
  // *source_flags. first != 0 starts at the first word. 0: a word; -2: no more; -1: failure.
  // On -1 neither output is touched.
  int16_t (*next_word)(void* source, uint8_t* displayed, uint16_t* source_flags, int first);
  int16_t (*error)(void* source);  // why the source's last call failed (format/status.h; 0 before any)
  int (*close)(void* source);      // 0, or -1
};

// The four operations of a reader whose next-word call delivers the
// decoded word (into a buffer of WordSize bytes) and whose display step
// makes its display form, written once for every such reader:
//   SourceReaderAdapter<Rev4Source, REV4_WORD_SIZE, rev4_open, rev4_open_descriptor, ...>::open
template <typename Source, int WordSize, Source* (*Open)(const char*, uint16_t, int16_t*),
          Source* (*OpenDescriptor)(int, uint16_t, int16_t*), int16_t (*NextWord)(uint8_t*, Source*, uint16_t*, int),
          void (*Display)(const uint8_t*, uint16_t, uint8_t*), int16_t (*Error)(const Source*),
          int (*Close)(Source*)>
struct SourceReaderAdapter {
  static void* open(const char* name, int16_t* error) { return Open(name, 0, error); }

  static void* open_descriptor(int fd, int16_t* error) { return OpenDescriptor(fd, 0, error); }

  static int16_t next_word(void* source, uint8_t* displayed, uint16_t* source_flags, int first) {
    uint8_t word[WordSize];
    uint16_t flags = 0;
    const int16_t result = NextWord(word, static_cast<Source*>(source), &flags, first);
    if (result != 0) return result;
    Display(word, flags, displayed);
    *source_flags = flags;
    return 0;
  }

  static int16_t error(void* source) { return Error(static_cast<const Source*>(source)); }

  static int close(void* source) { return Close(static_cast<Source*>(source)); }
};
