// Revision 5 test helpers.

#include "support/rev5_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dictionary/dict.h"
#include "format/rev5_layout.h"

Bytes stored_word(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  out.push_back(0);
  return out;
}

std::string hex_bytes(const uint8_t* bytes, size_t count) {
  std::string text;
  char cell[4];
  for (size_t i = 0; i < count; i++) {
    std::snprintf(cell, sizeof cell, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += cell;
  }
  return text;
}

std::string hex_bytes(const Bytes& bytes) { return hex_bytes(bytes.data(), bytes.size()); }

namespace {

void collect(void* context, const uint8_t* word, int length, int16_t value) {
  static_cast<CheckedFile*>(context)->words.push_back(CheckedWord{Bytes(word, word + length), value});
}

const uint8_t* first_word(const TreeNode& node) {
  const TreeNode* n = &node;
  while (!n->children.empty()) n = &n->children.front();
  return n->entries.front().first.data();
}

}  // namespace

CheckedFile check_rev5(const std::string& path, int16_t language, unsigned flags) {
  CheckedFile file;
  file.result = rev5_check_file(path.c_str(), language, flags, &file.info, collect, &file);
  return file;
}

NodeView view_node(const Bytes& file, int block) {
  NodeView v{};
  if (static_cast<size_t>(block + 1) * BLOCK_SIZE > file.size()) std::abort();
  const uint8_t* node = &file[static_cast<size_t>(block) * BLOCK_SIZE];
  v.leaf = node_leaf_flag(node);
  v.used = node_used_length(node);
  v.link = static_cast<int16_t>(get16(node + NODE_LINK));
  Bytes word;
  int at = FIRST_ENTRY;
  while (at + ENTRY_HEADER_SIZE < v.used && at < BLOCK_SIZE) {
    size_t drop = node[at + 2];
    if (drop > word.size()) break;
    word.resize(word.size() - drop);
    int i = at + ENTRY_HEADER_SIZE;
    while (i < BLOCK_SIZE && node[i] != 0) word.push_back(node[i++]);
    v.offsets.push_back(at);
    v.words.push_back(CheckedWord{word, static_cast<int16_t>(get16(node + at))});
    at = at + entry_size(i - at - ENTRY_HEADER_SIZE);
  }
  return v;
}

Bytes build_rev5(const TreeNode& root, uint8_t language) {
  // Number the nodes level by level.
  std::vector<std::vector<const TreeNode*>> levels{{&root}};
  for (;;) {
    std::vector<const TreeNode*> next;
    for (const TreeNode* n : levels.back()) {
      for (const TreeNode& c : n->children) next.push_back(&c);
    }
    if (next.empty()) break;
    levels.push_back(next);
  }
  size_t total = 0;
  for (auto& level : levels) total += level.size();
  Bytes file(total * BLOCK_SIZE, 0);
  size_t number = 0;
  std::vector<std::vector<size_t>> numbers;
  for (auto& level : levels) {
    numbers.emplace_back();
    for (size_t i = 0; i < level.size(); i++) numbers.back().push_back(number++);
  }
  for (size_t l = 0; l < levels.size(); l++) {
    size_t child_index = 0;
    for (size_t i = 0; i < levels[l].size(); i++) {
      const TreeNode* n = levels[l][i];
      uint8_t block[BLOCK_SIZE + 2 * ENTRY_MAX_SIZE] = {};
      std::vector<std::pair<const uint8_t*, uint16_t>> entries;
      if (n->children.empty()) {
        for (auto& e : n->entries) entries.emplace_back(e.first.data(), static_cast<uint16_t>(e.second));
      } else {
        for (const TreeNode& c : n->children) {
          entries.emplace_back(first_word(c), static_cast<uint16_t>(numbers[l + 1][child_index++]));
        }
      }
      uint8_t* o = block + FIRST_ENTRY;
      const uint8_t* previous = nullptr;
      for (auto& e : entries) {
        if (o > block + BLOCK_SIZE) std::abort();
        o = entry_write(o, e.second, previous, e.first);
        previous = e.first;
      }
      int used = static_cast<int>(o - block);
      if (used > BLOCK_SIZE) std::abort();
      put16(block + NODE_LENGTH, static_cast<uint16_t>(used | (n->children.empty() ? NODE_LEAF : 0)));
      if (l == 0) {
        block[HEADER_TYPE] = REV5_TYPE;
        block[HEADER_LANGUAGE] = language;
      } else {
        put16(block + NODE_LINK,
              static_cast<uint16_t>(i + 1 < levels[l].size() ? numbers[l][i + 1] : static_cast<size_t>(0xFFFF)));
      }
      std::memcpy(&file[numbers[l][i] * BLOCK_SIZE], block, BLOCK_SIZE);
    }
  }
  return file;
}
