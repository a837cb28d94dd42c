// The revision 3.1 to 3.3 reader: descent to the leftmost leaf, the leaf
// chain, and decoding of the stored words.

#include "legacy/rev3_reader.h"

#include <cstring>

#include "dictionary/memory.h"
#include "storage/coding.h"
#include "format/prefix_entry.h"
#include "words/classify.h"
#include "words/display_form.h"

const char REV3_CODE_PAIRS[106] =
    "!x':-:.4.::4a8b2b3c2c4c9c:d2e8e:f4g2g4g:h:i8i:j2k2k9k:l7l:m6n6o8p3p4p:q2r7s4s9t2t4t:u7u8u:v5w7w:x2x4y8z44";
static_assert(sizeof(REV3_CODE_PAIRS) == 2 * REV3_CODE_COUNT, "52 pairs, the code 0xB4 and the terminator");

namespace {

constexpr uint8_t FIRST_CODE = 0x80;
constexpr uint8_t LAST_CODE = FIRST_CODE + REV3_CODE_COUNT - 1;

// Reads block `block` of `source` into its block buffer. Fails with the
// code (0 when it worked): 1030 for a number outside the file, a second
// visit or a used length outside the node's room; 1027 for a failed read
// (REV3_READ_FAILED).
int16_t read_node(Rev3Source* source, int32_t block) {
  Rev3Iteration& it = source->iteration;
  // Block 0 is tried even in an empty file, so that its failure shows as a
  // failed read.
  if (block < 0 || block >= LEGACY_MAX_BLOCKS || (block != 0 && block >= source->block_count)) {
    return DICT_ERR_NOT_DICTIONARY;
  }
  uint8_t& bits = it.visited[block / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (block % 8));
  if (bits & bit) return DICT_ERR_NOT_DICTIONARY;
  bits |= bit;
  if (block >= source->ahead_first && block < source->ahead_first + source->ahead_count) {
    std::memcpy(source->block, source->ahead[block - source->ahead_first], BLOCK_SIZE);
  } else {
    source->ahead_count = 0;
    const size_t got = block_file_seek(block * BLOCK_SIZE, source->stream) != 0
                           ? 0
                           : block_file_read(source->ahead, sizeof source->ahead, source->stream);
    if (got < static_cast<size_t>(BLOCK_SIZE)) {
      source->flags |= REV3_READ_FAILED;
      return DICT_ERR_BLOCK;
    }
    source->ahead_first = block;
    source->ahead_count = static_cast<int32_t>(got / BLOCK_SIZE);
    std::memcpy(source->block, source->ahead[0], BLOCK_SIZE);
  }
  const int used = legacy_used_length(get16(source->block + REV3_NODE_LENGTH));
  if (used < REV3_NODE_HEADER || used > BLOCK_SIZE) return DICT_ERR_NOT_DICTIONARY;
  it.used = used;
  return 0;
}

bool node_is_leaf(const Rev3Source* source) { return legacy_leaf_flag(get16(source->block + REV3_NODE_LENGTH)); }

int16_t fail(Rev3Source* source, int16_t code) {
  source->error = code;
  source->iteration.failed = true;
  return -1;
}

// The opening shared by a name and a descriptor: `open_file(mode)` opens
// the file in an OPEN_ mode, where the name version would.
template <typename OpenFile>
Rev3Source* open_with(const OpenFile& open_file, uint16_t flags, int16_t* error) {
  int16_t ignored = 0;
  int16_t& code = error != nullptr ? *error : ignored;
  auto* source = static_cast<Rev3Source*>(zero_alloc_bytes(sizeof(Rev3Source)));
  if (source == nullptr) {
    code = DICT_ERR_NO_MEMORY;
    return nullptr;
  }
  BlockFile* stream = open_file(OPEN_UPDATE);
  if (stream == nullptr) {
    stream = open_file(OPEN_READ);
    flags |= REV3_READ_ONLY;
  }
  if (stream == nullptr) {
    code = DICT_ERR_OPEN;
    release_memory(source);
    return nullptr;
  }
  int32_t length = block_file_length(stream);
  if (length < 0 || length % BLOCK_SIZE != 0) {
    code = length < 0 ? DICT_ERR_BLOCK : DICT_ERR_NOT_DICTIONARY;
    block_file_close(stream);
    release_memory(source);
    return nullptr;
  }
  source->stream = stream;
  source->flags = flags;
  source->block_count = length / BLOCK_SIZE;
  code = 0;
  return source;
}

}  // namespace

Rev3Source* rev3_open(const char* name, uint16_t flags, int16_t* error) {
  return open_with([name](int mode) { return block_file_open(name, mode); }, flags, error);
}

Rev3Source* rev3_open_descriptor(int fd, uint16_t flags, int16_t* error) {
  return open_with([fd](int mode) { return block_file_from_descriptor(fd, mode); }, flags, error);
}

int16_t rev3_next_word(uint8_t* word, Rev3Source* source, uint16_t* flags_out, int first) {
  if (source == nullptr) return -1;
  Rev3Iteration& s = source->iteration;
  if (first) {
    s.started = true;
    s.ended = false;
    s.failed = true;  // until the leftmost leaf is reached
    std::memset(s.visited, 0, sizeof s.visited);
    int32_t block = 0;
    for (;;) {
      const int16_t code = read_node(source, block);
      if (code != 0) return fail(source, code);
      if (node_is_leaf(source)) break;
      // An interior node must hold its first entry's value at least.
      if (s.used < REV3_NODE_HEADER + 4) return fail(source, DICT_ERR_NOT_DICTIONARY);
      block = get16(source->block + REV3_NODE_HEADER);
    }
    // An empty leaf is an empty dictionary only when nothing follows it.
    if (s.used == REV3_NODE_HEADER && get16(source->block + REV3_NEXT_LEAF) != LEGACY_NO_BLOCK) {
      return fail(source, DICT_ERR_NOT_DICTIONARY);
    }
    s.position = REV3_NODE_HEADER;
    s.length = 0;
    s.failed = false;
  } else {
    if (!s.started) {
      source->error = DICT_ERR_OTHER_SOURCE;
      return -1;
    }
    if (s.failed) {
      source->error = DICT_ERR_BLOCK;
      return -1;
    }
    if (s.ended) return -2;
  }

  if (s.position >= s.used) {
    uint16_t next = get16(source->block + REV3_NEXT_LEAF);
    if (next == LEGACY_NO_BLOCK) {
      s.ended = true;
      return -2;
    }
    const int16_t code = read_node(source, static_cast<int16_t>(next));
    if (code != 0) return fail(source, code);
    if (!node_is_leaf(source) || s.used == REV3_NODE_HEADER) return fail(source, DICT_ERR_NOT_DICTIONARY);
    s.position = REV3_NODE_HEADER;
    s.length = 0;
  }

  uint16_t value = 0;
  int next = prefix_entry_take(source->block, s.position, s.used, s.word, &s.length, REV3_STORED_MAX, &value);
  if (next < 0) return fail(source, DICT_ERR_NOT_DICTIONARY);
  uint8_t check[REV3_WORD_SIZE];
  if (rev3_decode(s.word, check) != 0) return fail(source, DICT_ERR_NOT_DICTIONARY);
  s.position = next;
  std::memcpy(word, s.word, static_cast<size_t>(s.length) + 1);
  *flags_out = static_cast<uint16_t>(value + REV3_FLAG_MARK);
  return 0;
}

int16_t rev3_decode(const uint8_t* stored, uint8_t* out) {
  out[0] = 0;
  if (stored[0] == 0 || stored[1] == 0) return -1;
  int last = -1;  // the character a period repeats; none yet
  int n = 0;
  for (const uint8_t* p = stored + 2; *p != 0; p++) {
    const uint8_t b = *p;
    uint8_t c = b;
    if (b >= FIRST_CODE) {
      if (b > LAST_CODE) {
        out[0] = 0;
        return -1;
      }
      c = static_cast<uint8_t>(REV3_CODE_PAIRS[2 * (b - FIRST_CODE)]);
    }
    if (b >= FIRST_CODE && c == '!') {
      out[n++] = '.';
      last = '.';
    } else if (c == '.') {
      if (last < 0) {
        out[0] = 0;
        return -1;
      }
      out[n++] = static_cast<uint8_t>(last);
    } else if (c == ':') {
      // writes nothing
    } else if (c == '/' || c == '<' || c == '$') {
      out[n++] = c;
    } else {
      out[n++] = c;
      last = c;
    }
  }
  out[n] = 0;
  return 0;
}

void rev3_apply_case(const uint8_t* decoded, uint16_t flags, uint8_t* out) {
  if (display_literal(decoded, flags, out)) return;
  int case_field = flags & WF_CASE;
  for (const uint8_t* p = decoded; *p != 0; p++) {
    uint8_t c = *p;
    if (case_field == WF_CAPITAL) {
      if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
      case_field = 0;
    }
    if (case_field == WF_UPPER && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
    *out++ = c;
    if (flags & WF_ABBREV) *out++ = '.';
  }
  if (flags & WF_PERIOD) *out++ = '.';
  *out = 0;
}

int16_t rev3_error(const Rev3Source* source) { return source != nullptr ? source->error : int16_t{0}; }

int rev3_close(Rev3Source* source) {
  if (source == nullptr) return -1;
  int result = block_file_close(source->stream);
  release_memory(source);
  return result;
}

namespace {

static_assert(REV3_DISPLAY_SIZE <= SOURCE_DISPLAY_SIZE, "the interface's buffer holds every display form");
static_assert(sizeof(Rev3Source) <= SOURCE_MOST_BYTES, "a source stays within the bound memory.h gives");

void* open_source(const char* name, int16_t* error) { return rev3_open(name, 0, error); }
void* open_source_descriptor(int fd, int16_t* error) { return rev3_open_descriptor(fd, 0, error); }

int16_t next_displayed(void* handle, uint8_t* displayed, uint16_t* source_flags, int first) {
  auto* source = static_cast<Rev3Source*>(handle);
  uint16_t flags = 0;
  // The delivered stored word stays in the source, untouched between calls.
  int16_t result = rev3_next_word(source->delivered, source, &flags, first);
  if (result != 0) return result;
  uint8_t decoded[REV3_WORD_SIZE];
  rev3_decode(source->delivered, decoded);
  rev3_apply_case(decoded, flags, displayed);
  *source_flags = flags;
  return 0;
}

int16_t source_error(void* source) { return rev3_error(static_cast<const Rev3Source*>(source)); }
int close_source(void* source) { return rev3_close(static_cast<Rev3Source*>(source)); }

}  // namespace

const SourceReader REV3_READER = {"3.1", "can't open the file as revision 3.1 custom dictionary", open_source,
                                  open_source_descriptor, next_displayed, source_error, close_source};
