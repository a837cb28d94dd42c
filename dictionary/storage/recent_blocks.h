// Storage layer (dictionary/storage/): the blocks a file handle wrote lately,
// kept so that reading one of them again costs no system call.
//
// The block cache above has four slots; a block it writes back is often
// asked for again a few requests later, and each such miss used to be a
// read of bytes this process had just written. The file layer keeps a copy
// of the last RECENT_BLOCKS whole blocks each handle wrote and serves a read
// of exactly one of those blocks from it.
//
// The copy is write-through: every write still reaches the kernel at once,
// in the same order, and the copy is taken only after the kernel took the
// whole block. So a kept block always holds the bytes the file holds, and
// the rules below keep it that way:
//   - only a write of one whole block at a block boundary that the kernel
//     took whole is kept (a newer copy of a kept block replaces it);
//   - any other write through the handle (part of a block, a range across
//     blocks, a write that failed or came back short) drops every kept block
//     it touches;
//   - a write through another handle of the same file (the same device and
//     inode, opened twice in this process) drops the blocks it touches from
//     every other handle's set;
//   - only a read of one whole block at a block boundary is served; any
//     other range goes to the kernel (which holds the same bytes).
// A handle that only reads (the structure checker, a source) never keeps
// anything and always sees the kernel's bytes. Writers outside this process
// are not seen; the block cache above does not see them either.
//
//   PER HANDLE     SIZE                          CONTENT
//   offsets        RECENT_BLOCKS x 8 bytes       byte offset of each kept
//                                                block, -1 for an empty one
//   stamps         RECENT_BLOCKS x 4 bytes       when it was last written
//   blocks         RECENT_BLOCKS x BLOCK_SIZE    the bytes
// allocated once, at the handle's first whole-block write, and released
// with the handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dictionary/format/coding.h"

constexpr int RECENT_BLOCKS = 64;

// One handle's set. Opaque; the file layer owns it.
struct RecentBlocks;

// A new empty set for a handle of the file identified by (`device`,
// `inode`), or nullptr when memory is short (the handle then keeps nothing).
RecentBlocks* recent_blocks_new(uint64_t device, uint64_t inode);

// Releases a set (nullptr is accepted).
void recent_blocks_release(RecentBlocks* set);

// Copies `count` bytes (at most one block) of the kept block at byte offset
// `offset` into `out`: true when that block is kept, false when the read
// must go to the kernel.
bool recent_blocks_read(RecentBlocks* set, int64_t offset, void* out, size_t count);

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

// How many blocks `set` keeps now.
int recent_blocks_kept(const RecentBlocks* set);
