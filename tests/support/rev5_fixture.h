// Helpers for tests of revision 5 dictionaries: StoredWords from byte
// lists, the structure checker with its words collected, and a builder that
// writes a file from a tree described node by node (for shapes that
// insertion alone would take too long to reach).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "dictionary/rev5_check.h"
#include "support/test_files.h"

// The bytes given, then a 0: a StoredWord ready for the engine.
Bytes stored_word(std::initializer_list<int> bytes);

// A StoredWord as text of hex bytes ("0D 1E 14"), for messages.
std::string hex_bytes(const uint8_t* bytes, size_t count);
std::string hex_bytes(const Bytes& bytes);

struct CheckedWord {
  Bytes word;  // without the 0
  int16_t value;
  bool operator==(const CheckedWord&) const = default;
};

struct CheckedFile {
  int32_t result;
  Rev5CheckResult info;
  std::vector<CheckedWord> words;
};

// Runs the structure checker on `path`, collecting the words.
CheckedFile check_rev5(const std::string& path, int16_t language = 1, unsigned flags = REV5_CHECK_WRITTEN);

// One node of a tree to build: a leaf with its entries, or an interior
// node with its children (its entries are made from the children's first
// StoredWords).
struct TreeNode {
  std::vector<std::pair<Bytes, int16_t>> entries;  // leaf: StoredWords (with their 0) and values
  std::vector<TreeNode> children;                  // interior
};

// What a node of a file holds, read without the engine.
struct NodeView {
  bool leaf;
  int used;
  int16_t link;
  std::vector<int> offsets;        // where each entry begins
  std::vector<CheckedWord> words;  // each entry's full StoredWord and value
};
NodeView view_node(const Bytes& file, int block);

// Lays the tree out as a revision 5 file of `language`: the root in block
// 0, the other nodes numbered level by level from left to right, each
// level's links running left to right, entries prefix-compressed, zeros
// past every used length. Nodes must fit their block.
Bytes build_rev5(const TreeNode& root, uint8_t language);
