// Resolving a dictionary's name: links in and at the end of the path, what
// is not a regular file, the lock and the file that replaced the locked one,
// and, as root, whose rights the work takes and which files it refuses.
// Cases that take another user's rights run in a forked child, since the
// switch is for good.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "driver/target_file.h"
#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"

namespace {

constexpr uid_t ANN = 40101;
constexpr uid_t BOB = 40102;

const Bytes kWords = {'w', 'o', 'r', 'd', 's'};

// Runs `body` in a child and returns what it exits with (-1 when killed).
int in_child(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Opened {
  int status;
  TargetFile target;
};

Opened open_with(const std::string& path, TargetOptions options = TargetOptions()) {
  Opened o{0, TargetFile()};
  o.status = target_open(path, options, &o.target);
  return o;
}

TEST(TargetFileTest, LinksAndKindsOfEntry) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  write_file(dir.file("real/USER.LEX"), kWords);
  ASSERT_EQ(symlink("real", dir.file("via").c_str()), 0);
  ASSERT_EQ(symlink("real/USER.LEX", dir.file("LINK.LEX").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.file("DANGLING.LEX").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("FIFO").c_str(), 0600), 0);

  struct Case {
    const char* name;
    bool follow_link;
    int status;
    const char* shown_dir;  // relative to dir, for TARGET_OK
    const char* file_name;
  };
  const Case cases[] = {
      {"real/USER.LEX", true, TARGET_OK, "real/", "USER.LEX"},
      {"via/USER.LEX", true, TARGET_OK, "real/", "USER.LEX"},
      {"LINK.LEX", true, TARGET_OK, "real/", "USER.LEX"},
      {"LINK.LEX", false, TARGET_NOT_REGULAR, "", ""},
      {"DANGLING.LEX", true, TARGET_CANT_OPEN, "", ""},
      {"FIFO", true, TARGET_NOT_REGULAR, "", ""},
      {"real", true, TARGET_NOT_REGULAR, "", ""},
      {"real/", true, TARGET_NOT_REGULAR, "", ""},
      {"missing/USER.LEX", true, TARGET_CANT_OPEN, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.follow_link ? " followed" : " not followed"));
    TargetOptions options;
    options.follow_link = c.follow_link;
    Opened o = open_with(dir.file(c.name), options);
    EXPECT_EQ(o.status, c.status);
    if (c.status == TARGET_OK) {
      EXPECT_EQ(o.target.place.shown_dir, dir.path() + "/" + c.shown_dir);
      EXPECT_EQ(o.target.place.name, c.file_name);
      EXPECT_TRUE(S_ISREG(o.target.st.st_mode));
      char buffer[8] = {};
      EXPECT_EQ(pread(o.target.fd, buffer, sizeof buffer, 0), 5);
    } else {
      EXPECT_EQ(o.target.fd, -1);
    }
    target_close(&o.target);
  }
}

TEST(TargetFileTest, AnAbsentFileKeepsItsPlaceWhenAllowed) {
  TempDir dir;
  TargetOptions options;
  options.may_be_absent = true;
  Opened o = open_with(dir.file("NEW.LEX"), options);
  EXPECT_EQ(o.status, TARGET_ABSENT);
  EXPECT_GE(o.target.place.directory, 0);
  EXPECT_EQ(o.target.place.name, "NEW.LEX");
  EXPECT_TRUE(target_still_named(o.target)) << "nothing stands there";
  write_file(dir.file("NEW.LEX"), kWords);
  EXPECT_FALSE(target_still_named(o.target)) << "something appeared";
  target_close(&o.target);
}

// The descriptor stays with the file it opened, whatever happens to the
// names afterwards; the name check tells when the name has moved on.
TEST(TargetFileTest, TheDescriptorOutlivesARenamedWay) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
  write_file(dir.file("a/USER.LEX"), kWords);
  Opened o = open_with(dir.file("a/USER.LEX"));
  ASSERT_EQ(o.status, TARGET_OK);
  ASSERT_EQ(rename(dir.file("a").c_str(), dir.file("b").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
  write_file(dir.file("a/USER.LEX"), {'o', 't', 'h', 'e', 'r'});
  EXPECT_TRUE(target_still_named(o.target)) << "the directory descriptor followed the rename";
  struct stat st;
  ASSERT_EQ(fstatat(o.target.place.directory, "USER.LEX", &st, 0), 0);
  EXPECT_EQ(st.st_ino, o.target.st.st_ino);
  write_file(dir.file("b/USER.LEX.new"), kWords);
  ASSERT_EQ(rename(dir.file("b/USER.LEX.new").c_str(), dir.file("b/USER.LEX").c_str()), 0);
  EXPECT_FALSE(target_still_named(o.target)) << "the name now leads to another file";
  target_close(&o.target);
}

TEST(TargetFileTest, ALockHeldElsewhereIsWaitedForThenRefused) {
  TempDir dir;
  write_file(dir.file("USER.LEX"), kWords);
  const int holder = open(dir.file("USER.LEX").c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  TargetOptions options;
  options.lock = true;
  options.wait_seconds = 0.2;
  Opened o = open_with(dir.file("USER.LEX"), options);
  EXPECT_EQ(o.status, TARGET_IN_USE);
  target_close(&o.target);
  close(holder);
  o = open_with(dir.file("USER.LEX"), options);
  EXPECT_EQ(o.status, TARGET_OK);
  EXPECT_TRUE(o.target.locked);
  // A second writer now waits for this one.
  const int other = open(dir.file("USER.LEX").c_str(), O_RDONLY);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1);
  close(other);
  target_close(&o.target);
}

// A writer that waited while the file was replaced locks the new file.
TEST(TargetFileTest, TheLockIsOnTheFileTheNameLeadsTo) {
  TempDir dir;
  write_file(dir.file("USER.LEX"), kWords);
  const int holder = open(dir.file("USER.LEX").c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const pid_t replacer = fork();
  if (replacer == 0) {
    usleep(150 * 1000);
    write_file(dir.file("NEW"), {'n', 'e', 'w'});
    rename(dir.file("NEW").c_str(), dir.file("USER.LEX").c_str());
    _exit(0);
  }
  TargetOptions options;
  options.lock = true;
  options.wait_seconds = 5;
  Opened o = open_with(dir.file("USER.LEX"), options);
  waitpid(replacer, nullptr, 0);
  close(holder);
  ASSERT_EQ(o.status, TARGET_OK);
  EXPECT_EQ(o.target.st.st_size, 3) << "the replaced file was locked";
  EXPECT_TRUE(target_still_named(o.target));
  target_close(&o.target);
}

class TargetFileAsRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  }

  std::string make_dir(const std::string& name, uid_t owner, mode_t mode) {
    const std::string path = dir_.file(name);
    EXPECT_EQ(mkdir(path.c_str(), mode), 0);
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }

  std::string make_file(const std::string& name, uid_t owner) {
    const std::string path = dir_.file(name);
    write_file(path, kWords);
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
    return path;
  }

  TempDir dir_;
};

// What the child reports: the status, and whose rights it ended with.
int outcome(const std::string& path, uid_t* acting) {
  Opened o = open_with(path);
  *acting = geteuid();
  target_close(&o.target);
  return o.status;
}

TEST_F(TargetFileAsRootTest, TheRightsOfWhoeverControlsTheWay) {
  make_dir("ann", ANN, 0755);
  make_file("ann/USER.LEX", ANN);
  make_file("ann/ROOT.LEX", 0);
  make_file("ann/BOB.LEX", BOB);
  make_dir("shared", 0, 01777);
  make_file("shared/ANN.LEX", ANN);
  make_file("shared/ROOT.LEX", 0);
  make_dir("root", 0, 0700);
  make_file("root/ROOT.LEX", 0);
  ASSERT_EQ(symlink(dir_.file("root/ROOT.LEX").c_str(), dir_.file("ann/LINK.LEX").c_str()), 0);
  ASSERT_EQ(lchown(dir_.file("ann/LINK.LEX").c_str(), ANN, ANN), 0);

  struct Case {
    const char* name;
    int status;
    uid_t acting;
  };
  const Case cases[] = {
      {"ann/USER.LEX", TARGET_OK, ANN},
      {"ann/ROOT.LEX", TARGET_REFUSED, ANN},
      {"ann/BOB.LEX", TARGET_REFUSED, ANN},
      {"shared/ANN.LEX", TARGET_OK, ANN},
      {"shared/ROOT.LEX", TARGET_REFUSED, 0},
      {"root/ROOT.LEX", TARGET_OK, 0},
      // Her link to root's file is followed with her rights, which cannot
      // reach into root's directory.
      {"ann/LINK.LEX", TARGET_CANT_OPEN, ANN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int result = in_child([&] {
      uid_t acting = 99;
      const int status = outcome(dir_.file(c.name), &acting);
      return status * 16 + (acting == c.acting ? 1 : 0);
    });
    EXPECT_EQ(result / 16, c.status);
    EXPECT_EQ(result % 16, 1) << "not the rights of uid " << c.acting;
  }
}

TEST_F(TargetFileAsRootTest, RefusalsSayWhoseFileInWhoseDirectory) {
  make_dir("ann", ANN, 0755);
  make_file("ann/ROOT.LEX", 0);
  const int matched = in_child([&] {
    Opened o = open_with(dir_.file("ann/ROOT.LEX"));
    const bool ok = o.status == TARGET_REFUSED && o.target.why == "owned by root in a directory uid 40101 controls";
    target_close(&o.target);
    return ok ? 0 : 1;
  });
  EXPECT_EQ(matched, 0);
}

// The owner, group and bits of a user's file are kept with her rights; a
// group her rights cannot give the new file leaves the file as it was.
TEST_F(TargetFileAsRootTest, AUsersFileKeepsItsGroupOrStaysAsItWas) {
  constexpr gid_t OTHER_GROUP = 40199;
  make_dir("ann", ANN, 0755);
  make_dir("ann/sub", ANN, 0755);
  const LegacyFile rev4 = write_rev4_file({"alpha", "beta", "gamma"});
  ASSERT_TRUE(rev4.ok);
  struct Case {
    const char* name;
    int status;  // tarnconv's
    bool converted;
  };
  // A uid without an account works with the group of her own file where
  // she is first met in its directory; one directory further down, only
  // with her directory's group, which cannot give the file another.
  const Case cases[] = {
      {"ann/USER.LEX", 0, true},
      {"ann/sub/USER.LEX", 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(c.name);
    write_file(path, rev4.bytes);
    ASSERT_EQ(chown(path.c_str(), ANN, OTHER_GROUP), 0);
    ASSERT_EQ(chmod(path.c_str(), 02640), 0);
    const RunResult r = run_program(TARNCONV_EXE, {path});
    EXPECT_EQ(r.status, c.status) << r.out;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ANN);
    EXPECT_EQ(st.st_gid, OTHER_GROUP);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    if (c.converted) {
      EXPECT_NE(read_file(path), rev4.bytes);
    } else {
      EXPECT_EQ(read_file(path), rev4.bytes);
      EXPECT_NE(r.out.find("can't replace the file; it is unchanged"), std::string::npos) << r.out;
    }
    const std::string dir = path.substr(0, path.rfind('/'));
    for (const auto& [name, bytes] : snapshot(dir)) {
      EXPECT_TRUE(name == "USER.LEX" || name == "sub") << name << " was left beside it";
    }
  }
}

}  // namespace
