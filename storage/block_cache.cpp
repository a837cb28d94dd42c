// The four-slot block cache with its use-ordered ring and priorities.

#include "storage/block_cache.h"

namespace {

void slot_make_empty(CacheSlot* slot) {
  slot->file = nullptr;
  slot->flags = 0;
  slot->priority = FREE_PRIORITY;
}

CacheSlot* cache_find(BlockCache& cache, const BlockFile* file, int16_t block) {
  CacheSlot* slot = cache.head;
  for (int i = 0; i < CACHE_SLOTS; i++, slot = slot->next) {
    if (slot->file == file && slot->file != nullptr && slot->block == block) return slot;
  }
  return nullptr;
}

// Makes `slot` the head: it moves in between the least recently used slot
// and the old head, so the rest of the ring keeps its order.
void cache_touch(BlockCache& cache, CacheSlot* slot) {
  CacheSlot* head = cache.head;
  if (slot == head) return;
  slot->previous->next = slot->next;
  slot->next->previous = slot->previous;
  CacheSlot* least = head->previous;
  slot->previous = least;
  slot->next = head;
  least->next = slot;
  head->previous = slot;
  cache.head = slot;
}

// 1 when the slot is clean or was written, 0 when the write failed (the slot
// then stays dirty).
int cache_write_back(CacheSlot* slot) {
  if ((slot->flags & CACHE_DIRTY) == 0) return 1;
  int32_t offset = static_cast<int32_t>(slot->block) * BLOCK_SIZE;
  if (block_file_seek(offset, slot->file) != 0) return 0;
  if (block_file_write(slot->buffer, BLOCK_SIZE, slot->file) != static_cast<size_t>(BLOCK_SIZE)) return 0;
  slot->flags &= static_cast<uint8_t>(~CACHE_DIRTY);
  return 1;
}

// The least recently used slot whose priority is at least `priority`,
// walking from the least recently used end towards the head, which is never
// examined; the least recently used slot when none qualifies.
CacheSlot* cache_choose_victim(BlockCache& cache, uint8_t priority) {
  CacheSlot* head = cache.head;
  for (CacheSlot* slot = head->previous; slot != head; slot = slot->previous) {
    if (slot->priority >= priority) return slot;
  }
  return head->previous;
}

}  // namespace

void cache_init(BlockCache* cache) {
  for (int i = 0; i < CACHE_SLOTS; i++) {
    CacheSlot& slot = cache->slots[i];
    slot.buffer = cache->buffers[i];
    slot_make_empty(&slot);
    slot.block = 0;
    slot.next = &cache->slots[(i + 1) % CACHE_SLOTS];
    slot.previous = &cache->slots[(i + CACHE_SLOTS - 1) % CACHE_SLOTS];
  }
  cache->head = &cache->slots[0];
}

namespace {

// A zeroed cache is set up at its first use.
BlockCache& ready(BlockCache* cache) {
  if (cache->head == nullptr) cache_init(cache);
  return *cache;
}

}  // namespace

uint8_t* cache_get_block(BlockCache* c, int16_t block, BlockFile* file, uint16_t flags) {
  BlockCache& cache = ready(c);
  CacheSlot* slot = cache_find(cache, file, block);
  if (slot == nullptr) {
    slot = cache_choose_victim(cache, static_cast<uint8_t>(flags & CACHE_PRIORITY));
    if (cache_write_back(slot) == 0) return nullptr;
    if (flags & CACHE_LOAD) {
      int32_t offset = static_cast<int32_t>(block) * BLOCK_SIZE;
      if (block_file_seek(offset, file) != 0 ||
          block_file_read(slot->buffer, BLOCK_SIZE, file) != static_cast<size_t>(BLOCK_SIZE)) {
        slot_make_empty(slot);
        return nullptr;
      }
    }
    slot->file = file;
    slot->block = block;
    slot->flags = static_cast<uint8_t>(flags & 0xFF);
  }
  slot->flags |= static_cast<uint8_t>(flags & CACHE_DIRTY);
  slot->priority = static_cast<uint8_t>(flags & CACHE_PRIORITY);
  cache_touch(cache, slot);
  return slot->buffer;
}

int cache_flush(BlockCache* c, BlockFile* file) {
  BlockCache& cache = ready(c);
  CacheSlot* slot = cache.head;
  for (int i = 0; i < CACHE_SLOTS; i++, slot = slot->next) {
    if (slot->file == nullptr) continue;
    if (file == nullptr) {
      if (cache_write_back(slot) == 0) return -1;
    } else if (slot->file == file) {
      if (cache_write_back(slot) == 0) return -1;
      slot_make_empty(slot);
    }
  }
  return 0;
}

int cache_renumber_block(BlockCache* c, BlockFile* file, int16_t old_block, int16_t new_block) {
  if (c->head == nullptr) return 0;
  CacheSlot* slot = cache_find(*c, file, old_block);
  if (slot == nullptr) return 0;
  slot->block = new_block;
  return 1;
}

void cache_forget_file(BlockCache* c, BlockFile* file) {
  if (c->head == nullptr || file == nullptr) return;
  for (CacheSlot& slot : c->slots) {
    if (slot.file == file) slot_make_empty(&slot);
  }
}

const CacheSlot* cache_slot(const BlockCache* c, int index) {
  if (c->head == nullptr || index < 0 || index >= CACHE_SLOTS) return nullptr;
  return &c->slots[index];
}

const CacheSlot* cache_head(const BlockCache* c) { return c->head; }
