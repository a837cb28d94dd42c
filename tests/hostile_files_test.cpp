// Sources and directories that fight back: a source that is a directory, a
// FIFO or a symbolic link, a directory the user cannot write, a file system
// that fills up during the conversion, and two source words that become one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dictionary/rev5_check.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"

namespace {

const std::string kProgress = "conversion to revision 5 custom dictionary in progress ...\n";
constexpr int kNobody = 65534;

LegacyFile small_rev4() {
  LegacyFile file = write_rev4_file({"alpha", "beta", "gamma"}, LegacyOptions{});
  EXPECT_TRUE(file.ok);
  return file;
}

TEST(HostileFiles, ASourceThatIsNoRegularFileCannotBeOpened) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("DIR.LEX").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("FIFO.LEX").c_str(), 0644), 0);
  for (const char* name : {"DIR.LEX", "FIFO.LEX"}) {
    SCOPED_TRACE(name);
    auto before = snapshot(dir.path());
    RunResult r = run_program(TARNCONV_EXE, {name}, dir.path());
    EXPECT_EQ(r.out, std::string("can't open\n") + name + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

TEST(HostileFiles, ASymbolicLinkLeadsTheConversionToItsTarget) {
  TempDir dir;
  LegacyFile file = small_rev4();
  write_file(dir.file("real.lex"), file.bytes);
  ASSERT_EQ(symlink("real.lex", dir.file("USER.LEX").c_str()), 0);
  RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir.path());
  EXPECT_EQ(r.status, 0);
  struct stat st;
  ASSERT_EQ(lstat(dir.file("USER.LEX").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it is";
  EXPECT_EQ(rev5_check_file(dir.file("real.lex").c_str(), 1, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr), 3);
}

TEST(HostileFiles, ADirectoryWithoutWritePermissionKeepsTheSource) {
  TempDir dir;
  const std::string sub = dir.file("ro");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  LegacyFile file = small_rev4();
  write_file(sub + "/USER.LEX", file.bytes);
  ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // Root writes anywhere: run as an ordinary user where we are root.
  const int uid = geteuid() == 0 ? kNobody : -1;
  RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, sub, uid);
  if (r.status == 127) GTEST_SKIP() << "cannot run the converter as an ordinary user here";
  EXPECT_EQ(r.out, "custom dictionary was revision 4\n" + kProgress +
                       "can't create the new dictionary; the file is unchanged\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(read_file(sub + "/USER.LEX"), file.bytes);
  EXPECT_EQ(snapshot(sub).size(), 1u);
  chmod(sub.c_str(), 0755);
}

TEST(HostileFiles, AFileSystemThatFillsUpKeepsTheSource) {
  TempDir dir;
  const std::string mnt = dir.file("small");
  ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
  LegacyFile file = write_rev4_file(sample_words(30000, false), LegacyOptions{});
  ASSERT_TRUE(file.ok);
  // Room for the source and half of it again: the converted dictionary,
  // larger than its source, runs out of space while it is written back.
  // Not world-writable: a root-owned file there is root's to convert.
  const std::string size =
      "mode=0755,size=" + std::to_string((file.bytes.size() * 3 / 2 / 4096 + 1) * 4) + "k";
  if (mount("tarnconv-test", mnt.c_str(), "tmpfs", 0, size.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << strerror(errno);
  }
  write_file(mnt + "/USER.LEX", file.bytes);
  RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, mnt);
  Bytes after = read_file(mnt + "/USER.LEX");
  auto listing = snapshot(mnt);
  umount(mnt.c_str());
  EXPECT_EQ(r.out, "custom dictionary was revision 4\n" + kProgress +
                       "can't write the new dictionary; the file is unchanged\n");
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(after, file.bytes);
  EXPECT_EQ(listing.size(), 1u);
}

// Two entries of a revision 4 file that spell one word in different codes
// (as an older writer could choose by sound) and differ in case classify
// alike: they become one entry with the flags of the one read last.
TEST(HostileFiles, TwoWordsThatClassifyAlikeBecomeOne) {
  LegacyFile file = write_rev4_file({"cat", "Kat", "dog"}, LegacyOptions{});
  ASSERT_TRUE(file.ok);
  std::string kat;
  uint16_t flags = 0;
  ASSERT_TRUE(rev4_encode_word("Kat", &kat, &flags));
  std::string bytes(file.bytes.begin(), file.bytes.end());
  size_t at = bytes.find(kat);
  ASSERT_NE(at, std::string::npos);
  // The code of 'k' becomes a code of 'c' that "cat" does not use, so the
  // entry still sorts after "cat" (its key bytes are still k's).
  std::string cat;
  ASSERT_TRUE(rev4_encode_word("cat", &cat, &flags));
  const uint8_t other_c = static_cast<uint8_t>(cat[2]) == 16 ? 17 : 16;
  file.bytes[at + 2] = other_c;

  TempDir dir;
  write_file(dir.file("USER.LEX"), file.bytes);
  RunResult r = run_program(TARNCONV_EXE, {"USER.LEX"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  struct Words {
    std::vector<int16_t> values;
  } words;
  auto visit = [](void* context, const uint8_t*, int, int16_t value) {
    static_cast<Words*>(context)->values.push_back(value);
  };
  ASSERT_EQ(rev5_check_file(dir.file("USER.LEX").c_str(), 1, REV5_CHECK_WRITTEN, nullptr, visit, &words), 2);
  // "cat" and "dog" remain; cat carries the capital of "Cat", read last.
  std::sort(words.values.begin(), words.values.end());
  EXPECT_EQ(words.values, (std::vector<int16_t>{1, 2}));
}

}  // namespace
