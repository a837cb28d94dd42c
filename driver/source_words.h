// The words of an open source as a conversion takes them in: read, put in
// display form, classified and encoded into StoredWords ahead of the
// insertion, on a thread of their own, so that reading and encoding one
// word overlaps inserting the words before it.
//
// The words come in the order the reader gives them, each with what
// classify_word and stored_word_make make of it, and after the last the
// reader's own result (-2 at the end, -1 when it failed), exactly as
// reading them one by one would give them. The words travel in a ring of
// SOURCE_WORDS_BATCHES batches of SOURCE_WORDS_BATCH_BYTES bytes, each
// handed from the reading thread to the caller's and back under one lock.
//
// Reading ahead needs a source whose reads touch nothing the insertion
// touches (every reader reads its file through buffers of its own), and a
// language that nothing near it changes. In turn, or when no thread can be
// made, the source is read on the caller's thread, one batch at a time as
// the words are asked for. The language is only read, by both threads.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "dictionary/source_reader.h"
#include "language/language.h"

constexpr int SOURCE_WORDS_BATCHES = 4;
constexpr int SOURCE_WORDS_BATCH_BYTES = 8192;

// One word of the source.
struct SourceWord {
  const uint8_t* displayed;  // its display form, 0-terminated
  int16_t flags;             // classify_word's flags; -1: refused, nothing else made
  int16_t made;              // stored_word_make's status: 0 when `stored` holds the StoredWord
  const uint8_t* stored;     // the StoredWord, or for made != 0 the classified word
};

// Whether the words may be read on a thread of their own.
enum class SourceWordsMode { ahead, in_turn };

// What a source's words are read through. Its fields are for the
// functions below alone; the groups written by one thread and read by the other each take
// cache lines of their own, so that neither thread's writes slow the
// other's reads.
struct SourceWords {
  static constexpr size_t LINE = 64;

  struct alignas(LINE) Batch {
    uint8_t bytes[SOURCE_WORDS_BATCH_BYTES];
    int used;         // bytes of words
    int16_t end;      // 0: more may follow; else the reader's result after the last word
    uint64_t number;  // which batch of the source it holds
    bool ready;       // filled and not yet taken in
  };

  // Set at the start; of them only `started` changes after it, on the
  // reading side.
  alignas(LINE) const SourceReader* reader;
  void* handle;
  const Language* language;
  bool started;  // the first word has been asked of the reader
  bool alone;    // no thread: the caller's thread fills each batch
  pthread_t thread;

  // The caller's side.
  alignas(LINE) uint64_t current;  // the batch being taken in
  int at;                          // where its next word begins

  Batch batches[SOURCE_WORDS_BATCHES];

  // Shared, under the mutex.
  alignas(LINE) std::mutex mutex;
  std::condition_variable filled;  // for the caller: a batch ready
  std::condition_variable room;    // for the reader: a batch taken in, or the stop
  uint64_t taken;                  // batches taken in: their places may be filled again
  bool stopping;
};

// Starts reading the open source `handle` of `reader` for `language`
// (both outlive `words`; the source is read by nothing else until
// source_words_stop). `words` must not move while started.
void source_words_start(SourceWords* words, const SourceReader& reader, void* handle, const Language& language,
                        SourceWordsMode mode);

// The next word: 0 with `*word` (its pointers valid until the next call);
// otherwise the reader's result after the last word (-2 at the end, -1 for
// a failure), then again at every call.
int16_t source_words_next(SourceWords* words, SourceWord* word);

// Stops the reading and waits for it; words read ahead are dropped. The
// source is the caller's again. Needed after every start.
void source_words_stop(SourceWords* words);
