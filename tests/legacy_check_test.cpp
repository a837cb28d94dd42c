// The structure check of revisions 3.1-3.3 and 4 on files the readers take
// but whose tree breaks a rule: words out of order, a child reached twice,
// leaves at two depths; and its counts on sound files.

#include "legacy/legacy_check.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"

namespace {

void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A revision 3 root leaf holding the stored words given, in that order, each
// written whole (drop count of the previous word's length).
Bytes rev3_leaf(const std::vector<std::string>& stored) {
  Bytes b(1024, 0);
  put16(b, 2, 0xFFFF);
  put16(b, 4, 0xFFFF);
  size_t at = 6;
  size_t previous = 0;
  for (const std::string& s : stored) {
    put16(b, at, 1);
    b[at + 2] = static_cast<uint8_t>(previous);
    std::memcpy(b.data() + at + 3, s.data(), s.size());
    at += 3 + s.size() + 1;
    at += at & 1;
    previous = s.size();
  }
  put16(b, 0, static_cast<uint16_t>(at | 0x8000));
  return b;
}

int32_t check(const Bytes& bytes, LegacyRevision revision, LegacyCheckResult* r) {
  TempDir dir;
  write_file(dir.file("F"), bytes);
  return legacy_check_file(dir.file("F").c_str(), revision, r);
}

}  // namespace

TEST(LegacyCheck, SoundFilesOfEveryHeightAreCounted) {
  const std::vector<std::string> words = sample_words(3000, false);
  for (int limit : {1024, 200, 0}) {
    for (LegacyRevision revision : {LegacyRevision::rev3, LegacyRevision::rev4}) {
      LegacyOptions options;
      options.node_limit = limit;
      LegacyFile f = revision == LegacyRevision::rev3 ? write_rev3_file(words, options) : write_rev4_file(words, options);
      ASSERT_TRUE(f.ok) << f.error;
      LegacyCheckResult r;
      EXPECT_EQ(check(f.bytes, revision, &r), static_cast<int32_t>(f.entries.size())) << limit << r.message;
      EXPECT_EQ(r.levels, f.levels) << limit;
      EXPECT_EQ(r.blocks, static_cast<int32_t>(f.bytes.size() / 1024));
    }
  }
}

TEST(LegacyCheck, RulesTheReaderTakesOnTrust) {
  LegacyCheckResult r;
  // Two words the reader delivers, the second sorting before the first.
  EXPECT_EQ(check(rev3_leaf({"ABc", "ABb"}), LegacyRevision::rev3, &r), LEGACY_CHECK_INVALID);
  EXPECT_STREQ(r.message, "the word does not sort after the word before it");
  EXPECT_EQ(r.block, 0);
  EXPECT_EQ(r.offset, 14);
  EXPECT_EQ(check(rev3_leaf({"ABb", "ABc"}), LegacyRevision::rev3, &r), 2) << r.message;

  // An interior root whose two entries name the same leaf.
  LegacyOptions options;
  options.node_limit = 0;
  LegacyFile f = write_rev4_file(sample_words(40, false), options);
  ASSERT_TRUE(f.ok);
  ASSERT_GE(f.levels, 3);
  Bytes twice = f.bytes;
  // The root's second entry: after the first (value, drop 0, the sentinel's
  // two bytes, 0, no filler), at offset 4 + 6.
  put16(twice, 10, static_cast<uint16_t>(twice[4] | twice[5] << 8));
  EXPECT_EQ(check(twice, LegacyRevision::rev4, &r), LEGACY_CHECK_INVALID);
  EXPECT_EQ(r.block, 0);
  EXPECT_EQ(r.offset, 10);
  EXPECT_NE(std::strstr(r.message, "reached before"), nullptr) << r.message;

  // A leaf hung where an interior node stands: leaves at two depths.
  Bytes shallow = f.bytes;
  put16(shallow, 4, static_cast<uint16_t>(f.leaves.front()));
  EXPECT_EQ(check(shallow, LegacyRevision::rev4, &r), LEGACY_CHECK_INVALID);
  EXPECT_NE(std::strstr(r.message, "level"), nullptr) << r.message;
}
