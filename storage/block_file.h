// Storage layer (storage/): system calls on block files, their fault seam, and the block cache.
// Uses only the standard library, POSIX and storage/coding.h.
//
// Block files and memory: the only place where the engine and the readers
// touch the file system or the heap.
//
// Every dictionary file is read and written as raw bytes through these
// operations. They also carry a fault seam: tests can make the N-th file
// operation (or allocation) fail, once or for good, or make a write come back
// short, so that every failure path above this layer can be exercised for
// real. With no fault armed the seam costs one counter test per operation.
// A second seam records, for crash tests, every operation that changes what
// stable storage may hold; when no recorder is set it costs one test.
#pragma once

#include <cstddef>
#include <cstdint>

// An open file. Opaque to callers; two opens of one name are two files.
struct BlockFile;

// Open modes of block_file_open.
enum : int {
  OPEN_READ = 0,    // existing file, reading only
  OPEN_UPDATE = 1,  // existing file, reading and writing
  OPEN_CREATE = 2,  // new empty file, reading and writing (see below)
  OPEN_CREATE_NEW = 3,  // as OPEN_CREATE, but fails (EEXIST) where anything stands under the name
};

// Opens `name` in `mode`. Returns the file, or nullptr on failure (errno set).
// OPEN_CREATE first removes whatever stands under the name (a file, or a
// symbolic link, which is not followed) and then creates the file
// exclusively, private to its owner (0600; whoever created it gives it its
// final permission bits), so a link planted at the name cannot redirect the
// write and the result is always a fresh, empty file of its own. No mode follows a symbolic link in the last component for
// writing; OPEN_READ follows links as any reader would.
BlockFile* block_file_open(const char* name, int mode);

// As block_file_open, but `name` is looked up in the directory open as
// `directory` (AT_FDCWD: the working directory), and a symbolic link in its
// last component is never followed, in any mode: OPEN_READ and OPEN_UPDATE
// fail with ELOOP on one; OPEN_CREATE removes the link itself (unlinkat)
// before it creates the file exclusively, 0600; OPEN_CREATE_NEW fails with
// EEXIST. Links in the components before the last are followed. Returns the
// file, or nullptr on failure (errno set; EINVAL for anything but a regular
// file, or an unknown mode).
BlockFile* block_file_open_at(int directory, const char* name, int mode);

// A block file over a duplicate (close-on-exec) of the open descriptor
// `fd`; the caller keeps `fd` and closes it when it likes, before or after
// the block file. `mode` is OPEN_READ (the descriptor must allow reading;
// the handle never writes: block_file_write fails with EBADF, as on every
// OPEN_READ handle) or OPEN_UPDATE (it must allow reading and
// writing, and must not append, or every write would land at the end).
// Transfers go to explicit offsets, so the descriptor's own position is
// neither used nor moved. Returns the file, or nullptr with errno: EINVAL
// for another mode, a descriptor in append mode for OPEN_UPDATE, or
// anything but a regular file; EBADF when `fd` is not open, or does not
// allow what `mode` needs (a descriptor opened with O_PATH allows nothing).
BlockFile* block_file_from_descriptor(int fd, int mode);

// The descriptor the handle reads and writes through, for fstat or flock
// by its caller (which must neither close it nor move data behind the
// handle's back); -1 for nullptr. Valid until the handle is closed.
int block_file_descriptor(BlockFile* file);

// Writes out the blocks the handle held back, closes the file and releases
// it. Returns 0 on success, -1 when a write-out failed or the close reported
// an error (the file is released either way). Accepts nullptr (-1).
int block_file_close(BlockFile* file);

// Reads up to `count` bytes at the current position; returns the number read
// (fewer at the end of the file, 0 on error, also when blocks held back that
// had to be written out first could not be). A read of one whole block that
// this handle wrote lately is served from memory (recent_blocks.h); the fault
// seam counts and fails it all the same.
size_t block_file_read(void* buffer, size_t count, BlockFile* file);

// Writes `count` bytes at the current position; returns the number written
// (fewer on error, for example a full disk; 0 when blocks held back that had
// to be written out first could not be). The first write of a block reaches
// the kernel at once; a whole block written whole is also kept, and a later
// whole write of a kept block is held back until it must reach the kernel
// (recent_blocks.h). The fault seam's FAULT_WRITE counts every call; a
// write it fails is neither sent nor kept.
size_t block_file_write(const void* buffer, size_t count, BlockFile* file);

// Positions the file at `offset` bytes from its start. 0, or -1 on failure
// (a negative offset fails).
int block_file_seek(int32_t offset, BlockFile* file);

// Positions the file at its end (the blocks other handles of the file hold
// back are written out first). 0, or -1 on failure.
int block_file_seek_end(BlockFile* file);

// The current position, or -1 on failure or when it does not fit 31 bits.
int32_t block_file_tell(BlockFile* file);

// The file's length in bytes, leaving the position where it was; negative on
// failure (also for a file of 2 GiB or more, which no dictionary can be).
int32_t block_file_length(BlockFile* file);

// Writes out what every handle of the file holds back, then forces the
// file's data to stable storage. 0, or -1 on failure.
int block_file_sync(BlockFile* file);

// The permission bits of the open file's inode, or -1.
int block_file_mode(BlockFile* file);

// Sets the permission bits (07777) of the open file. 0, or -1 on failure.
int block_file_set_mode(BlockFile* file, int mode_bits);

// Gives the open file the owner `user` and the group `group` (-1 for
// either: leave it). 0, or -1 on failure (errno set; EPERM when the
// process may not give the file away).
int block_file_set_owner(BlockFile* file, long user, long group);

// Renames `from` to `to`, replacing `to` atomically. 0, or -1 on failure.
int file_rename(const char* from, const char* to);

// Gives the file `from` the name `to` only where nothing stands under `to`
// yet: one atomic rename that never replaces, or, on a file system without
// one, file_link_new. 0; -1 on failure (errno EEXIST when `to` exists), with
// both names as they were. Counted by the seam as one FAULT_RENAME.
int file_rename_new(const char* from, const char* to);

// The same by a hard link: `to` is made a second name of `from` (which
// fails where `to` exists), then `from` is removed. 0 once `to` names the
// file, even when the removal of `from` failed (both names then lead to it);
// -1 on failure (errno EEXIST when `to` exists), nothing changed. Counted
// as one FAULT_RENAME.
int file_link_new(const char* from, const char* to);

// Removes the name `name` (a link is removed, not followed). 0, or -1;
// a name that does not exist counts as success.
int file_remove(const char* name);

// Renames `from` to `to`, both names in the directory open as `directory`
// (AT_FDCWD allowed), replacing `to` atomically. 0, or -1 on failure (errno
// set). Counted by the seam as one FAULT_RENAME.
int file_rename_at(int directory, const char* from, const char* to);

// As file_rename_new, both names in the directory open as `directory`: one
// atomic rename that never replaces, or, on a file system without one, a
// hard link of `to` to `from` followed by the removal of `from`. 0; -1 on
// failure (errno EEXIST when `to` exists), with both names as they were.
// Counted by the seam as one FAULT_RENAME.
int file_rename_new_at(int directory, const char* from, const char* to);

// Removes `name` in the directory open as `directory` (AT_FDCWD allowed),
// but only while it still names the inode `inode` of device `device` (as
// fstat gave them when the file was opened): a link is not followed, it is
// an inode of its own. 0 when the name was removed or names nothing;
// -1 with errno ESTALE when it names something else now, which is then
// left alone; -1 with errno from the system on another failure. The check
// and the removal are two calls: someone who may change the directory can
// still swap the name in between, a window this cannot close, only narrow.
int file_remove_at(int directory, const char* name, uint64_t device, uint64_t inode);

// Forces the directory open as `directory` to stable storage, so that a
// rename in it lasts. 0, or -1 on failure. Counted as one FAULT_SYNC.
int file_sync_directory_fd(int directory);

// Forces the directory that holds `path` (the part before its last '/', or
// the working directory) to stable storage, so that a rename in it lasts.
// 0, or -1 on failure.
int file_sync_directory(const char* path);

// Overlap-safe move of `count` bytes; nothing happens for count <= 0.
void move_bytes(void* destination, const void* source, int16_t count);

// Zero-filled memory of `count` bytes (0 is taken as 1), or nullptr.
void* zero_alloc(uint16_t count);

// As zero_alloc, for any size.
void* zero_alloc_bytes(size_t count);

// Releases memory from zero_alloc or zero_alloc_bytes; nullptr is accepted and ignored.
void release_memory(void* memory);

// ---- Fault seam (tests only) ---------------------------------------------

// Operations the seam can fail; combine them in a mask.
enum : unsigned {
  FAULT_OPEN = 1u << 0,
  FAULT_READ = 1u << 1,
  FAULT_WRITE = 1u << 2,
  FAULT_SEEK = 1u << 3,
  FAULT_TELL = 1u << 4,
  FAULT_CLOSE = 1u << 5,
  FAULT_SYNC = 1u << 6,
  FAULT_RENAME = 1u << 7,  // renames, with and without replacing, and links
  FAULT_REMOVE = 1u << 8,
  FAULT_ALLOC = 1u << 9,
  FAULT_FLUSH = 1u << 10,  // a held-back block written out (recent_blocks.h)
  FAULT_ALL = (1u << 11) - 1,
};

// How an armed fault behaves once it fires.
enum : int {
  FAULT_ONCE = 0,      // only the chosen operation fails
  FAULT_STICKY = 1,    // it and every later operation of the mask fail
  FAULT_SHORT = 2,     // once; a write or read transfers half its bytes
  FAULT_NOSPACE = 3,   // from then on every write fails with ENOSPC
};

// Arms the seam: counting operations in `mask`, the `countdown`-th one
// (1 = the next) fails in the manner `kind`. Replaces any armed fault.
void block_file_fault_arm(unsigned mask, long countdown, int kind);

// Disarms the seam and clears its counters.
void block_file_fault_disarm();

// Whether the armed fault has fired since it was armed.
bool block_file_fault_fired();

// Operations counted since the last arm or disarm (for sizing fault sweeps).
long block_file_fault_count();

// ---- Recording seam (tests only) -----------------------------------------

// What a recorded event is. Only operations that succeeded are recorded (a
// write with the bytes it really wrote), in the order they happened. Changes
// of a file's mode or owner are not: they change no byte and no name.
enum : int {
  BLOCK_EVENT_OPEN = 0,            // a file opened (created: made new and empty)
  BLOCK_EVENT_WRITE = 1,           // bytes written to an open file
  BLOCK_EVENT_SYNC = 2,            // an open file's data forced to stable storage
  BLOCK_EVENT_CLOSE = 3,           // an open file closed
  BLOCK_EVENT_RENAME = 4,          // `name` renamed to `to`
  BLOCK_EVENT_REMOVE = 5,          // the name `name` removed (it existed)
  BLOCK_EVENT_SYNC_DIRECTORY = 6,  // the directory `name` forced to stable storage
};

// One recorded event. Pointers are valid during the recorder's call only.
struct BlockFileEvent {
  int kind;
  // The open the event belongs to: a number given at each open while
  // recording, from 1 up (0 for events by name, and for files opened
  // before recording began, which carry no name either).
  long file;
  // The name the file was opened under; the old name of a rename; the
  // removed name; the synced directory (as the sync opened it). Operations
  // on a name in a directory given by descriptor carry the directory's
  // current path (from /proc/self/fd; the working directory for AT_FDCWD),
  // '/', and the name; a file made from a descriptor carries the path its
  // descriptor leads to now, and a directory synced by descriptor its path.
  const char* name;
  const char* to;        // a rename's new name; otherwise nullptr
  int mode;              // open: the OPEN_ mode
  bool created;          // open: the file was created exclusively, empty
  int64_t offset;        // write: where the bytes went
  const uint8_t* bytes;  // write: the bytes written
  size_t count;          // write: how many
};

using BlockFileRecorder = void (*)(void* context, const BlockFileEvent* event);

// Starts recording: `recorder` is called with `context` for every event from
// now on. nullptr stops recording.
void block_file_record(BlockFileRecorder recorder, void* context);

// Counters of transfers since the last reset, for benchmarks and bound
// checks: reads and writes that went to the kernel (a transfer the fault
// seam failed counts here too; so does each held-back block written out),
// reads served from the blocks the handle wrote lately (recent_blocks.h)
// without a system call, and writes held back there.
struct BlockFileStats {
  long reads;
  long writes;
  long memory_reads;
  long held_writes;
};
BlockFileStats block_file_stats();
void block_file_stats_reset();
