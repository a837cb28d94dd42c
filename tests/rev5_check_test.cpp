// The structure checker: a valid file gives its words in order; every kind
// of broken file, made by editing bytes of a valid one, is refused with the
// first violation named, in bounded time.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "support/dict_fixture.h"

namespace {

// Runs the checker over small hand-built trees, whose block numbers and byte positions are known,
// and over larger files made by inserting words. A test writes its bytes to a file and checks
// that, so the file access is exercised too. Edits rely on the exact shape of small_tree(): a
// change to its words or their order moves the bytes that the case tables patch.
class Rev5CheckTest : public DictFixture {
 protected:
  // Root (block 0) over three leaves:
  //   block 1: sentinel, A 10 20 30 40, B 10 20 30 45
  //   block 2: C 10 20 30 50, D 10 21 30 40
  //   block 3: E 11 20 30 40, F 11 20 31 40
  static TreeNode small_tree() {
    // The sentinel is the first entry of the leftmost leaf and has value 0. The words after it
    // carry 1 to 6 in order across the leaves, so a lost or misplaced word shows in the values as
    // well. B shares three bytes with A, which gives the drop count and filler cases an entry to
    // damage.
    TreeNode l0{{{stored_word({0x0C, 0x0C}), 0},
                 {stored_word({0x10, 0x20, 0x30, 0x40}), 1},
                 {stored_word({0x10, 0x20, 0x30, 0x45}), 2}},
                {}};
    TreeNode l1{{{stored_word({0x10, 0x20, 0x30, 0x50}), 3}, {stored_word({0x10, 0x21, 0x30, 0x40}), 4}}, {}};
    TreeNode l2{{{stored_word({0x11, 0x20, 0x30, 0x40}), 5}, {stored_word({0x11, 0x20, 0x31, 0x40}), 6}}, {}};
    // An interior node is given by its children alone. Its entries in the file carry the child's
    // block number and, as separator, the child's first word.
    return TreeNode{{}, {l0, l1, l2}};
  }

  // A leaf with the sentinel and one word, under `depth` - 1 interior nodes.
  static TreeNode chain(int depth) {
    // The recursion ends here, so `depth` must be at least 1. chain(1) is this leaf as the root,
    // and chain(3) is a root over one node over this leaf.
    if (depth == 1) return TreeNode{{{stored_word({0x0C, 0x0C}), 0}, {stored_word({0x20, 0x20}), 1}}, {}};
    return TreeNode{{}, {chain(depth - 1)}};
  }
};

// Offset in `file` of byte `k` of entry `e` of block `b`.
size_t at(const Bytes& file, int b, int e, int k) {
  // The node is parsed anew at each call, so a second edit in the same case is located in the
  // bytes as the first one left them. Neither `b` nor `e` is checked: both must exist in the file.
  return static_cast<size_t>(b) * BLOCK_SIZE + static_cast<size_t>(view_node(file, b).offsets[e] + k);
}

// The used length shares its 16-bit field with the leaf flag. The flag is kept, so that a case
// breaks the length alone and not the kind of node too.
void set_used(Bytes& file, int b, int used) {
  uint8_t* p = &file[static_cast<size_t>(b) * BLOCK_SIZE + NODE_LENGTH];
  put16(p, static_cast<uint16_t>((get16(p) & NODE_LEAF) | used));
}

// Links are signed, with -1 ending a level; the cast stores that as 0xFFFF.
void set_link(Bytes& file, int b, int16_t link) {
  put16(&file[static_cast<size_t>(b) * BLOCK_SIZE + NODE_LINK], static_cast<uint16_t>(link));
}

TEST_F(Rev5CheckTest, ValidFileGivesItsWordsInOrder) {
  write_file(path("t.dic"), build_rev5(small_tree(), 1));
  CheckedFile c = check_rev5(path("t.dic"));
  // The result counts words without the sentinel: seven leaf entries give 6.
  ASSERT_EQ(c.result, 6) << c.info.message;
  EXPECT_EQ(c.info.blocks, 4);
  EXPECT_EQ(c.info.levels, 2);
  // No block is named when nothing is wrong. The same -1 is expected below for faults of the whole
  // file, such as its length, so the result must be looked at first.
  EXPECT_EQ(c.info.block, -1);
  EXPECT_STREQ(c.info.message, "");
  const std::vector<CheckedWord> expected = {
      {{0x10, 0x20, 0x30, 0x40}, 1}, {{0x10, 0x20, 0x30, 0x45}, 2}, {{0x10, 0x20, 0x30, 0x50}, 3},
      {{0x10, 0x21, 0x30, 0x40}, 4}, {{0x11, 0x20, 0x30, 0x40}, 5}, {{0x11, 0x20, 0x31, 0x40}, 6},
  };
  EXPECT_EQ(c.words, expected);
  // The count must not depend on the optional arguments: with no checks asked for and null for the
  // last three, it is the same 6.
  EXPECT_EQ(rev5_check_file(path("t.dic").c_str(), 1, 0, nullptr, nullptr, nullptr), 6);
}

TEST_F(Rev5CheckTest, RefusesEveryBrokenRule) {
  // An entry is a 16-bit value (in an interior node, the child's block number), a drop count at
  // byte 2, then the suffix from byte 3, its closing 0 and, where needed, a filler to an even
  // length. B drops one byte of A and adds 45, so byte 3 is 45, byte 4 the closing 0 and byte 5
  // the filler.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> edit;
    int32_t result;
    // The block the checker must blame, which is not always the edited one: a wrong link in block
    // 2 is found from its parent, block 0.
    int32_t block;
    const char* message;  // part of the description
  };
  // Each edit should reach the intended check before another one fails. Writing 35 over B's 45
  // gives 10 20 30 35, below A's 10 20 30 40. With four blocks, child 4 is the first number past
  // the end, and 0xFFFF is read as unsigned, hence "child 65535". Taking 2 off a used length cuts
  // into the last entry, while adding 1 only makes it odd.
  const Case cases[] = {
      {"descending within a node", [](Bytes& f) { f[at(f, 1, 2, 3)] = 0x35; }, REV5_CHECK_INVALID, 1, "ascending"},
      {"descending across nodes",
       [](Bytes& f) {
         // Separator and first word change together, or the separator check would fail instead.
         // Both become 10 20 30 44, just below B's 10 20 30 45 in the leaf before.
         f[at(f, 0, 1, 6)] = 0x44;  // the separator of block 2 ...
         f[at(f, 2, 0, 6)] = 0x44;  // ... and block 2's first word, below B
       },
       REV5_CHECK_INVALID, 2, "after the node before it"},
      {"separator differs from the child's first word", [](Bytes& f) { f[at(f, 0, 1, 6)] = 0x4F; },
       REV5_CHECK_INVALID, 2, "separator"},
      {"link skips back", [](Bytes& f) { set_link(f, 2, 1); }, REV5_CHECK_INVALID, 0, "link of the previous child"},
      {"last link of a level not -1", [](Bytes& f) { set_link(f, 3, 1); }, REV5_CHECK_INVALID, 1, "not -1"},
      {"block reached twice",
       [](Bytes& f) {
         put16(&f[at(f, 0, 2, 0)], 2);
         // The root now names block 2 twice in a row. Linking block 2 to itself makes the link
         // agree with the root's next child, so that only the second visit is wrong.
         set_link(f, 2, 2);
       },
       REV5_CHECK_INVALID, 2, "reached twice"},
      {"used length 1026", [](Bytes& f) { set_used(f, 2, 1026); }, REV5_CHECK_INVALID, 2, "used length"},
      {"used length 8", [](Bytes& f) { set_used(f, 1, 8); }, REV5_CHECK_INVALID, 1, "used length"},
      {"odd used length", [](Bytes& f) { set_used(f, 3, view_node(f, 3).used + 1); }, REV5_CHECK_INVALID, 3,
       "used length"},
      {"entry past the used length", [](Bytes& f) { set_used(f, 3, view_node(f, 3).used - 2); },
       REV5_CHECK_INVALID, 3, "past the used length"},
      {"drop count beyond the previous word", [](Bytes& f) { f[at(f, 1, 2, 2)] = 9; }, REV5_CHECK_INVALID, 1,
       "drop count"},
      {"first entry with a drop count", [](Bytes& f) { f[at(f, 2, 0, 2)] = 1; }, REV5_CHECK_INVALID, 2, "drop count"},
      {"filler not 0", [](Bytes& f) { f[at(f, 1, 2, 5)] = 0x77; }, REV5_CHECK_INVALID, 1, "filler"},
      {"block outside the tree", [](Bytes& f) { f.insert(f.end(), f.end() - BLOCK_SIZE, f.end()); },
       REV5_CHECK_INVALID, 4, "not part of the tree"},
      {"length not whole blocks", [](Bytes& f) { f.resize(f.size() + 10, 0); }, REV5_CHECK_INVALID, -1, "length"},
      {"empty file", [](Bytes& f) { f.clear(); }, REV5_CHECK_INVALID, -1, "length"},
      {"type 4", [](Bytes& f) { f[0] = 4; }, REV5_CHECK_INVALID, 0, "type"},
      {"older header form", [](Bytes& f) { f[0] = 1, f[1] = 0; }, REV5_CHECK_INVALID, 0, "type"},
      {"language 2", [](Bytes& f) { f[1] = 2; }, REV5_CHECK_INVALID, 0, "language"},
      {"sentinel value", [](Bytes& f) { put16(&f[at(f, 1, 0, 0)], 5); }, REV5_CHECK_INVALID, 1, "sentinel value"},
      {"leaf entry of value 0", [](Bytes& f) { put16(&f[at(f, 2, 1, 0)], 0); }, REV5_CHECK_INVALID, 2, "value 0"},
      {"child 0", [](Bytes& f) { put16(&f[at(f, 0, 1, 0)], 0); }, REV5_CHECK_INVALID, 0, "child 0"},
      {"child past the end", [](Bytes& f) { put16(&f[at(f, 0, 2, 0)], 4); }, REV5_CHECK_INVALID, 0, "child 4"},
      {"child -1", [](Bytes& f) { put16(&f[at(f, 0, 2, 0)], 0xFFFF); }, REV5_CHECK_INVALID, 0, "child 65535"},
      {"leftmost node without the sentinel",
       [](Bytes& f) {
         // The separator and the leaf's first word are changed alike to 0C 0D, so they still
         // agree. The fault is then reported for the root, block 0.
         f[at(f, 0, 0, 4)] = 0x0D;
         f[at(f, 1, 0, 4)] = 0x0D;
       },
       REV5_CHECK_INVALID, 0, "sentinel"},
      {"bucket key below lowest_code", [](Bytes& f) { f[at(f, 3, 0, 4)] = 0x0B; }, REV5_CHECK_INVALID, 3,
       "bucket key"},
      {"leaf flag cleared", [](Bytes& f) { f[2 * BLOCK_SIZE + 3] &= 0x7F; }, REV5_CHECK_INVALID, 2, ""},
      {"byte past the used length", [](Bytes& f) { f[BLOCK_SIZE + 1000] = 1; }, REV5_CHECK_INVALID, 1, "past"},
  };
  const Bytes good = build_rev5(small_tree(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps the edits from adding up.
    Bytes bad = good;
    c.edit(bad);
    write_file(path("bad.dic"), bad);
    CheckedFile checked = check_rev5(path("bad.dic"));
    EXPECT_EQ(checked.result, c.result);
    EXPECT_EQ(checked.info.block, c.block) << checked.info.message;
    EXPECT_NE(std::string(checked.info.message).find(c.message), std::string::npos) << checked.info.message;
  }
}

TEST_F(Rev5CheckTest, WriterRulesAreCheckedOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> edit;
    // Must be one of the two flags combined below, since the last check of each case masks it out.
    unsigned flag;        // the check that refuses the file
    const char* message;  // part of the description
  };
  const Case cases[] = {
      {"byte past the used length", [](Bytes& f) { f[BLOCK_SIZE + 1000] = 1; }, REV5_CHECK_ZERO_TAIL, "past"},
      // B (10 20 30 45) after A (10 20 30 40) is stored as drop 1, suffix 45
      // and a filler; drop 2, suffix 30 45 takes the same bytes and rebuilds
      // the same word, but does not share all it could.
      {"a shared byte dropped and written again",
       [](Bytes& f) {
         // The bytes after the value go from 01 45 00 00 to 02 30 45 00: the closing 0 moves into
         // the filler's place, so the entry keeps its length and the used length stays right.
         f[at(f, 1, 2, 2)] = 2;
         f[at(f, 1, 2, 3)] = 0x30;
         f[at(f, 1, 2, 4)] = 0x45;
         f[at(f, 1, 2, 5)] = 0;
       },
       REV5_CHECK_MAXIMAL, "compressed"},
  };
  const Bytes good = build_rev5(small_tree(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = good;
    c.edit(f);
    write_file(path("t.dic"), f);
    EXPECT_EQ(check_rev5(path("t.dic"), 1, 0).result, 6) << "a reader takes the file as it is";
    CheckedFile checked = check_rev5(path("t.dic"), 1, REV5_CHECK_ZERO_TAIL | REV5_CHECK_MAXIMAL);
    EXPECT_EQ(checked.result, REV5_CHECK_INVALID);
    EXPECT_EQ(checked.info.block, 1);
    EXPECT_NE(std::string(checked.info.message).find(c.message), std::string::npos) << checked.info.message;
    // With the other flag still set the file passes, which shows that this flag alone refuses it.
    EXPECT_EQ(check_rev5(path("t.dic"), 1, (REV5_CHECK_ZERO_TAIL | REV5_CHECK_MAXIMAL) & ~c.flag).result, 6);
  }
}

TEST_F(Rev5CheckTest, ShapesOfTrees) {
  struct Case {
    const char* name;
    TreeNode root;
    // The number of words for a tree that is accepted, otherwise the error code.
    int32_t result;
    const char* message;
  };
  // One byte over the limit of 65; the closing 0 added next does not count towards the length.
  Bytes word66(66, 0x20);
  word66.push_back(0);
  // Bytes 01 and 02 inside a word are the markers here. 20 21 02 22 without its marker equals 20
  // 21 22, a duplicate. 20 21 01 30 sorts before 20 21 25 by raw bytes but is really 20 21 30,
  // which comes after it; 20 21 01 31 is the reverse against 20 21 30. In the uneven tree one leaf
  // lies on level 2 and the other on level 3.
  const Case cases[] = {
      {"six levels", chain(6), 1, ""},
      {"seven levels", chain(7), REV5_CHECK_INVALID, "levels"},
      {"a leaf beside an interior node", TreeNode{{}, {chain(1), TreeNode{{}, {TreeNode{{{stored_word({0x30, 0x30}), 1}}, {}}}}}},
       REV5_CHECK_INVALID, "depth"},
      {"a word of 66 bytes", TreeNode{{{stored_word({0x0C, 0x0C}), 0}, {word66, 1}}, {}}, REV5_CHECK_INVALID, "65"},
      {"duplicate words", TreeNode{{{stored_word({0x0C, 0x0C}), 0}, {stored_word({0x20, 0x21, 0x22}), 1},
                                    {stored_word({0x20, 0x21, 0x02, 0x22}), 1}},
                                   {}},
       REV5_CHECK_INVALID, "ascending"},
      {"duplicate across leaves",
       TreeNode{{},
                {TreeNode{{{stored_word({0x0C, 0x0C}), 0}, {stored_word({0x20, 0x21, 0x22}), 1}}, {}},
                 TreeNode{{{stored_word({0x20, 0x21, 0x01, 0x22}), 1}}, {}}}},
       REV5_CHECK_INVALID, "ascending"},
      // A marker byte where two neighbours first differ: the order is that
      // of the words with their markers skipped, which here is not that of
      // their raw bytes, one way and the other.
      {"a marker makes the raw order ascend and the real one descend",
       TreeNode{{{stored_word({0x0C, 0x0C}), 0}, {stored_word({0x20, 0x21, 0x01, 0x30}), 1},
                 {stored_word({0x20, 0x21, 0x25}), 1}},
                {}},
       REV5_CHECK_INVALID, "ascending"},
      {"a marker makes the raw order descend and the real one ascend",
       TreeNode{{{stored_word({0x0C, 0x0C}), 0}, {stored_word({0x20, 0x21, 0x30}), 1},
                 {stored_word({0x20, 0x21, 0x01, 0x31}), 1}},
                {}},
       2, ""},
      {"only the sentinel", TreeNode{{{stored_word({0x0C, 0x0C}), 0}}, {}}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path("s.dic"), build_rev5(c.root, 1));
    CheckedFile checked = check_rev5(path("s.dic"));
    EXPECT_EQ(checked.result, c.result) << checked.info.message;
    EXPECT_NE(std::string(checked.info.message).find(c.message), std::string::npos) << checked.info.message;
  }
}

// The six-level limit is this engine's writer's, not a reader's: a deeper
// tree is refused only with REV5_CHECK_SHALLOW, and its words still come.
TEST_F(Rev5CheckTest, DepthIsAWritersRule) {
  write_file(path("deep.dic"), build_rev5(chain(8), 1));
  const CheckedFile shallow = check_rev5(path("deep.dic"), 1, REV5_CHECK_SHALLOW);
  EXPECT_EQ(shallow.result, REV5_CHECK_INVALID);
  EXPECT_NE(std::string(shallow.info.message).find("more than 6 levels"), std::string::npos) << shallow.info.message;
  // The other writer's checks stay on, so depth is the only rule this tree breaks.
  const CheckedFile read = check_rev5(path("deep.dic"), 1, REV5_CHECK_WRITTEN & ~REV5_CHECK_SHALLOW);
  EXPECT_EQ(read.result, 1) << read.info.message;
  EXPECT_EQ(read.info.levels, 8);
}

TEST_F(Rev5CheckTest, LoopsOnAnInteriorLevelAreFound) {
  // A three-level file from insertion; then a level-1 node links back.
  CustomDictionary* d = open("big.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  // The fixed seed gives the same words, and so the same tree, on each run; the three levels
  // asserted below depend on it.
  std::mt19937 rng(5);
  for (int i = 0; i < 6000; i++) {
    Bytes w = {static_cast<uint8_t>(0x10 + rng() % 30), static_cast<uint8_t>(0x10 + rng() % 30)};
    for (int k = 0; k < 10; k++) w.push_back(static_cast<uint8_t>(0x10 + rng() % 30));
    w.push_back(0);
    ASSERT_EQ(dict_insert_stored(w.data(), 1, d), 0);
  }
  ASSERT_EQ(close(d), 0);
  Bytes good = read_file(path("big.dic"));
  CheckedFile c = check_rev5(path("big.dic"));
  ASSERT_GE(c.result, 5900) << c.info.message;
  // With three levels the root's children are interior nodes, which is what this test needs: in a
  // two-level file the same edits would damage leaf links.
  ASSERT_EQ(c.info.levels, 3);
  NodeView root = view_node(good, 0);
  ASSERT_GE(root.words.size(), 2u);
  // In the root an entry's value is the block number of a child, so these are two neighbours on
  // the middle level.
  int first = root.words[0].value;
  int second = root.words[1].value;
  // A link back to the neighbour, then a node linked to itself, as second and as first child.
  // Following such links without a check would never end.
  for (auto [from, to] : {std::pair{second, first}, std::pair{second, second}, std::pair{first, first}}) {
    SCOPED_TRACE(::testing::Message() << from << " -> " << to);
    Bytes bad = good;
    set_link(bad, from, static_cast<int16_t>(to));
    write_file(path("bad.dic"), bad);
    CheckedFile checked = check_rev5(path("bad.dic"));
    EXPECT_EQ(checked.result, REV5_CHECK_INVALID);
    EXPECT_NE(std::string(checked.info.message).find("link"), std::string::npos) << checked.info.message;
  }
}

TEST_F(Rev5CheckTest, RandomDamageNeverHangsOrReadsAstray) {
  CustomDictionary* d = open("big.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; i++) {
    Bytes w = {static_cast<uint8_t>(0x10 + rng() % 30), static_cast<uint8_t>(0x10 + rng() % 30)};
    // Later bytes run from 05 to 22 (hex), so some lie below the sentinel's 0C, while the first
    // two stay at 10 or above. No byte is 0, which would end the word early.
    for (int k = 0; k < 6; k++) w.push_back(static_cast<uint8_t>(0x05 + rng() % 30));
    w.push_back(0);
    ASSERT_EQ(dict_insert_stored(w.data(), 1, d), 0);
  }
  ASSERT_EQ(close(d), 0);
  const Bytes good = read_file(path("big.dic"));
  int refused = 0;
  for (int round = 0; round < 400; round++) {
    Bytes bad = good;
    int edits = 1 + static_cast<int>(rng() % 4);
    // An edit may hit the same byte twice, write the value already there or turn one word into
    // another valid one, so a round need not leave a broken file.
    for (int e = 0; e < edits; e++) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    write_file(path("bad.dic"), bad);
    CheckedFile checked = check_rev5(path("bad.dic"));
    if (checked.result < 0) {
      refused++;
      EXPECT_NE(checked.info.message[0], 0);
    } else {
      // A damaged file that still passes must not yield more words than were inserted.
      EXPECT_LE(checked.result, 3000);
    }
  }
  // Guards the test itself: a checker that accepted everything would otherwise pass the loop
  // whenever its counts stayed in range.
  EXPECT_GT(refused, 100);
}

TEST_F(Rev5CheckTest, AMissingFileIsUnreadable) {
  // A file that cannot be opened has its own code, unlike an empty one, which is read and found
  // invalid.
  EXPECT_EQ(check_rev5(path("missing.dic")).result, REV5_CHECK_UNREADABLE);
}

}  // namespace
