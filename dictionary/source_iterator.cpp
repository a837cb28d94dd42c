// The older readers behind the iterator interface.

#include "dictionary/source_iterator.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "format/status.h"

namespace {

// The readers hand out their flag words with this mark added.
constexpr uint16_t SOURCE_FLAG_MARK = 0x0800;

}  // namespace

SourceIterator* SourceIterator::open_descriptor(const SourceReader* reader, int fd) {
  auto* it = new (std::nothrow) SourceIterator();
  if (it == nullptr) return nullptr;
  it->reader_ = reader;
  int16_t code = 0;
  it->source_ = fd < 0 ? nullptr : reader->open_descriptor(fd, &code);
  if (it->source_ == nullptr) {
    it->code_ = code != 0 ? code : int16_t{DICT_ERR_OPEN};
    std::snprintf(it->reason_, sizeof it->reason_, "%s", reader->cant_open);
  }
  return it;
}

SourceIterator::~SourceIterator() {
  if (source_ != nullptr) reader_->close(source_);
}

void SourceIterator::pull(int first) {
  valid_ = false;
  uint16_t flags = 0;
  const int16_t r = reader_->next_word(source_, displayed_, &flags, first);
  if (r == 0) {
    flags_ = static_cast<uint16_t>(flags & (SOURCE_FLAG_MARK - 1));
    position_++;
    valid_ = true;
    return;
  }
  if (r == -2) return;
  const int16_t code = reader_->error(source_);
  code_ = code != 0 ? code : int16_t{DICT_ERR_NOT_DICTIONARY};
  std::snprintf(reason_, sizeof reason_, "the revision %s reader stopped after %ld words", reader_->revision,
                static_cast<long>(position_));
}

void SourceIterator::seek_first() {
  valid_ = false;
  if (source_ == nullptr) return;
  code_ = 0;
  reason_[0] = 0;
  position_ = 0;
  pull(1);
}

void SourceIterator::seek(const char* word) {
  for (seek_first(); valid_; next()) {
    if (std::strcmp(this->word(), word) == 0) return;
  }
}

void SourceIterator::next() {
  if (!valid_) return;
  pull(0);
}
