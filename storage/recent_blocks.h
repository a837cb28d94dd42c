// Storage layer (storage/): the blocks a file handle wrote lately,
// kept so that reading one of them again costs no system call.
//
// The block cache above has four slots; a block it writes back is often
// asked for again, and written back again, a few requests later. The file
// layer keeps a copy of the last RECENT_BLOCKS whole blocks each handle
// wrote, serves a read of exactly one of those blocks from it, and holds a
// new write of a block it keeps instead of handing it to the kernel at once.
//
// The first write of a block goes to the kernel (write-through), so every
// kept block lies inside the file the kernel holds and the file's length
// never depends on what is kept. A later whole write of a kept block only
// replaces the copy and marks it changed; a changed block reaches the kernel
// (written out through its handle, recorded by the recording seam then)
// when:
//   - its place is needed for another block (before that block's write);
//   - a write or read through its handle touches it without being one whole
//     kept block (before that transfer);
//   - its handle is synced or closed;
//   - another handle of the same file (the same device and inode, in this
//     process) is opened, read, written or synced, or its length or end is
//     asked for (before that operation is served).
// A write-out that fails fails the operation that caused it; the block
// stays changed, so a later one tries again. The rules that keep a copy
// equal to what the file would hold without it:
//   - only a write of one whole block at a block boundary that the kernel
//     took whole is kept (a newer copy of a kept block replaces it);
//   - any other write through the handle (part of a block, a range across
//     blocks, a write that failed or came back short) drops every kept block
//     it touches, after writing out the changed ones;
//   - a write through another handle of the same file drops the blocks it
//     touches from every other handle's set;
//   - only a read of one whole block at a block boundary is served; any
//     other range goes to the kernel.
// The list of live sets is process-wide (handles of one file must see one
// another's held-back blocks) and guarded by one lock; the count of changed
// blocks over all sets is atomic. Handles of different files may be used
// from different threads at once; the handles of one file belong to one
// thread at a time (a write through one drops blocks from the others).
// A handle that only reads (the structure checker, a source) never keeps
// anything and always sees the kernel's bytes. Writers outside this process
// are not seen; the block cache above does not see them either.
//
//   PER HANDLE     SIZE                          CONTENT
//   offsets        RECENT_BLOCKS x 8 bytes       byte offset of each kept
//                                                block, -1 for an empty one
//   changed        RECENT_BLOCKS x 1 byte        newer than the kernel's
//   order          RECENT_BLOCKS x 4 bytes       the kept blocks from the one
//                                                written longest ago to the
//                                                one written last
//   empty          RECENT_BLOCKS x 2 bytes       the places keeping none
//   where          RECENT_WHERE x 2 bytes        where each kept block is,
//                                                by its block number, so
//                                                that a transfer finds it
//                                                without a look at every
//                                                place
//   blocks         RECENT_BLOCKS x BLOCK_SIZE    the bytes
// allocated once, at the handle's first whole-block write, and released
// with the handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/coding.h"

constexpr int RECENT_BLOCKS = 256;
constexpr int RECENT_WHERE = 2 * RECENT_BLOCKS;  // cells of the index of the kept blocks

// One handle's set. Opaque; the file layer owns it.
struct RecentBlocks;

// Writes the whole block at byte offset `offset` through the handle `owner`
// to the kernel: true when it took all of it.
using RecentFlush = bool (*)(void* owner, int64_t offset, const void* bytes);

// A new empty set for the handle `owner` of the file identified by
// (`device`, `inode`), writing its changed blocks out with `flush`; nullptr
// when memory is short (the handle then keeps nothing).
RecentBlocks* recent_blocks_new(uint64_t device, uint64_t inode, RecentFlush flush, void* owner);

// Releases a set (nullptr is accepted). Its changed blocks are lost: the
// handle flushes it first.
void recent_blocks_release(RecentBlocks* set);

// Copies `count` bytes (at most one block) of the kept block at byte offset
// `offset` into `out`: true when that block is kept, false when the read
// must go to the kernel.
bool recent_blocks_read(RecentBlocks* set, int64_t offset, void* out, size_t count);

// A whole-block write at `offset`, held back: when the set keeps that block,
// its copy becomes `bytes`, changed, and true is returned; false when the
// write must go to the kernel.
bool recent_blocks_defer(RecentBlocks* set, int64_t offset, const void* bytes);

// Before a whole-block write at `offset` goes to the kernel: writes out the
// changed block whose place it will take. false when that failed.
bool recent_blocks_make_room(RecentBlocks* set, int64_t offset);

// Writes out the changed blocks of `set` that share a byte with
// [offset, offset + count). false at the first failure.
bool recent_blocks_flush_range(RecentBlocks* set, int64_t offset, size_t count);

// Writes out every changed block of `set` (nullptr: none). false at the
// first failure.
bool recent_blocks_flush(RecentBlocks* set);

// Writes out the changed blocks of every set of the file (`device`,
// `inode`) but `except` (nullptr: of all of them). false at the first
// failure. Costs one test when no other set holds a changed block.
bool recent_blocks_flush_file(uint64_t device, uint64_t inode, const RecentBlocks* except);

// Tells the set of the writing handle (nullptr: it has none) and every other
// set of the same file that `asked` bytes at `offset` were to be written
// from `bytes` and `done` of them reached the kernel. Keeps the block in
// `set` when it was a whole block at a block boundary written whole; drops
// the kept blocks the range touches otherwise, and always from other sets.
void recent_blocks_wrote(RecentBlocks* set, uint64_t device, uint64_t inode, int64_t offset, const void* bytes,
                         size_t asked, size_t done);

// Whether a write of `count` bytes at `offset` is one the set keeps.
inline bool recent_blocks_whole(int64_t offset, size_t count) {
  return count == BLOCK_SIZE && offset >= 0 && offset % BLOCK_SIZE == 0;
}

// ---- Test support -----------------------------------------------------------

// With false, no set keeps anything from now on (and kept blocks are no
// longer served): every read goes to the kernel, for comparison.
void recent_blocks_enable(bool on);

// How many of them are changed, not yet written out.
int recent_blocks_changed(const RecentBlocks* set);

// How many blocks `set` keeps now.
int recent_blocks_kept(const RecentBlocks* set);
