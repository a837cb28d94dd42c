// A source's words read, classified and encoded a batch ahead of their
// insertion.

#include "driver/source_words.h"

#include <algorithm>
#include <cstring>

#include "driver/temporary_file.h"
#include "format/rev5_layout.h"
#include "storage/coding.h"
#include "words/classify.h"
#include "words/stored_word.h"

namespace {

// A word in a batch: its flags and stored_word_make's status (two bytes
// each, little-endian), its display form and 0, then its StoredWord (or
// classified word) and 0; a refused word has an empty one.
constexpr int CLASSIFIED_SIZE = 2 * WORD_LIMIT;
constexpr int WORD_MOST = 4 + SOURCE_DISPLAY_SIZE + std::max(STORED_WORD_MAX + 1, CLASSIFIED_SIZE);
static_assert(WORD_MOST <= SOURCE_WORDS_BATCH_BYTES, "a batch holds the longest word");

// Reads words into `b` until it cannot be sure of room for one more, or
// the reader gives no more.
void fill(SourceWords* w, SourceWords::Batch* b) {
  b->used = 0;
  b->end = 0;
  uint8_t displayed[SOURCE_DISPLAY_SIZE];
  uint8_t classified[CLASSIFIED_SIZE];
  while (b->used + WORD_MOST <= SOURCE_WORDS_BATCH_BYTES) {
    uint16_t source_flags = 0;
    const int16_t got = w->reader->next_word(w->handle, displayed, &source_flags, w->started ? 0 : 1);
    w->started = true;
    if (got != 0) {
      b->end = got;
      return;
    }
    uint8_t* p = b->bytes + b->used;
    const int16_t flags = classify_word(*w->language, displayed, classified, WORD_LIMIT);
    const size_t shown = strnlen(reinterpret_cast<const char*>(displayed), SOURCE_DISPLAY_SIZE - 1);
    std::memcpy(p + 4, displayed, shown);
    p[4 + shown] = 0;
    uint8_t* stored = p + 4 + shown + 1;
    int16_t made = 0;
    if (flags == -1) {
      stored[0] = 0;
    } else {
      made = static_cast<int16_t>(stored_word_make(*w->language, classified, stored));
      // A word that cannot be made is carried as its classified form, for
      // the insertion to refuse in its own words.
      if (made != 0) std::memcpy(stored, classified, strnlen(reinterpret_cast<const char*>(classified), CLASSIFIED_SIZE - 1) + 1);
    }
    put16(p, static_cast<uint16_t>(flags));
    put16(p + 2, static_cast<uint16_t>(made));
    b->used = static_cast<int>(stored + std::strlen(reinterpret_cast<const char*>(stored)) + 1 - b->bytes);
  }
}

SourceWords::Batch& batch_of(SourceWords* w, uint64_t number) { return w->batches[number % SOURCE_WORDS_BATCHES]; }

void* read_ahead(void* arg) {
  auto* w = static_cast<SourceWords*>(arg);
  for (uint64_t n = 0;; n++) {
    SourceWords::Batch& b = batch_of(w, n);
    {
      std::unique_lock<std::mutex> lock(w->mutex);
      w->room.wait(lock, [&] { return w->stopping || n < w->taken + SOURCE_WORDS_BATCHES; });
      if (w->stopping) return nullptr;
    }
    fill(w, &b);
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      b.number = n;
      b.ready = true;
    }
    w->filled.notify_one();
    if (b.end != 0) return nullptr;
  }
}

}  // namespace

void source_words_start(SourceWords* w, const SourceReader& reader, void* handle, const Language& language,
                        SourceWordsMode mode) {
  w->reader = &reader;
  w->handle = handle;
  w->language = &language;
  w->started = false;
  w->current = 0;
  w->at = 0;
  w->taken = 0;
  w->stopping = false;
  for (SourceWords::Batch& b : w->batches) {
    b.used = 0;
    b.end = 0;
    b.number = 0;
    b.ready = false;
  }
  w->alone = true;
  if (mode != SourceWordsMode::ahead) return;
  // The reading thread takes no signal: they stay the caller's threads'.
  const ThreadSignalsBlocked blocked;
  w->alone = pthread_create(&w->thread, nullptr, read_ahead, w) != 0;
}

int16_t source_words_next(SourceWords* w, SourceWord* word) {
  for (;;) {
    SourceWords::Batch& b = batch_of(w, w->current);
    if (w->at == 0) {
      if (w->alone) {
        if (!b.ready) {
          fill(w, &b);
          b.number = w->current;
          b.ready = true;
        }
      } else {
        std::unique_lock<std::mutex> lock(w->mutex);
        w->filled.wait(lock, [&] { return b.ready && b.number == w->current; });
      }
    }
    if (w->at < b.used) {
      const uint8_t* p = b.bytes + w->at;
      word->flags = static_cast<int16_t>(get16(p));
      word->made = static_cast<int16_t>(get16(p + 2));
      word->displayed = p + 4;
      word->stored = word->displayed + std::strlen(reinterpret_cast<const char*>(word->displayed)) + 1;
      w->at = static_cast<int>(word->stored + std::strlen(reinterpret_cast<const char*>(word->stored)) + 1 - b.bytes);
      return 0;
    }
    // The reader's result stays the answer once the words are taken in.
    if (b.end != 0) return b.end;
    // Taken in: its place may be filled again.
    w->current++;
    w->at = 0;
    if (w->alone) {
      b.ready = false;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      b.ready = false;
      w->taken = w->current;
    }
    w->room.notify_one();
  }
}

void source_words_stop(SourceWords* w) {
  if (w->alone) return;
  {
    std::lock_guard<std::mutex> lock(w->mutex);
    w->stopping = true;
  }
  w->room.notify_one();
  pthread_join(w->thread, nullptr);
  w->alone = true;
}
