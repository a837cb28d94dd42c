// The revision 4 reader: its table, its four-block cache, the descent to
// the leftmost leaf, the leaf chain and the decoding of stored words.

#include "legacy/rev4_reader.h"

#include <cstring>

#include "dictionary/memory.h"
#include "storage/coding.h"
#include "format/status.h"
#include "format/prefix_entry.h"
#include "words/display_form.h"
#include "language/table_format.h"

namespace {

// ---- The table ----------------------------------------------------------

// Characters and their class, as the table stores them; every other byte
// is 0x00.
constexpr ClassRange REV4_CLASSES[] = {
    {0x41, 0x5A, 0x03},  // A to Z
    {0x61, 0x7A, 0x05},  // a to z
    {0x04, 0x06, 0x01},  // marks
    {0x27, 0x27, 0x09}, {0x2D, 0x2D, 0x09}, {0x2E, 0x2E, 0x09},  // ' - .
    {0x20, 0x20, 0x19},  // space
    {0x21, 0x22, 0x18}, {0x2C, 0x2C, 0x18}, {0x3A, 0x3B, 0x18}, {0x3F, 0x3F, 0x18},  // ! " , : ; ?
    {0x00, 0x00, 0x08}, {0x24, 0x24, 0x08}, {0x26, 0x26, 0x08}, {0x28, 0x29, 0x08},  // 0 $ & ( )
    {0x3C, 0x3C, 0x08}, {0x3E, 0x3E, 0x08}, {0x60, 0x60, 0x08},                      // < > `
};

constexpr ClassTable REV4_CLASS_TABLE = build_class_table(REV4_CLASSES);

// Code: (character, sound class).
constexpr uint8_t REV4_CODE_TABLE[REV4_CODE_COUNT * 2] = {
    0x00, 0x00,  //  0
    0x04, 0x08,  //  1  mark
    0x05, 0x08,  //  2  mark
    0x06, 0x08,  //  3  mark
    0x08, 0x08,  //  4  dropped
    0x08, 0x14,  //  5  dropped
    0x09, 0x08,  //  6  the last letter again
    0x09, 0x14,  //  7  the last letter again
    0x0B, 0x08,  //  8  the exact characters follow
    0x20, 0x08,  //  9  space
    0x27, 0x08,  // 10  '
    0x2D, 0x08,  // 11  -
    0x61, 0x18,  // 12  a
    0x62, 0x12,  // 13  b
    0x62, 0x13,  // 14  b
    0x63, 0x08,  // 15  c
    0x63, 0x12,  // 16  c
    0x63, 0x14,  // 17  c
    0x63, 0x19,  // 18  c
    0x64, 0x12,  // 19  d
    0x65, 0x08,  // 20  e
    0x65, 0x18,  // 21  e
    0x66, 0x15,  // 22  f
    0x67, 0x08,  // 23  g
    0x67, 0x12,  // 24  g
    0x67, 0x14,  // 25  g
    0x68, 0x08,  // 26  h
    0x69, 0x08,  // 27  i
    0x69, 0x18,  // 28  i
    0x6A, 0x12,  // 29  j
    0x6B, 0x08,  // 30  k
    0x6B, 0x12,  // 31  k
    0x6B, 0x19,  // 32  k
    0x6C, 0x08,  // 33  l
    0x6C, 0x17,  // 34  l
    0x6D, 0x16,  // 35  m
    0x6E, 0x16,  // 36  n
    0x6F, 0x18,  // 37  o
    0x70, 0x08,  // 38  p
    0x70, 0x13,  // 39  p
    0x70, 0x15,  // 40  p
    0x71, 0x12,  // 41  q
    0x72, 0x17,  // 42  r
    0x73, 0x14,  // 43  s
    0x73, 0x19,  // 44  s
    0x74, 0x08,  // 45  t
    0x74, 0x12,  // 46  t
    0x74, 0x14,  // 47  t
    0x75, 0x08,  // 48  u
    0x75, 0x17,  // 49  u
    0x75, 0x18,  // 50  u
    0x76, 0x15,  // 51  v
    0x77, 0x08,  // 52  w
    0x77, 0x17,  // 53  w
    0x78, 0x12,  // 54  x
    0x78, 0x14,  // 55  x
    0x79, 0x18,  // 56  y
    0x7A, 0x14,  // 57  z
};

bool written(uint8_t c) { return (REV4_CLASS_TABLE.value[c] & REV4_WRITTEN) != 0; }
bool letter(uint8_t c) { return (REV4_CLASS_TABLE.value[c] & (REV4_CAPITAL | REV4_SMALL)) != 0; }

constexpr DisplayCodes REV4_CODES = {REV4_CODE_TABLE, REV4_CODE_COUNT, written, letter, 0x09, 0x0B};

// The decoding steps of REV4_CODES, made at the first decode.
const DisplayDecoder& rev4_decoder() {
  static const DisplayDecoder decoder = display_decoder(REV4_CODES);
  return decoder;
}

// Only a to z have capitals here; clearing bit 0x20 of any other byte would
// turn a blank into the terminator and a hyphen into a control.
uint8_t capital_first(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c; }
uint8_t capital_all(uint8_t c) {
  return ((REV4_CLASS_TABLE.value[c] & REV4_SMALL) && c < 0x80) ? static_cast<uint8_t>(c & ~0x20) : c;
}

constexpr DisplayCase REV4_CASE = {capital_first, capital_all};

// ---- Fetch modes ------------------------------------------------------------

constexpr uint8_t MODE_ROOT = 0x21;  // block 0 at opening, age 1 (read-only file)
constexpr uint8_t MODE_ROOT_UPDATE = 0x31;
constexpr uint8_t MODE_DESCENT = 0x23;  // nodes on the way down, age 3
constexpr uint8_t MODE_LEAF = 0x20;     // leaves, age 0
constexpr uint8_t AGE_VICTIM = 4;

// ---- The cache ------------------------------------------------------------

void unlink_slot(Rev4CacheSlot* slot) {
  slot->previous->next = slot->next;
  slot->next->previous = slot->previous;
}

void link_most_recent(Rev4Cache& c, Rev4CacheSlot* slot) {
  Rev4CacheSlot* head = &c.head;
  slot->next = head->next;
  slot->previous = head;
  head->next->previous = slot;
  head->next = slot;
}

void release_slot(Rev4Cache& c, Rev4CacheSlot* slot) {
  unlink_slot(slot);
  slot->file = nullptr;
  slot->previous = nullptr;
  slot->next = c.free;
  c.free = slot;
}

Rev4CacheSlot* find_block(Rev4Cache& c, const BlockFile* file, int16_t block) {
  Rev4CacheSlot* head = &c.head;
  for (Rev4CacheSlot* s = head->next; s != head; s = s->next) {
    if (s->file == file && s->block == block) return s;
  }
  return nullptr;
}

Rev4CacheSlot* choose_victim(Rev4Cache& c) {
  Rev4CacheSlot* head = &c.head;
  Rev4CacheSlot* best = nullptr;
  for (Rev4CacheSlot* s = head->previous; s != head; s = s->previous) {
    uint8_t noted = s->age;
    s->age = static_cast<uint8_t>(s->age + 1);
    if (noted >= AGE_VICTIM) return s;
    if (best == nullptr || s->age > best->age) best = s;
  }
  return best;
}

// ---- The iteration --------------------------------------------------------

int16_t fail(Rev4Source* source, int16_t code) {
  source->error = code;
  source->iteration.failed = true;
  return -1;
}

// Whether `block` may be visited now: within the file and not seen before
// in this iteration (it is then marked as seen).
bool visit(Rev4Source* source, int32_t block) {
  if (block < 0 || block >= source->block_count || block >= LEGACY_MAX_BLOCKS) return false;
  uint8_t& bits = source->iteration.visited[block / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (block % 8));
  if (bits & bit) return false;
  bits |= bit;
  return true;
}

// The used length of `node`, or -1 when it lies outside the node's room.
int used_length(const uint8_t* node) {
  int used = legacy_used_length(get16(node + REV4_NODE_LENGTH));
  return (used < REV4_NODE_HEADER || used > BLOCK_SIZE) ? -1 : used;
}

bool is_leaf(const uint8_t* node) { return legacy_leaf_flag(get16(node + REV4_NODE_LENGTH)); }

// Fetches `block` of the source through its cache; nullptr (with
// REV4_READ_FAILED) when it cannot be read.
uint8_t* fetch(Rev4Source* source, int16_t block, uint8_t mode) {
  uint8_t* node = rev4_get_block(&source->cache, block, source->stream, mode);
  if (node == nullptr) {
    source->flags |= REV4_READ_FAILED;
  } else {
    source->current_block = node;
  }
  return node;
}

}  // namespace

const Rev4Table REV4_TABLE = {1, REV4_CLASS_TABLE.value, REV4_CODE_TABLE, REV4_CODE_COUNT};

namespace {

// Reads block `block` of `file` into `buffer`: from the blocks read ahead,
// or with the ones after it. False when it cannot be read.
bool read_block(Rev4Cache& c, int16_t block, BlockFile* file, uint8_t* buffer) {
  if (c.ahead_file == file && block >= c.ahead_first && block < c.ahead_first + c.ahead_count) {
    std::memcpy(buffer, c.ahead[block - c.ahead_first], BLOCK_SIZE);
    return true;
  }
  c.ahead_file = nullptr;
  if (block_file_seek(static_cast<int32_t>(block) * BLOCK_SIZE, file) != 0) return false;
  const size_t got = block_file_read(c.ahead, sizeof c.ahead, file);
  if (got < static_cast<size_t>(BLOCK_SIZE)) return false;
  c.ahead_file = file;
  c.ahead_first = block;
  c.ahead_count = static_cast<int32_t>(got / BLOCK_SIZE);
  std::memcpy(buffer, c.ahead[0], BLOCK_SIZE);
  return true;
}

}  // namespace

void rev4_cache_init(Rev4Cache* cache) {
  Rev4Cache& c = *cache;
  c.ahead_file = nullptr;
  c.ahead_first = 0;
  c.ahead_count = 0;
  c.head = Rev4CacheSlot{nullptr, nullptr, 0, 0, 0, &c.head, &c.head};
  c.free = &c.slots[0];
  for (int i = 0; i < REV4_CACHE_SLOTS; i++) {
    c.slots[i] = Rev4CacheSlot{nullptr, c.buffers[i], 0, 0, 0, i + 1 < REV4_CACHE_SLOTS ? &c.slots[i + 1] : &c.head,
                               nullptr};
  }
}

uint8_t* rev4_get_block(Rev4Cache* cache, int16_t block, BlockFile* file, uint8_t mode) {
  Rev4Cache& c = *cache;
  Rev4CacheSlot* slot = find_block(c, file, block);
  if (slot == nullptr) {
    if (c.free != &c.head) {
      slot = c.free;
      c.free = slot->next;
    } else {
      slot = choose_victim(c);
      release_slot(c, slot);
      c.free = slot->next;
    }
    link_most_recent(c, slot);
    slot->file = file;
    slot->block = block;
    slot->mode = mode;
    if ((mode & REV4_LOAD) && !read_block(c, block, file, slot->buffer)) {
      release_slot(c, slot);
      return nullptr;
    }
  } else if (c.head.next != slot) {
    unlink_slot(slot);
    link_most_recent(c, slot);
  }
  slot->age = mode & REV4_AGE;
  return slot->buffer;
}

namespace {

// The opening shared by a name and a descriptor: `open_file(mode)` opens
// the file in an OPEN_ mode, where the name version would.
template <typename OpenFile>
Rev4Source* open_with(const OpenFile& open_file, uint16_t flags, int16_t* error_out) {
  int16_t ignored = 0;
  int16_t& code = error_out != nullptr ? *error_out : ignored;
  auto* source = static_cast<Rev4Source*>(zero_alloc_bytes(sizeof(Rev4Source)));
  if (source == nullptr) {
    code = DICT_ERR_NO_MEMORY;
    return nullptr;
  }
  rev4_cache_init(&source->cache);
  source->table = &REV4_TABLE;
  BlockFile* stream = open_file(OPEN_UPDATE);
  if (stream == nullptr) {
    stream = open_file(OPEN_READ);
    flags |= REV4_READ_ONLY;
  }
  if (stream == nullptr) {
    code = DICT_ERR_OPEN;
    release_memory(source);
    return nullptr;
  }
  source->stream = stream;
  int16_t error = 0;
  int32_t length = block_file_length(stream);
  uint8_t* root = nullptr;
  if (length < 0) {
    error = DICT_ERR_BLOCK;
  } else if (length % BLOCK_SIZE != 0) {
    error = DICT_ERR_NOT_DICTIONARY;
  } else {
    root = rev4_get_block(&source->cache, 0, stream, (flags & REV4_READ_ONLY) ? MODE_ROOT : MODE_ROOT_UPDATE);
    if (root == nullptr) {
      error = DICT_ERR_BLOCK;
    } else {
      int16_t language = static_cast<int16_t>(get16(root + REV4_NODE_LANGUAGE));
      if (language != source->table->language) {
        error = (language >= 1 && language <= 3) ? DICT_ERR_LANGUAGE : DICT_ERR_NOT_DICTIONARY;
      } else {
        source->language = language;
      }
    }
  }
  if (error != 0) {
    code = error;
    block_file_close(stream);
    release_memory(source);
    return nullptr;
  }
  source->flags = flags;
  source->block_count = length / BLOCK_SIZE;
  source->current_block = root;
  code = 0;
  return source;
}

}  // namespace

Rev4Source* rev4_open(const char* name, uint16_t flags, int16_t* error) {
  return open_with([name](int mode) { return block_file_open(name, mode); }, flags, error);
}

Rev4Source* rev4_open_descriptor(int fd, uint16_t flags, int16_t* error) {
  return open_with([fd](int mode) { return block_file_from_descriptor(fd, mode); }, flags, error);
}

int16_t rev4_next_word(uint8_t* out, Rev4Source* source, uint16_t* flags_out, int first) {
  if (source == nullptr) return -1;
  Rev4Iteration& it = source->iteration;
  uint8_t* node = nullptr;
  if (first) {
    it.started = true;
    it.failed = true;  // until the leftmost leaf is reached
    std::memset(it.visited, 0, sizeof it.visited);
    // Block 0 is fetched even in an empty file, so that its failure shows as
    // a failed read; it counts as visited all the same.
    it.visited[0] = 1;
    int32_t block = 0;
    for (;;) {
      node = fetch(source, static_cast<int16_t>(block), MODE_DESCENT);
      if (node == nullptr) return fail(source, DICT_ERR_BLOCK);
      it.used = used_length(node);
      if (it.used < 0) return fail(source, DICT_ERR_NOT_DICTIONARY);
      if (is_leaf(node)) break;
      if (it.used < REV4_NODE_HEADER + 4) return fail(source, DICT_ERR_NOT_DICTIONARY);
      block = get16(node + REV4_NODE_HEADER);
      if (!visit(source, block)) return fail(source, DICT_ERR_NOT_DICTIONARY);
    }
    it.block = static_cast<int16_t>(block);
    it.length = 0;
    uint16_t value = 0;
    it.position = prefix_entry_take(node, REV4_NODE_HEADER, it.used, it.word, &it.length, REV4_STORED_MAX, &value);
    if (it.position < 0) return fail(source, DICT_ERR_NOT_DICTIONARY);
    it.failed = false;
  } else {
    if (!it.started) {
      source->error = DICT_ERR_OTHER_SOURCE;
      return -1;
    }
    if (it.failed) {
      source->error = DICT_ERR_BLOCK;
      return -1;
    }
    if (it.block < 0) {
      // After the end the current leaf is "none", which cannot be fetched.
      source->flags |= REV4_READ_FAILED;
      source->error = DICT_ERR_BLOCK;
      return -1;
    }
    node = fetch(source, it.block, MODE_LEAF);
    if (node == nullptr) return fail(source, DICT_ERR_BLOCK);
  }

  if (it.position >= it.used) {
    // Block 0 begins with the language code, not a link.
    int16_t next = it.block == 0 ? -1 : static_cast<int16_t>(get16(node + REV4_NODE_LINK));
    it.block = next;
    if (next == -1) return -2;
    if (!visit(source, next)) return fail(source, DICT_ERR_NOT_DICTIONARY);
    node = fetch(source, next, MODE_LEAF);
    if (node == nullptr) return fail(source, DICT_ERR_BLOCK);
    it.used = used_length(node);
    if (it.used <= REV4_NODE_HEADER || !is_leaf(node)) return fail(source, DICT_ERR_NOT_DICTIONARY);
    it.position = REV4_NODE_HEADER;
    it.length = 0;
  }

  uint16_t value = 0;
  int next = prefix_entry_take(node, it.position, it.used, it.word, &it.length, REV4_STORED_MAX, &value);
  if (next < 0) return fail(source, DICT_ERR_NOT_DICTIONARY);
  it.position = next;
  uint8_t decoded[REV4_WORD_SIZE];
  std::memcpy(decoded, it.word, static_cast<size_t>(it.length) + 1);
  if (rev4_decode(decoded) != 0) return fail(source, DICT_ERR_NOT_DICTIONARY);
  std::memcpy(out, decoded, std::strlen(reinterpret_cast<const char*>(decoded)) + 1);
  *flags_out = static_cast<uint16_t>(value + REV4_FLAG_MARK);
  return 0;
}

int16_t rev4_decode(uint8_t* word) { return display_decode(word, rev4_decoder()); }

void rev4_apply_case(const uint8_t* word, uint16_t flags, uint8_t* out) { display_form(word, flags, REV4_CASE, out); }

int16_t rev4_error(const Rev4Source* source) { return source != nullptr ? source->error : int16_t{0}; }

int rev4_close(Rev4Source* source) {
  if (source == nullptr) return -1;
  int result = block_file_close(source->stream);
  release_memory(source);
  return result;
}

const Rev4CacheSlot* rev4_cache_slot(const Rev4Cache* cache, int index) {
  if (index < 0 || index >= REV4_CACHE_SLOTS) return nullptr;
  return &cache->slots[index];
}

int rev4_cache_slot_of(const Rev4Cache* cache, const uint8_t* buffer) {
  for (int i = 0; i < REV4_CACHE_SLOTS; i++) {
    if (cache->slots[i].buffer == buffer) return i;
  }
  return -1;
}

const Rev4CacheSlot* rev4_cache_in_use(const Rev4Cache* cache, int rank) {
  const Rev4CacheSlot* head = &cache->head;
  const Rev4CacheSlot* s = head->next;
  for (int i = 0; i < rank && s != head; i++) s = s->next;
  return s == head ? nullptr : s;
}

namespace {

static_assert(REV4_DISPLAY_SIZE <= SOURCE_DISPLAY_SIZE, "the interface's buffer holds every display form");
static_assert(sizeof(Rev4Source) <= SOURCE_MOST_BYTES, "a source stays within the bound memory.h gives");

using Adapter =
    SourceReaderAdapter<Rev4Source, REV4_WORD_SIZE, rev4_open, rev4_open_descriptor, rev4_next_word, rev4_apply_case,
                        rev4_error, rev4_close>;

}  // namespace

const SourceReader REV4_READER = {"4", "can't open the file as revision 4 custom dictionary", Adapter::open,
                                  Adapter::open_descriptor, Adapter::next_word, Adapter::error, Adapter::close};
