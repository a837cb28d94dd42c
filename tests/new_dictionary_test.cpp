// The new dictionary's way into place: a target that must not exist is
// never overwritten, not even by a file that appears while the dictionary
// is being built; an existing target is replaced with its mode; nothing
// that stands under the temporary name is touched; and a fault at any file
// operation of a small build leaves the target as it was (or complete) and
// no temporary file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "dictionary/insert.h"
#include "dictionary/rev5_check.h"
#include "words/words.h"
#include "driver/convert.h"
#include "driver/new_dictionary.h"
#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"
#include "tools/lib/word_lists.h"

namespace {

const Bytes kForeign = {'m', 'i', 'n', 'e'};

class NewDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override { conversion_reset(); }
  void TearDown() override { conversion_reset(); }

  std::string target() const { return dir_.file("OUT.LEX"); }

  // Inserts `words` (displayed) into the begun dictionary; the number of
  // entries it holds then.
  int32_t insert_words(NewDictionary* nd, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
      uint8_t classified[2 * WORD_LIMIT];
      const int16_t flags = classify_word(nd->dict->lang, as_bytes(w), classified, WORD_LIMIT);
      if (flags != -1 && dict_insert(classified, flags, nd->dict) != 0) return -1;
    }
    return dict_word_count(nd->dict);
  }

  // Resolves and locks `out` as a writer does, then begins its new
  // dictionary; whatever stands under the name (a link, a directory) is
  // the begin's to judge.
  static int begin_for(NewDictionary* nd, TargetFile* target, const std::string& out, NewTarget kind,
                       const std::string& temporary = std::string(), int16_t language = 1,
                       uint16_t flags = DICT_APPEND) {
    TargetOptions options;
    options.lock = true;
    options.may_be_absent = true;
    options.follow_link = false;
    const int opened = target_open(out, options, target);
    if (opened != TARGET_OK && opened != TARGET_ABSENT && opened != TARGET_NOT_REGULAR) return NEW_DICT_CANT_CREATE;
    return new_dictionary_begin(nd, target, kind, TemporaryNaming::converter, temporary, language, flags);
  }

  // begin, insert, finish and commit for `out`; the first status that is
  // not done.
  int build_at(const std::string& out, NewTarget kind, const std::vector<std::string>& words,
               const std::function<void()>& before_commit = [] {}) {
    NewDictionary nd;
    TargetFile target;
    const int status = build_with(&nd, &target, out, kind, words, before_commit);
    target_close(&target);
    return status;
  }

  int build_with(NewDictionary* nd_, TargetFile* target, const std::string& out, NewTarget kind,
                 const std::vector<std::string>& words, const std::function<void()>& before_commit) {
    NewDictionary& nd = *nd_;
    int status = begin_for(&nd, target, out, kind);
    if (status != NEW_DICT_DONE) return status;
    const int32_t count = insert_words(&nd, words);
    if (count < 0) {
      new_dictionary_abandon(&nd);
      return NEW_DICT_CANT_WRITE;
    }
    status = new_dictionary_finish(&nd, count);
    if (status != NEW_DICT_DONE) return status;
    before_commit();
    status = new_dictionary_commit(&nd);
    if (status == NEW_DICT_READ_ONLY) new_dictionary_keep(&nd);
    return status;
  }

  int build(NewTarget kind, const std::vector<std::string>& words,
            const std::function<void()>& before_commit = [] {}) {
    return build_at(target(), kind, words, before_commit);
  }

  int32_t words_in(const std::string& path) {
    return rev5_check_file(path.c_str(), 1, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr);
  }

  TempDir dir_;
};

TEST_F(NewDictionaryTest, ANewTargetIsCreatedWithTheUsualMode) {
  const mode_t mask = umask(027);
  const int status = build(NewTarget::create, {"alpha", "beta", "gamma"});
  umask(mask);
  ASSERT_EQ(status, NEW_DICT_DONE);
  EXPECT_EQ(words_in(target()), 3);
  struct stat st;
  ASSERT_EQ(stat(target().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(snapshot(dir_.path()).size(), 1u) << "a temporary file was left";
}

TEST_F(NewDictionaryTest, ATargetThatMustNotExistIsNeverOverwritten) {
  struct Standing {
    const char* name;
    std::function<void(const std::string&)> plant;
  };
  const Standing standing[] = {
      {"a file", [](const std::string& p) { write_file(p, kForeign); }},
      {"a link that leads nowhere", [](const std::string& p) { ASSERT_EQ(symlink("nowhere", p.c_str()), 0); }},
      {"a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
  };
  for (const Standing& s : standing) {
    SCOPED_TRACE(s.name);
    // There from the start: refused at once, nothing made.
    s.plant(target());
    const auto before = snapshot(dir_.path());
    EXPECT_EQ(build(NewTarget::create, {"alpha"}), NEW_DICT_TARGET_EXISTS);
    EXPECT_EQ(snapshot(dir_.path()), before);
    ASSERT_EQ(system(("rm -rf " + target()).c_str()), 0);

    // Appearing while the dictionary is built: it stays, the new
    // dictionary goes.
    auto planted = snapshot(dir_.path());
    EXPECT_EQ(build(NewTarget::create, {"alpha", "beta"}, [&] {
                s.plant(target());
                planted = snapshot(dir_.path());
                planted.erase("OUT.BAK");
              }),
              NEW_DICT_TARGET_EXISTS);
    EXPECT_EQ(snapshot(dir_.path()), planted);
    ASSERT_EQ(system(("rm -rf " + target()).c_str()), 0);
  }
}

TEST_F(NewDictionaryTest, CreateOrReplaceDecidesByWhatStandsAtTheStart) {
  // Absent: created.
  ASSERT_EQ(build(NewTarget::create_or_replace, {"alpha"}), NEW_DICT_DONE);
  EXPECT_EQ(words_in(target()), 1);
  // Present: replaced, keeping its mode.
  ASSERT_EQ(chmod(target().c_str(), 0604), 0);
  ASSERT_EQ(build(NewTarget::create_or_replace, {"alpha", "beta"}), NEW_DICT_DONE);
  EXPECT_EQ(words_in(target()), 2);
  struct stat st;
  ASSERT_EQ(stat(target().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(snapshot(dir_.path()).size(), 1u);
  // Read-only: left beside it.
  ASSERT_EQ(chmod(target().c_str(), 0444), 0);
  const Bytes old = read_file(target());
  EXPECT_EQ(build(NewTarget::replace, {"gamma"}), NEW_DICT_READ_ONLY);
  EXPECT_EQ(read_file(target()), old);
  EXPECT_EQ(words_in(dir_.file("OUT.BAK")), 1);
}

TEST_F(NewDictionaryTest, WhatStandsUnderTheTemporaryNameIsLeftAlone) {
  write_file(dir_.file("TAKEN"), kForeign);
  NewDictionary nd;
  TargetFile t;
  EXPECT_EQ(begin_for(&nd, &t, target(), NewTarget::create, "TAKEN", 1, 0), NEW_DICT_CANT_CREATE);
  EXPECT_EQ(read_file(dir_.file("TAKEN")), kForeign);
  EXPECT_EQ(nd.dict, nullptr);
  EXPECT_EQ(begin_for(&nd, &t, target(), NewTarget::create, "", 9, 0), NEW_DICT_CANT_CREATE)
      << "a language without tables";
  target_close(&t);
  EXPECT_EQ(snapshot(dir_.path()).size(), 1u);
}

// The conversion used to remove whatever stood under its temporary name
// when it could not create the new dictionary there.
TEST_F(NewDictionaryTest, AConversionThatCannotCreateItsFileRemovesNothing) {
  LegacyFile file = write_rev4_file({"alpha", "beta"}, LegacyOptions{});
  write_file(dir_.file("USER.LEX"), file.bytes);
  write_file(dir_.file("USER.BAK"), kForeign);
  testing::internal::CaptureStdout();
  const int status = convert_and_replace(Detection{Revision::rev4, 1}, dir_.file("USER.LEX"), dir_.file("USER.BAK"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 4);
  EXPECT_EQ(out, "can't create the new dictionary; the file is unchanged\n");
  EXPECT_EQ(read_file(dir_.file("USER.BAK")), kForeign);
  EXPECT_EQ(read_file(dir_.file("USER.LEX")), file.bytes);
}

TEST_F(NewDictionaryTest, ALinkNeverReplacesEither) {
  write_file(dir_.file("from"), {'n', 'e', 'w'});
  write_file(dir_.file("to"), kForeign);
  EXPECT_EQ(file_link_new(dir_.file("from").c_str(), dir_.file("to").c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(dir_.file("to")), kForeign);
  EXPECT_EQ(read_file(dir_.file("from")), Bytes({'n', 'e', 'w'}));
  EXPECT_EQ(file_link_new(dir_.file("from").c_str(), dir_.file("free").c_str()), 0);
  EXPECT_EQ(read_file(dir_.file("free")), Bytes({'n', 'e', 'w'}));
  EXPECT_FALSE(exists(dir_.file("from")));
}

// Every file operation of a small build, failed in turn (once, for good, a
// short transfer, a full disk): the target is what it was, or it holds the
// whole new dictionary; and no temporary file stays, unless the fault also
// refused its removal.
TEST_F(NewDictionaryTest, EveryOperationOfABuildFailsInTurn) {
  const std::vector<std::string> words = sample_words(400, false);
  ASSERT_EQ(build(NewTarget::create, words), NEW_DICT_DONE);
  const int32_t all_words = words_in(target());
  ASSERT_GT(all_words, 300);
  for (NewTarget kind : {NewTarget::create, NewTarget::replace}) {
    for (const SweepFault& k : SWEEP_FAULTS) {
      long completed_at = 0;
      for (long n = 1; n < 10000 && completed_at == 0; n++) {
        SCOPED_TRACE((kind == NewTarget::create ? std::string("create") : std::string("replace")) + " mask " +
                     std::to_string(k.mask) + " kind " + std::to_string(k.kind) + " at operation " +
                     std::to_string(n));
        TempDir dir;
        const std::string out = dir.file("OUT.LEX");
        const Bytes previous = {'o', 'l', 'd'};
        if (kind == NewTarget::replace) write_file(out, previous);
        conversion_reset();
        block_file_fault_arm(k.mask, n, k.kind);
        const int status = build_at(out, kind, words);
        if (!block_file_fault_fired()) completed_at = n;
        block_file_fault_disarm();
        conversion_reset();
        if (status == NEW_DICT_DONE) {
          EXPECT_EQ(words_in(out), all_words);
          EXPECT_EQ(snapshot(dir.path()).size(), 1u);
        } else {
          EXPECT_NE(completed_at, n) << "a build without a fault failed";
          if (kind == NewTarget::replace) {
            EXPECT_EQ(read_file(out), previous);
          } else {
            EXPECT_FALSE(exists(out));
          }
          const size_t others = snapshot(dir.path()).size() - (kind == NewTarget::replace ? 1 : 0);
          if (k.kind != FAULT_STICKY) {
            EXPECT_EQ(others, 0u) << "a temporary file was left";
          }
        }
        if (testing::Test::HasFailure()) return;
      }
      // The sweep went through a whole build: blocks written, read back,
      // synced and renamed.
      EXPECT_GT(completed_at, k.mask == FAULT_ALL ? 10 : 3);
    }
  }
}

}  // namespace
