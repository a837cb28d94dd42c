// tarn dump FILE [--block N]: the blocks as they are, node by node, for
// someone who looks into a damaged file. Nothing is trusted: every entry is
// taken apart within its block and its used length.

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "format/legacy_layout.h"
#include "format/prefix_entry.h"
#include "dictionary/rev5_reader.h"
#include "storage/block_file.h"
#include "words/stored_word.h"
#include "words/words.h"
#include "language/language.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"
#include "tools/lib/word_lists.h"
#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/text.h"
#include "tools/tarn/voice.h"

namespace {

constexpr int BLOCK_BYTES = 1024;

struct DumpOptions {
  std::string file;
  int block = -1;
};

struct Layout {
  int header;     // where entries begin
  int length_at;  // leaf flag and used length
  int link_at;    // next node; -1 none in block 0
  int stored_max;
};

Layout layout_of(tarn::Revision r) {
  if (r == tarn::Revision::rev3_1) return Layout{REV3_NODE_HEADER, 0, REV3_NEXT_LEAF, REV3_STORED_MAX};
  if (r == tarn::Revision::rev4) return Layout{REV4_NODE_HEADER, 2, 0, REV4_STORED_MAX};
  return Layout{4, 2, 0, REV5_SOURCE_OUT_SIZE - 1};
}


std::string hex(const uint8_t* bytes, int count) {
  std::string text;
  char h[4];
  for (int i = 0; i < count; i++) {
    std::snprintf(h, sizeof h, "%s%02X", i == 0 ? "" : " ", bytes[i]);
    text += h;
  }
  return text;
}

// The word's characters by the file's reader, or false when it has no
// decoder here or the codes do not decode.
bool decode(const DictionaryFile& f, const uint8_t* stored, bool leaf, uint16_t value, std::string* out) {
  uint8_t copy[128];
  uint8_t decoded[128];
  const size_t n = std::strlen(reinterpret_cast<const char*>(stored));
  if (n + 1 > sizeof copy) return false;
  std::memcpy(copy, stored, n + 1);
  switch (f.revision) {
    case tarn::Revision::rev3_1:
      if (rev3_decode(copy, decoded) != 0) return false;
      *out = reinterpret_cast<const char*>(decoded);
      return true;
    case tarn::Revision::rev4:
      if (rev4_decode(copy) != 0) return false;
      break;
    case tarn::Revision::rev5:
      if (f.language == 4 && f.encoding != Encoding::current) {
        if (rev5_source_decode(copy) != 0) return false;
        break;
      }
      // The current encoding, spelled out by the language's tables; an
      // interior entry carries no flags and shows its folded form.
      {
        uint8_t shown[STORED_WORD_DISPLAY_SIZE];
        if (stored_word_display(tool_language(), stored, leaf ? static_cast<int16_t>(value) : WF_LOWER, shown) != 0) return false;
        *out = reinterpret_cast<const char*>(shown);
        return true;
      }
    default:
      return false;
  }
  *out = reinterpret_cast<const char*>(copy);
  return true;
}

void dump_block(const DictionaryFile& f, const Layout& l, int block, const uint8_t* node) {
  const uint16_t length_field = get16(node + l.length_at);
  const bool leaf = (length_field & LEGACY_NODE_LEAF) != 0;
  int used = length_field & LEGACY_NODE_USED_MASK;
  std::cout << "block " << block << ": " << (leaf ? "leaf" : "interior") << ", used length " << used;
  if (block == 0 && f.revision == tarn::Revision::rev5) {
    std::cout << ", type " << int{node[0]} << ", language " << int{node[1]};
  } else if (block == 0 && f.revision == tarn::Revision::rev4) {
    std::cout << ", language " << get16(node);
  } else if (block != 0 || f.revision == tarn::Revision::rev3_1) {
    std::cout << ", link " << static_cast<int16_t>(get16(node + l.link_at));
  }
  std::cout << "\n";
  if (used < l.header || used > BLOCK_BYTES) {
    std::cout << "  used length outside " << l.header << ".." << BLOCK_BYTES << "; entries not shown\n";
    return;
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
      std::cout << "  @" << position << ": broken entry (runs past the used length, drops more than the word "
                << "before holds, or is too long); the rest of the node is not shown\n";
      return;
    }
    const int suffix = length - (before - drop);
    std::cout << "  @" << position << ": drop " << drop << ", suffix [" << hex(word + length - suffix, suffix)
              << "]";
    std::string text;
    if (decode(f, word, leaf, value, &text)) std::cout << " \"" << text_to_utf8(text) << "\"";
    if (leaf) {
      std::cout << ", value 0x" << std::hex << value << std::dec;
      const std::string names = flag_list(value);
      if (names != "-") std::cout << " (" << names << ")";
    } else {
      std::cout << ", child " << static_cast<int16_t>(value);
    }
    std::cout << "\n";
    position = next;
  }
}

int dump(const DumpOptions& o) {
  DictionaryFile f;
  if (identify(o.file, &f) != TARN_OK) return TARN_UNREADABLE;
  const int blocks = static_cast<int>(f.size / BLOCK_BYTES);
  if (o.block >= 0 && o.block >= blocks) {
    complain(o.file, "block " + std::to_string(o.block) + " is outside the file's " + counted(blocks, "block", "blocks"));
    return TARN_USAGE;
  }
  if (f.revision == tarn::Revision::rev3_0) {
    complain(o.file, "revision 3.0 has no reader, so no layout to show");
    return TARN_UNREADABLE;
  }
  BlockFile* file = block_file_open(o.file.c_str(), OPEN_READ);
  if (file == nullptr) {
    complain(o.file, std::string("cannot be opened: ") + std::strerror(errno));
    return TARN_UNREADABLE;
  }
  std::cout << o.file << ": revision " << revision_name(f.revision) << ", language "
            << f.language << ", " << counted(blocks, "block", "blocks");
  if (f.size % BLOCK_BYTES != 0) std::cout << " and " << counted(f.size % BLOCK_BYTES, "byte", "bytes") << " more";
  std::cout << "\n";
  const Layout l = layout_of(f.revision);
  if (f.revision == tarn::Revision::rev5) tool_language_select(f.language);
  uint8_t node[BLOCK_BYTES];
  int status = TARN_OK;
  for (int b = o.block >= 0 ? o.block : 0; b < (o.block >= 0 ? o.block + 1 : blocks); b++) {
    if (block_file_seek(b * BLOCK_BYTES, file) != 0 || block_file_read(node, BLOCK_BYTES, file) != BLOCK_BYTES) {
      complain(o.file, "block " + std::to_string(b) + " cannot be read");
      status = TARN_DAMAGED;
      break;
    }
    dump_block(f, l, b, node);
  }
  block_file_close(file);
  return status;
}

}  // namespace

void add_dump_command(CLI::App& app, int* status) {
  auto options = std::make_shared<DumpOptions>();
  CLI::App* cmd = app.add_subcommand("dump", "Show the blocks of a dictionary as a tree of nodes and entries");
  cmd->add_option("FILE", options->file, "Dictionary file")->required();
  cmd->add_option("--block", options->block, "Show only block N")->check(CLI::NonNegativeNumber);
  cmd->callback([options, status]() { *status = dump(*options); });
}
