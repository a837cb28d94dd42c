// The reader of earlier-encoding language-4 revision 5 dictionaries: its
// table, the descent, the leaf chain through the shared cache, decoding.

#include "dictionary/rev5_reader.h"

#include <cstring>

#include "storage/block_cache.h"
#include "format/status.h"
#include "format/prefix_entry.h"
#include "words/classify.h"
#include "words/display_form.h"
#include "language/char_tables.h"
#include "language/table_format.h"

namespace {

// ---- The table ----------------------------------------------------------

// Characters and their class, as the table stores them; every other byte
// is 0x00.
constexpr ClassRange REV5_SOURCE_CLASSES[] = {
    {0x04, 0x06, 0x01},  // marks
    // Capital consonants, Ñ.
    {0x42, 0x44, 0x03}, {0x46, 0x48, 0x03}, {0x4A, 0x4E, 0x03}, {0x50, 0x54, 0x03}, {0x56, 0x5A, 0x03},
    {0xA5, 0xA5, 0x03},
    // Capital vowels.
    {0x41, 0x41, 0x23}, {0x45, 0x45, 0x23}, {0x49, 0x49, 0x23}, {0x4F, 0x4F, 0x23}, {0x55, 0x55, 0x23},
    // É Ü Á Í Ó Ú.
    {0x90, 0x90, 0x63}, {0x9A, 0x9A, 0x63}, {0xB5, 0xB8, 0x63},
    // Small consonants, ñ.
    {0x62, 0x64, 0x05}, {0x66, 0x68, 0x05}, {0x6A, 0x6E, 0x05}, {0x70, 0x74, 0x05}, {0x76, 0x7A, 0x05},
    {0xA4, 0xA4, 0x05},
    // Small vowels.
    {0x61, 0x61, 0x25}, {0x65, 0x65, 0x25}, {0x69, 0x69, 0x25}, {0x6F, 0x6F, 0x25}, {0x75, 0x75, 0x25},
    // ü é á í ó ú.
    {0x81, 0x82, 0x65}, {0xA0, 0xA3, 0x65},
    {0x27, 0x27, 0x09}, {0x2D, 0x2E, 0x09},  // ' - .
    {0x20, 0x20, 0x18},                      // space
    {0x00, 0x00, 0x08}, {0x21, 0x22, 0x08}, {0x24, 0x24, 0x08}, {0x26, 0x26, 0x08}, {0x29, 0x29, 0x08},
    {0x2C, 0x2C, 0x08}, {0x3A, 0x3C, 0x08}, {0x3E, 0x3F, 0x08}, {0x60, 0x60, 0x08}, {0xA8, 0xA8, 0x08},
    {0xAD, 0xAF, 0x08}, {0xC4, 0xC4, 0x08}, {0xF8, 0xF8, 0x08},
};

constexpr ClassTable REV5_SOURCE_CLASS_TABLE = build_class_table(REV5_SOURCE_CLASSES);

// Code: (character, sound class).
constexpr uint8_t REV5_SOURCE_CODE_TABLE[REV5_SOURCE_CODE_COUNT * 2] = {
    0x00, 0x00,  //  0
    0x04, 0x0B,  //  1  mark
    0x05, 0x0B,  //  2  mark
    0x06, 0x0B,  //  3  mark
    0x08, 0x0B,  //  4  literal mark
    0x09, 0x0B,  //  5  repeat mark
    0x0B, 0x0B,  //  6  dropped
    0x0B, 0x14,  //  7  dropped
    0x2D, 0x0B,  //  8  -
    0x61, 0x18,  //  9  a
    0xA0, 0x18,  // 10  á
    0x62, 0x13,  // 11  b
    0x62, 0x15,  // 12  b
    0x63, 0x0B,  // 13  c
    0x63, 0x12,  // 14  c
    0x63, 0x14,  // 15  c
    0x64, 0x19,  // 16  d
    0x65, 0x18,  // 17  e
    0x82, 0x18,  // 18  é
    0x66, 0x14,  // 19  f
    0x67, 0x12,  // 20  g
    0x67, 0x17,  // 21  g
    0x68, 0x0B,  // 22  h
    0x69, 0x18,  // 23  i
    0xA1, 0x18,  // 24  í
    0x6A, 0x0B,  // 25  j
    0x6A, 0x17,  // 26  j
    0x6B, 0x12,  // 27  k
    0x6C, 0x18,  // 28  l
    0x6C, 0x19,  // 29  l
    0x6D, 0x16,  // 30  m
    0x6E, 0x16,  // 31  n
    0x6F, 0x18,  // 32  o
    0xA2, 0x18,  // 33  ó
    0x70, 0x13,  // 34  p
    0x71, 0x12,  // 35  q
    0x72, 0x19,  // 36  r
    0x73, 0x14,  // 37  s
    0x73, 0x15,  // 38  s
    0x74, 0x19,  // 39  t
    0x75, 0x0B,  // 40  u
    0x75, 0x18,  // 41  u
    0x81, 0x18,  // 42  ü
    0xA3, 0x18,  // 43  ú
    0x76, 0x13,  // 44  v
    0x76, 0x15,  // 45  v
    0x77, 0x0B,  // 46  w
    0x78, 0x12,  // 47  x
    0x79, 0x18,  // 48  y
    0x7A, 0x14,  // 49  z
    0xA4, 0x16,  // 50  ñ
};

bool written(uint8_t c) { return (REV5_SOURCE_CLASS_TABLE.value[c] & CLASS_WORD) != 0; }

constexpr DisplayCodes REV5_SOURCE_CODES = {REV5_SOURCE_CODE_TABLE, REV5_SOURCE_CODE_COUNT, written, char_is_letter,
                                            REPEAT_MARK, LITERAL_MARK};

// The decoding steps of REV5_SOURCE_CODES, made at the first decode.
const DisplayDecoder& rev5_source_decoder() {
  static const DisplayDecoder decoder = display_decoder(REV5_SOURCE_CODES);
  return decoder;
}

// ---- Module state ---------------------------------------------------------

constexpr uint16_t REQUEST_ROOT = CACHE_LOAD | 1;
constexpr uint16_t REQUEST_DESCENT = CACHE_LOAD | 3;
constexpr uint16_t REQUEST_LEAF = CACHE_LOAD | 0;

int16_t fail(Rev5Source* source, int16_t code) {
  source->error = code;
  source->iteration.failed = true;
  return -1;
}

bool visit(Rev5Source* source, int32_t block) {
  if (block < 0 || block >= source->block_count || block >= MAX_BLOCK_COUNT) return false;
  uint8_t& bits = source->iteration.visited[block / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (block % 8));
  if (bits & bit) return false;
  bits |= bit;
  return true;
}

// The used length of `node`, or -1 when it lies outside the node's room.
int used_length(const uint8_t* node) {
  int used = node_used_length(node);
  return (used < NODE_HEADER_SIZE || used > BLOCK_SIZE) ? -1 : used;
}

uint8_t* fetch(Rev5Source* source, int16_t block, uint16_t request) {
  uint8_t* node = cache_get_block(&source->cache, block, source->stream, request);
  if (node == nullptr) {
    source->flags |= REV5_SOURCE_READ_FAILED;
  } else {
    source->current_block = node;
  }
  return node;
}

Rev5Source* refuse(Rev5Source* source, BlockFile* stream, int16_t code, int16_t* error) {
  if (error != nullptr) *error = code;
  cache_forget_file(&source->cache, stream);
  block_file_close(stream);
  release_memory(source);
  return nullptr;
}

}  // namespace

const Rev5SourceTable REV5_SOURCE_TABLE = {4, REV5_SOURCE_CLASS_TABLE.value, REV5_SOURCE_CODE_TABLE,
                                           REV5_SOURCE_CODE_COUNT};

namespace {

// The opening shared by a name and a descriptor: `open_file(mode)` opens
// the file in an OPEN_ mode, where the name version would.
template <typename OpenFile>
Rev5Source* open_with(const OpenFile& open_file, uint16_t flags, int16_t* error) {
  auto* source = static_cast<Rev5Source*>(zero_alloc_bytes(sizeof(Rev5Source)));
  if (source == nullptr) {
    if (error != nullptr) *error = DICT_ERR_NO_MEMORY;
    return nullptr;
  }
  source->table = &REV5_SOURCE_TABLE;
  flags &= static_cast<uint16_t>(~0x0080);
  BlockFile* stream = open_file(OPEN_UPDATE);
  if (stream == nullptr) {
    stream = open_file(OPEN_READ);
    flags |= REV5_SOURCE_READ_ONLY;
  }
  if (stream == nullptr) {
    if (error != nullptr) *error = DICT_ERR_OPEN;
    release_memory(source);
    return nullptr;
  }
  source->stream = stream;
  int32_t length = block_file_length(stream);
  if (length < 0 || length % BLOCK_SIZE != 0) return refuse(source, stream, DICT_ERR_NOT_DICTIONARY, error);
  source->block_count = length / BLOCK_SIZE;
  uint8_t* root = fetch(source, 0, REQUEST_ROOT);
  if (root == nullptr) return refuse(source, stream, DICT_ERR_BLOCK, error);
  source->type = root[0];
  source->language = root[1];
  if (source->language != source->table->language) {
    return refuse(source, stream,
                  source->language >= 1 && source->language <= 6 ? DICT_ERR_LANGUAGE : DICT_ERR_NOT_DICTIONARY,
                  error);
  }
  if (source->type != REV5_TYPE) return refuse(source, stream, DICT_ERR_NOT_DICTIONARY, error);
  source->flags = flags;
  if (error != nullptr) *error = 0;
  return source;
}

}  // namespace

Rev5Source* rev5_source_open(const char* name, uint16_t flags, int16_t* error) {
  return open_with([name](int mode) { return block_file_open(name, mode); }, flags, error);
}

Rev5Source* rev5_source_open_descriptor(int fd, uint16_t flags, int16_t* error) {
  return open_with([fd](int mode) { return block_file_from_descriptor(fd, mode); }, flags, error);
}

int16_t rev5_source_next_word(uint8_t* out, Rev5Source* source, uint16_t* flags_out, int first) {
  if (source == nullptr) return -1;
  Rev5Iteration& it = source->iteration;
  uint8_t* node = nullptr;
  if (first) {
    it.started = true;
    it.failed = true;  // until the leftmost leaf is reached
    std::memset(it.visited, 0, sizeof it.visited);
    // Block 0 is fetched even in an empty file, so that its failure shows
    // as a failed read; it counts as visited all the same.
    it.visited[0] = 1;
    int32_t block = 0;
    for (;;) {
      node = fetch(source, static_cast<int16_t>(block), REQUEST_DESCENT);
      if (node == nullptr) return fail(source, DICT_ERR_BLOCK);
      it.used = used_length(node);
      if (it.used < 0) return fail(source, DICT_ERR_NOT_DICTIONARY);
      if (node_leaf_flag(node)) break;
      if (it.used < NODE_HEADER_SIZE + 4) return fail(source, DICT_ERR_NOT_DICTIONARY);
      block = get16(node + NODE_HEADER_SIZE);
      if (!visit(source, block)) return fail(source, DICT_ERR_NOT_DICTIONARY);
    }
    it.block = static_cast<int16_t>(block);
    it.length = 0;
    uint16_t value = 0;
    it.position = prefix_entry_take(node, NODE_HEADER_SIZE, it.used, it.word, &it.length, STORED_WORD_MAX, &value);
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
      source->flags |= REV5_SOURCE_READ_FAILED;
      source->error = DICT_ERR_BLOCK;
      return -1;
    }
    // Words were inserted into the new dictionary since the last call, so
    // the leaf may have been pushed out and come back in another buffer.
    node = fetch(source, it.block, REQUEST_LEAF);
    if (node == nullptr) return fail(source, DICT_ERR_BLOCK);
  }

  for (;;) {
    if (it.position >= it.used) {
      // Block 0 begins with the header, not a link.
      int16_t next = it.block == 0 ? NO_BLOCK : static_cast<int16_t>(get16(node + NODE_LINK));
      it.block = next;
      if (next == NO_BLOCK) return -2;
      if (!visit(source, next)) return fail(source, DICT_ERR_NOT_DICTIONARY);
      node = fetch(source, next, REQUEST_LEAF);
      if (node == nullptr) return fail(source, DICT_ERR_BLOCK);
      it.used = used_length(node);
      if (it.used <= NODE_HEADER_SIZE || !node_leaf_flag(node)) return fail(source, DICT_ERR_NOT_DICTIONARY);
      it.position = NODE_HEADER_SIZE;
      it.length = 0;
    }
    uint16_t value = 0;
    int next = prefix_entry_take(node, it.position, it.used, it.word, &it.length, STORED_WORD_MAX, &value);
    if (next < 0) return fail(source, DICT_ERR_NOT_DICTIONARY);
    it.position = next;
    if (value == 0) continue;  // an entry that carries no word
    uint8_t decoded[STORED_WORD_MAX + 1];
    std::memcpy(decoded, it.word, static_cast<size_t>(it.length) + 1);
    if (rev5_source_decode(decoded) != 0) return fail(source, DICT_ERR_NOT_DICTIONARY);
    std::memcpy(out, decoded, std::strlen(reinterpret_cast<const char*>(decoded)) + 1);
    *flags_out = static_cast<uint16_t>(value + REV5_SOURCE_FLAG_MARK);
    return 0;
  }
}

int16_t rev5_source_decode(uint8_t* word) { return display_decode(word, rev5_source_decoder()); }

void rev5_source_apply_case(const uint8_t* word, uint16_t flags, uint8_t* out) {
  display_form(word, flags, SYSTEM_CASE, out);
}

int rev5_source_close(Rev5Source* source) {
  if (source == nullptr) return -1;
  int result = 0;
  if (cache_flush(&source->cache, source->stream) != 0) {
    result = -1;
    cache_forget_file(&source->cache, source->stream);
  }
  block_file_close(source->stream);
  release_memory(source);
  return result;
}

int16_t rev5_source_error(const Rev5Source* source) { return source != nullptr ? source->error : int16_t{0}; }

namespace {

static_assert(REV5_SOURCE_DISPLAY_SIZE <= SOURCE_DISPLAY_SIZE, "the interface's buffer holds every display form");

using Adapter =
    SourceReaderAdapter<Rev5Source, REV5_SOURCE_OUT_SIZE, rev5_source_open, rev5_source_open_descriptor,
                        rev5_source_next_word, rev5_source_apply_case, rev5_source_error, rev5_source_close>;

}  // namespace

const SourceReader REV5_READER = {"5", "can't open the file as revision 5 custom dictionary", Adapter::open,
                                  Adapter::open_descriptor, Adapter::next_word, Adapter::error, Adapter::close};
