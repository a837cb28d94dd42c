// A word list read on one thread and judged on another, a batch at a time.

#include "tools/tarn/judged_lines.h"

#include <algorithm>
#include <system_error>

JudgedLines::JudgedLines(WordList* list, const tarn::Speller& speller, int batch, int judges)
    : list_(list), speller_(speller) {
  if (judges < 1 || judges > JUDGED_MAX_JUDGES) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    judges = std::clamp(cores - 1, 1, JUDGED_MAX_JUDGES);
  }
  batches_.resize(static_cast<size_t>(judges) + 2);
  const size_t n = batch >= 1 ? static_cast<size_t>(batch) : 1;
  for (Batch& b : batches_) {
    b.lines.resize(n);
    b.verdicts.resize(n, WordVerdict::empty);
    b.entries.resize(n, WordEntry{std::string(), 0, 0});
  }
  try {
    for (int i = 0; i < judges; i++) judges_.emplace_back([this] { judge_batches(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for; with none, the batches are judged as
    // they are read.
  }
}

JudgedLines::~JudgedLines() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : judges_) t.join();
}

void JudgedLines::fill(Batch* b) {
  b->count = 0;
  b->end = 1;
  b->why.clear();
  b->judged = false;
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

void JudgedLines::submit(Batch* b) {
  if (judges_.empty()) {
    judge(b);
    b->judged = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(b);
  }
  changed_.notify_all();
}

void JudgedLines::wait(Batch* b) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return b->judged || failure_ != nullptr; });
  // What stopped the judging (the memory running out) is the caller's.
  if (failure_ != nullptr) std::rethrow_exception(failure_);
}

void JudgedLines::judge_batches() {
  for (;;) {
    Batch* b = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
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
    changed_.notify_all();
    if (failure != nullptr) return;
  }
}

// Reads the next batch into the place of the batch taken in before the
// one being taken in now, and gives it to be judged.
void JudgedLines::read_ahead() {
  Batch* b = &batches_[read_ % batches_.size()];
  fill(b);
  submit(b);
  read_++;
  if (b->end != 1) ended_ = true;
}

int JudgedLines::next(const ListLine** line, WordVerdict* verdict, const WordEntry** entry, std::string* why) {
  if (!started_) {
    started_ = true;
    while (!ended_ && read_ < batches_.size() - 1) read_ahead();
    wait(&batches_[0]);
  }
  for (;;) {
    Batch& b = batches_[current_ % batches_.size()];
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
    // The batch after this one is read (a batch that does not end the list
    // has one after it); another is read in the place of the one before.
    if (!ended_) read_ahead();
    current_++;
    at_ = 0;
    wait(&batches_[current_ % batches_.size()]);
  }
}
