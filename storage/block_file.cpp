// Block files over POSIX descriptors, with the fault seam that tests arm and
// the recording seam that crash tests listen to.

#include "storage/block_file.h"

#include "storage/recent_blocks.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct BlockFile {
  int fd;
  // Where the next read or write takes place. Kept here rather than in the
  // descriptor, so that a seek costs no system call and each transfer is
  // one pread or pwrite.
  int64_t position;
  // The whole blocks this handle wrote lately (nullptr until its first).
  RecentBlocks* recent;
  uint64_t device;
  uint64_t inode;
  // Opened OPEN_READ: writes are refused even where the descriptor would
  // take them (a duplicate of a descriptor open for reading and writing).
  bool read_only;
  // Set only while recording: the open's number and a copy of its name.
  long id;
  char* name;
};

namespace {

struct FaultSeam {
  unsigned mask;
  long countdown;  // operations of the mask still to pass before the fault
  int kind;
  bool fired;
  bool sticky_on;  // a sticky or no-space fault has fired and stays on
  long counted;
};

FaultSeam g_fault = {};
// A conversion reads its source on one thread while it writes on another:
// an armed seam counts both under this lock. The mask alone is read
// without it, so that an unarmed seam costs one load.
std::atomic<unsigned> g_fault_mask{0};
std::mutex g_fault_lock;
// Counters for benchmarks and bound checks, counted from every thread.
struct AtomicStats {
  std::atomic<long> reads;
  std::atomic<long> writes;
  std::atomic<long> memory_reads;
  std::atomic<long> held_writes;
};
AtomicStats g_stats = {};

struct Recording {
  BlockFileRecorder recorder;  // nullptr: not recording
  void* context;
  long opens;  // opens numbered so far
};

Recording g_record = {};

void record(const BlockFileEvent& event) { g_record.recorder(g_record.context, &event); }

// An event of an open file, its other fields empty.
BlockFileEvent file_event(int kind, const BlockFile* file) {
  BlockFileEvent event = {};
  event.kind = kind;
  event.file = file->id;
  event.name = file->name;
  return event;
}

void record_by_name(int kind, const char* name, const char* to) {
  BlockFileEvent event = {};
  event.kind = kind;
  event.name = name;
  event.to = to;
  record(event);
}

enum class Fault { none, fail, short_transfer, no_space };

// Decides whether this operation of kind `op` fails.
Fault fault_check(unsigned op) {
  const unsigned mask = g_fault_mask.load(std::memory_order_relaxed);
  if (mask == 0 || (mask & op) == 0) return Fault::none;
  std::lock_guard<std::mutex> hold(g_fault_lock);
  g_fault.counted++;
  if (g_fault.sticky_on) {
    if (g_fault.kind == FAULT_NOSPACE) return op == FAULT_WRITE ? Fault::no_space : Fault::none;
    return Fault::fail;
  }
  if (g_fault.countdown <= 0) return Fault::none;
  if (--g_fault.countdown > 0) return Fault::none;
  g_fault.fired = true;
  switch (g_fault.kind) {
    case FAULT_STICKY:
      g_fault.sticky_on = true;
      return Fault::fail;
    case FAULT_SHORT:
      return (op == FAULT_READ || op == FAULT_WRITE || op == FAULT_FLUSH) ? Fault::short_transfer : Fault::fail;
    case FAULT_NOSPACE:
      g_fault.sticky_on = true;
      return op == FAULT_WRITE ? Fault::no_space : Fault::fail;
    default:
      return Fault::fail;
  }
}

// Reads or writes the whole count unless the file ends or an error occurs.
template <typename Op>
size_t transfer_all(size_t count, Op op) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = op(done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Writes a kept block the handle held back to the kernel. The recording
// seam sees it here, when it reaches the kernel; FAULT_FLUSH fails it.
bool flush_kept(void* owner, int64_t offset, const void* block) {
  auto* file = static_cast<BlockFile*>(owner);
  const auto* bytes = static_cast<const unsigned char*>(block);
  size_t count = BLOCK_SIZE;
  Fault f = fault_check(FAULT_FLUSH);
  if (f == Fault::fail) {
    errno = EIO;
    return false;
  }
  if (f == Fault::short_transfer) count /= 2;
  g_stats.writes.fetch_add(1, std::memory_order_relaxed);
  size_t done = transfer_all(
      count, [&](size_t at, size_t left) { return pwrite(file->fd, bytes + at, left, offset + static_cast<off_t>(at)); });
  if (g_record.recorder != nullptr && done > 0) {
    BlockFileEvent event = file_event(BLOCK_EVENT_WRITE, file);
    event.offset = offset;
    event.bytes = bytes;
    event.count = done;
    record(event);
  }
  if (done == BLOCK_SIZE) return true;
  if (done == count) errno = EIO;  // the seam cut it short
  return false;
}

// Another handle of the same file may hold blocks back: they reach the
// kernel before this handle's operation, as they would have without them.
bool flush_others(const BlockFile* file) {
  return recent_blocks_flush_file(file->device, file->inode, file->recent);
}

}  // namespace

namespace {

// The path a descriptor leads to now, for the recording seam only (tests):
// the working directory for AT_FDCWD, else what /proc/self/fd says. Empty
// when it cannot be told.
std::string descriptor_path(int fd) {
  char buffer[PATH_MAX];
  if (fd == AT_FDCWD) return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

// `name` in the directory open as `directory`, as the recording names it.
std::string path_in(int directory, const char* name) {
  std::string path = descriptor_path(directory);
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

// Makes the handle of the open regular file `fd` (described by `st`),
// taking `fd` over: it is closed on every failure. `name` is what the
// recording seam calls the file (looked at only while recording).
BlockFile* adopt(int fd, const struct stat& st, int mode, bool created, const char* name) {
  auto* file = static_cast<BlockFile*>(std::calloc(1, sizeof(BlockFile)));
  if (file == nullptr) {
    close(fd);
    return nullptr;
  }
  file->fd = fd;
  file->device = static_cast<uint64_t>(st.st_dev);
  file->inode = static_cast<uint64_t>(st.st_ino);
  file->read_only = mode == OPEN_READ;
  if (!flush_others(file)) {
    const int error = errno;
    close(fd);
    std::free(file);
    errno = error;
    return nullptr;
  }
  if (g_record.recorder != nullptr) {
    file->id = ++g_record.opens;
    file->name = strdup(name);
    BlockFileEvent event = file_event(BLOCK_EVENT_OPEN, file);
    event.mode = mode;
    event.created = created;
    record(event);
  }
  return file;
}

// Opens `name` in `directory` in `mode`. With `in_directory` false this is
// block_file_open: OPEN_READ follows a link, and the recording names the
// file as given; with it true a link is never followed and the recording
// names the file by the directory's path.
BlockFile* open_named(int directory, const char* name, int mode, bool in_directory) {
  if (name == nullptr) return nullptr;
  if (fault_check(FAULT_OPEN) != Fault::none) {
    errno = EIO;
    return nullptr;
  }
  std::string recorded;
  if (g_record.recorder != nullptr) recorded = in_directory ? path_in(directory, name) : std::string(name);
  int flags = 0;
  switch (mode) {
    case OPEN_READ:
      flags = in_directory ? O_RDONLY | O_NOFOLLOW : O_RDONLY;
      break;
    case OPEN_UPDATE:
      flags = O_RDWR | O_NOFOLLOW;
      break;
    case OPEN_CREATE:
      if (unlinkat(directory, name, 0) == 0) {
        if (g_record.recorder != nullptr) record_by_name(BLOCK_EVENT_REMOVE, recorded.c_str(), nullptr);
      } else if (errno != ENOENT) {
        return nullptr;
      }
      flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
    case OPEN_CREATE_NEW:
      flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  int fd;
  do {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is
    // cleared again below, once the name is known to be a regular file.
    fd = openat(directory, name, flags | O_CLOEXEC | O_NONBLOCK, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // Only regular files are block files: a directory, a FIFO or a device
  // opened here would block or behave unlike a dictionary.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  return adopt(fd, st, mode, mode == OPEN_CREATE || mode == OPEN_CREATE_NEW, recorded.c_str());
}

}  // namespace

BlockFile* block_file_open(const char* name, int mode) { return open_named(AT_FDCWD, name, mode, false); }

BlockFile* block_file_open_at(int directory, const char* name, int mode) {
  return open_named(directory, name, mode, true);
}

BlockFile* block_file_from_descriptor(int fd, int mode) {
  if (fault_check(FAULT_OPEN) != Fault::none) {
    errno = EIO;
    return nullptr;
  }
  if (mode != OPEN_READ && mode != OPEN_UPDATE) {
    errno = EINVAL;
    return nullptr;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0) return nullptr;
  const int access = status & O_ACCMODE;
  // The status flags belong to the open file, which the duplicate shares
  // with the caller's descriptor: they are checked, never changed.
  if ((status & O_PATH) != 0 || access == O_WRONLY || (mode == OPEN_UPDATE && access != O_RDWR)) {
    errno = EBADF;
    return nullptr;
  }
  if (mode == OPEN_UPDATE && (status & O_APPEND) != 0) {
    errno = EINVAL;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return nullptr;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return nullptr;
  }
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  std::string recorded;
  if (g_record.recorder != nullptr) recorded = descriptor_path(copy);
  return adopt(copy, st, mode, false, recorded.c_str());
}

int block_file_descriptor(BlockFile* file) { return file == nullptr ? -1 : file->fd; }

int block_file_close(BlockFile* file) {
  if (file == nullptr) return -1;
  int result = recent_blocks_flush(file->recent) ? 0 : -1;
  if (close(file->fd) != 0) result = -1;
  if (g_record.recorder != nullptr) record(file_event(BLOCK_EVENT_CLOSE, file));
  std::free(file->name);
  recent_blocks_release(file->recent);
  std::free(file);
  if (fault_check(FAULT_CLOSE) != Fault::none) result = -1;
  return result == 0 ? 0 : -1;
}

size_t block_file_read(void* buffer, size_t count, BlockFile* file) {
  if (file == nullptr) return 0;
  const bool whole = recent_blocks_whole(file->position, count);
  Fault f = fault_check(FAULT_READ);
  if (f == Fault::fail) {
    g_stats.reads.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  if (f == Fault::short_transfer) count /= 2;
  auto* bytes = static_cast<unsigned char*>(buffer);
  if (!flush_others(file)) {
    g_stats.reads.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  if (whole && recent_blocks_read(file->recent, file->position, bytes, count)) {
    g_stats.memory_reads.fetch_add(1, std::memory_order_relaxed);
    file->position += static_cast<int64_t>(count);
    return count;
  }
  g_stats.reads.fetch_add(1, std::memory_order_relaxed);
  if (!recent_blocks_flush_range(file->recent, file->position, count)) return 0;
  size_t done = transfer_all(
      count, [&](size_t at, size_t left) { return pread(file->fd, bytes + at, left, file->position + static_cast<off_t>(at)); });
  file->position += static_cast<int64_t>(done);
  return done;
}

size_t block_file_write(const void* buffer, size_t count, BlockFile* file) {
  if (file == nullptr) return 0;
  // A write the seam fails reaches nothing, so a kept copy stays right.
  const size_t asked = count;
  Fault f = fault_check(FAULT_WRITE);
  if (f == Fault::fail || f == Fault::no_space) {
    g_stats.writes.fetch_add(1, std::memory_order_relaxed);
    errno = f == Fault::fail ? EIO : ENOSPC;
    return 0;
  }
  if (f == Fault::short_transfer) count /= 2;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (!flush_others(file)) return 0;
  if (file->read_only) {
    // What the kernel says to a write through a descriptor open for reading.
    g_stats.writes.fetch_add(1, std::memory_order_relaxed);
    errno = EBADF;
    return 0;
  }
  const bool whole = count == asked && recent_blocks_whole(file->position, asked);
  if (whole && recent_blocks_defer(file->recent, file->position, bytes)) {
    g_stats.held_writes.fetch_add(1, std::memory_order_relaxed);
    file->position += static_cast<int64_t>(count);
    return count;
  }
  if (!(whole ? recent_blocks_make_room(file->recent, file->position)
              : recent_blocks_flush_range(file->recent, file->position, asked))) {
    return 0;
  }
  g_stats.writes.fetch_add(1, std::memory_order_relaxed);
  size_t done = transfer_all(count, [&](size_t at, size_t left) {
    return pwrite(file->fd, bytes + at, left, file->position + static_cast<off_t>(at));
  });
  if (file->recent == nullptr && done == asked && whole) {
    file->recent = recent_blocks_new(file->device, file->inode, flush_kept, file);
  }
  recent_blocks_wrote(file->recent, file->device, file->inode, file->position, bytes, asked, done);
  if (g_record.recorder != nullptr && done > 0) {
    BlockFileEvent event = file_event(BLOCK_EVENT_WRITE, file);
    event.offset = file->position;
    event.bytes = bytes;
    event.count = done;
    record(event);
  }
  file->position += static_cast<int64_t>(done);
  return done;
}

int block_file_seek(int32_t offset, BlockFile* file) {
  if (file == nullptr || offset < 0) return -1;
  if (fault_check(FAULT_SEEK) != Fault::none) return -1;
  file->position = offset;
  return 0;
}

int block_file_seek_end(BlockFile* file) {
  if (file == nullptr) return -1;
  if (fault_check(FAULT_SEEK) != Fault::none) return -1;
  // Kept blocks lie inside the kernel's file; those of other handles are
  // written out all the same, so the end is the one of every byte written.
  if (!flush_others(file)) return -1;
  struct stat st;
  if (fstat(file->fd, &st) != 0) return -1;
  file->position = st.st_size;
  return 0;
}

int32_t block_file_tell(BlockFile* file) {
  if (file == nullptr) return -1;
  if (fault_check(FAULT_TELL) != Fault::none) return -1;
  if (file->position < 0 || file->position > INT32_MAX) return -1;
  return static_cast<int32_t>(file->position);
}

int32_t block_file_length(BlockFile* file) {
  int32_t position = block_file_tell(file);
  if (position < 0) return -1;
  if (block_file_seek_end(file) != 0) return -1;
  int32_t length = block_file_tell(file);
  if (block_file_seek(position, file) != 0) return -1;
  return length;
}

int block_file_sync(BlockFile* file) {
  if (file == nullptr) return -1;
  if (fault_check(FAULT_SYNC) != Fault::none) return -1;
  if (!recent_blocks_flush_file(file->device, file->inode, nullptr)) return -1;
  if (fsync(file->fd) != 0) return -1;
  if (g_record.recorder != nullptr) record(file_event(BLOCK_EVENT_SYNC, file));
  return 0;
}

int block_file_mode(BlockFile* file) {
  struct stat st;
  if (file == nullptr || fstat(file->fd, &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

int block_file_set_mode(BlockFile* file, int mode_bits) {
  if (file == nullptr) return -1;
  return fchmod(file->fd, static_cast<mode_t>(mode_bits)) == 0 ? 0 : -1;
}

int block_file_set_owner(BlockFile* file, long user, long group) {
  if (file == nullptr) return -1;
  return fchown(file->fd, static_cast<uid_t>(user), static_cast<gid_t>(group)) == 0 ? 0 : -1;
}

namespace {

// Whether the seam fails this rename or link; errno is then EIO, never
// EEXIST, so that a caller does not take the fault for a name taken.
bool rename_faulted() {
  if (fault_check(FAULT_RENAME) == Fault::none) return false;
  errno = EIO;
  return true;
}

// The recording of a rename of `from` to `to` in `directory`; with
// `in_directory` false the names as given.
void record_rename(int directory, const char* from, const char* to, bool in_directory) {
  if (!in_directory) {
    record_by_name(BLOCK_EVENT_RENAME, from, to);
    return;
  }
  const std::string old_path = path_in(directory, from);
  const std::string new_path = path_in(directory, to);
  record_by_name(BLOCK_EVENT_RENAME, old_path.c_str(), new_path.c_str());
}

// A second name, then the first one gone: to what storage may hold, the
// same change as a rename.
int link_then_remove(int directory, const char* from, const char* to, bool in_directory) {
  if (linkat(directory, from, directory, to, 0) != 0) return -1;
  unlinkat(directory, from, 0);
  if (g_record.recorder != nullptr) record_rename(directory, from, to, in_directory);
  return 0;
}

int rename_within(int directory, const char* from, const char* to, bool in_directory) {
  if (rename_faulted()) return -1;
  if (renameat(directory, from, directory, to) != 0) return -1;
  if (g_record.recorder != nullptr) record_rename(directory, from, to, in_directory);
  return 0;
}

int rename_new_within(int directory, const char* from, const char* to, bool in_directory) {
  if (rename_faulted()) return -1;
  if (renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) {
    if (g_record.recorder != nullptr) record_rename(directory, from, to, in_directory);
    return 0;
  }
  // File systems that cannot rename without replacing say so with one of
  // these; a hard link never replaces either.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  return link_then_remove(directory, from, to, in_directory);
}

// Forces the open directory `fd` to stable storage; `recorded` is its name
// for the recording.
int sync_directory(int fd, const char* recorded) {
  if (fsync(fd) != 0) return -1;
  if (g_record.recorder != nullptr) record_by_name(BLOCK_EVENT_SYNC_DIRECTORY, recorded, nullptr);
  return 0;
}

}  // namespace

int file_rename(const char* from, const char* to) { return rename_within(AT_FDCWD, from, to, false); }

int file_rename_at(int directory, const char* from, const char* to) {
  return rename_within(directory, from, to, true);
}

int file_rename_new(const char* from, const char* to) { return rename_new_within(AT_FDCWD, from, to, false); }

int file_rename_new_at(int directory, const char* from, const char* to) {
  return rename_new_within(directory, from, to, true);
}

int file_link_new(const char* from, const char* to) {
  if (rename_faulted()) return -1;
  return link_then_remove(AT_FDCWD, from, to, false);
}

int file_remove(const char* name) {
  if (fault_check(FAULT_REMOVE) != Fault::none) return -1;
  if (unlink(name) == 0) {
    if (g_record.recorder != nullptr) record_by_name(BLOCK_EVENT_REMOVE, name, nullptr);
    return 0;
  }
  return errno == ENOENT ? 0 : -1;
}

int file_remove_at(int directory, const char* name, uint64_t device, uint64_t inode) {
  if (fault_check(FAULT_REMOVE) != Fault::none) return -1;
  struct stat st;
  if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : -1;
  if (static_cast<uint64_t>(st.st_dev) != device || static_cast<uint64_t>(st.st_ino) != inode) {
    errno = ESTALE;
    return -1;
  }
  if (unlinkat(directory, name, 0) != 0) return errno == ENOENT ? 0 : -1;
  if (g_record.recorder != nullptr) {
    const std::string recorded = path_in(directory, name);
    record_by_name(BLOCK_EVENT_REMOVE, recorded.c_str(), nullptr);
  }
  return 0;
}

int file_sync_directory(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const std::string dir = slash == nullptr ? std::string(".")
                                           : std::string(path, slash == path ? 1 : static_cast<size_t>(slash - path));
  if (fault_check(FAULT_SYNC) != Fault::none) return -1;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = sync_directory(fd, dir.c_str());
  close(fd);
  return result;
}

int file_sync_directory_fd(int directory) {
  if (fault_check(FAULT_SYNC) != Fault::none) return -1;
  if (g_record.recorder == nullptr) return sync_directory(directory, nullptr);
  const std::string recorded = descriptor_path(directory);
  return sync_directory(directory, recorded.c_str());
}

void move_bytes(void* destination, const void* source, int16_t count) {
  if (count <= 0) return;
  std::memmove(destination, source, static_cast<size_t>(count));
}

void* zero_alloc(uint16_t count) {
  if (fault_check(FAULT_ALLOC) != Fault::none) return nullptr;
  return std::calloc(count == 0 ? 1 : count, 1);
}

void* zero_alloc_bytes(size_t count) {
  if (fault_check(FAULT_ALLOC) != Fault::none) return nullptr;
  return std::calloc(count == 0 ? 1 : count, 1);
}

void release_memory(void* memory) { std::free(memory); }

void block_file_fault_arm(unsigned mask, long countdown, int kind) {
  std::lock_guard<std::mutex> hold(g_fault_lock);
  g_fault = FaultSeam{mask, countdown, kind, false, false, 0};
  g_fault_mask.store(mask, std::memory_order_relaxed);
}

void block_file_fault_disarm() {
  std::lock_guard<std::mutex> hold(g_fault_lock);
  g_fault = FaultSeam{};
  g_fault_mask.store(0, std::memory_order_relaxed);
}

bool block_file_fault_fired() {
  std::lock_guard<std::mutex> hold(g_fault_lock);
  return g_fault.fired;
}

long block_file_fault_count() {
  std::lock_guard<std::mutex> hold(g_fault_lock);
  return g_fault.counted;
}

void block_file_record(BlockFileRecorder recorder, void* context) {
  g_record = Recording{recorder, context, 0};
}

BlockFileStats block_file_stats() {
  return BlockFileStats{g_stats.reads.load(), g_stats.writes.load(), g_stats.memory_reads.load(),
                        g_stats.held_writes.load()};
}

void block_file_stats_reset() {
  g_stats.reads = 0;
  g_stats.writes = 0;
  g_stats.memory_reads = 0;
  g_stats.held_writes = 0;
}
