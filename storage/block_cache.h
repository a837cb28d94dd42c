// The block cache: four 1024-byte buffers. Every revision 5 handle (a
// dictionary, a revision 5 source) owns one cache, inside the handle, and
// shares it with no one.
//
// The engine never reads or writes a dictionary file directly. It asks for
// the buffer of block n of a file, works in place, and says whether it will
// change it; changed blocks reach the file when their buffer is needed for
// another block, or when their file is flushed. During a revision 5
// conversion the source being read and the dictionary being written share
// these buffers, each slot remembering whose block it holds.
//
// The slots form a ring kept in order of use: the head is the most recently
// used slot and its previous link the least recently used one. A request
// carries a priority (0 to 15, lower keeps the block longer); a miss takes the
// least recently used slot whose priority is at least the request's, never
// the head, and falls back to the least recently used slot when none
// qualifies. Empty slots have priority FREE_PRIORITY and always qualify.
//
// A buffer returned by cache_get_block stays valid until its slot is chosen
// as a victim or emptied; the buffer of the latest request always survives
// the next request, older ones may not.
#pragma once

#include <cstdint>

#include "storage/coding.h"
#include "storage/block_file.h"

constexpr int16_t CACHE_SLOTS = 4;
constexpr uint8_t FREE_PRIORITY = 127;

// Request flags of cache_get_block.
constexpr uint16_t CACHE_PRIORITY = 0x0F;  // mask: priority of the request
constexpr uint16_t CACHE_DIRTY = 0x10;     // the caller will change the block
constexpr uint16_t CACHE_LOAD = 0x20;      // read the block on a miss

struct CacheSlot {
  BlockFile* file;   // owner of the block held; nullptr when empty
  uint8_t* buffer;   // BLOCK_SIZE bytes, owned by the slot for good
  int16_t block;     // block number held
  uint8_t flags;     // request flags of the miss that filled it, plus CACHE_DIRTY
  uint8_t priority;  // priority of the latest request; FREE_PRIORITY when empty
  CacheSlot* previous;  // towards more recently used slots
  CacheSlot* next;      // towards less recently used slots
};

// One cache: CACHE_SLOTS slots and their buffers, all inside it; nothing
// is allocated. A zeroed BlockCache is set up at its first use.
struct BlockCache {
  CacheSlot* head;  // nullptr: not set up yet
  CacheSlot slots[CACHE_SLOTS];
  uint8_t buffers[CACHE_SLOTS][BLOCK_SIZE];
};

// Sets `cache` up: every slot empty, linked in array order, the first slot
// the head. Whatever it held is forgotten without being written.
void cache_init(BlockCache* cache);

// The buffer of block `block` of `file`, or nullptr.
// On a hit the cached content is returned as it is (CACHE_LOAD does not read
// again). On a miss the victim is written back first (failure: nullptr, the
// victim keeps its block and stays dirty); with CACHE_LOAD the block is then
// read at block x 1024 (a failed seek or short read: nullptr and an empty
// slot, nothing lost); without it the buffer keeps its stale content for the
// caller to fill. The slot's priority becomes the request's, CACHE_DIRTY is
// added to its flags (a hit never clears it), and it becomes the head.
uint8_t* cache_get_block(BlockCache* cache, int16_t block, BlockFile* file, uint16_t flags);

// With `file`: writes back and then empties every slot of that file, leaving
// the other files' slots alone. With nullptr: writes back every dirty slot and
// keeps them cached. Returns 0, or -1 at the first failed write-back (that
// slot and the ones not yet visited keep their blocks).
int cache_flush(BlockCache* cache, BlockFile* file);

// Gives the cached block `old_block` of `file` the number `new_block`,
// keeping its content, flags and ring place. Returns 1, or 0 when the old
// block is not cached. The caller makes sure `new_block` is not cached for
// that file already.
int cache_renumber_block(BlockCache* cache, BlockFile* file, int16_t old_block, int16_t new_block);

// Forgets every slot of `file` without writing anything back. For a file
// that is about to be closed after a failure, so no slot refers to it.
void cache_forget_file(BlockCache* cache, BlockFile* file);

// ---- Test support ----------------------------------------------------------

// The slot at index `index` of the slot array (0 to CACHE_SLOTS - 1), or
// nullptr when the cache is not set up; lets tests see the ring and slots.
const CacheSlot* cache_slot(const BlockCache* cache, int index);

// The current head of the ring, or nullptr when the cache is not set up.
const CacheSlot* cache_head(const BlockCache* cache);
