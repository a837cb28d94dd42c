// The lines of a word list with the judgement of each word, for tarn
// create: the lines are read here (word_list_next) and their words judged
// for the dictionary's language (tarn::Speller::judge) by threads of their
// own, a batch at a time, while the next batches are read and the one
// before is taken in by the caller. Judging is most of the work of a word;
// beside the reading, the list goes at the speed of the reading and of
// what the caller does with each line.
//
// The lines come in order, exactly as word_list_next gives them, each with
// what Speller::judge says of its word; the end, or a read that fails,
// comes after the last line read before it. With W judges, W + 2 batches
// of `batch` lines are kept (each line's strings keep their room, so that
// a line costs no allocation): the one being taken in and W + 1 read ahead.
// When no thread can be made, each batch is judged as it is read.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/tarn/word_list.h"
#include "tools/tarn/word_set.h"

constexpr int JUDGED_BATCH = 512;
constexpr int JUDGED_MAX_JUDGES = 3;

class JudgedLines {
 public:
  // Reads `list` (open, and read by nothing else while this object lives)
  // and judges with `speller`; both stay the caller's and outlive this
  // object. `batch`: lines read and judged at a time (1 or more); `judges`:
  // threads judging (1 to JUDGED_MAX_JUDGES; 0: one fewer than the cores,
  // at least 1 and at most JUDGED_MAX_JUDGES).
  JudgedLines(WordList* list, const tarn::Speller& speller, int batch = JUDGED_BATCH, int judges = 0);
  // Stops the judging and waits for it; lines read ahead are dropped.
  ~JudgedLines();
  JudgedLines(const JudgedLines&) = delete;
  JudgedLines& operator=(const JudgedLines&) = delete;

  // The next line: 1 with `*line` (as word_list_next gives it), and for a
  // line whose problem is none the verdict on its word in `*verdict` and,
  // when stored, the entry in `*entry` (origin 0); 0 at the end; -1 with
  // `*why` when the list cannot be read on. The pointers stay valid until
  // the next call.
  int next(const ListLine** line, WordVerdict* verdict, const WordEntry** entry, std::string* why);

 private:
  struct Batch {
    std::vector<ListLine> lines;
    std::vector<WordVerdict> verdicts;
    std::vector<WordEntry> entries;
    size_t count = 0;
    int end = 1;  // after the lines: 1 more may follow, 0 the list's end, -1 a failed read
    std::string why;
    bool judged = false;
  };

  void fill(Batch* b);
  void read_ahead();
  void judge(Batch* b) const;
  void submit(Batch* b);
  void wait(Batch* b);
  void judge_batches();

  WordList* list_;
  const tarn::Speller& speller_;
  std::vector<Batch> batches_;  // the batch of sequence number n in batches_[n % size]
  size_t read_ = 0;             // batches read so far
  bool ended_ = false;          // the last of them ends the list (or a failed read)
  size_t current_ = 0;          // the sequence number of the batch being taken in
  size_t at_ = 0;               // its next line
  bool started_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch*> queue_;  // to be judged, in order
  bool stopping_ = false;
  std::exception_ptr failure_;  // what stopped the judging (the memory running out)
  std::vector<std::thread> judges_;  // empty: no thread could be made; batches are judged as they are read
};
