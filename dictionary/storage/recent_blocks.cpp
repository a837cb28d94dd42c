// The recently written blocks of each file handle, write-through.

#include "dictionary/storage/recent_blocks.h"

#include <cstdlib>
#include <cstring>

struct RecentBlocks {
  uint64_t device;
  uint64_t inode;
  RecentBlocks* next_set;  // every live set, for writes through other handles
  RecentBlocks* previous_set;
  uint32_t clock;
  int64_t offsets[RECENT_BLOCKS];  // -1: empty
  uint32_t stamps[RECENT_BLOCKS];
  uint8_t blocks[RECENT_BLOCKS][BLOCK_SIZE];
};

namespace {

struct RecentState {
  RecentBlocks* sets;  // the live sets, linked
  bool off;            // test support: nothing is kept or served
};

RecentState g_recent = {};

int find(const RecentBlocks* set, int64_t offset) {
  for (int i = 0; i < RECENT_BLOCKS; i++) {
    if (set->offsets[i] == offset) return i;
  }
  return -1;
}

// Drops every kept block that shares a byte with [offset, offset + count).
void drop_range(RecentBlocks* set, int64_t offset, size_t count) {
  const int64_t end = offset + static_cast<int64_t>(count);
  for (int64_t& kept : set->offsets) {
    if (kept >= 0 && kept < end && kept + BLOCK_SIZE > offset) kept = -1;
  }
}

// Keeps the whole block at `offset`: in place of an older copy of it, else
// in an empty place or the one written longest ago.
void keep(RecentBlocks* set, int64_t offset, const void* bytes) {
  int chosen = find(set, offset);
  if (chosen < 0) {
    chosen = 0;
    for (int i = 0; i < RECENT_BLOCKS; i++) {
      if (set->offsets[i] < 0) {
        chosen = i;
        break;
      }
      if (set->stamps[i] < set->stamps[chosen]) chosen = i;
    }
  }
  set->offsets[chosen] = offset;
  set->stamps[chosen] = ++set->clock;
  std::memcpy(set->blocks[chosen], bytes, BLOCK_SIZE);
}

}  // namespace

RecentBlocks* recent_blocks_new(uint64_t device, uint64_t inode) {
  auto* set = static_cast<RecentBlocks*>(std::malloc(sizeof(RecentBlocks)));
  if (set == nullptr) return nullptr;
  set->device = device;
  set->inode = inode;
  set->clock = 0;
  for (int i = 0; i < RECENT_BLOCKS; i++) {
    set->offsets[i] = -1;
    set->stamps[i] = 0;
  }
  set->previous_set = nullptr;
  set->next_set = g_recent.sets;
  if (set->next_set != nullptr) set->next_set->previous_set = set;
  g_recent.sets = set;
  return set;
}

void recent_blocks_release(RecentBlocks* set) {
  if (set == nullptr) return;
  if (set->previous_set != nullptr) {
    set->previous_set->next_set = set->next_set;
  } else {
    g_recent.sets = set->next_set;
  }
  if (set->next_set != nullptr) set->next_set->previous_set = set->previous_set;
  std::free(set);
}

bool recent_blocks_read(RecentBlocks* set, int64_t offset, void* out, size_t count) {
  if (set == nullptr || g_recent.off) return false;
  const int i = find(set, offset);
  if (i < 0) return false;
  std::memcpy(out, set->blocks[i], count < BLOCK_SIZE ? count : BLOCK_SIZE);
  return true;
}

void recent_blocks_wrote(RecentBlocks* set, uint64_t device, uint64_t inode, int64_t offset, const void* bytes,
                         size_t asked, size_t done) {
  if (set != nullptr) {
    if (done == asked && recent_blocks_whole(offset, asked) && !g_recent.off) {
      keep(set, offset, bytes);
    } else {
      drop_range(set, offset, asked);
    }
  }
  // Another handle of the same file keeps copies that this write may have
  // made stale. Handles are few: the list is short.
  for (RecentBlocks* other = g_recent.sets; other != nullptr; other = other->next_set) {
    if (other != set && other->device == device && other->inode == inode) drop_range(other, offset, asked);
  }
}

void recent_blocks_enable(bool on) { g_recent.off = !on; }

int recent_blocks_kept(const RecentBlocks* set) {
  int n = 0;
  if (set == nullptr) return 0;
  for (int64_t kept : set->offsets) n += kept >= 0 ? 1 : 0;
  return n;
}
