// Node indexes: decoding a node once into its words, halving over them, and
// keeping them exact as entries are added.

#include "dictionary/node_index.h"

#include <atomic>
#include <cstring>

#include "dictionary/dict.h"

struct NodeIndexSet {
  NodeIndex slots[NODE_INDEX_SLOTS];
  // Each slot's owner (serial and block, 0 when free) and last use, side by
  // side, so that a lookup reads a few cache lines instead of touching the
  // head of every slot, which lie an index's size apart.
  uint64_t owners[NODE_INDEX_SLOTS];
  uint32_t uses[NODE_INDEX_SLOTS];
  // Per block number, the slot that was last given an index of that block
  // (of any handle): where a lookup looks first. Only a hint; the owner
  // decides, and a lookup it fails scans every slot.
  uint8_t hints[MAX_BLOCK_COUNT];
  uint32_t clock;
};

namespace {

// Test support, process-wide: with true nothing is indexed.
std::atomic<bool> indexing_off{false};

static_assert(NODE_INDEX_SLOTS <= 256, "a hint names a slot in one byte");

uint64_t owner_of(uint32_t serial, int16_t block) {
  return serial == 0 ? 0 : (uint64_t{serial} << 16) | static_cast<uint16_t>(block);
}

int slot_number(const NodeIndexSet* set, const NodeIndex* index) { return static_cast<int>(index - set->slots); }

void set_owner(NodeIndexSet* set, NodeIndex* index, uint32_t serial, int16_t block) {
  index->serial = serial;
  index->block = block;
  set->owners[slot_number(set, index)] = owner_of(serial, block);
  if (serial != 0 && block >= 0) set->hints[block] = static_cast<uint8_t>(slot_number(set, index));
}

void use(NodeIndexSet* set, NodeIndex* index) {
  index->last_use = ++set->clock;
  set->uses[slot_number(set, index)] = index->last_use;
}

NodeIndex* find(NodeIndexSet* set, uint32_t serial, int16_t block) {
  const uint64_t owner = owner_of(serial, block);
  if (owner == 0) return nullptr;
  if (block >= 0 && set->owners[set->hints[block]] == owner) return &set->slots[set->hints[block]];
  for (int i = 0; i < NODE_INDEX_SLOTS; i++) {
    if (set->owners[i] == owner) return &set->slots[i];
  }
  return nullptr;
}

NodeIndex* least_recently_used(NodeIndexSet* set) {
  int chosen = 0;
  for (int i = 0; i < NODE_INDEX_SLOTS; i++) {
    if (set->owners[i] == 0) return &set->slots[i];
    if (set->uses[i] < set->uses[chosen]) chosen = i;
  }
  return &set->slots[chosen];
}

// Decodes every entry of `node` into `index`, with the limits the entry walk
// applies. false on a broken entry or, with `check_order`, on entries that
// do not ascend strictly.
bool decode(NodeIndex* index, const uint8_t* node, bool check_order) {
  const int used = node_used_length(node);
  if (used < MIN_USED_LENGTH || used > BLOCK_SIZE || used % 2 != 0) return false;
  int at = FIRST_ENTRY;
  int count = 0;
  int pool = 0;
  int previous = -1;     // pool position of the word before
  int previous_length = 0;
  while (at < used) {
    if (count == NODE_INDEX_ENTRIES || at + ENTRY_HEADER_SIZE >= used) return false;
    const int drop = node[at + 2];
    if (drop > previous_length) return false;
    const int kept = previous_length - drop;
    // The suffix's 0 byte must come before the used length and leave the
    // word within STORED_WORD_MAX bytes; only that far is it looked for.
    const uint8_t* suffix = node + at + ENTRY_HEADER_SIZE;
    const int room = used - at - ENTRY_HEADER_SIZE;
    const int reach = room < STORED_WORD_MAX + 1 - kept ? room : STORED_WORD_MAX + 1 - kept;
    const void* zero = std::memchr(suffix, 0, static_cast<size_t>(reach));
    if (zero == nullptr) return false;
    const int suffix_length = static_cast<int>(static_cast<const uint8_t*>(zero) - suffix);
    const int length = kept + suffix_length;
    // Words that do not fit the pool leave the node to be walked.
    if (pool + length + 1 > NODE_INDEX_POOL) return false;
    uint8_t* word = index->pool + pool;
    if (kept > 0) std::memcpy(word, index->pool + previous, static_cast<size_t>(kept));
    std::memcpy(word + kept, suffix, static_cast<size_t>(suffix_length) + 1);
    const int next = at + entry_size(suffix_length);
    if (next > used) return false;
    if (check_order && previous >= 0 && stored_word_compare(index->pool + previous, word) >= 0) return false;
    index->entries[count++] =
        NodeIndexEntry{static_cast<int16_t>(at), static_cast<int16_t>(pool), get16(node + at)};
    previous = pool;
    previous_length = length;
    pool += length + 1;
    at = next;
  }
  index->count = count;
  index->pool_used = pool;
  index->used_length = used;
  index->leaf = node_leaf_flag(node);
  return true;
}

}  // namespace

NodeIndex* node_index_get(NodeIndexSet* set, uint32_t serial, int16_t block, const uint8_t* node, bool check_order) {
  if (set == nullptr || indexing_off.load(std::memory_order_relaxed)) return nullptr;
  NodeIndex* index = find(set, serial, block);
  if (index != nullptr && index->used_length != node_used_length(node)) {
    set_owner(set, index, 0, 0);
    index = nullptr;
  }
  if (index == nullptr) {
    index = least_recently_used(set);
    set_owner(set, index, 0, 0);
    if (!decode(index, node, check_order)) return nullptr;
    set_owner(set, index, serial, block);
  }
  use(set, index);
  return index;
}

NodeIndex* node_index_find(NodeIndexSet* set, uint32_t serial, int16_t block) {
  if (set == nullptr) return nullptr;
  NodeIndex* index = find(set, serial, block);
  if (index != nullptr) use(set, index);
  return index;
}

int node_index_upper(const NodeIndex* index, const uint8_t* key) {
  int lo = 0;
  int hi = index->count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (stored_word_compare(key, node_index_word(index, mid)) < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

void node_index_insert(NodeIndexSet* set, NodeIndex* index, int position, const uint8_t* key, int key_length,
                       uint16_t value, int after, int used) {
  const int length = key_length;
  if (index->count == NODE_INDEX_ENTRIES || index->pool_used + length + 1 > NODE_INDEX_POOL) {
    set_owner(set, index, 0, 0);
    return;
  }
  const int delta = used - index->used_length;
  const int16_t offset = static_cast<int16_t>(node_index_offset(index, position));
  NodeIndexEntry* entries = index->entries;
  std::memmove(entries + position + 1, entries + position,
               static_cast<size_t>(index->count - position) * sizeof(NodeIndexEntry));
  if (position < index->count) entries[position + 1].offset = static_cast<int16_t>(after);
  for (int i = position + 2; i <= index->count; i++) {
    entries[i].offset = static_cast<int16_t>(entries[i].offset + delta);
  }
  index->entries[position] = NodeIndexEntry{offset, static_cast<int16_t>(index->pool_used), value};
  std::memcpy(index->pool + index->pool_used, key, static_cast<size_t>(length) + 1);
  index->pool_used += length + 1;
  index->count++;
  index->used_length = used;
}

void node_index_forget(NodeIndexSet* set, uint32_t serial, int16_t block) {
  if (set == nullptr) return;
  NodeIndex* index = find(set, serial, block);
  if (index != nullptr) set_owner(set, index, 0, 0);
}

NodeIndexSet* node_index_set_new() {
  return static_cast<NodeIndexSet*>(zero_alloc_bytes(sizeof(NodeIndexSet)));
}

void node_index_enable(bool on) { indexing_off.store(!on, std::memory_order_relaxed); }

const NodeIndex* node_index_slot(const NodeIndexSet* set, int i) { return set == nullptr ? nullptr : &set->slots[i]; }
