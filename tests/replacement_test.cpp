// What stands beside a dictionary and who owns it: the files around the
// source are never touched, the temporary name gives way to whatever holds
// it, names of any length work, the converted file keeps its owner and
// every mode bit, and a dictionary reached through a link is converted
// where it lies.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "dictionary/rev5_check.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"

namespace {

const std::string kRev4Lines =
    "custom dictionary was revision 4\nconversion to revision 5 custom dictionary in progress ...\n";
const std::string kComplete = "conversion complete\n";
constexpr int kNobody = 65534;

const LegacyFile& small_rev4() {
  static const LegacyFile file = write_rev4_file({"alpha", "beta", "gamma"}, LegacyOptions{});
  return file;
}

// Whether `path` is a revision 5 dictionary of language 1 holding the three
// words of small_rev4.
bool converted(const std::string& path) {
  return rev5_check_file(path.c_str(), 1, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr) == 3;
}

struct StandingCase {
  const char* name;
  std::function<void(const TempDir&)> plant;  // puts something under USER.BAK (and more)
  const char* used;                            // the name the new file is built under
};

const StandingCase kStanding[] = {
    {"a user's backup copy", [](const TempDir& d) { write_file(d.file("USER.BAK"), {'b', 'a', 'c', 'k', '\n'}); },
     "USER.BAK.1"},
    {"the empty file of an earlier refused run", [](const TempDir& d) { write_file(d.file("USER.BAK"), {}); },
     "USER.BAK.1"},
    {"a directory", [](const TempDir& d) { ASSERT_EQ(mkdir(d.file("USER.BAK").c_str(), 0755), 0); },
     "USER.BAK.1"},
    {"a link that leads nowhere",
     [](const TempDir& d) { ASSERT_EQ(symlink("nowhere", d.file("USER.BAK").c_str()), 0); }, "USER.BAK.1"},
    {"two backups",
     [](const TempDir& d) {
       write_file(d.file("USER.BAK"), {'1'});
       write_file(d.file("USER.BAK.1"), {'2'});
     },
     "USER.BAK.2"},
};

TEST(TemporaryName, WhatStandsUnderItIsLeftAlone) {
  for (const StandingCase& c : kStanding) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("USER.LEX"), small_rev4().bytes);
    c.plant(dir);
    auto before = snapshot(dir.path());
    before.erase("USER.LEX");
    RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir.path());
    EXPECT_EQ(r.out, kRev4Lines + kComplete);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(converted(dir.file("USER.LEX")));
    auto after = snapshot(dir.path());
    after.erase("USER.LEX");
    EXPECT_EQ(after, before) << "a file beside the dictionary changed, or one was left";

    // A read-only source leaves the converted file under the name used,
    // and says which.
    TempDir ro;
    write_file(ro.file("USER.LEX"), small_rev4().bytes);
    ASSERT_EQ(chmod(ro.file("USER.LEX").c_str(), 0444), 0);
    c.plant(ro);
    r = run_program(TARNCONV_EXE, {"USER.LEX"}, ro.path());
    EXPECT_EQ(r.out, kRev4Lines + "the file is read-only; the converted dictionary is left as " + c.used + "\n");
    EXPECT_EQ(r.status, 8);
    EXPECT_TRUE(converted(ro.file(c.used)));
    EXPECT_EQ(read_file(ro.file("USER.LEX")), small_rev4().bytes);
  }
}

TEST(TemporaryName, TheAlternativeNameGivesWayToo) {
  TempDir dir;
  write_file(dir.file("USER.BAK"), small_rev4().bytes);
  write_file(dir.file("USER.$$$"), {'k', 'e', 'e', 'p'});
  RunResult r = run_program(TARNCONV_EXE, {"USER.BAK"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(converted(dir.file("USER.BAK")));
  EXPECT_EQ(read_file(dir.file("USER.$$$")), Bytes({'k', 'e', 'e', 'p'}));
  EXPECT_EQ(snapshot(dir.path()).size(), 2u);
}

TEST(TemporaryName, NamesTooLongToLengthenGetAShortOne) {
  // The longest names a file system takes: its BAK name would be longer.
  const std::string names[] = {std::string(252, 'u'), std::string(252, 'u') + ".L", std::string(255, 'v')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    TempDir dir;
    write_file(dir.file(name), small_rev4().bytes);
    RunResult r = run_program(TARNCONV_EXE, {name}, dir.path());
    EXPECT_EQ(r.out, kRev4Lines + kComplete);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(converted(dir.file(name)));
    EXPECT_EQ(snapshot(dir.path()).size(), 1u);

    ASSERT_EQ(chmod(dir.file(name).c_str(), 0444), 0);
    write_file(dir.file("tarnconv-1.BAK"), {'x'});
    write_file(dir.file(name), small_rev4().bytes);
    r = run_program(TARNCONV_EXE, {name}, dir.path());
    EXPECT_EQ(r.out, kRev4Lines + "the file is read-only; the converted dictionary is left as tarnconv-2.BAK\n");
    EXPECT_TRUE(converted(dir.file("tarnconv-2.BAK")));
    EXPECT_EQ(read_file(dir.file("tarnconv-1.BAK")), Bytes({'x'}));
  }
}

struct stat stat_of(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(Ownership, AUsersFileStaysTheUsersWithEveryModeBit) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const int modes[] = {0644, 0600, 04755, 02640, 01666, 07777};
  for (int mode : modes) {
    SCOPED_TRACE(mode);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string source = dir.file("OWN.LEX");
    write_file(source, small_rev4().bytes);
    ASSERT_EQ(chown(source.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(source.c_str(), static_cast<mode_t>(mode)), 0);
    RunResult r = run_program(TARNCONV_EXE, {"OWN.LEX"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(converted(source));
    struct stat st = stat_of(source);
    EXPECT_EQ(st.st_uid, static_cast<uid_t>(kNobody));
    EXPECT_EQ(st.st_gid, static_cast<gid_t>(kNobody));
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode));
  }

  // The user can still change their own dictionary.
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  write_file(dir.file("OWN.LEX"), small_rev4().bytes);
  ASSERT_EQ(chown(dir.file("OWN.LEX").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(dir.file("OWN.LEX").c_str(), 0600), 0);
  ASSERT_EQ(run_program(TARNCONV_EXE, {"OWN.LEX"}, dir.path()).status, 0);
  RunResult as_user = run_program("/usr/bin/test", {"-w", "OWN.LEX"}, dir.path(), kNobody);
  if (as_user.status == 127) GTEST_SKIP() << "cannot run a program as an ordinary user here";
  EXPECT_EQ(as_user.status, 0) << "the user lost write access to their dictionary";
}

TEST(Ownership, TheFileLeftBesideAReadOnlySourceHasItsOwnerAndBits) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string source = dir.file("OWN.LEX");
  write_file(source, small_rev4().bytes);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(source.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(source.c_str(), 0444), 0);
  RunResult r = run_program(TARNCONV_EXE, {"OWN.LEX"}, dir.path());
  EXPECT_EQ(r.status, 8);
  struct stat st = stat_of(dir.file("OWN.BAK"));
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  if (root) {
    EXPECT_EQ(st.st_uid, static_cast<uid_t>(kNobody));
  }
}

TEST(Ownership, AnOrdinaryUserConvertsTheirOwnFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up a second user's files";
  TempDir dir;
  ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  write_file(dir.file("OWN.LEX"), small_rev4().bytes);
  ASSERT_EQ(chown(dir.file("OWN.LEX").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(dir.file("OWN.LEX").c_str(), 0640), 0);
  RunResult r = run_program(TARNCONV_EXE, {"OWN.LEX"}, dir.path(), kNobody);
  if (r.status == 127) GTEST_SKIP() << "cannot run the converter as an ordinary user here";
  EXPECT_EQ(r.out, kRev4Lines + kComplete);
  struct stat st = stat_of(dir.file("OWN.LEX"));
  EXPECT_EQ(st.st_uid, static_cast<uid_t>(kNobody));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Links, ADictionaryLinkedFromAnotherFolderIsConvertedWhereItLies) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("home").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("synced").c_str(), 0755), 0);
  write_file(dir.file("synced/user.lex"), small_rev4().bytes);
  write_file(dir.file("synced/user.BAK"), {'m', 'i', 'n', 'e'});
  ASSERT_EQ(symlink("../synced/user.lex", dir.file("home/USER.LEX").c_str()), 0);
  // A link to the link: followed to the end.
  ASSERT_EQ(symlink("USER.LEX", dir.file("home/AGAIN.LEX").c_str()), 0);
  RunResult r = run_program(TARNCONV_EXE, {"AGAIN.LEX"}, dir.file("home"));
  EXPECT_EQ(r.out, kRev4Lines + kComplete);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(converted(dir.file("synced/user.lex")));
  EXPECT_EQ(read_file(dir.file("synced/user.BAK")), Bytes({'m', 'i', 'n', 'e'}));
  auto home = snapshot(dir.file("home"));
  EXPECT_EQ(home.size(), 2u) << "nothing is built beside the link";
  EXPECT_EQ(home["USER.LEX"], Bytes({'<', 'l', 'i', 'n', 'k', '>'}));
  EXPECT_EQ(snapshot(dir.file("synced")).size(), 2u);

  // The name in the message is the file actually left.
  write_file(dir.file("synced/user.lex"), small_rev4().bytes);
  ASSERT_EQ(chmod(dir.file("synced/user.lex").c_str(), 0444), 0);
  r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir.file("home"));
  EXPECT_EQ(r.status, 8);
  const std::string left = r.out.substr(r.out.rfind(' ') + 1, r.out.size() - r.out.rfind(' ') - 2);
  EXPECT_EQ(left.substr(left.rfind('/') + 1), "user.BAK.1");
  EXPECT_TRUE(converted(left));
}

TEST(Links, ALinkThatLeadsNowhereCannotBeOpened) {
  TempDir dir;
  ASSERT_EQ(symlink("gone.lex", dir.file("USER.LEX").c_str()), 0);
  auto before = snapshot(dir.path());
  RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir.path());
  EXPECT_EQ(r.out, "can't open\nUSER.LEX\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
