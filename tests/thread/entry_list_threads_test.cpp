// A list of entries written while it is settled: the merge on a thread of
// its own, the bulk load reading each chunk of the settled run behind it.
// It must write the file and tell the forms folded exactly as settling
// first and writing after does, and leave the list settled when the write
// fails. The thread sanitizer build runs this too.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/convert.h"
#include "library/entry_list.h"
#include "library/target.h"
#include "support/entry_list_support.h"
#include "support/test_files.h"
#include "tools/tarn/word_set.h"

namespace {

using tarn::EntryList;

TEST(EntryListThreads, WritesTheFileTheVectorWrites) {
  conversion_reset();
  TempDir dir;
  const tarn::Speller speller(1);
  std::mt19937 rng(3);
  std::vector<WordEntry> vector;
  EntryList settled_first(1000);
  EntryList settled_while_written(1000);
  std::vector<std::string> earlier;
  for (int64_t i = 0; i < 30000; i++) {
    std::string w;
    if (!earlier.empty() && rng() % 9 == 0) {
      // Another form of an earlier word, or the same again: folded away.
      w = earlier[rng() % earlier.size()];
      if (rng() % 2 == 0) w[0] = static_cast<char>(w[0] ^ 0x20);
    } else {
      const size_t length = 1 + rng() % 12;
      for (size_t k = 0; k < length; k++) w.push_back(static_cast<char>('a' + rng() % 26));
      if (rng() % 5 == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      if (rng() % 11 == 0) w += '.';
    }
    WordEntry e{std::string(), 0, 2 * i};
    if (speller.judge(w, &e) != WordVerdict::stored) continue;
    earlier.push_back(w);
    vector.push_back(e);
    ASSERT_TRUE(settled_first.add(e.stored, e.flags, e.origin));
    ASSERT_TRUE(settled_while_written.add(e.stored, e.flags, e.origin));
  }
  std::vector<Told> want;
  word_entries_settle(&vector, tell, &want);
  ASSERT_GT(want.size(), 1000u) << "the words fold forms";
  auto open = [&dir](const std::string& name) {
    tarn::TargetOptions options;
    options.may_be_absent = true;
    std::unique_ptr<tarn::Target> target;
    EXPECT_TRUE(tarn::Target::open(dir.file(name), options, &target).ok());
    return target;
  };
  EXPECT_TRUE(tarn::write_entries(vector, open("VECTOR.LEX").get(), tarn::WriteKind::create, 1).ok());

  std::vector<Told> told_first;
  settled_first.settle(tell, &told_first);
  EXPECT_TRUE(tarn::write_entries(&settled_first, open("FIRST.LEX").get(), tarn::WriteKind::create, 1).ok());
  // Many runs and a settled run of many chunks, read by the bulk load while
  // the merge makes them.
  std::vector<Told> told_while;
  EXPECT_TRUE(tarn::write_entries(&settled_while_written, open("WHILE.LEX").get(), tarn::WriteKind::create, 1,
                                  tell, &told_while)
                  .ok());
  for (const EntryList* list : {&settled_first, &settled_while_written}) {
    EXPECT_TRUE(list->settled());
    EXPECT_EQ(list->size(), static_cast<int64_t>(vector.size()));
    expect_same(vector, listed(*list));
  }
  EXPECT_GT(settled_while_written.bytes(), 2u * 64 * 1024) << "the settled run spans chunks";
  EXPECT_EQ(want, told_first);
  EXPECT_EQ(want, told_while);
  const Bytes file = read_file(dir.file("VECTOR.LEX"));
  EXPECT_EQ(read_file(dir.file("FIRST.LEX")), file);
  EXPECT_EQ(read_file(dir.file("WHILE.LEX")), file);
  conversion_reset();
}

TEST(EntryListThreads, AWriteThatFailsStillSettles) {
  conversion_reset();
  TempDir dir;
  EntryList list(100);
  std::mt19937 rng(5);
  std::vector<WordEntry> vector;
  const tarn::Speller speller(1);
  for (int64_t i = 0; i < 5000; i++) {
    std::string w;
    for (size_t k = 0; k < 1 + rng() % 8; k++) w.push_back(static_cast<char>('a' + rng() % 26));
    WordEntry e{std::string(), 0, i + 1};
    if (speller.judge(w, &e) != WordVerdict::stored) continue;
    vector.push_back(e);
    ASSERT_TRUE(list.add(e.stored, e.flags, e.origin));
  }
  std::vector<Told> want;
  word_entries_settle(&vector, tell, &want);
  // The file exists: a create fails before a word is written.
  write_file(dir.file("THERE.LEX"), Bytes{0x78});
  tarn::TargetOptions options;
  options.may_be_absent = true;
  std::unique_ptr<tarn::Target> target;
  ASSERT_TRUE(tarn::Target::open(dir.file("THERE.LEX"), options, &target).ok());
  std::vector<Told> got;
  const tarn::Status s = tarn::write_entries(&list, target.get(), tarn::WriteKind::create, 1, tell, &got);
  EXPECT_EQ(s.code, tarn::Code::exists);
  EXPECT_EQ(read_file(dir.file("THERE.LEX")), Bytes{0x78});
  EXPECT_TRUE(list.settled());
  expect_same(vector, listed(list));
  EXPECT_EQ(want, got);
  conversion_reset();
}

}  // namespace
