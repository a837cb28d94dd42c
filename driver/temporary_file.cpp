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

// Written only while the handler cannot find it half written: `active` is
// set last and cleared first.
struct Noted {
  volatile sig_atomic_t active;
  int directory;
  char name[NAME_MAX + 1];
  dev_t device;
  ino_t inode;
};
Noted g_noted = {};

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Only calls that are safe in a signal handler.
void remove_noted() {
  if (g_noted.active) {
    struct stat st;
    if (fstatat(g_noted.directory, g_noted.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == g_noted.device &&
        st.st_ino == g_noted.inode) {
      unlinkat(g_noted.directory, g_noted.name, 0);
    }
  }
  g_noted.active = 0;
}

void on_signal(int signal_number) {
  remove_noted();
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
  g_noted.directory = directory;
  std::memcpy(g_noted.name, name.c_str(), name.size() + 1);
  g_noted.device = static_cast<dev_t>(device);
  g_noted.inode = static_cast<ino_t>(inode);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_noted.active = 1;
}

void temporary_file_forget() {
  g_noted.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void temporary_file_discard() { remove_noted(); }

std::string temporary_hidden_name(const std::string& target) {
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string part;
  for (int i = 0; i < 6; i++) part += LETTERS[random() % (sizeof LETTERS - 1)];
  const std::string suffix = ".tarn-" + part;
  const size_t room = NAME_MAX - 1 - suffix.size();
  return "." + target.substr(0, room) + suffix;
}

SignalHold::SignalHold() {
  const sigset_t set = cleanup_set();
  sigprocmask(SIG_BLOCK, &set, &before_);
}

SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
