// Sources of different revisions read at once in one thread: each keeps
// its own iteration, buffers and error, so interleaving their walks word by
// word gives every file the words it gives read alone, and one source's
// failure is no other's.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "dictionary/source_iterator.h"
#include "format/status.h"
#include "legacy/rev3_reader.h"
#include "legacy/rev4_reader.h"
#include "dictionary/rev5_reader.h"
#include "support/test_files.h"
#include "tools/lib/files.h"
#include "tools/lib/legacy_writers.h"

namespace {

struct Kind {
  const char* name;
  const SourceReader* reader;
  LegacyFile (*write)(const std::vector<std::string>&, const LegacyOptions&);
};

const Kind kKinds[] = {
    {"revision 3.1", &REV3_READER, write_rev3_file},
    {"revision 4", &REV4_READER, write_rev4_file},
    {"revision 5, language 4", &REV5_READER, write_rev5_source_file},
};

std::vector<std::string> words_of(int seed, int count) {
  std::vector<std::string> words;
  for (int i = 0; i < count; i++) {
    // Distinct letter words: the number in base 26, after a letter of the seed.
    std::string w(1, static_cast<char>('a' + seed));
    for (int n = i * 7919 % 99991 + 1; n > 0; n /= 26) w += static_cast<char>('a' + n % 26);
    if (i % 3 == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    words.push_back(w);
  }
  return words;
}

struct Opened {
  int fd = -1;
  std::unique_ptr<SourceIterator> it;
  ~Opened() {
    it.reset();
    if (fd >= 0) ::close(fd);
  }
};

void open_file(Opened* o, const Kind& kind, const std::string& path) {
  o->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(o->fd, 0);
  o->it.reset(SourceIterator::open_descriptor(kind.reader, o->fd));
  ASSERT_NE(o->it, nullptr);
}

std::string entry(const WordIterator& it) { return std::string(it.word()) + " " + std::to_string(it.flags()); }

TEST(TwoSources, DifferentRevisionsInterleavedGiveTheWordsOfEachAlone) {
  TempDir dir;
  std::vector<std::string> paths;
  std::vector<std::vector<std::string>> alone;
  for (size_t k = 0; k < std::size(kKinds); k++) {
    LegacyOptions options;
    options.node_limit = 200;  // many leaves: the walks cross many blocks
    const LegacyFile file = kKinds[k].write(words_of(static_cast<int>(k) + 1, 1500 + 400 * static_cast<int>(k)), options);
    ASSERT_TRUE(file.ok) << kKinds[k].name << ": " << file.error;
    paths.push_back(dir.file("source" + std::to_string(k)));
    write_file(paths.back(), file.bytes);
    Opened o;
    open_file(&o, kKinds[k], paths.back());
    std::vector<std::string> words;
    for (o.it->seek_first(); o.it->valid(); o.it->next()) words.push_back(entry(*o.it));
    EXPECT_EQ(o.it->status().code, 0) << kKinds[k].name;
    ASSERT_EQ(words.size(), file.entries.size()) << kKinds[k].name;
    alone.push_back(words);
  }

  Opened all[std::size(kKinds)];
  for (size_t k = 0; k < std::size(kKinds); k++) {
    open_file(&all[k], kKinds[k], paths[k]);
    all[k].it->seek_first();
  }
  std::vector<std::vector<std::string>> together(std::size(kKinds));
  for (bool any = true; any;) {
    any = false;
    for (size_t k = 0; k < std::size(kKinds); k++) {
      if (!all[k].it->valid()) continue;
      together[k].push_back(entry(*all[k].it));
      all[k].it->next();
      any = true;
    }
  }
  for (size_t k = 0; k < std::size(kKinds); k++) {
    EXPECT_EQ(all[k].it->status().code, 0) << kKinds[k].name;
    EXPECT_EQ(together[k], alone[k]) << kKinds[k].name;
  }
}

TEST(TwoSources, OneSourcesFailureLeavesTheOtherReading) {
  TempDir dir;
  LegacyOptions options;
  options.node_limit = 200;
  const LegacyFile good = write_rev3_file(words_of(1, 800), options);
  options.damage = LegacyDamage::link_past_end;
  const LegacyFile bad = write_rev4_file(words_of(2, 800), options);
  ASSERT_TRUE(good.ok && bad.ok && bad.damaged && bad.opens);
  write_file(dir.file("good"), good.bytes);
  write_file(dir.file("bad"), bad.bytes);
  Opened g;
  Opened b;
  open_file(&g, kKinds[0], dir.file("good"));
  open_file(&b, kKinds[1], dir.file("bad"));
  g.it->seek_first();
  b.it->seek_first();
  size_t read = 0;
  while (g.it->valid()) {
    read++;
    g.it->next();
    if (b.it->valid()) b.it->next();
  }
  EXPECT_EQ(read, good.entries.size());
  EXPECT_EQ(g.it->status().code, 0);
  EXPECT_FALSE(b.it->valid());
  EXPECT_EQ(b.it->status().code, DICT_ERR_NOT_DICTIONARY);
}

}  // namespace
