// The older readers (SourceReader: revisions 3.1-3.3 and 4, and revision 5
// files of language 4 in the earlier encoding) behind the WordIterator
// interface.
//
// The reader's own next-word call delivers the words; seek_first starts its
// iteration afresh, seek(word) scans from the first word to the one whose
// display form equals `word`. The iteration state and last-error code are
// the source's own, so any number of SourceIterators, of any readers, may
// be read at once. Failures carry the source's error code (format/status.h
// numbers; 1030 should a reader give none).
//
// Memory: the object (about 700 bytes) and what the reader keeps for its
// source (see its header).
#pragma once

#include <cstdint>

#include "dictionary/source_reader.h"
#include "dictionary/word_iterator.h"

class SourceIterator : public WordIterator {
 public:
  // Opens the file open as `fd` through the reader (the caller keeps `fd`).
  // A refusal leaves the iterator not valid, with the reader's code (1026
  // should it give none) and its "cannot open" line as the reason. nullptr only when the object cannot be allocated.
  static SourceIterator* open_descriptor(const SourceReader* reader, int fd);

  ~SourceIterator() override;
  SourceIterator(const SourceIterator&) = delete;
  SourceIterator& operator=(const SourceIterator&) = delete;

  bool valid() const override { return valid_; }
  void seek_first() override;
  void seek(const char* word) override;
  void next() override;
  const char* word() const override { return reinterpret_cast<const char*>(displayed_); }
  uint16_t flags() const override { return flags_; }
  IteratorStatus status() const override { return IteratorStatus{code_, reason_}; }

  // Words delivered since the last seek (for messages about a stop).
  int32_t position() const { return position_; }

 private:
  SourceIterator() = default;
  void pull(int first);

  const SourceReader* reader_ = nullptr;
  void* source_ = nullptr;
  bool valid_ = false;
  uint8_t displayed_[SOURCE_DISPLAY_SIZE] = {};
  uint16_t flags_ = 0;
  int32_t position_ = 0;
  int16_t code_ = 0;
  char reason_[160] = {};
};
