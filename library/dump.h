// One block of a dictionary file as it is, for a tool that shows a damaged
// file node by node: the node's head and its entries taken apart within the
// block and its used length, each entry's word spelled out where the file's
// reader can. Nothing in the block is trusted; nothing is kept between
// calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/library.h"

namespace tarn {

// What stands in the node's head besides the leaf flag and the used length.
enum class NodeHead {
  link,               // the next node's number (every node of revision 3; blocks past 0 of 4 and 5)
  language,           // block 0 of revision 4: the language code
  type_and_language,  // block 0 of revision 5: the type byte and the language byte
};

struct NodeEntry {
  int32_t position = 0;  // offset of the entry in the block
  int32_t drop = -1;     // bytes of the previous word it drops; -1 when that byte is past the used length
  std::string suffix;    // the bytes it adds to what it keeps
  bool spelled = false;  // `word` holds the word spelled out by the file's reader
  std::string word;      // display form, system character set (an interior entry: its folded form)
  uint16_t value = 0;    // a leaf's flag word; an interior entry's child block
};

struct NodeDump {
  int32_t block = 0;
  bool leaf = false;
  int32_t used = 0;            // the used length as the node states it
  NodeHead head = NodeHead::link;
  int32_t link = 0;            // head link: the next node (signed, as stored)
  int32_t type = 0;            // head type_and_language
  int32_t language = 0;        // head language or type_and_language
  int32_t first_entry = 0;     // where entries begin in this revision's nodes
  bool used_outside = false;   // used outside first_entry..1024: no entries taken
  std::vector<NodeEntry> entries;
  int32_t broken_at = -1;      // offset of an entry that cannot be taken apart (the rest not taken); -1 none
};

// Reads block `block` of `dictionary` (through its descriptor) and takes it
// apart. no_reader, "revision 3.0 has no reader, so no layout to show", for
// a kind whose layout is not known; not_dictionary for a file of no
// revision; damaged, "block N cannot be read", when the block cannot be read
// whole (also a block past the file's whole blocks).
Status dump_node(const Dictionary& dictionary, int32_t block, NodeDump* out);

}  // namespace tarn
