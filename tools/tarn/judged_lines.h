// The lines of a word list with the judgement of each word, for tarn
// create: the lines are read (word_list_next) on a thread of their own and
// their words judged for the dictionary's language (tarn::Speller::judge)
// by other threads, a batch at a time, while the caller takes in the
// batches before. Judging is most of the work of a word and reading much
// of the rest; beside them, the list goes at the speed of what the caller
// does with each line.
//
// The lines come in order, exactly as word_list_next gives them, each with
// what Speller::judge says of its word; the end, or a read that fails,
// comes after the last line read before it. With W judges, W + 3 batches
// of `batch` lines are kept (each line's strings keep their room, so that
// a line costs no allocation): the one being taken in, and those being
// judged or read ahead. A caller that would wait for its next batch judges
// the next one read instead, whichever it is, so that no core stands idle
// while batches wait for a judge. When the threads cannot be made, each
// batch is read and judged by the caller's thread as it is needed.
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
  // Reads `list` (open, and read by nothing else while this object lives:
  // of its fields only the encoding, settled by the first line, may be
  // looked at once a line has come; the others are the caller's again once
  // the object is gone) and judges with `speller`, which stays the caller's and
  // outlives this object. `batch`: lines read and judged at a time (1 or
  // more); `judges`: threads judging (1 to JUDGED_MAX_JUDGES; 0: the cores
  // this process may use less two, for the reading and the caller, at
  // least 1 and at most JUDGED_MAX_JUDGES).
  JudgedLines(WordList* list, const tarn::Speller& speller, int batch = JUDGED_BATCH, int judges = 0);
  // Stops the reading and the judging and waits for them; lines read ahead
  // are dropped.
  ~JudgedLines();
  JudgedLines(const JudgedLines&) = delete;
  JudgedLines& operator=(const JudgedLines&) = delete;

  // The next line: 1 with `*line` (as word_list_next gives it), and for a
  // line whose problem is none the verdict on its word in `*verdict` and,
  // when stored, the entry in `*entry` (origin 0); 0 at the end; -1 with
  // `*why` when the list cannot be read on. The pointers stay valid until
  // the next call. What stopped a thread (the memory running out) is
  // thrown here.
  int next(const ListLine** line, WordVerdict* verdict, const WordEntry** entry, std::string* why);

 private:
  struct Batch {
    std::vector<ListLine> lines;
    std::vector<WordVerdict> verdicts;
    std::vector<WordEntry> entries;
    size_t count = 0;
    int end = 1;  // after the lines: 1 more may follow, 0 the list's end, -1 a failed read
    std::string why;
    size_t sequence = 0;  // which batch of the list it holds
    bool judged = false;  // that batch is judged
  };

  void fill(Batch* b);
  void judge(Batch* b) const;
  void read_batches();
  void judge_batches();
  void stop();

  WordList* list_;
  const tarn::Speller& speller_;
  std::vector<Batch> batches_;  // the batch of sequence number n in batches_[n % size]
  size_t current_ = 0;          // the sequence number of the batch being taken in
  size_t at_ = 0;               // its next line
  bool alone_ = false;          // no threads: the caller's reads and judges

  std::mutex mutex_;
  std::condition_variable work_;  // for the judges: a batch to judge, or the stop
  std::condition_variable room_;  // for the reader: a place to read into, or the stop
  std::condition_variable done_;  // for the caller: a batch judged, or a failure
  size_t taken_ = 0;            // batches taken in by the caller: their places can be read into
  std::deque<Batch*> queue_;    // read, to be judged, in order
  bool stopping_ = false;
  std::exception_ptr failure_;  // what stopped a thread
  std::vector<std::thread> threads_;
};
