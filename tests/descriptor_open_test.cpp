// Opening through descriptors: the readers, the checkers, the encoding test
// and the dictionary handle read through a descriptor exactly what they read
// by name, and go on reading the file the descriptor was opened on when its
// name is given to another file. The file layer's operations in a directory
// descriptor never follow a link in the last component, never remove a name
// that has come to lead elsewhere, and are counted by the fault seam and
// recorded, with full paths, as their name counterparts are.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dictionary/dict.h"
#include "format/status.h"
#include "dictionary/insert.h"
#include "dictionary/rev5_check.h"
#include "dictionary/rev5_encoding.h"
#include "dictionary/rev5_reader.h"
#include "storage/block_file.h"
#include "words/classify.h"
#include "driver/convert.h"
#include "language/language.h"
#include "legacy/legacy_check.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"
#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

namespace {

// A descriptor closed when the object goes (or earlier, by close()).
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0600)) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Identity {
  uint64_t device;
  uint64_t inode;
};

Identity identity_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return Identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool is_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Three blocks, block n filled with the byte n + 1.
Bytes three_blocks() {
  Bytes bytes(3 * 1024);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i / 1024 + 1);
  return bytes;
}

class DescriptorTest : public ::testing::Test {
 protected:
  void SetUp() override { conversion_reset(); }
  void TearDown() override {
    block_file_record(nullptr, nullptr);
    conversion_reset();
  }

  std::string path(const std::string& name) const { return dir_.file(name); }

  TempDir dir_;
  Fd dir_fd_{dir_.path(), O_RDONLY | O_DIRECTORY};
};

// ---- The file layer ---------------------------------------------------------

TEST_F(DescriptorTest, AFileFromADescriptorUsesItsOwnPositionsAndOutlivesTheCallersDescriptor) {
  write_file(path("f"), three_blocks());
  Fd fd(path("f"), O_RDWR);
  ASSERT_EQ(::lseek(fd.get(), 100, SEEK_SET), 100);
  BlockFile* file = block_file_from_descriptor(fd.get(), OPEN_UPDATE);
  ASSERT_NE(file, nullptr);
  const int own = block_file_descriptor(file);
  EXPECT_GE(own, 0);
  EXPECT_NE(own, fd.get()) << "the handle works on a duplicate";
  EXPECT_NE(::fcntl(own, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(block_file_descriptor(nullptr), -1);

  fd.close();  // the caller is done with its descriptor; the handle is not
  EXPECT_EQ(block_file_length(file), 3 * 1024);
  uint8_t block[1024];
  ASSERT_EQ(block_file_seek(1024, file), 0);
  ASSERT_EQ(block_file_read(block, sizeof block, file), sizeof block);
  EXPECT_EQ(block[0], 2);
  EXPECT_EQ(block[1023], 2);
  std::memset(block, 9, sizeof block);
  ASSERT_EQ(block_file_seek(0, file), 0);
  ASSERT_EQ(block_file_write(block, sizeof block, file), sizeof block);
  EXPECT_EQ(block_file_close(file), 0);
  Bytes expected = three_blocks();
  std::fill(expected.begin(), expected.begin() + 1024, 9);
  EXPECT_EQ(read_file(path("f")), expected);

  // A position given to the caller's descriptor is neither used nor moved.
  Fd again(path("f"), O_RDONLY);
  ASSERT_EQ(::lseek(again.get(), 2048, SEEK_SET), 2048);
  file = block_file_from_descriptor(again.get(), OPEN_READ);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(block_file_read(block, 4, file), 4u);
  EXPECT_EQ(block[0], 9);
  EXPECT_EQ(::lseek(again.get(), 0, SEEK_CUR), 2048);
  EXPECT_EQ(block_file_close(file), 0);
}

TEST_F(DescriptorTest, AFileFromADescriptorForReadingNeverWrites) {
  // Even where the descriptor itself would take the write.
  write_file(path("f"), three_blocks());
  for (int flags : {O_RDONLY, O_RDWR}) {
    SCOPED_TRACE(flags == O_RDONLY ? "read-only descriptor" : "read-write descriptor");
    Fd fd(path("f"), flags);
    BlockFile* file = block_file_from_descriptor(fd.get(), OPEN_READ);
    ASSERT_NE(file, nullptr);
    const uint8_t block[1024] = {};
    errno = 0;
    EXPECT_EQ(block_file_write(block, sizeof block, file), 0u);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(block_file_write(block, 10, file), 0u);
    EXPECT_EQ(block_file_close(file), 0);
    EXPECT_EQ(read_file(path("f")), three_blocks());
  }
}

TEST_F(DescriptorTest, AFileFromADescriptorNeedsARegularFileOpenForWhatTheModeDoes) {
  write_file(path("f"), three_blocks());
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    int flags;
    int mode;
    int error;  // 0: the file is made
  };
  const Case cases[] = {
      {"read-only, for reading", path("f"), O_RDONLY, OPEN_READ, 0},
      {"read-write, for reading", path("f"), O_RDWR, OPEN_READ, 0},
      {"read-write, for update", path("f"), O_RDWR, OPEN_UPDATE, 0},
      {"appending, for reading", path("f"), O_RDWR | O_APPEND, OPEN_READ, 0},
      {"read-only, for update", path("f"), O_RDONLY, OPEN_UPDATE, EBADF},
      {"write-only, for reading", path("f"), O_WRONLY, OPEN_READ, EBADF},
      {"write-only, for update", path("f"), O_WRONLY, OPEN_UPDATE, EBADF},
      {"path only", path("f"), O_PATH, OPEN_READ, EBADF},
      {"appending, for update", path("f"), O_RDWR | O_APPEND, OPEN_UPDATE, EINVAL},
      {"a creation mode", path("f"), O_RDWR, OPEN_CREATE, EINVAL},
      {"a new-file mode", path("f"), O_RDWR, OPEN_CREATE_NEW, EINVAL},
      {"a directory", dir_.path(), O_RDONLY | O_DIRECTORY, OPEN_READ, EINVAL},
      {"a FIFO", path("fifo"), O_RDONLY | O_NONBLOCK, OPEN_READ, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fd fd(c.path, c.flags);
    ASSERT_GE(fd.get(), 0);
    errno = 0;
    BlockFile* file = block_file_from_descriptor(fd.get(), c.mode);
    if (c.error == 0) {
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(block_file_length(file), 3 * 1024);
      EXPECT_EQ(block_file_close(file), 0);
    } else {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(errno, c.error);
    }
  }
  errno = 0;
  EXPECT_EQ(block_file_from_descriptor(-1, OPEN_READ), nullptr);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(read_file(path("f")), three_blocks());
}

TEST_F(DescriptorTest, OpenAtNeverFollowsALinkInTheLastComponent) {
  const Bytes target_bytes = {1, 2, 3};
  write_file(path("target"), target_bytes);
  struct Case {
    int mode;
    bool dangling;  // the link leads nowhere
    int error;      // 0: opened, the link itself replaced by a new file
  };
  const Case cases[] = {
      {OPEN_READ, false, ELOOP},
      {OPEN_READ, true, ELOOP},
      {OPEN_UPDATE, false, ELOOP},
      {OPEN_UPDATE, true, ELOOP},
      {OPEN_CREATE_NEW, false, EEXIST},
      {OPEN_CREATE_NEW, true, EEXIST},
      {OPEN_CREATE, false, 0},
      {OPEN_CREATE, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.dangling ? ", dangling link" : ", link to a file"));
    ::unlink(path("link").c_str());
    ASSERT_EQ(::symlink(c.dangling ? "nowhere" : "target", path("link").c_str()), 0);
    errno = 0;
    BlockFile* file = block_file_open_at(dir_fd_.get(), "link", c.mode);
    if (c.error != 0) {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(errno, c.error);
      EXPECT_TRUE(is_link(path("link"))) << "the link stays as it was";
    } else {
      ASSERT_NE(file, nullptr);
      const uint8_t byte = 7;
      EXPECT_EQ(block_file_write(&byte, 1, file), 1u);
      EXPECT_EQ(block_file_close(file), 0);
      EXPECT_FALSE(is_link(path("link")));
      EXPECT_EQ(read_file(path("link")), Bytes{7});
    }
    EXPECT_EQ(read_file(path("target")), target_bytes);
    EXPECT_FALSE(exists(path("nowhere")));
  }
  // By name, reading still follows a link, as it always did.
  ::unlink(path("link").c_str());
  ASSERT_EQ(::symlink("target", path("link").c_str()), 0);
  BlockFile* file = block_file_open(path("link").c_str(), OPEN_READ);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(block_file_length(file), 3);
  EXPECT_EQ(block_file_close(file), 0);
}

TEST_F(DescriptorTest, OpenAtLooksInItsDirectoryAndCreatesPrivateFreshFiles) {
  write_file(path("f"), three_blocks());
  BlockFile* file = block_file_open_at(dir_fd_.get(), "f", OPEN_UPDATE);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(block_file_length(file), 3 * 1024);
  EXPECT_EQ(block_file_close(file), 0);

  const mode_t mask = ::umask(0);
  const Fd old(path("f"), O_RDONLY);  // keeps the old inode, so its number is not given again
  const Identity before = identity_of(path("f"));
  file = block_file_open_at(dir_fd_.get(), "f", OPEN_CREATE);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(block_file_length(file), 0);
  EXPECT_EQ(block_file_mode(file), 0600);
  EXPECT_EQ(block_file_close(file), 0);
  EXPECT_NE(identity_of(path("f")).inode, before.inode) << "a new file, not the old one emptied";

  errno = 0;
  EXPECT_EQ(block_file_open_at(dir_fd_.get(), "f", OPEN_CREATE_NEW), nullptr);
  EXPECT_EQ(errno, EEXIST);
  file = block_file_open_at(dir_fd_.get(), "g", OPEN_CREATE_NEW);
  ::umask(mask);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(block_file_mode(file), 0600);
  EXPECT_EQ(block_file_close(file), 0);
  EXPECT_TRUE(exists(path("g")));
}

TEST_F(DescriptorTest, RemoveAtRemovesANameOnlyWhileItLeadsToItsFile) {
  struct Case {
    const char* name;
    std::function<void()> change;  // what befalls the name after it was looked at
    int result;
    int error;
    bool name_left;
  };
  const Case cases[] = {
      {"still its file", [] {}, 0, 0, false},
      {"already gone", [this] { ::unlink(path("f").c_str()); }, 0, 0, false},
      {"another file under the name",
       [this] {
         ::rename(path("f").c_str(), path("f.old").c_str());
         write_file(path("f"), Bytes{4, 5});
       },
       -1, ESTALE, true},
      {"a link to its file under the name",
       [this] {
         ::rename(path("f").c_str(), path("f.old").c_str());
         ::symlink("f.old", path("f").c_str());
       },
       -1, ESTALE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path("f.old").c_str());
    write_file(path("f"), Bytes{1, 2, 3});
    const Fd keep(path("f"), O_RDONLY);  // its inode number stays taken
    const Identity id = identity_of(path("f"));
    c.change();
    const bool was_link = is_link(path("f"));
    errno = 0;
    EXPECT_EQ(file_remove_at(dir_fd_.get(), "f", id.device, id.inode), c.result);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(exists(path("f")) || is_link(path("f")), c.name_left);
    if (c.name_left) {
      EXPECT_EQ(is_link(path("f")), was_link) << "what stands there is left as it is";
    }
    if (c.name_left && !was_link) {
      EXPECT_EQ(read_file(path("f")), (Bytes{4, 5}));
    }
    if (exists(path("f.old"))) {
      EXPECT_EQ(read_file(path("f.old")), (Bytes{1, 2, 3}));
    }
  }
}

TEST_F(DescriptorTest, RenamesAtWorkInTheirDirectory) {
  write_file(path("a"), Bytes{1});
  write_file(path("b"), Bytes{2});
  errno = 0;
  EXPECT_EQ(file_rename_new_at(dir_fd_.get(), "a", "b"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(path("a")), Bytes{1});
  EXPECT_EQ(read_file(path("b")), Bytes{2});

  EXPECT_EQ(file_rename_new_at(dir_fd_.get(), "a", "c"), 0);
  EXPECT_FALSE(exists(path("a")));
  EXPECT_EQ(read_file(path("c")), Bytes{1});

  EXPECT_EQ(file_rename_at(dir_fd_.get(), "c", "b"), 0);
  EXPECT_FALSE(exists(path("c")));
  EXPECT_EQ(read_file(path("b")), Bytes{1});
  EXPECT_EQ(file_rename_at(dir_fd_.get(), "c", "b"), -1);

  EXPECT_EQ(file_sync_directory_fd(dir_fd_.get()), 0);
  EXPECT_EQ(file_sync_directory_fd(-1), -1);
}

// Each operation in a directory or over a descriptor fails when the seam
// fails its kind of operation, and changes nothing then.
TEST_F(DescriptorTest, TheFaultSeamFailsTheOperationsInADirectoryAsTheirNameCounterparts) {
  struct Case {
    const char* name;
    unsigned mask;
    std::function<bool(int directory, const std::string& dir)> run;  // true: it worked
  };
  auto opened = [](BlockFile* file) { return file != nullptr && block_file_close(file) == 0; };
  const Case cases[] = {
      {"open at, reading", FAULT_OPEN,
       [&](int d, const std::string&) { return opened(block_file_open_at(d, "A", OPEN_READ)); }},
      {"open at, replacing", FAULT_OPEN,
       [&](int d, const std::string&) { return opened(block_file_open_at(d, "A", OPEN_CREATE)); }},
      {"open at, new", FAULT_OPEN,
       [&](int d, const std::string&) { return opened(block_file_open_at(d, "N", OPEN_CREATE_NEW)); }},
      {"from a descriptor", FAULT_OPEN,
       [&](int, const std::string& dir) {
         Fd fd(dir + "/A", O_RDWR);
         return opened(block_file_from_descriptor(fd.get(), OPEN_UPDATE));
       }},
      {"rename at", FAULT_RENAME, [](int d, const std::string&) { return file_rename_at(d, "A", "B") == 0; }},
      {"rename at without replacing", FAULT_RENAME,
       [](int d, const std::string&) { return file_rename_new_at(d, "A", "N") == 0; }},
      {"remove at", FAULT_REMOVE,
       [](int d, const std::string& dir) {
         const Identity id = identity_of(dir + "/A");
         return file_remove_at(d, "A", id.device, id.inode) == 0;
       }},
      {"directory sync", FAULT_SYNC, [](int d, const std::string&) { return file_sync_directory_fd(d) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("A"), Bytes{1, 2, 3});
    write_file(dir.file("B"), Bytes{4});
    const Fd directory(dir.path(), O_RDONLY | O_DIRECTORY);
    const auto before = snapshot(dir.path());
    block_file_fault_arm(c.mask, 1, FAULT_ONCE);
    EXPECT_FALSE(c.run(directory.get(), dir.path()));
    EXPECT_TRUE(block_file_fault_fired());
    EXPECT_EQ(snapshot(dir.path()), before);
    // It is one operation of its kind: armed for the second, it works.
    block_file_fault_arm(c.mask, 2, FAULT_ONCE);
    EXPECT_TRUE(c.run(directory.get(), dir.path()));
    EXPECT_FALSE(block_file_fault_fired());
    EXPECT_EQ(block_file_fault_count(), 1);
    block_file_fault_disarm();
  }
}

struct Trace {
  std::string dir;
  std::vector<std::string> lines;
};

void record_line(void* context, const BlockFileEvent* e) {
  auto* trace = static_cast<Trace*>(context);
  auto local = [&](const char* name) {
    std::string n = name != nullptr ? name : "";
    if (n.compare(0, trace->dir.size(), trace->dir) == 0) n = "<dir>" + n.substr(trace->dir.size());
    return n;
  };
  static const char* const kinds[] = {"open", "write", "sync", "close", "rename", "remove", "sync-directory"};
  std::string line = kinds[e->kind];
  if (e->file != 0) line += " " + std::to_string(e->file);
  line += " " + local(e->name);
  if (e->to != nullptr) line += " " + local(e->to);
  if (e->kind == BLOCK_EVENT_OPEN && e->created) line += " created";
  if (e->kind == BLOCK_EVENT_WRITE) line += " at " + std::to_string(e->offset) + ": " + std::to_string(e->count);
  trace->lines.push_back(line);
}

TEST_F(DescriptorTest, TheRecordNamesEveryFileByItsFullPath) {
  write_file(path("A"), Bytes{1, 2, 3});
  Trace trace{dir_.path(), {}};
  block_file_record(record_line, &trace);
  const uint8_t bytes[] = {7, 8};

  BlockFile* file = block_file_open_at(dir_fd_.get(), "A", OPEN_CREATE);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(block_file_write(bytes, 2, file), 2u);
  EXPECT_EQ(block_file_close(file), 0);
  EXPECT_EQ(file_rename_at(dir_fd_.get(), "A", "B"), 0);
  EXPECT_EQ(file_rename_new_at(dir_fd_.get(), "B", "C"), 0);
  write_file(path("D"), Bytes{5});
  EXPECT_EQ(file_rename_new_at(dir_fd_.get(), "C", "D"), -1);  // refused: not recorded
  {
    Fd fd(path("C"), O_RDWR);
    file = block_file_from_descriptor(fd.get(), OPEN_UPDATE);
  }
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(block_file_close(file), 0);
  EXPECT_EQ(file_sync_directory_fd(dir_fd_.get()), 0);
  const Identity id = identity_of(path("C"));
  EXPECT_EQ(file_remove_at(dir_fd_.get(), "D", id.device, id.inode), -1);  // another file: not recorded
  EXPECT_EQ(file_remove_at(dir_fd_.get(), "C", id.device, id.inode), 0);
  // The working directory stands for AT_FDCWD.
  const Fd cwd(".", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::fchdir(dir_fd_.get()), 0);
  file = block_file_open_at(AT_FDCWD, "E", OPEN_CREATE_NEW);
  EXPECT_EQ(file_rename_at(AT_FDCWD, "E", "F"), 0);
  ASSERT_EQ(::fchdir(cwd.get()), 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(block_file_close(file), 0);
  block_file_record(nullptr, nullptr);

  const std::vector<std::string> expected = {
      "remove <dir>/A",
      "open 1 <dir>/A created",
      "write 1 <dir>/A at 0: 2",
      "close 1 <dir>/A",
      "rename <dir>/A <dir>/B",
      "rename <dir>/B <dir>/C",
      "open 2 <dir>/C",
      "close 2 <dir>/C",
      "sync-directory <dir>",
      "remove <dir>/C",
      "open 3 <dir>/E created",
      "rename <dir>/E <dir>/F",
      "close 3 <dir>/E",
  };
  EXPECT_EQ(trace.lines, expected);
}

// ---- The readers --------------------------------------------------------------

struct ReaderCase {
  const char* name;
  const SourceReader* reader;
  LegacyFile (*write)(const std::vector<std::string>&, const LegacyOptions&);
  bool accents;
  // Opens `fd` through the reader's own call: 1 when the source is
  // read-only, 0 when not, -1 when refused.
  int (*read_only)(int fd);
};

template <typename Source, Source* (*Open)(int, uint16_t, int16_t*), int (*Close)(Source*), uint16_t ReadOnly>
int read_only_of(int fd) {
  Source* source = Open(fd, 0, nullptr);
  if (source == nullptr) return -1;
  const int result = (source->flags & ReadOnly) != 0 ? 1 : 0;
  Close(source);
  return result;
}

const ReaderCase kReaders[] = {
    {"revision 3.1", &REV3_READER, write_rev3_file, false,
     read_only_of<Rev3Source, rev3_open_descriptor, rev3_close, REV3_READ_ONLY>},
    {"revision 4", &REV4_READER, write_rev4_file, false,
     read_only_of<Rev4Source, rev4_open_descriptor, rev4_close, REV4_READ_ONLY>},
    {"revision 5, language 4", &REV5_READER, write_rev5_source_file, true,
     read_only_of<Rev5Source, rev5_source_open_descriptor, rev5_source_close, REV5_SOURCE_READ_ONLY>},
};

// Every word the source gives, displayed, with its flags; then how it ended.
std::vector<std::string> listing(const SourceReader& reader, void* source) {
  std::vector<std::string> lines;
  if (source == nullptr) return {"<refused>"};
  uint8_t displayed[SOURCE_DISPLAY_SIZE];
  uint16_t flags = 0;
  for (int first = 1;; first = 0) {
    const int16_t result = reader.next_word(source, displayed, &flags, first);
    if (result != 0) {
      lines.push_back("end " + std::to_string(result));
      break;
    }
    lines.push_back(std::string(reinterpret_cast<const char*>(displayed)) + " " + std::to_string(flags));
  }
  EXPECT_EQ(reader.close(source), 0);
  return lines;
}

std::vector<std::string> listing_of_name(const SourceReader& reader, const std::string& name) {
  return listing(reader, reader.open(name.c_str(), nullptr));
}

std::vector<std::string> listing_of_descriptor(const SourceReader& reader, int fd) {
  return listing(reader, reader.open_descriptor(fd, nullptr));
}

LegacyFile sample_file(const ReaderCase& c, size_t words, int node_limit) {
  LegacyOptions options;
  options.node_limit = node_limit;
  LegacyFile file = c.write(sample_words(words, c.accents), options);
  EXPECT_TRUE(file.ok) << file.error;
  return file;
}

TEST_F(DescriptorTest, EachReaderGivesThroughADescriptorTheWordsItGivesByName) {
  for (const ReaderCase& c : kReaders) {
    SCOPED_TRACE(c.name);
    const LegacyFile file = sample_file(c, 500, 300);
    ASSERT_GT(file.bytes.size(), 4u * 1024) << "a tree of several blocks";
    write_file(path("user.lex"), file.bytes);
    const std::vector<std::string> by_name = listing_of_name(*c.reader, path("user.lex"));
    ASSERT_EQ(by_name.size(), file.entries.size() + 1);
    EXPECT_EQ(by_name.back(), "end -2");

    for (int flags : {O_RDWR, O_RDONLY}) {
      SCOPED_TRACE(flags == O_RDONLY ? "read-only descriptor" : "read-write descriptor");
      Fd fd(path("user.lex"), flags);
      EXPECT_EQ(listing_of_descriptor(*c.reader, fd.get()), by_name);
      EXPECT_EQ(c.read_only(fd.get()), flags == O_RDONLY ? 1 : 0);
    }
    EXPECT_EQ(read_file(path("user.lex")), file.bytes);
  }
}

TEST_F(DescriptorTest, EachReaderKeepsToItsDescriptorsFileWhenTheNameIsGivenToAnother) {
  for (const ReaderCase& c : kReaders) {
    SCOPED_TRACE(c.name);
    const LegacyFile first = sample_file(c, 300, 300);
    const LegacyFile second = c.write({"other", "words", "entirely"}, LegacyOptions{});
    ASSERT_TRUE(second.ok) << second.error;
    write_file(path("user.lex"), first.bytes);
    const std::vector<std::string> first_words = listing_of_name(*c.reader, path("user.lex"));

    Fd fd(path("user.lex"), O_RDONLY);
    ASSERT_EQ(::rename(path("user.lex").c_str(), path("user.old").c_str()), 0);
    write_file(path("user.lex"), second.bytes);
    void* source = c.reader->open_descriptor(fd.get(), nullptr);
    fd.close();  // the source reads its own duplicate
    EXPECT_EQ(listing(*c.reader, source), first_words);
    const std::vector<std::string> second_words = listing_of_name(*c.reader, path("user.lex"));
    EXPECT_EQ(second_words.size(), 4u);
    EXPECT_NE(second_words, first_words);
    ::unlink(path("user.old").c_str());
  }
}

TEST_F(DescriptorTest, EachReaderRefusesADescriptorItCannotRead) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  for (const ReaderCase& c : kReaders) {
    SCOPED_TRACE(c.name);
    write_file(path("user.lex"), sample_file(c, 50, 1024).bytes);
    struct Case {
      const char* name;
      std::string path;
      int flags;
    };
    const Case cases[] = {
        {"write-only", path("user.lex"), O_WRONLY},
        {"path only", path("user.lex"), O_PATH},
        {"a directory", dir_.path(), O_RDONLY | O_DIRECTORY},
        {"a FIFO", path("fifo"), O_RDONLY | O_NONBLOCK},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      Fd fd(k.path, k.flags);
      ASSERT_GE(fd.get(), 0);
      int16_t error = 0;
      EXPECT_EQ(c.reader->open_descriptor(fd.get(), &error), nullptr);
      EXPECT_EQ(error, DICT_ERR_OPEN);
    }
    int16_t error = 0;
    EXPECT_EQ(c.reader->open_descriptor(-1, &error), nullptr);
    EXPECT_EQ(error, DICT_ERR_OPEN);
  }
}

// ---- The checkers and the encoding test -------------------------------------

struct CheckOutcome {
  int32_t result;
  std::string info;  // every field of the result, as text
  std::vector<std::string> words;
};

void collect_word(void* context, const uint8_t* word, int length, int16_t value) {
  static_cast<std::vector<std::string>*>(context)->push_back(
      std::string(reinterpret_cast<const char*>(word), static_cast<size_t>(length)) + " " + std::to_string(value));
}

std::string info_of(const Rev5CheckResult& r) {
  return std::to_string(r.words) + " words, " + std::to_string(r.blocks) + " blocks, " + std::to_string(r.levels) +
         " levels, block " + std::to_string(r.block) + ": " + r.message;
}

std::string info_of(const LegacyCheckResult& r) {
  return std::to_string(r.words) + " words, " + std::to_string(r.blocks) + " blocks, " + std::to_string(r.levels) +
         " levels, block " + std::to_string(r.block) + " at " + std::to_string(r.offset) + ": " + r.message;
}

CheckOutcome rev5_by_name(const std::string& path, int16_t language, unsigned flags) {
  CheckOutcome o;
  Rev5CheckResult r;
  o.result = rev5_check_file(path.c_str(), language, flags, &r, collect_word, &o.words);
  o.info = info_of(r);
  return o;
}

CheckOutcome rev5_by_descriptor(int fd, int16_t language, unsigned flags) {
  CheckOutcome o;
  Rev5CheckResult r;
  o.result = rev5_check_descriptor(fd, language, flags, &r, collect_word, &o.words);
  o.info = info_of(r);
  return o;
}

CheckOutcome legacy_by_name(const std::string& path, LegacyRevision revision) {
  CheckOutcome o;
  LegacyCheckResult r;
  o.result = legacy_check_file(path.c_str(), revision, &r);
  o.info = info_of(r);
  return o;
}

CheckOutcome legacy_by_descriptor(int fd, LegacyRevision revision) {
  CheckOutcome o;
  LegacyCheckResult r;
  o.result = legacy_check_descriptor(fd, revision, &r);
  o.info = info_of(r);
  return o;
}

void expect_same(const CheckOutcome& a, const CheckOutcome& b) {
  EXPECT_EQ(a.result, b.result);
  EXPECT_EQ(a.info, b.info);
  EXPECT_EQ(a.words, b.words);
}

// Inserts `words` (displayed) into `dict`; the number of words it holds, or -1.
int32_t insert_all(CustomDictionary* dict, const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    uint8_t classified[2 * WORD_LIMIT];
    const int16_t flags = classify_word(test_language(), as_bytes(w), classified, WORD_LIMIT);
    if (flags != -1 && dict_insert(classified, flags, dict) != 0) return -1;
  }
  return dict_word_count(dict);
}

// Builds the dictionary `name` of the selected language from the displayed
// `words` through dict_open; the number of words it holds, or -1.
int32_t build_by_name(const std::string& name, const std::vector<std::string>& words) {
  CustomDictionary* dict = dict_open(name.c_str(), DICT_CREATE, test_language());
  if (dict == nullptr) return -1;
  const int32_t count = insert_all(dict, words);
  if (dict_close(dict) != 0) return -1;
  return count;
}

// A revision 5 file of language 4 in the earlier encoding, spoilt by `damage`.
Bytes earlier_rev5(LegacyDamage damage, size_t words = 400) {
  LegacyOptions options;
  options.node_limit = 300;
  options.damage = damage;
  LegacyFile file = write_rev5_source_file(sample_words(words, true), options);
  EXPECT_TRUE(file.ok) << file.error;
  return file.bytes;
}

TEST_F(DescriptorTest, TheStructureCheckerFindsThroughADescriptorWhatItFindsByName) {
  test_language_select(1);
  ASSERT_GT(build_by_name(path("engine.lex"), sample_words(800, false)), 0);
  const Bytes engine = read_file(path("engine.lex"));
  Bytes broken = engine;
  broken[1024 + 2] ^= 0x01;  // an odd used length in block 1
  struct Case {
    const char* name;
    Bytes bytes;
    int16_t language;
    unsigned flags;
  };
  const Case cases[] = {
      {"written by the engine", engine, 1, REV5_CHECK_WRITTEN},
      {"written by the engine, one byte changed", broken, 1, REV5_CHECK_WRITTEN},
      {"written by the engine, checked as another language", engine, 2, 0},
      {"the earlier release", earlier_rev5(LegacyDamage::none), 4, 0},
      {"a drop count too large", earlier_rev5(LegacyDamage::drop_too_large), 4, 0},
      {"a leaf chain loop", earlier_rev5(LegacyDamage::leaf_chain_loop), 4, 0},
      {"a length not a multiple", earlier_rev5(LegacyDamage::length_not_multiple), 4, 0},
      {"empty", Bytes{}, 1, 0},
  };
  int valid = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path("f"), c.bytes);
    const CheckOutcome by_name = rev5_by_name(path("f"), c.language, c.flags);
    if (by_name.result >= 0) valid++;
    Fd fd(path("f"), O_RDONLY);
    expect_same(rev5_by_descriptor(fd.get(), c.language, c.flags), by_name);
  }
  EXPECT_EQ(valid, 2) << "the table holds valid and broken files";
  Fd write_only(path("f"), O_WRONLY);
  EXPECT_EQ(rev5_by_descriptor(write_only.get(), 1, 0).result, REV5_CHECK_UNREADABLE);
  EXPECT_EQ(rev5_by_descriptor(-1, 1, 0).result, REV5_CHECK_UNREADABLE);
}

TEST_F(DescriptorTest, TheLegacyCheckerFindsThroughADescriptorWhatItFindsByName) {
  int valid = 0;
  struct Revision {
    LegacyRevision revision;
    LegacyFile (*write)(const std::vector<std::string>&, const LegacyOptions&);
  };
  for (const Revision& r :
       {Revision{LegacyRevision::rev3, write_rev3_file}, Revision{LegacyRevision::rev4, write_rev4_file}}) {
    const LegacyRevision revision = r.revision;
    for (LegacyDamage damage : {LegacyDamage::none, LegacyDamage::leaf_chain_loop, LegacyDamage::link_past_end,
                                LegacyDamage::drop_too_large, LegacyDamage::length_not_multiple}) {
      SCOPED_TRACE((revision == LegacyRevision::rev3 ? "revision 3, damage " : "revision 4, damage ") +
                   std::to_string(static_cast<int>(damage)));
      LegacyOptions options;
      options.node_limit = 300;
      options.damage = damage;
      const LegacyFile file = r.write(sample_words(400, false), options);
      ASSERT_TRUE(file.ok) << file.error;
      write_file(path("f"), file.bytes);
      const CheckOutcome by_name = legacy_by_name(path("f"), revision);
      if (by_name.result >= 0) valid++;
      Fd fd(path("f"), O_RDONLY);
      expect_same(legacy_by_descriptor(fd.get(), revision), by_name);
    }
  }
  EXPECT_EQ(valid, 2) << "the table holds valid and broken files";
  Fd write_only(path("f"), O_WRONLY);
  EXPECT_EQ(legacy_by_descriptor(write_only.get(), LegacyRevision::rev4).result, LEGACY_CHECK_UNREADABLE);
}

TEST_F(DescriptorTest, TheEncodingTestFindsThroughADescriptorWhatItFindsByName) {
  test_language_select(4);
  ASSERT_GT(build_by_name(path("current.lex"), sample_words(400, true)), 0);
  write_file(path("earlier.lex"), earlier_rev5(LegacyDamage::none));
  write_file(path("no-words.lex"), earlier_rev5(LegacyDamage::none, 0));
  struct Case {
    const char* name;
    int expected;  // rev5_encoding_is_current
  };
  const Case cases[] = {{"current.lex", 1}, {"earlier.lex", 0}, {"no-words.lex", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rev5EncodingCount by_name{-9, -9};
    const int32_t words = rev5_encoding_count(test_language(), path(c.name).c_str(), &by_name);
    int32_t current_words = -9;
    EXPECT_EQ(rev5_encoding_is_current(test_language(), path(c.name).c_str(), &current_words), c.expected);

    Fd fd(path(c.name), O_RDONLY);
    Rev5EncodingCount by_fd{-7, -7};
    EXPECT_EQ(rev5_encoding_count_descriptor(test_language(), fd.get(), &by_fd), words);
    EXPECT_EQ(by_fd.words, by_name.words);
    EXPECT_EQ(by_fd.current, by_name.current);
    int32_t fd_words = -7;
    EXPECT_EQ(rev5_encoding_is_current_descriptor(test_language(), fd.get(), &fd_words), c.expected);
    EXPECT_EQ(fd_words, current_words);
  }
  Fd write_only(path("current.lex"), O_WRONLY);
  EXPECT_EQ(rev5_encoding_count_descriptor(test_language(), write_only.get(), nullptr), REV5_CHECK_UNREADABLE);
  EXPECT_EQ(rev5_encoding_is_current_descriptor(test_language(), write_only.get()), -1);
}

TEST_F(DescriptorTest, TheCheckersKeepToTheirDescriptorsFileWhenTheNameIsGivenToAnother) {
  test_language_select(1);
  ASSERT_GT(build_by_name(path("d.lex"), sample_words(300, false)), 0);
  const LegacyFile rev4 = write_rev4_file(sample_words(300, false), LegacyOptions{});
  ASSERT_TRUE(rev4.ok) << rev4.error;
  write_file(path("r4.lex"), rev4.bytes);
  const CheckOutcome rev5_before = rev5_by_name(path("d.lex"), 1, REV5_CHECK_WRITTEN);
  const CheckOutcome rev4_before = legacy_by_name(path("r4.lex"), LegacyRevision::rev4);
  ASSERT_GT(rev5_before.result, 0);
  ASSERT_GT(rev4_before.result, 0);

  Fd rev5_fd(path("d.lex"), O_RDONLY);
  Fd rev4_fd(path("r4.lex"), O_RDONLY);
  for (const char* name : {"d.lex", "r4.lex"}) {
    ASSERT_EQ(::rename(path(name).c_str(), path(std::string(name) + ".old").c_str()), 0);
    write_file(path(name), Bytes(2048, 0x33));
  }
  expect_same(rev5_by_descriptor(rev5_fd.get(), 1, REV5_CHECK_WRITTEN), rev5_before);
  expect_same(legacy_by_descriptor(rev4_fd.get(), LegacyRevision::rev4), rev4_before);
  EXPECT_EQ(rev5_by_name(path("d.lex"), 1, REV5_CHECK_WRITTEN).result, REV5_CHECK_INVALID);
  EXPECT_EQ(legacy_by_name(path("r4.lex"), LegacyRevision::rev4).result, LEGACY_CHECK_INVALID);
}

// ---- The dictionary handle ----------------------------------------------------

TEST_F(DescriptorTest, ADictionaryCreatedThroughADescriptorIsTheOneCreatedByName) {
  test_language_select(1);
  const std::vector<std::string> words = sample_words(1500, false);
  const int32_t count = build_by_name(path("by-name.lex"), words);
  ASSERT_GT(count, 1000);

  Fd fd(path("by-fd.lex"), O_RDWR | O_CREAT | O_EXCL);
  ASSERT_GE(fd.get(), 0);
  // Exclusive means nothing for a descriptor: the file is already there.
  int16_t error = 0;
  CustomDictionary* dict = dict_open_descriptor(fd.get(), DICT_CREATE | DICT_EXCLUSIVE, test_language(), &error);
  ASSERT_NE(dict, nullptr) << error;
  fd.close();
  EXPECT_EQ(dict->state & DICT_READ_ONLY, 0);
  EXPECT_EQ(insert_all(dict, words), count);
  ASSERT_EQ(dict_close(dict), 0);

  EXPECT_EQ(rev5_check_file(path("by-fd.lex").c_str(), 1, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr), count);
  EXPECT_EQ(read_file(path("by-fd.lex")), read_file(path("by-name.lex")));
}

TEST_F(DescriptorTest, ACreationThroughADescriptorNeedsAnEmptyFileOpenForUpdate) {
  test_language_select(1);
  write_file(path("full"), Bytes(1024, 0x11));
  write_file(path("empty"), Bytes{});
  struct Case {
    const char* name;
    const char* file;
    int flags;
  };
  const Case cases[] = {
      {"a file that holds bytes", "full", O_RDWR},
      {"read-only", "empty", O_RDONLY},
      {"write-only", "empty", O_WRONLY},
      {"appending", "empty", O_RDWR | O_APPEND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fd fd(path(c.file), c.flags);
    ASSERT_GE(fd.get(), 0);
    const auto before = snapshot(dir_.path());
    int16_t error = 0;
    EXPECT_EQ(dict_open_descriptor(fd.get(), DICT_CREATE, test_language(), &error), nullptr);
    EXPECT_EQ(error, DICT_ERR_OPEN);
    EXPECT_EQ(snapshot(dir_.path()), before);
  }
  int16_t error = 0;
  EXPECT_EQ(dict_open_descriptor(-1, DICT_CREATE, test_language(), &error), nullptr);
  EXPECT_EQ(error, DICT_ERR_OPEN);
}

TEST_F(DescriptorTest, AnExistingDictionaryOpensThroughItsDescriptorReadOnlyWhereAskedOrWhereTheDescriptorIs) {
  test_language_select(1);
  struct Case {
    const char* name;
    int flags;
    uint16_t dict_flags;
    bool read_only;
  };
  const Case cases[] = {
      {"read-write descriptor", O_RDWR, 0, false},
      {"read-write descriptor, read only asked", O_RDWR, DICT_READ_ONLY, true},
      {"read-only descriptor", O_RDONLY, 0, true},
      {"read-only descriptor, read only asked", O_RDONLY, DICT_READ_ONLY, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t count = build_by_name(path("d.lex"), sample_words(600, false));
    ASSERT_GT(count, 0);
    Fd fd(path("d.lex"), c.flags);
    // The name now leads to a file of another kind; the descriptor does not.
    ASSERT_EQ(::rename(path("d.lex").c_str(), path("d.old").c_str()), 0);
    write_file(path("d.lex"), Bytes(1024, 0));
    const Bytes before = read_file(path("d.old"));

    int16_t error = 0;
    CustomDictionary* dict = dict_open_descriptor(fd.get(), c.dict_flags, test_language(), &error);
    ASSERT_NE(dict, nullptr) << error;
    fd.close();
    EXPECT_EQ((dict->state & DICT_READ_ONLY) != 0, c.read_only);
    EXPECT_EQ(dict->block_count * 1024, static_cast<int32_t>(before.size()));
    const int inserted = insert_all(dict, {"zyzzyva"});
    if (c.read_only) {
      EXPECT_EQ(inserted, -1);
      EXPECT_EQ(dict_last_error(dict), DICT_ERR_OPEN) << "a read-only handle takes no word";
    } else {
      EXPECT_EQ(inserted, 1);
    }
    EXPECT_EQ(dict_close(dict), 0);
    const int32_t now = rev5_check_file(path("d.old").c_str(), 1, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr);
    EXPECT_EQ(now, c.read_only ? count : count + 1);
    if (c.read_only) {
      EXPECT_EQ(read_file(path("d.old")), before);
    }
    EXPECT_EQ(read_file(path("d.lex")), Bytes(1024, 0));
  }
}

}  // namespace
