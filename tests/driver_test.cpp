// The driver's front half: header detection, the temporary name, and the
// command-line paths that convert nothing (their lines, statuses, and that
// no file is created or changed).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "driver/detect.h"
#include "support/test_files.h"

namespace {

// A file image: `size` zero bytes with some bytes set.
Bytes image(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> set) {
  // Each offset in `set` must be below `size`, since the indexing is not bounds-checked. If an
  // offset is given twice, the later value stands.
  Bytes b(size, 0);
  for (auto [at, value] : set) b[at] = value;
  return b;
}

// Goes through a real file because detection works on an open BlockFile, not on memory. Each call
// has its own TempDir, so no case sees another's bytes.
Detection detect_bytes(const Bytes& bytes) {
  TempDir dir;
  write_file(dir.file("f"), bytes);
  BlockFile* f = block_file_open(dir.file("f").c_str(), OPEN_READ);
  EXPECT_NE(f, nullptr);
  Detection d = detect_revision(f);
  block_file_close(f);
  return d;
}

TEST(DetectRevision, HeaderCases) {
  struct Case {
    const char* name;
    Bytes bytes;
    Revision revision;
    int16_t language;
  };
  // For the revision 3 family, FF FF at file bytes 514-515 or 516-517 means 3.0, and anything else
  // there means 3.1. In a 515-byte file with FF at 514, the second read puts that FF into header
  // byte 2, and byte 3 keeps its FF from the first read; the pair reads as FF FF, hence 3.0.
  // Without the FF at 514, byte 2 becomes 0 and the result is 3.1. The language is 1 for revision
  // 3, byte 0 itself for revision 4, and byte 1 for revision 5.
  const Case cases[] = {
      {"empty file", {}, Revision::unidentified, 0},
      {"3 bytes", {0x01, 0x00, 0x00}, Revision::unidentified, 0},
      {"3 bytes FF", {0x05, 0xFF, 0xFF}, Revision::unidentified, 0},
      {"rev3 family beats rev5: 05 04 FF FF", {0x05, 0x04, 0xFF, 0xFF}, Revision::rev3_0, 1},
      {"4-byte rev3 is 3.0", {0x00, 0x00, 0xFF, 0xFF}, Revision::rev3_0, 1},
      {"514-byte rev3 is 3.0", image(514, {{2, 0xFF}, {3, 0xFF}}), Revision::rev3_0, 1},
      {"block with zeros at 514-517 is 3.1", image(1024, {{2, 0xFF}, {3, 0xFF}}), Revision::rev3_1, 1},
      {"FF FF at 514", image(1024, {{2, 0xFF}, {3, 0xFF}, {514, 0xFF}, {515, 0xFF}}), Revision::rev3_0, 1},
      {"FF FF at 516", image(1024, {{2, 0xFF}, {3, 0xFF}, {516, 0xFF}, {517, 0xFF}}), Revision::rev3_0, 1},
      {"FF at 514 and 517 only", image(1024, {{2, 0xFF}, {3, 0xFF}, {514, 0xFF}, {517, 0xFF}}), Revision::rev3_1, 1},
      // 515 bytes: the second read gets file bytes 512-514 into header bytes
      // 0-2; header byte 3 still holds file byte 3 (FF).
      {"515 bytes, mixed reads", image(515, {{2, 0xFF}, {3, 0xFF}}), Revision::rev3_1, 1},
      {"515 bytes, FF at 514 and first read's FF at 3", image(515, {{2, 0xFF}, {3, 0xFF}, {514, 0xFF}}),
       Revision::rev3_0, 1},
      {"515 bytes, first read's FF FF at 4-5", image(515, {{2, 0xFF}, {3, 0xFF}, {4, 0xFF}, {5, 0xFF}}),
       Revision::rev3_0, 1},
      {"521 bytes, FF FF at 516-517 from file", image(521, {{2, 0xFF}, {3, 0xFF}, {516, 0xFF}, {517, 0xFF}}),
       Revision::rev3_0, 1},
      {"rev4 language 1", image(1024, {{0, 1}}), Revision::rev4, 1},
      {"rev4 language 2", image(1024, {{0, 2}}), Revision::rev4, 2},
      {"rev4 language 3", image(4, {{0, 3}}), Revision::rev4, 3},
      {"rev4 with FF at 2 only", image(1024, {{0, 1}, {2, 0xFF}}), Revision::rev4, 1},
      {"rev5 language 4", image(1024, {{0, 5}, {1, 4}}), Revision::rev5, 4},
      {"rev5 language 1", image(1024, {{0, 5}, {1, 1}}), Revision::rev5, 1},
      {"byte 0 = 0", image(1024, {}), Revision::unidentified, 0},
      {"byte 0 = 4", image(1024, {{0, 4}}), Revision::unidentified, 0},
      {"byte 0 = 6", image(1024, {{0, 6}}), Revision::unidentified, 0},
      {"byte 0 = 0xFF", image(1024, {{0, 0xFF}}), Revision::unidentified, 0},
  };
  for (const Case& c : cases) {
    Detection d = detect_bytes(c.bytes);
    EXPECT_EQ(d.revision, c.revision) << c.name;
    EXPECT_EQ(d.source_language, c.language) << c.name;
  }
}

// Only what follows the last dot of the final path component is replaced, so the dot in
// "dir.d/USER" does not count and .BAK is appended. A source already ending in .BAK, in any letter
// case, gets .$$$ instead, as its own name would otherwise come back. The whole extension must
// match: "USER.BAKE" still gives "USER.BAK".
TEST(TemporaryName, IsBuiltBesideTheSource) {
  struct Case {
    std::string source;
    std::string temporary;
  };
  // Two 200-character components stay under the usual 255-byte limit for one name, while the whole
  // source path comes to 407 characters, so a result cut to a short fixed length would show.
  const std::string long_dir(200, 'd');
  const Case cases[] = {
      {"USER.LEX", "USER.BAK"},
      {"D:\\LEX\\USER.LEX", "D:\\LEX\\USER.BAK"},
      {"/abs/path/user.lex", "/abs/path/user.BAK"},
      {"a.b.c", "a.b.BAK"},
      {"USER", "USER.BAK"},
      {"USER.", "USER.BAK"},
      {"dir.d/USER", "dir.d/USER.BAK"},
      {"./USER", "./USER.BAK"},
      {long_dir + ".x/" + long_dir + ".lex", long_dir + ".x/" + long_dir + ".BAK"},
      {"USER.BAK", "USER.$$$"},
      {"user.bak", "user.$$$"},
      {"dir/USER.Bak", "dir/USER.$$$"},
      {"USER.BAKE", "USER.BAK"},
  };
  for (const Case& c : cases) EXPECT_EQ(temporary_name_for(c.source), c.temporary) << c.source;
}

TEST(TemporaryName, ANameLeadingToTheSourceIsNotUsed) {
  TempDir dir;
  write_file(dir.file("USER.LEX"), {1, 0, 0, 0});
  // The link target is relative, so it resolves within the link's own directory and leads back to
  // the source.
  ASSERT_EQ(symlink("USER.LEX", dir.file("USER.BAK").c_str()), 0);
  EXPECT_EQ(temporary_name_for(dir.file("USER.LEX")), dir.file("USER.$$$"));

  write_file(dir.file("WORDS.DIC"), {1, 0, 0, 0});
  // Hard links share the source's inode, so comparing path text alone would not reveal them. With
  // both candidate names taken this way, the empty string reports that there is no usable name.
  ASSERT_EQ(link(dir.file("WORDS.DIC").c_str(), dir.file("WORDS.BAK").c_str()), 0);
  ASSERT_EQ(link(dir.file("WORDS.DIC").c_str(), dir.file("WORDS.$$$").c_str()), 0);
  EXPECT_EQ(temporary_name_for(dir.file("WORDS.DIC")), "");
}

// ---- The executable --------------------------------------------------------

struct CliCase {
  const char* name;
  std::vector<std::string> args;  // "@" is replaced by the sample file's path
  Bytes content;                  // the sample file, when `file` is set
  // Kept apart from `content` because an empty sample file and no file at all are different cases,
  // with statuses 3 and 2.
  bool file;
  std::string out;
  int status;
};

const std::string kNotDict = "can't identify the file (not a custom dictionary file)\n";

TEST(DriverCommandLine, PathsThatConvertNothing) {
  // The argument count is checked before the file is looked at: two arguments naming a real
  // dictionary still give the usage line and status 1. Revisions 3.0 and 5 are reported with
  // status 0, because being left unconverted is not a failure.
  const CliCase cases[] = {
      {"no argument", {}, {}, false, "usage:  tarnconv tarnfile\n", 1},
      {"two arguments", {"a", "b"}, {}, false, "usage:  tarnconv tarnfile\n", 1},
      {"two arguments, real file", {"@", "@"}, {1, 0, 0, 0}, true, "usage:  tarnconv tarnfile\n", 1},
      {"missing file", {"NOPE.LEX"}, {}, false, "can't open\nNOPE.LEX\n", 2},
      {"empty file", {"@"}, {}, true, kNotDict, 3},
      {"3-byte file", {"@"}, {5, 4, 0}, true, kNotDict, 3},
      {"unidentified", {"@"}, image(1024, {{0, 4}}), true, kNotDict, 3},
      {"revision 3.0", {"@"}, image(1024, {{2, 0xFF}, {3, 0xFF}, {514, 0xFF}, {515, 0xFF}}), true,
       "custom dictionary was revision 3.0\n", 0},
      {"short revision 3.0", {"@"}, {0x05, 0x04, 0xFF, 0xFF}, true, "custom dictionary was revision 3.0\n", 0},
      {"revision 5, language 1", {"@"}, image(1024, {{0, 5}, {1, 1}}), true, "custom dictionary is revision 5\n", 0},
      {"revision 5, language 2", {"@"}, image(1024, {{0, 5}, {1, 2}}), true, "custom dictionary is revision 5\n", 0},
  };
  for (const CliCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string sample = "USER.LEX";
    if (c.file) write_file(dir.file(sample), c.content);
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(a == "@" ? sample : a);
    // Taken after the sample is written, so that a difference afterwards can only come from the
    // run.
    auto before = snapshot(dir.path());
    RunResult r = run_program(TARNCONV_EXE, args, dir.path());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// Opening a FIFO for reading normally waits for a writer, and a directory can be opened read-only
// on POSIX systems, so a plain open would not turn either away. The run must end by itself with
// status 2.
TEST(DriverCommandLine, ThingsThatAreNotFilesCannotBeOpened) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("adir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("afifo").c_str(), 0644), 0);
  for (const char* name : {"adir", "afifo"}) {
    auto before = snapshot(dir.path());
    RunResult r = run_program(TARNCONV_EXE, {name}, dir.path());
    EXPECT_EQ(r.out, std::string("can't open\n") + name + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

TEST(DriverCommandLine, LongPathsWork) {
  TempDir dir;
  std::string sub = dir.path();
  for (int i = 0; i < 4; i++) {
    // Each level adds 65 characters, and mkdir makes one level at a time. Four levels and the
    // 45-character file part give 305 beyond the temporary directory's path.
    sub += "/" + std::string(60, static_cast<char>('a' + i)) + ".dir";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  }
  std::string path = sub + "/" + std::string(40, 'w') + ".LEX";
  ASSERT_GT(path.size(), 200u);
  write_file(path, image(1024, {{0, 5}, {1, 7}}));
  RunResult r = run_program(TARNCONV_EXE, {path});
  EXPECT_EQ(r.out, "custom dictionary is revision 5\n");
  EXPECT_EQ(r.status, 0);
  // The added "x" names a file that does not exist, which shows that the error line repeats a long
  // path in full.
  RunResult missing = run_program(TARNCONV_EXE, {path + "x"});
  EXPECT_EQ(missing.out, "can't open\n" + path + "x\n");
  EXPECT_EQ(missing.status, 2);
}

}  // namespace

namespace {

// A header read that fails (not a short file) is never taken for a revision.
TEST(DetectRevision, AFailedReadIsNotAShortFile) {
  TempDir dir;
  // Revision 3 family: both reads matter.
  write_file(dir.file("f"), image(1024, {{2, 0xFF}, {3, 0xFF}}));
  // `n` picks which read fails. If a failed second read passed for a short file, the FF FF left in
  // header bytes 2-3 by the first read would make this 3.1 image look like 3.0.
  for (long n : {1, 2}) {
    SCOPED_TRACE(n);
    BlockFile* f = block_file_open(dir.file("f").c_str(), OPEN_READ);
    ASSERT_NE(f, nullptr);
    // Armed only after the open has succeeded, so the countdown starts with detection and a failed
    // assertion above leaves no fault armed.
    block_file_fault_arm(FAULT_READ, n, FAULT_SHORT);
    Detection d = detect_revision(f);
    // Disarmed before the close, so that the fault cannot reach the cleanup or a later round.
    block_file_fault_disarm();
    block_file_close(f);
    EXPECT_EQ(d.revision, Revision::unreadable);
  }
}

}  // namespace
