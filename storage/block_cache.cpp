// The four-slot block cache with its use-ordered ring and priorities.

#include "storage/block_cache.h"

namespace {

struct BlockCache {
  uint16_t set_up;
  int16_t slot_count;
  CacheSlot* head;
  CacheSlot* slots;  // the slot array, in allocation order
};

BlockCache g_cache = {0, CACHE_SLOTS, nullptr, nullptr};

void slot_make_empty(CacheSlot* slot) {
  slot->file = nullptr;
  slot->flags = 0;
  slot->priority = FREE_PRIORITY;
}

CacheSlot* cache_find(const BlockFile* file, int16_t block) {
  CacheSlot* slot = g_cache.head;
  for (int i = 0; i < g_cache.slot_count; i++, slot = slot->next) {
    if (slot->file == file && slot->file != nullptr && slot->block == block) return slot;
  }
  return nullptr;
}

// Makes `slot` the head: it moves in between the least recently used slot
// and the old head, so the rest of the ring keeps its order.
void cache_touch(CacheSlot* slot) {
  CacheSlot* head = g_cache.head;
  if (slot == head) return;
  slot->previous->next = slot->next;
  slot->next->previous = slot->previous;
  CacheSlot* least = head->previous;
  slot->previous = least;
  slot->next = head;
  least->next = slot;
  head->previous = slot;
  g_cache.head = slot;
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
CacheSlot* cache_choose_victim(uint8_t priority) {
  CacheSlot* head = g_cache.head;
  for (CacheSlot* slot = head->previous; slot != head; slot = slot->previous) {
    if (slot->priority >= priority) return slot;
  }
  return head->previous;
}

}  // namespace

int cache_init() {
  if (g_cache.set_up == 1) return 0;
  int16_t count = g_cache.slot_count;
  auto* slots = static_cast<CacheSlot*>(zero_alloc(static_cast<uint16_t>(sizeof(CacheSlot) * count)));
  if (slots == nullptr) return -1;
  for (int i = 0; i < count; i++) {
    slots[i].buffer = static_cast<uint8_t*>(zero_alloc(BLOCK_SIZE));
    if (slots[i].buffer == nullptr) {
      for (int j = 0; j < i; j++) release_memory(slots[j].buffer);
      release_memory(slots);
      return -1;
    }
  }
  for (int i = 0; i < count; i++) {
    slot_make_empty(&slots[i]);
    slots[i].next = &slots[(i + 1) % count];
    slots[i].previous = &slots[(i + count - 1) % count];
  }
  g_cache.slots = slots;
  g_cache.head = &slots[0];
  g_cache.set_up = 1;
  return 0;
}

uint8_t* cache_get_block(int16_t block, BlockFile* file, uint16_t flags) {
  if (cache_init() != 0) return nullptr;
  CacheSlot* slot = cache_find(file, block);
  if (slot == nullptr) {
    slot = cache_choose_victim(static_cast<uint8_t>(flags & CACHE_PRIORITY));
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
  cache_touch(slot);
  return slot->buffer;
}

int cache_flush(BlockFile* file) {
  if (cache_init() != 0) return 0;
  CacheSlot* slot = g_cache.head;
  for (int i = 0; i < g_cache.slot_count; i++, slot = slot->next) {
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

int cache_renumber_block(BlockFile* file, int16_t old_block, int16_t new_block) {
  if (g_cache.set_up != 1) return 0;
  CacheSlot* slot = cache_find(file, old_block);
  if (slot == nullptr) return 0;
  slot->block = new_block;
  return 1;
}

void cache_forget_file(BlockFile* file) {
  if (g_cache.set_up != 1 || file == nullptr) return;
  for (int i = 0; i < g_cache.slot_count; i++) {
    if (g_cache.slots[i].file == file) slot_make_empty(&g_cache.slots[i]);
  }
}

void cache_reset() {
  if (g_cache.set_up == 1) {
    for (int i = 0; i < g_cache.slot_count; i++) release_memory(g_cache.slots[i].buffer);
    release_memory(g_cache.slots);
  }
  g_cache = BlockCache{0, CACHE_SLOTS, nullptr, nullptr};
}

const CacheSlot* cache_slot(int index) {
  if (g_cache.set_up != 1 || index < 0 || index >= g_cache.slot_count) return nullptr;
  return &g_cache.slots[index];
}

const CacheSlot* cache_head() { return g_cache.set_up == 1 ? g_cache.head : nullptr; }
