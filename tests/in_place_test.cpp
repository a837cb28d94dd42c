// The facade's writers of a settled word list and of words added in
// place: create_from_sorted must give back exactly the words given; words
// added one by one in place must list exactly as a rebuild of the same
// words from scratch, both files keeping every rule of the engine's own
// files; a file another writer made is left alone; a failure at any file
// operation leaves the old file or the new one, and nothing else.

#include "library/add_in_place.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>

#include "dictionary/rev5_check.h"
#include "dictionary/word_codec.h"
#include "library/bulk_create.h"
#include "support/dict_fixture.h"

namespace {

struct WordLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return stored_word_compare(reinterpret_cast<const uint8_t*>(a.c_str()), reinterpret_cast<const uint8_t*>(b.c_str())) < 0;
  }
};

// StoredWord (without its 0) -> WordFlags; an equal word keeps the bytes
// it came with, as an entry in the file does.
using Model = std::map<std::string, int16_t, WordLess>;

struct Entry {
  std::string stored;
  int16_t flags;
};

std::string random_display(std::mt19937& rng) {
  const int length = 1 + static_cast<int>(rng() % 16);
  std::string w;
  for (int i = 0; i < length; i++) w.push_back(static_cast<char>('a' + rng() % 26));
  if (rng() % 6 == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
  if (rng() % 9 == 0) w += '.';
  return w;
}

bool random_entry(std::mt19937& rng, int16_t language, Entry* out) {
  const std::string w = random_display(rng);
  uint8_t stored[STORED_WORD_MAX + 1];
  int16_t flags = 0;
  if (word_codec_stored(language, w.c_str(), stored, &flags) != 0) return false;
  *out = Entry{reinterpret_cast<const char*>(stored), flags};
  return true;
}

class InPlaceTest : public DictFixture {
 protected:
  static TargetFile open_target(const std::string& file) {
    TargetFile t;
    TargetOptions options;
    options.lock = true;
    options.may_be_absent = true;
    const int opened = target_open(file, options, &t);
    EXPECT_TRUE(opened == TARGET_OK || opened == TARGET_ABSENT) << file;
    return t;
  }

  int create(const std::string& name, int16_t language, const Model& model) {
    std::vector<Entry> entries;
    for (const auto& [stored, flags] : model) entries.push_back(Entry{stored, flags});
    TargetFile t = open_target(path(name));
    const int r = tarn::create_from_sorted(entries, &t, t.fd >= 0 ? NewTarget::replace : NewTarget::create, language);
    target_close(&t);
    return r;
  }

  // `late`: the file is checked once the copy holds the words, as tarn add
  // does while it copies.
  int add(const std::string& name, int16_t language, const std::vector<tarn::PlacedWord>& words,
          tarn::AddReport* report = nullptr, bool late = false) {
    TargetFile t = open_target(path(name));
    const int fd = t.fd;
    const auto check = [fd, language] {
      return rev5_check_descriptor(fd, language, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr);
    };
    const int r = late ? tarn::add_in_place(&t, language, words, report, check)
                       : tarn::add_in_place(&t, language, words, report);
    target_close(&t);
    return r;
  }

  // The words and flags the checker finds with the strict rules, or why not.
  static std::string listed(const std::string& file, int16_t language, std::vector<CheckedWord>* words) {
    const CheckedFile f = check_rev5(file, language, REV5_CHECK_WRITTEN);
    if (f.result < 0) return std::string("refused: ") + f.info.message + " in block " + std::to_string(f.info.block);
    *words = f.words;
    return "";
  }

  static std::vector<CheckedWord> of_model(const Model& model) {
    std::vector<CheckedWord> v;
    for (const auto& [stored, flags] : model) v.push_back(CheckedWord{Bytes(stored.begin(), stored.end()), flags});
    return v;
  }

  // Only `name` (and no temporary file) in the fixture's directory.
  std::vector<std::string> directory_names() const {
    std::vector<std::string> names;
    for (const auto& [n, bytes] : snapshot(path(""))) names.push_back(n);
    return names;
  }
};

TEST_F(InPlaceTest, CreateFromSortedGivesBackExactlyTheWords) {
  int round = 0;
  for (int16_t language : {int16_t{1}, int16_t{4}, int16_t{10}}) {
    for (int size : {0, 1, 3000, 60000}) {
      round++;
      const std::string where = "language " + std::to_string(language) + ", " + std::to_string(size) + " words";
      std::mt19937 rng(static_cast<unsigned>(round));
      Model model;
      Entry e;
      while (model.size() < static_cast<size_t>(size)) {
        if (random_entry(rng, language, &e)) model[e.stored] = e.flags;
      }
      const std::string name = "c" + std::to_string(round) + ".dic";
      ASSERT_EQ(create(name, language, model), NEW_DICT_DONE) << where;
      std::vector<CheckedWord> words;
      ASSERT_EQ(listed(path(name), language, &words), "") << where;
      EXPECT_TRUE(words == of_model(model)) << where;
      // Once more over the file just made: replaced, the same words.
      ASSERT_EQ(create(name, language, model), NEW_DICT_DONE) << where;
      ASSERT_EQ(listed(path(name), language, &words), "") << where;
      EXPECT_TRUE(words == of_model(model)) << where;
    }
  }
  // A list out of order writes nothing.
  Model two;
  two["\x0D\x1E\x14"] = 1;
  two["\x0D\x1E\x15"] = 1;
  std::vector<Entry> reversed = {{"\x0D\x1E\x15", 1}, {"\x0D\x1E\x14", 1}};
  TargetFile t = open_target(path("bad.dic"));
  EXPECT_EQ(tarn::create_from_sorted(reversed, &t, NewTarget::create, 1), tarn::WRITE_BAD_WORDS);
  target_close(&t);
  EXPECT_NE(access(path("bad.dic").c_str(), F_OK), 0);
}

// Random dictionaries; random words added one at a time in place (new
// words, words present with other flags, words present as given): after
// every addition the file keeps the rules and lists the model; at the end
// a rebuild of the model lists exactly the same words and flags.
TEST_F(InPlaceTest, AddingInPlaceListsAsARebuild) {
  int round = 0;
  for (int16_t language : {int16_t{1}, int16_t{4}, int16_t{6}}) {
    for (int size : {0, 1, 800, 20000}) {
      round++;
      const std::string where = "language " + std::to_string(language) + ", " + std::to_string(size) + " words";
      std::mt19937 rng(static_cast<unsigned>(100 + round));
      Model model;
      Entry e;
      while (model.size() < static_cast<size_t>(size)) {
        if (random_entry(rng, language, &e)) model[e.stored] = e.flags;
      }
      const std::string name = "a" + std::to_string(round) + ".dic";
      ASSERT_EQ(create(name, language, model), NEW_DICT_DONE) << where;
      for (int step = 0; step < 150; step++) {
        tarn::PlacedWord w;
        if (!model.empty() && rng() % 4 == 0) {
          auto it = model.begin();
          std::advance(it, static_cast<long>(rng() % model.size()));
          w = tarn::PlacedWord{it->first, static_cast<int16_t>(rng() % 2 == 0 ? it->second : 1 + rng() % 3)};
        } else if (random_entry(rng, language, &e)) {
          w = tarn::PlacedWord{e.stored, e.flags};
        } else {
          continue;
        }
        const bool present = model.count(w.stored) != 0;
        model[w.stored] = w.flags;
        tarn::AddReport report;
        ASSERT_EQ(add(name, language, {w}, &report), NEW_DICT_DONE) << where << ", step " << step;
        EXPECT_EQ(report.added, present ? 0 : 1) << where << ", step " << step;
        EXPECT_EQ(report.words_after, static_cast<int32_t>(model.size())) << where << ", step " << step;
        if (size <= 800 || step % 50 == 0) {
          std::vector<CheckedWord> words;
          ASSERT_EQ(listed(path(name), language, &words), "") << where << ", step " << step;
          ASSERT_TRUE(words == of_model(model)) << where << ", step " << step;
        }
      }
      const std::string rebuilt = "r" + std::to_string(round) + ".dic";
      ASSERT_EQ(create(rebuilt, language, model), NEW_DICT_DONE) << where;
      std::vector<CheckedWord> in_place;
      std::vector<CheckedWord> from_scratch;
      ASSERT_EQ(listed(path(name), language, &in_place), "") << where;
      ASSERT_EQ(listed(path(rebuilt), language, &from_scratch), "") << where;
      EXPECT_TRUE(in_place == from_scratch) << where;
      EXPECT_TRUE(in_place == of_model(model)) << where;
      // Several words in one call, as a rebuild with all of them.
      std::vector<tarn::PlacedWord> batch;
      while (batch.size() < 40) {
        if (random_entry(rng, language, &e)) {
          batch.push_back(tarn::PlacedWord{e.stored, e.flags});
          model[e.stored] = e.flags;
        }
      }
      ASSERT_EQ(add(name, language, batch), NEW_DICT_DONE) << where;
      ASSERT_EQ(listed(path(name), language, &in_place), "") << where;
      EXPECT_TRUE(in_place == of_model(model)) << where;
    }
  }
}

// A file that breaks a rule only the engine's own files keep (a byte past
// a used length that is not 0) is left to a rebuild: nothing changed,
// nothing made. A read-only file is not replaced and nothing stays behind.
TEST_F(InPlaceTest, LeavesFilesOfOtherWritersAndReadOnlyFilesAlone) {
  Model model;
  std::mt19937 rng(7);
  Entry e;
  while (model.size() < 500) {
    if (random_entry(rng, 1, &e)) model[e.stored] = e.flags;
  }
  ASSERT_EQ(create("other.dic", 1, model), NEW_DICT_DONE);
  Bytes bytes = read_file(path("other.dic"));
  bytes[bytes.size() - 1] = 0x55;  // the last block's last byte, past its used length
  write_file(path("other.dic"), bytes);
  ASSERT_GE(check_rev5(path("other.dic"), 1, 0).result, 0);
  ASSERT_LT(check_rev5(path("other.dic"), 1, REV5_CHECK_WRITTEN).result, 0);
  const tarn::PlacedWord word{"\x0D\x1E\x14\x2D", 1};
  for (const bool late : {false, true}) {
    EXPECT_EQ(add("other.dic", 1, {word}, nullptr, late), tarn::WRITE_NOT_IN_PLACE) << late;
    EXPECT_EQ(read_file(path("other.dic")), bytes) << late;
    EXPECT_EQ(directory_names(), std::vector<std::string>{"other.dic"}) << late;
  }

  ASSERT_EQ(create("other.dic", 1, model), NEW_DICT_DONE);
  const Bytes sound = read_file(path("other.dic"));
  ASSERT_EQ(chmod(path("other.dic").c_str(), 0444), 0);
  EXPECT_EQ(add("other.dic", 1, {word}), NEW_DICT_READ_ONLY);
  EXPECT_EQ(read_file(path("other.dic")), sound);
  EXPECT_EQ(directory_names(), std::vector<std::string>{"other.dic"});
}

// A failure at each file operation in turn, once and for good (but the
// removal of the temporary file): the name
// holds the old file or the file with the word, never anything else, and
// no temporary file stays behind.
TEST_F(InPlaceTest, AFailureAnywhereLeavesTheOldFileOrTheNewOne) {
  Model model;
  std::mt19937 rng(11);
  Entry e;
  while (model.size() < 3000) {
    if (random_entry(rng, 1, &e)) model[e.stored] = e.flags;
  }
  ASSERT_EQ(create("f.dic", 1, model), NEW_DICT_DONE);
  const Bytes old = read_file(path("f.dic"));
  Entry added;
  while (!random_entry(rng, 1, &added) || model.count(added.stored) != 0) {
  }
  Model with = model;
  with[added.stored] = added.flags;
  for (int kind : {FAULT_ONCE, FAULT_STICKY}) {
    for (long n = 1;; n++) {
      write_file(path("f.dic"), old);
      // For good, the removal of the temporary file is spared: it is what
      // cleans up after every other failure.
      block_file_fault_arm(kind == FAULT_ONCE ? FAULT_ALL : FAULT_ALL & ~FAULT_REMOVE, n, kind);
      const int r = add("f.dic", 1, {tarn::PlacedWord{added.stored, added.flags}});
      const bool fired = block_file_fault_fired();
      block_file_fault_disarm();
      const std::string where = "operation " + std::to_string(n) + (kind == FAULT_ONCE ? " once" : " for good");
      EXPECT_EQ(directory_names(), std::vector<std::string>{"f.dic"}) << where;
      std::vector<CheckedWord> words;
      ASSERT_EQ(listed(path("f.dic"), 1, &words), "") << where;
      if (r == NEW_DICT_DONE) {
        EXPECT_TRUE(words == of_model(with)) << where;
      } else {
        EXPECT_EQ(read_file(path("f.dic")), old) << where << ": status " << r;
      }
      if (!fired) {
        EXPECT_EQ(r, NEW_DICT_DONE) << where;
        break;
      }
    }
  }
}

}  // namespace
