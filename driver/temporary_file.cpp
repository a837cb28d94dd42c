// The one temporary file of the process that a signal removes.

#include "driver/temporary_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>

namespace {

// One note per thread that is building a file, in a fixed table the
// handler can walk: a slot is claimed by moving its state from FREE to
// WRITING (compare and exchange), filled, then published as ACTIVE; the
// handler only reads slots it sees ACTIVE. The states are lock-free atomics,
// which a signal handler may use.
enum : int { FREE = 0, WRITING = 1, ACTIVE = 2 };

struct Noted {
  std::atomic<int> state;
  int directory;
  char name[NAME_MAX + 1];
  dev_t device;
  ino_t inode;
};

constexpr int NOTE_SLOTS = 16;
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

Noted g_noted[NOTE_SLOTS] = {};
// The slot holding this thread's note, or -1.
thread_local int t_slot = -1;

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Only calls that are safe in a signal handler.
void remove_slot(Noted& n) {
  if (n.state.load(std::memory_order_acquire) == ACTIVE) {
    struct stat st;
    if (fstatat(n.directory, n.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == n.device &&
        st.st_ino == n.inode) {
      unlinkat(n.directory, n.name, 0);
    }
  }
}

void remove_all_noted() {
  for (Noted& n : g_noted) remove_slot(n);
}

void on_signal(int signal_number) {
  remove_all_noted();
  _exit(128 + signal_number);
}

sigset_t cleanup_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : CLEANUP_SIGNALS) sigaddset(&set, s);
  return set;
}

}  // namespace

void temporary_file_catch_signals() {
  struct sigaction action = {};
  action.sa_handler = on_signal;
  action.sa_mask = cleanup_set();
  for (int s : CLEANUP_SIGNALS) sigaction(s, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

void temporary_file_note(int directory, const std::string& name, uint64_t device, uint64_t inode) {
  temporary_file_forget();
  if (name.size() > NAME_MAX) return;
  for (int i = 0; i < NOTE_SLOTS; i++) {
    int expected = FREE;
    if (!g_noted[i].state.compare_exchange_strong(expected, WRITING, std::memory_order_acquire)) continue;
    Noted& n = g_noted[i];
    n.directory = directory;
    std::memcpy(n.name, name.c_str(), name.size() + 1);
    n.device = static_cast<dev_t>(device);
    n.inode = static_cast<ino_t>(inode);
    n.state.store(ACTIVE, std::memory_order_release);
    t_slot = i;
    return;
  }
  // More threads building files than slots: this one is not noted.
}

void temporary_file_forget() {
  if (t_slot < 0) return;
  g_noted[t_slot].state.store(FREE, std::memory_order_release);
  t_slot = -1;
}

void temporary_file_discard() {
  if (t_slot < 0) return;
  remove_slot(g_noted[t_slot]);
  temporary_file_forget();
}

std::string temporary_hidden_name(const std::string& target) {
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string part;
  for (int i = 0; i < 6; i++) part += LETTERS[random() % (sizeof LETTERS - 1)];
  const std::string suffix = ".tarn-" + part;
  const size_t room = NAME_MAX - 1 - suffix.size();
  return "." + target.substr(0, room) + suffix;
}

ThreadSignalsBlocked::ThreadSignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before_);
}

ThreadSignalsBlocked::~ThreadSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

SignalHold::SignalHold() {
  const sigset_t set = cleanup_set();
  sigprocmask(SIG_BLOCK, &set, &before_);
}

SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
