// tarn dump FILE [--block N]: the blocks as they are, node by node, for
// someone who looks into a damaged file. Nothing is trusted: every entry is
// taken apart within its block and its used length.

#include <cstdio>
#include <iostream>
#include <memory>

#include "library/dump.h"
#include "tools/tarn/commands.h"
#include "tools/tarn/dictionary_file.h"
#include "library/text.h"
#include "tools/tarn/voice.h"

namespace {

// Prints a dictionary's blocks as text, either all of them or the one chosen with --block. dump
// identifies the file, settles which blocks to show and has each taken apart into a NodeDump,
// which show_node prints with hex for the raw suffix bytes. Output goes out block by block, so
// what was printed before a failure stays visible.
constexpr int BLOCK_BYTES = 1024;

struct DumpOptions {
  std::string file;
  // -1 means every block; the option's check admits no negative number, so a user cannot pass it.
  int block = -1;
};

std::string hex(const std::string& bytes) {
  std::string text;
  // Room for a space, two digits and the closing NUL. The cast to uint8_t below keeps a byte such
  // as E9 from being sign-extended to FFFFFFE9 where char is signed.
  char h[4];
  for (size_t i = 0; i < bytes.size(); i++) {
    std::snprintf(h, sizeof h, "%s%02X", i == 0 ? "" : " ", static_cast<uint8_t>(bytes[i]));
    text += h;
  }
  return text;
}

void show_node(const tarn::NodeDump& n) {
  std::cout << "block " << n.block << ": " << (n.leaf ? "leaf" : "interior") << ", used length " << n.used;
  switch (n.head) {
    case tarn::NodeHead::type_and_language:
      std::cout << ", type " << n.type << ", language " << n.language;
      break;
    case tarn::NodeHead::language:
      std::cout << ", language " << n.language;
      break;
    case tarn::NodeHead::link:
      std::cout << ", link " << n.link;
      break;
  }
  std::cout << "\n";
  // The used length bounds the entries, so with a bad one only the header line is shown.
  if (n.used_outside) {
    std::cout << "  used length outside " << n.first_entry << ".." << BLOCK_BYTES << "; entries not shown\n";
    return;
  }
  for (const tarn::NodeEntry& e : n.entries) {
    std::cout << "  @" << e.position << ": drop " << e.drop << ", suffix [" << hex(e.suffix) << "]";
    if (e.spelled) std::cout << " \"" << text_to_utf8(e.word) << "\"";
    if (n.leaf) {
      // std::hex stays set on the stream, so std::dec must follow or later positions and block
      // numbers would print in hex.
      std::cout << ", value 0x" << std::hex << e.value << std::dec;
      const std::string names = flag_list(e.value);
      if (names != "-") std::cout << " (" << names << ")";
    } else {
      // Shown as a signed 16-bit number: 0xFFFF prints as -1.
      std::cout << ", child " << static_cast<int16_t>(e.value);
    }
    std::cout << "\n";
  }
  if (n.broken_at >= 0) {
    std::cout << "  @" << n.broken_at << ": broken entry (runs past the used length, drops more than the word "
              << "before holds, or is too long); the rest of the node is not shown\n";
  }
}

int dump(const DumpOptions& o) {
  DictionaryFile f;
  if (identify(o.file, &f) != TARN_OK) return TARN_UNREADABLE;
  // Whole blocks only: 2500 bytes give 2 blocks, and the header line reports the other 452 bytes.
  const int blocks = static_cast<int>(f.size / BLOCK_BYTES);
  if (o.block >= 0 && o.block >= blocks) {
    complain(o.file, "block " + std::to_string(o.block) + " is outside the file's " + counted(blocks, "block", "blocks"));
    return TARN_USAGE;
  }
  // Must come before the loop, which dereferences f.dictionary.
  if (f.revision == tarn::Revision::rev3_0) {
    complain(o.file, "revision 3.0 has no reader, so no layout to show");
    return TARN_UNREADABLE;
  }
  std::cout << o.file << ": revision " << revision_name(f.revision) << ", language "
            << f.language << ", " << counted(blocks, "block", "blocks");
  if (f.size % BLOCK_BYTES != 0) std::cout << " and " << counted(f.size % BLOCK_BYTES, "byte", "bytes") << " more";
  std::cout << "\n";
  // With --block 3 this runs for block 3 alone, otherwise from 0 up to blocks; a file shorter than
  // one block shows none.
  for (int b = o.block >= 0 ? o.block : 0; b < (o.block >= 0 ? o.block + 1 : blocks); b++) {
    tarn::NodeDump node;
    const tarn::Status s = tarn::dump_node(*f.dictionary, b, &node);
    if (!s.ok()) {
      complain(o.file, s.reason);
      return TARN_DAMAGED;
    }
    show_node(node);
  }
  return TARN_OK;
}

}  // namespace

void add_dump_command(CLI::App& app, int* status) {
  auto options = std::make_shared<DumpOptions>();
  CLI::App* cmd = app.add_subcommand("dump", "Show the blocks of a dictionary as a tree of nodes and entries");
  cmd->add_option("FILE", options->file, "Dictionary file")->required();
  cmd->add_option("--block", options->block, "Show only block N")->check(CLI::NonNegativeNumber);
  cmd->callback([options, status]() { *status = dump(*options); });
}
