// The recently written blocks of each file handle; a block written again
// while it is kept stays here, changed, until it has to reach the kernel.

#include "storage/recent_blocks.h"

#include <cstdlib>
#include <atomic>
#include <cstring>
#include <mutex>

struct RecentBlocks {
  uint64_t device;
  uint64_t inode;
  RecentFlush flush;
  void* owner;
  int changed_count;
  RecentBlocks* next_set;  // every live set, for writes through other handles
  RecentBlocks* previous_set;
  int64_t offsets[RECENT_BLOCKS];  // -1: empty
  bool changed[RECENT_BLOCKS];  // newer than what the kernel holds
  // The places that keep a block, from the one written longest ago to the
  // one written last (-1 past the ends), and the empty places.
  int16_t older[RECENT_BLOCKS];
  int16_t newer[RECENT_BLOCKS];
  int16_t oldest;
  int16_t newest;
  int16_t empty[RECENT_BLOCKS];
  int empty_count;
  // Where each kept block is: open addressing by block number (scattered,
  // so that a run of numbers does not fill a run of cells), linear probing;
  // 1 + its place, 0 for an empty cell.
  int16_t where[RECENT_WHERE];
  uint8_t blocks[RECENT_BLOCKS][BLOCK_SIZE];
};

namespace {

struct RecentState {
  RecentBlocks* sets;  // the live sets, linked
  std::atomic<long> changed_total;  // changed blocks over all sets
  std::atomic<bool> off;            // test support: nothing is kept or served
};

// Process-wide by necessity: handles of one file in one process must see
// one another's held-back blocks. The lock guards the list of sets: the
// entry points that walk it or change it (new, release, wrote, flush_file)
// hold it; the others touch only their own handle's set. Nothing called
// with the lock held takes it again (a flush writes through the file
// layer, not through this module).
RecentState g_recent = {};
std::mutex g_recent_lock;

static_assert((RECENT_WHERE & (RECENT_WHERE - 1)) == 0 && RECENT_WHERE > RECENT_BLOCKS,
              "the cells are a power of two, more than the places");
static_assert(RECENT_BLOCKS < INT16_MAX, "a cell holds a place in 16 bits");

constexpr int RECENT_WHERE_BITS = 9;
static_assert((1 << RECENT_WHERE_BITS) == RECENT_WHERE, "the bits of a cell number");

// The first cell to look in for the block at `offset` (a block boundary:
// only whole blocks are kept): the high bits of its number times a
// constant of Knuth's multiplicative hashing.
int first_cell(int64_t offset) {
  const uint32_t block = static_cast<uint32_t>(offset / BLOCK_SIZE);
  return static_cast<int>((block * 2654435761u) >> (32 - RECENT_WHERE_BITS));
}

// The order of the places by their last write.
void unlink_place(RecentBlocks* set, int i) {
  const int o = set->older[i];
  const int n = set->newer[i];
  if (o >= 0) {
    set->newer[o] = static_cast<int16_t>(n);
  } else {
    set->oldest = static_cast<int16_t>(n);
  }
  if (n >= 0) {
    set->older[n] = static_cast<int16_t>(o);
  } else {
    set->newest = static_cast<int16_t>(o);
  }
}

void link_newest(RecentBlocks* set, int i) {
  set->older[i] = set->newest;
  set->newer[i] = -1;
  if (set->newest >= 0) {
    set->newer[set->newest] = static_cast<int16_t>(i);
  } else {
    set->oldest = static_cast<int16_t>(i);
  }
  set->newest = static_cast<int16_t>(i);
}

// Place `i` was written just now.
void touch(RecentBlocks* set, int i) {
  if (set->newest == i) return;
  unlink_place(set, i);
  link_newest(set, i);
}

int next_cell(int cell) { return (cell + 1) & (RECENT_WHERE - 1); }

// The place of the kept block at `offset`, or -1.
int find(const RecentBlocks* set, int64_t offset) {
  if (offset < 0 || offset % BLOCK_SIZE != 0) return -1;
  for (int cell = first_cell(offset); set->where[cell] != 0; cell = next_cell(cell)) {
    const int i = set->where[cell] - 1;
    if (set->offsets[i] == offset) return i;
  }
  return -1;
}

// Notes that place `i` now keeps the block at `offset`.
void note(RecentBlocks* set, int i, int64_t offset) {
  int cell = first_cell(offset);
  while (set->where[cell] != 0) cell = next_cell(cell);
  set->where[cell] = static_cast<int16_t>(i + 1);
}

// Forgets the block that place `i` keeps, and empties the place: the cells
// after its own that would no longer be reached move back into the gap.
void forget(RecentBlocks* set, int i) {
  const int64_t offset = set->offsets[i];
  if (offset < 0) return;
  set->offsets[i] = -1;
  unlink_place(set, i);
  set->empty[set->empty_count++] = static_cast<int16_t>(i);
  int gap = first_cell(offset);
  while (set->where[gap] != i + 1) gap = next_cell(gap);
  set->where[gap] = 0;
  for (int cell = next_cell(gap); set->where[cell] != 0; cell = next_cell(cell)) {
    const int home = first_cell(set->offsets[set->where[cell] - 1]);
    // The entry stays where it is when its home lies after the gap, up to
    // its cell (cyclically); else it moves into the gap.
    const bool stays = gap <= cell ? (home > gap && home <= cell) : (home > gap || home <= cell);
    if (stays) continue;
    set->where[gap] = set->where[cell];
    set->where[cell] = 0;
    gap = cell;
  }
}

// Drops every kept block that shares a byte with [offset, offset + count).
// Only called for blocks the kernel already holds as kept (flushed first),
// so dropping a place loses nothing.
void drop_range(RecentBlocks* set, int64_t offset, size_t count) {
  const int64_t end = offset + static_cast<int64_t>(count);
  for (int i = 0; i < RECENT_BLOCKS; i++) {
    const int64_t kept = set->offsets[i];
    if (kept >= 0 && kept < end && kept + BLOCK_SIZE > offset) {
      forget(set, i);
      if (set->changed[i]) {
        set->changed[i] = false;
        set->changed_count--;
        g_recent.changed_total--;
      }
    }
  }
}

// The place the whole block at `offset` goes to: its own, else an empty one
// (the last one emptied), else the one written longest ago.
int place(const RecentBlocks* set, int64_t offset) {
  const int own = find(set, offset);
  if (own >= 0) return own;
  if (set->empty_count > 0) return set->empty[set->empty_count - 1];
  return set->oldest;
}

// Hands a changed block to the kernel through its handle; on failure it
// stays changed, so a later flush tries again.
bool flush_place(RecentBlocks* set, int i) {
  if (!set->changed[i]) return true;
  if (!set->flush(set->owner, set->offsets[i], set->blocks[i])) return false;
  set->changed[i] = false;
  set->changed_count--;
  g_recent.changed_total--;
  return true;
}

void keep(RecentBlocks* set, int64_t offset, const void* bytes) {
  const int chosen = place(set, offset);
  // make_room wrote a changed occupant out; one still changed here would be
  // lost, so the new copy is not kept in its place.
  if (set->changed[chosen] && set->offsets[chosen] != offset) return;
  if (set->offsets[chosen] != offset) {
    // Empty or emptied now, the place is the last empty one: taken.
    forget(set, chosen);
    set->empty_count--;
    set->offsets[chosen] = offset;
    note(set, chosen, offset);
    link_newest(set, chosen);
  } else {
    touch(set, chosen);
  }
  std::memcpy(set->blocks[chosen], bytes, BLOCK_SIZE);
}

}  // namespace

RecentBlocks* recent_blocks_new(uint64_t device, uint64_t inode, RecentFlush flush, void* owner) {
  std::lock_guard<std::mutex> hold(g_recent_lock);
  auto* set = static_cast<RecentBlocks*>(std::malloc(sizeof(RecentBlocks)));
  if (set == nullptr) return nullptr;
  set->device = device;
  set->inode = inode;
  set->flush = flush;
  set->owner = owner;
  set->changed_count = 0;
  for (int i = 0; i < RECENT_BLOCKS; i++) {
    set->offsets[i] = -1;
    set->changed[i] = false;
    set->older[i] = -1;
    set->newer[i] = -1;
    // Taken from the end: place 0 first.
    set->empty[i] = static_cast<int16_t>(RECENT_BLOCKS - 1 - i);
  }
  set->oldest = -1;
  set->newest = -1;
  set->empty_count = RECENT_BLOCKS;
  for (int16_t& cell : set->where) cell = 0;
  set->previous_set = nullptr;
  set->next_set = g_recent.sets;
  if (set->next_set != nullptr) set->next_set->previous_set = set;
  g_recent.sets = set;
  return set;
}

void recent_blocks_release(RecentBlocks* set) {
  std::lock_guard<std::mutex> hold(g_recent_lock);
  if (set == nullptr) return;
  if (set->previous_set != nullptr) {
    set->previous_set->next_set = set->next_set;
  } else {
    g_recent.sets = set->next_set;
  }
  if (set->next_set != nullptr) set->next_set->previous_set = set->previous_set;
  g_recent.changed_total -= set->changed_count;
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
  std::lock_guard<std::mutex> hold(g_recent_lock);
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

bool recent_blocks_defer(RecentBlocks* set, int64_t offset, const void* bytes) {
  if (set == nullptr || g_recent.off) return false;
  const int i = find(set, offset);
  if (i < 0) return false;
  std::memcpy(set->blocks[i], bytes, BLOCK_SIZE);
  touch(set, i);
  if (!set->changed[i]) {
    set->changed[i] = true;
    set->changed_count++;
    g_recent.changed_total++;
  }
  return true;
}

bool recent_blocks_make_room(RecentBlocks* set, int64_t offset) {
  if (set == nullptr || set->changed_count == 0) return true;
  const int i = place(set, offset);
  return set->offsets[i] == offset || flush_place(set, i);
}

bool recent_blocks_flush_range(RecentBlocks* set, int64_t offset, size_t count) {
  if (set == nullptr || set->changed_count == 0) return true;
  if (offset >= 0 && count > 0 && count <= BLOCK_SIZE) {
    // One block's bytes touch at most two blocks: each is looked up.
    const int64_t first = offset / BLOCK_SIZE * BLOCK_SIZE;
    const int64_t last = (offset + static_cast<int64_t>(count) - 1) / BLOCK_SIZE * BLOCK_SIZE;
    for (int64_t at = first; at <= last; at += BLOCK_SIZE) {
      const int i = find(set, at);
      if (i >= 0 && !flush_place(set, i)) return false;
    }
    return true;
  }
  const int64_t end = offset + static_cast<int64_t>(count);
  for (int i = 0; i < RECENT_BLOCKS; i++) {
    const int64_t kept = set->offsets[i];
    if (kept >= 0 && kept < end && kept + BLOCK_SIZE > offset && !flush_place(set, i)) return false;
  }
  return true;
}

namespace {

// recent_blocks_flush with the lock held.
bool flush_set(RecentBlocks* set) {
  if (set == nullptr) return true;
  for (int i = 0; i < RECENT_BLOCKS && set->changed_count > 0; i++) {
    if (!flush_place(set, i)) return false;
  }
  return true;
}

}  // namespace

bool recent_blocks_flush(RecentBlocks* set) {
  return flush_set(set);
}

bool recent_blocks_flush_file(uint64_t device, uint64_t inode, const RecentBlocks* except) {
  if (g_recent.changed_total - (except != nullptr ? except->changed_count : 0) == 0) return true;
  std::lock_guard<std::mutex> hold(g_recent_lock);
  for (RecentBlocks* set = g_recent.sets; set != nullptr; set = set->next_set) {
    if (set != except && set->device == device && set->inode == inode && !flush_set(set)) return false;
  }
  return true;
}

void recent_blocks_enable(bool on) { g_recent.off = !on; }

int recent_blocks_changed(const RecentBlocks* set) { return set == nullptr ? 0 : set->changed_count; }

int recent_blocks_kept(const RecentBlocks* set) {
  int n = 0;
  if (set == nullptr) return 0;
  for (int64_t kept : set->offsets) n += kept >= 0 ? 1 : 0;
  return n;
}
