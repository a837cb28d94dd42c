// One block taken apart, as the nodes of each revision lay it out.

#include "library/dump.h"

#include <unistd.h>

#include <cstring>

#include "dictionary/rev5_reader.h"
#include "format/legacy_layout.h"
#include "format/prefix_entry.h"
#include "language/language.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"
#include "storage/coding.h"
#include "words/classify.h"
#include "words/stored_word.h"

namespace tarn {
namespace {

struct Layout {
  int header;     // where entries begin
  int length_at;  // leaf flag and used length
  int link_at;    // next node
  int stored_max;
};

Layout layout_of(Revision r) {
  if (r == Revision::rev3_1) return Layout{REV3_NODE_HEADER, 0, REV3_NEXT_LEAF, REV3_STORED_MAX};
  if (r == Revision::rev4) return Layout{REV4_NODE_HEADER, 2, 0, REV4_STORED_MAX};
  return Layout{4, 2, 0, REV5_SOURCE_OUT_SIZE - 1};
}

// The word's characters by the file's reader, or false when it has no
// decoder here or the codes do not decode.
bool decode(const Info& info, const uint8_t* stored, bool leaf, uint16_t value, std::string* out) {
  uint8_t copy[128];
  uint8_t decoded[128];
  const size_t n = std::strlen(reinterpret_cast<const char*>(stored));
  if (n + 1 > sizeof copy) return false;
  std::memcpy(copy, stored, n + 1);
  switch (info.revision) {
    case Revision::rev3_1:
      if (rev3_decode(copy, decoded) != 0) return false;
      *out = reinterpret_cast<const char*>(decoded);
      return true;
    case Revision::rev4:
      if (rev4_decode(copy) != 0) return false;
      break;
    case Revision::rev5: {
      if (info.language == 4 && info.encoding != Encoding::current) {
        if (rev5_source_decode(copy) != 0) return false;
        break;
      }
      // The current encoding, spelled out by the language's tables; an
      // interior entry carries no flags and shows its folded form.
      const Language* language = language_builtin(language_for_source(info.language));
      if (language == nullptr) return false;
      uint8_t shown[STORED_WORD_DISPLAY_SIZE];
      if (stored_word_display(*language, stored, leaf ? static_cast<int16_t>(value) : WF_LOWER, shown) != 0) {
        return false;
      }
      *out = reinterpret_cast<const char*>(shown);
      return true;
    }
    default:
      return false;
  }
  *out = reinterpret_cast<const char*>(copy);
  return true;
}

}  // namespace

Status dump_node(const Dictionary& dictionary, int32_t block, NodeDump* out) {
  const Info& info = dictionary.info();
  if (info.revision == Revision::rev3_0) return Status{Code::no_reader, "revision 3.0 has no reader, so no layout to show"};
  if (info.revision == Revision::unidentified) return Status{Code::not_dictionary, "not a custom dictionary"};
  *out = NodeDump{};
  out->block = block;
  uint8_t node[BLOCK_SIZE];
  const off_t at = static_cast<off_t>(block) * BLOCK_SIZE;
  if (block < 0 || ::pread(dictionary.descriptor(), node, BLOCK_SIZE, at) != BLOCK_SIZE) {
    return Status{Code::damaged, "block " + std::to_string(block) + " cannot be read"};
  }
  const Layout l = layout_of(info.revision);
  const uint16_t length_field = get16(node + l.length_at);
  out->leaf = (length_field & LEGACY_NODE_LEAF) != 0;
  out->used = length_field & LEGACY_NODE_USED_MASK;
  out->first_entry = l.header;
  if (block == 0 && info.revision == Revision::rev5) {
    out->head = NodeHead::type_and_language;
    out->type = node[0];
    out->language = node[1];
  } else if (block == 0 && info.revision == Revision::rev4) {
    out->head = NodeHead::language;
    out->language = get16(node);
  } else {
    out->head = NodeHead::link;
    out->link = static_cast<int16_t>(get16(node + l.link_at));
  }
  const int used = out->used;
  if (used < l.header || used > BLOCK_SIZE) {
    out->used_outside = true;
    return Status{};
  }
  uint8_t word[128] = {};
  int length = 0;
  int position = l.header;
  while (position < used) {
    uint16_t value = 0;
    const int drop = position + 2 < used ? node[position + 2] : -1;
    const int before = length;
    const int next = prefix_entry_take(node, position, used, word, &length, l.stored_max, &value);
    if (next < 0) {
      out->broken_at = position;
      return Status{};
    }
    NodeEntry e;
    e.position = position;
    e.drop = drop;
    const int suffix = length - (before - drop);
    if (suffix > 0) e.suffix.assign(reinterpret_cast<const char*>(word + length - suffix), static_cast<size_t>(suffix));
    e.spelled = decode(info, word, out->leaf, value, &e.word);
    e.value = value;
    out->entries.push_back(std::move(e));
    position = next;
  }
  return Status{};
}

}  // namespace tarn
