// Two conversions at once, one per thread, of files of different revisions
// and languages (revision 4 of language 1, revision 5 of language 4 in the
// earlier encoding) through convert_file: every source owns its reader's
// state and every new dictionary its handle's, so each converted file has
// the bytes the same conversion gives alone, and ThreadSanitizer (the tsan
// preset) finds no shared write.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "driver/convert.h"
#include "support/test_files.h"
#include "tools/lib/files.h"
#include "tools/lib/legacy_writers.h"

namespace {

struct Source {
  const char* name;
  LegacyFile (*write)(const std::vector<std::string>&, const LegacyOptions&);
  uint32_t seed;
};

const Source kSources[] = {
    {"revision 4", write_rev4_file, 11},
    {"revision 5, language 4", write_rev5_source_file, 29},
};

struct Outcome {
  int status = -1;
  int32_t written = 0;
  Bytes bytes;
};

Outcome convert(const std::string& path) {
  Outcome o;
  ConvertReport report;
  o.status = convert_file(path, ConvertOptions{}, &report);
  o.written = report.words_written;
  o.bytes = read_file(path);
  return o;
}

TEST(ConversionThreads, TwoFilesOfDifferentRevisionsConvertAtOnceAsEachAlone) {
  TempDir dir;
  std::vector<Bytes> sources;
  for (const Source& s : kSources) {
    LegacyOptions options;
    options.node_limit = 300;  // several levels, many leaves
    const LegacyFile file = s.write(pseudo_words(s.seed, 6000), options);
    ASSERT_TRUE(file.ok) << s.name << ": " << file.error;
    sources.push_back(file.bytes);
  }

  // Each alone, one after the other.
  std::vector<Outcome> alone;
  for (size_t i = 0; i < sources.size(); i++) {
    const std::string path = dir.file("alone" + std::to_string(i) + ".lex");
    write_file(path, sources[i]);
    alone.push_back(convert(path));
    ASSERT_EQ(alone.back().status, 0) << kSources[i].name;
    ASSERT_GT(alone.back().written, 5000) << kSources[i].name;
    ASSERT_NE(alone.back().bytes, sources[i]) << kSources[i].name << ": the file was converted";
  }

  // Both at once, a few times over so that the walks interleave.
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> paths;
    for (size_t i = 0; i < sources.size(); i++) {
      paths.push_back(dir.file("together" + std::to_string(round) + "-" + std::to_string(i) + ".lex"));
      write_file(paths.back(), sources[i]);
    }
    std::vector<Outcome> together(sources.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sources.size(); i++) {
      threads.emplace_back([&, i] { together[i] = convert(paths[i]); });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < sources.size(); i++) {
      EXPECT_EQ(together[i].status, alone[i].status) << kSources[i].name;
      EXPECT_EQ(together[i].written, alone[i].written) << kSources[i].name;
      EXPECT_EQ(fnv1a(together[i].bytes), fnv1a(alone[i].bytes)) << kSources[i].name;
    }
    if (HasFailure()) break;  // one failing round tells it
  }
}

}  // namespace
