// The shortcut that places a key right after the previous insertion's entry,
// without a descent, when it belongs to the same leaf: it must give exactly
// the file that descents give, and must never outlive its dictionary.

#include <gtest/gtest.h>

#include <random>

#include "support/dict_fixture.h"

namespace {

class InsertFingerTest : public DictFixture {};

// Words of language 1 in ascending order, with long shared prefixes.
std::vector<Bytes> ascending_words(size_t count) {
  std::vector<Bytes> words;
  for (size_t i = 0; i < count; i++) {
    Bytes w = {static_cast<uint8_t>(13 + i / 4000), static_cast<uint8_t>(12 + (i / 100) % 40),
               static_cast<uint8_t>(12 + (i / 10) % 10), static_cast<uint8_t>(12 + i % 10), 0};
    words.push_back(w);
  }
  return words;
}

// Inserting in ascending order takes the shortcut nearly every time; the
// same words with a value replacement between every two insertions (which
// changes no byte, since the value is the same) take a descent every time.
// Both files must be the same, byte for byte.
TEST_F(InsertFingerTest, GivesTheFileThatDescentsGive) {
  for (uint16_t flags : {uint16_t(DICT_CREATE), uint16_t(DICT_CREATE | DICT_APPEND)}) {
    SCOPED_TRACE(flags);
    std::vector<Bytes> words = ascending_words(20000);
    std::mt19937 rng(7);
    // Some words out of order, so that the shortcut is also refused.
    for (int i = 0; i < 300; i++) std::swap(words[rng() % words.size()], words[rng() % words.size()]);

    CustomDictionary* fast = open("fast", flags);
    ASSERT_NE(fast, nullptr);
    for (const Bytes& w : words) ASSERT_EQ(dict_insert_stored(w.data(), 1, fast), 0);
    ASSERT_EQ(close(fast), 0);

    CustomDictionary* slow = open("slow", flags);
    ASSERT_NE(slow, nullptr);
    for (size_t i = 0; i < words.size(); i++) {
      ASSERT_EQ(dict_insert_stored(words[i].data(), 1, slow), 0);
      ASSERT_EQ(dict_insert_stored(words[i / 2].data(), 1, slow), 0);  // present: replaces its value
    }
    ASSERT_EQ(close(slow), 0);

    Bytes a = read_file(path("fast"));
    EXPECT_EQ(a, read_file(path("slow")));
    EXPECT_GT(a.size(), 50u * BLOCK_SIZE);
    Rev5CheckResult result;
    EXPECT_EQ(rev5_check_file(path("fast").c_str(), 1, REV5_CHECK_WRITTEN, &result, nullptr, nullptr),
              static_cast<int32_t>(words.size()))
        << result.message;
  }
}

// A dictionary closed and another opened in its place (the handle may get
// the same memory, and the same counts) must not resume where the first
// one's last insertion went.
TEST_F(InsertFingerTest, DoesNotOutliveItsDictionary) {
  const Bytes first = {20, 20, 30, 31, 32, 33, 34, 0};
  const Bytes later = {20, 20, 30, 31, 32, 33, 35, 0};
  const Bytes other = {15, 15, 20, 0};
  CustomDictionary* a = open("a", DICT_CREATE);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(dict_insert_stored(first.data(), 1, a), 0);
  ASSERT_EQ(close(a), 0);

  CustomDictionary* b = open("b", DICT_CREATE);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(dict_insert_stored(other.data(), 2, b), 0);
  ASSERT_EQ(dict_insert_stored(later.data(), 3, b), 0);
  ASSERT_EQ(close(b), 0);
  CheckedFile checked = check_rev5(path("b"), 1);
  ASSERT_EQ(checked.result, 2) << checked.info.message;
  EXPECT_EQ(checked.words[0], (CheckedWord{Bytes(other.begin(), other.end() - 1), 2}));
  EXPECT_EQ(checked.words[1], (CheckedWord{Bytes(later.begin(), later.end() - 1), 3}));
}

}  // namespace
