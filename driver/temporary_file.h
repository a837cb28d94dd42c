// The temporary file a signal takes with it.
//
// A program that builds a file under a temporary name beside its target
// (a new dictionary, an export) notes the file here while it exists; the
// cleanup signals (SIGINT, SIGTERM, SIGHUP, SIGPIPE), once caught with
// temporary_file_catch_signals, remove the noted file, but only while its
// name still leads to the inode made, and end the process with status
// 128 + the signal. SIGXFSZ is ignored, so that a write past the file size
// limit fails (EFBIG) like a full disk instead of killing the process with
// its file left behind.
//
// Signals belong to the process, so this record is process-wide by nature:
// a fixed table of notes, one per thread building a file (up to 16 at once;
// a thread past that builds its file unnoted), which the handler walks.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>

// Makes the cleanup signals remove the noted file and end the process, and
// SIGXFSZ ignored. For the programs' main functions (and their workers).
void temporary_file_catch_signals();

// Notes `name` in the open directory `directory`, the inode (`device`,
// `inode`) this thread made there, as the file to remove on a signal.
// Replaces any file this thread noted before. Call it with the signals held
// (SignalHold) from before the file is made, so that no signal finds the
// file made but not yet noted.
void temporary_file_note(int directory, const std::string& name, uint64_t device, uint64_t inode);

// This thread's noted file has taken its final name or is gone: nothing to
// remove.
void temporary_file_forget();

// Removes this thread's noted file now, as a signal would, and forgets it: for a
// program leaving by another way (an allocation failure thrown past the
// code that made the file).
void temporary_file_discard();

// ".NAME.tarn-XXXXXX": a hidden name beside NAME, with a random part, that
// nobody takes for a backup of NAME; cut to fit one directory entry.
std::string temporary_hidden_name(const std::string& target);

// Every signal blocked in the calling thread for its lifetime, then the
// mask as it was: a thread made meanwhile keeps every signal blocked for
// good. Worker threads are made so, since a signal delivered to one would
// not wait for the SignalHold of the thread making a file.
class ThreadSignalsBlocked {
 public:
  ThreadSignalsBlocked();
  ~ThreadSignalsBlocked();
  ThreadSignalsBlocked(const ThreadSignalsBlocked&) = delete;
  ThreadSignalsBlocked& operator=(const ThreadSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

// Holds the cleanup signals back for its lifetime (they arrive when it
// ends), so that a file can be made and noted in one step. It holds them
// in the calling thread only: threads beside it must block them
// themselves (ThreadSignalsBlocked).
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t before_;
};
