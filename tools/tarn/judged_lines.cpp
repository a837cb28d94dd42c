// A word list read on one thread and judged on others, a batch at a time.

#include "tools/tarn/judged_lines.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

#include "library/signals.h"

namespace {

// The cores this process may run on.
int usable_cores() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

JudgedLines::JudgedLines(WordList* list, const tarn::Speller& speller, int batch, int judges)
    : list_(list), speller_(speller) {
  if (judges < 1 || judges > JUDGED_MAX_JUDGES) judges = std::clamp(usable_cores() - 2, 1, JUDGED_MAX_JUDGES);
  batches_.resize(static_cast<size_t>(judges) + 3);
  const size_t n = batch >= 1 ? static_cast<size_t>(batch) : 1;
  for (Batch& b : batches_) {
    b.lines.resize(n);
    b.verdicts.resize(n, WordVerdict::empty);
    b.entries.resize(n, WordEntry{std::string(), 0, 0});
  }
  try {
    // The threads take no signal, which stay the command's own to handle.
    const tarn::WorkerSignals blocked;
    // The reader last: when a thread cannot be made, nothing is read yet.
    for (int i = 0; i < judges; i++) threads_.emplace_back([this] { judge_batches(); });
    threads_.emplace_back([this] { read_batches(); });
  } catch (const std::system_error&) {
    // Without its threads the caller's thread does the work.
    stop();
    alone_ = true;
  }
}

JudgedLines::~JudgedLines() { stop(); }

void JudgedLines::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  room_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void JudgedLines::fill(Batch* b) {
  b->count = 0;
  b->end = 1;
  b->why.clear();
  while (b->count < b->lines.size()) {
    const int got = word_list_next(list_, &b->lines[b->count], &b->why);
    if (got != 1) {
      b->end = got;
      return;
    }
    b->count++;
  }
}

void JudgedLines::judge(Batch* b) const {
  for (size_t i = 0; i < b->count; i++) {
    const ListLine& line = b->lines[i];
    b->verdicts[i] = line.problem == LineProblem::none ? speller_.judge(line.word, &b->entries[i]) : WordVerdict::empty;
  }
}

// The reader: each batch into a place the caller has taken in, then to the
// judges, until the list ends.
void JudgedLines::read_batches() {
  try {
    for (size_t n = 0;; n++) {
      Batch* b = &batches_[n % batches_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return stopping_ || n < taken_ + batches_.size(); });
        if (stopping_) return;
        b->sequence = n;
        b->judged = false;
      }
      fill(b);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(b);
      }
      work_.notify_one();
      if (b->end != 1) return;
    }
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
    done_.notify_all();
  }
}

void JudgedLines::judge_batches() {
  for (;;) {
    Batch* b = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      b = queue_.front();
      queue_.pop_front();
    }
    std::exception_ptr failure;
    try {
      judge(b);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      b->judged = true;
      if (failure != nullptr) failure_ = failure;
    }
    done_.notify_all();
    if (failure != nullptr) return;
  }
}

int JudgedLines::next(const ListLine** line, WordVerdict* verdict, const WordEntry** entry, std::string* why) {
  for (;;) {
    Batch& b = batches_[current_ % batches_.size()];
    if (alone_ && current_ == taken_) {
      // The first look at this batch: read and judge it now.
      fill(&b);
      judge(&b);
      taken_ = current_ + 1;
    } else if (!alone_ && at_ == 0) {
      std::unique_lock<std::mutex> lock(mutex_);
      while (failure_ == nullptr && !(b.sequence == current_ && b.judged)) {
        if (queue_.empty()) {
          done_.wait(lock);
          continue;
        }
        // Rather than wait, this thread judges the next batch read: the
        // one it waits for, or one after it that a judge would take next.
        Batch* other = queue_.front();
        queue_.pop_front();
        lock.unlock();
        judge(other);
        lock.lock();
        other->judged = true;
      }
      if (failure_ != nullptr) std::rethrow_exception(failure_);
    }
    if (at_ < b.count) {
      const size_t i = at_++;
      *line = &b.lines[i];
      *verdict = b.verdicts[i];
      *entry = &b.entries[i];
      return 1;
    }
    if (b.end != 1) {
      if (b.end < 0) *why = b.why;
      return b.end;
    }
    // Taken in: its place can be read into.
    current_++;
    at_ = 0;
    if (!alone_) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        taken_ = current_;
      }
      room_.notify_one();
    }
  }
}
