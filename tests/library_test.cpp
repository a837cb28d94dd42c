// The facade: a file of each kind opened through its descriptor, its facts,
// lookups, buckets and the check, and the statuses of what it refuses.

#include "library/library.h"
#include "library/convert.h"
#include "library/suggest.h"
#include "library/writer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "dictionary/word_codec.h"
#include "support/dict_fixture.h"
#include "tools/lib/legacy_writers.h"
#include "words/words.h"

namespace {

class LibraryTest : public DictFixture {
 protected:
  tarn::Status open_bytes(const Bytes& bytes, std::unique_ptr<tarn::Dictionary>* out) {
    write_file(path("f.dic"), bytes);
    const int fd = ::open(path("f.dic").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    tarn::Status s = tarn::Dictionary::open_descriptor(fd, out);
    ::close(fd);  // the dictionary keeps its own
    return s;
  }
};

TEST_F(LibraryTest, CurrentFileLookupBucketAndCheck) {
  CustomDictionary* d = open("c.dic", DICT_CREATE);
  ASSERT_NE(d, nullptr);
  for (const char* w : {"cat", "Kat", "cut", "dog", "NASA"}) {
    uint8_t classified[2 * WORD_LIMIT + 2];
    const int16_t flags = classify_word(test_language(), reinterpret_cast<const uint8_t*>(w), classified, WORD_LIMIT);
    ASSERT_EQ(dict_insert(classified, flags, d), 0) << w;
  }
  ASSERT_EQ(close(d), 0);
  std::unique_ptr<tarn::Dictionary> dict;
  ASSERT_TRUE(open_bytes(read_file(path("c.dic")), &dict).ok());
  EXPECT_EQ(dict->info().revision, tarn::Revision::rev5);
  EXPECT_EQ(dict->info().language, 1);
  EXPECT_EQ(dict->info().tarnconv, tarn::Fate::reports_only);
  bool found = false;
  tarn::Entry e;
  ASSERT_TRUE(dict->lookup("nasa", &found, &e).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(e.word, "NASA");
  EXPECT_EQ(e.flags, WF_UPPER);
  ASSERT_TRUE(dict->lookup("cow", &found, &e).ok());
  EXPECT_FALSE(found);
  // cat and cut share their consonants, hence their bucket; dog does not.
  std::vector<tarn::Entry> bucket;
  ASSERT_TRUE(dict->bucket("cot", &bucket).ok());
  std::vector<std::string> words;
  for (const tarn::Entry& b : bucket) words.push_back(b.word);
  EXPECT_NE(std::find(words.begin(), words.end(), "cat"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "cut"), words.end());
  EXPECT_EQ(std::find(words.begin(), words.end(), "dog"), words.end());
  tarn::CheckReport report;
  ASSERT_TRUE(dict->check(true, &report).ok());
  EXPECT_TRUE(report.checked && report.sound);
  EXPECT_EQ(report.words, 5);
}

// An entry no writer makes: the codes of "cats" under the bucket key of
// "cat", in order among the others. It spells "cats", whose own StoredWord
// lies in another bucket, so a lookup of "cats" finds nothing; nothing
// that gives words on may give it: the walk stops as damaged, and so does
// a suggestion for a word of cat's bucket, whose bucket walk meets it.
TEST_F(LibraryTest, AWordALookupDeniesIsGivenByNothing) {
  auto stored_of = [](const char* w) {
    uint8_t stored[STORED_WORD_MAX + 1];
    int16_t flags = 0;
    EXPECT_EQ(word_codec_stored(1, w, stored, &flags), 0) << w;
    return Bytes(stored, stored + std::strlen(reinterpret_cast<const char*>(stored)) + 1);
  };
  const Bytes cat = stored_of("cat");
  const Bytes cats = stored_of("cats");
  ASSERT_FALSE(cat[0] == cats[0] && cat[1] == cats[1]) << "cat and cats share a bucket: pick other words";
  Bytes moved = cats;
  moved[0] = cat[0];
  moved[1] = cat[1];
  std::vector<std::pair<Bytes, int16_t>> entries = {{cat, WF_LOWER}, {stored_of("dog"), WF_LOWER}, {moved, WF_LOWER}};
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return stored_word_compare(a.first.data(), b.first.data()) < 0; });
  entries.insert(entries.begin(), {stored_word({12, 12}), 0});
  std::unique_ptr<tarn::Dictionary> dict;
  ASSERT_TRUE(open_bytes(build_rev5(TreeNode{entries, {}}, 1), &dict).ok());

  bool found = true;
  tarn::Entry e;
  ASSERT_TRUE(dict->lookup("cats", &found, &e).ok());
  EXPECT_FALSE(found) << "the damage this file carries";

  std::unique_ptr<WordIterator> it;
  ASSERT_TRUE(dict->words(&it).ok());
  int64_t n = 0;
  for (it->seek_first(); it->valid(); it->next(), n++) EXPECT_NE(std::string(it->word()), "cats");
  tarn::Status end = dict->walk_end(*it, n);
  EXPECT_EQ(end.code, tarn::Code::damaged);
  EXPECT_NE(end.reason.find("not the StoredWord of its own word"), std::string::npos) << end.reason;

  tarn::LookupSession session(*dict);
  for (tarn::Reach reach : {tarn::Reach::bucket, tarn::Reach::neighbours}) {
    std::vector<tarn::Suggestion> near;
    const tarn::Status s = session.suggest("cot", 0, reach, &near);
    EXPECT_EQ(s.code, tarn::Code::damaged) << s.reason;
    EXPECT_NE(s.reason.find("not the StoredWord of its own word"), std::string::npos) << s.reason;
    for (const tarn::Suggestion& g : near) EXPECT_NE(g.word, "cats");
    // Nearer words come first; a limit that leaves the entry out gives them.
    near.clear();
    ASSERT_TRUE(session.suggest("cot", 1, reach, &near).ok());
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].word, "cat");
  }
}

TEST_F(LibraryTest, OlderFileIsReadUpToTheWord) {
  LegacyFile file = write_rev4_file({"apple", "Mr.", "zebra"});
  ASSERT_TRUE(file.ok);
  std::unique_ptr<tarn::Dictionary> dict;
  ASSERT_TRUE(open_bytes(file.bytes, &dict).ok());
  EXPECT_EQ(dict->info().revision, tarn::Revision::rev4);
  EXPECT_EQ(dict->info().tarnconv, tarn::Fate::converts);
  bool found = false;
  tarn::Entry e;
  ASSERT_TRUE(dict->lookup("Mr.", &found, &e).ok());
  EXPECT_TRUE(found);
  ASSERT_TRUE(dict->lookup("pear", &found, &e).ok());
  EXPECT_FALSE(found);
  std::vector<tarn::Entry> bucket;
  EXPECT_EQ(dict->bucket("apple", &bucket).code, tarn::Code::not_current);
}

TEST_F(LibraryTest, RefusalsAreStatusesWithTheirReasons) {
  struct Case {
    const char* name;
    Bytes bytes;
    tarn::Code open_code;
    tarn::Code words_code;
    const char* reason;
  };
  LegacyOptions german;
  german.language = 2;
  const Case cases[] = {
      {"empty file", {}, tarn::Code::not_dictionary, tarn::Code::ok, "not a custom dictionary (an empty file)"},
      {"revision 4 of language 2", write_rev4_file({"wort"}, german).bytes, tarn::Code::ok, tarn::Code::no_reader,
       "revision 4 of language 2 cannot be read (only language 1 has a table)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<tarn::Dictionary> dict;
    tarn::Status s = open_bytes(c.bytes, &dict);
    EXPECT_EQ(s.code, c.open_code);
    if (!s.ok()) {
      EXPECT_EQ(s.reason, c.reason);
      EXPECT_EQ(dict, nullptr);
      continue;
    }
    std::unique_ptr<WordIterator> it;
    s = dict->words(&it);
    EXPECT_EQ(s.code, c.words_code);
    EXPECT_EQ(s.reason, c.reason);
  }
}

// ---- The writers ------------------------------------------------------------

class LibraryWriterTest : public LibraryTest {
 protected:
  // Writes `words` of `language` as a new dictionary under `name`.
  tarn::Status create(const std::string& name, int16_t language, const std::vector<std::string>& words) {
    tarn::TargetOptions options;
    options.may_be_absent = true;
    std::unique_ptr<tarn::Target> target;
    tarn::Status s = tarn::Target::open(path(name), options, &target);
    if (!s.ok()) return s;
    tarn::NewWords w(language);
    for (size_t i = 0; i < words.size(); i++) w.add(words[i], static_cast<int64_t>(i));
    return w.write(target.get(), tarn::WriteKind::create);
  }

  std::unique_ptr<tarn::Dictionary> open_named(const std::string& name) {
    const int fd = ::open(path(name).c_str(), O_RDONLY | O_CLOEXEC);
    std::unique_ptr<tarn::Dictionary> d;
    EXPECT_TRUE(tarn::Dictionary::open_descriptor(fd, &d).ok());
    ::close(fd);
    return d;
  }

  static std::vector<std::string> all_words(const tarn::Dictionary& d) {
    std::unique_ptr<WordIterator> it;
    std::vector<std::string> out;
    EXPECT_TRUE(d.words(&it).ok());
    for (it->seek_first(); it->valid(); it->next()) out.push_back(it->word());
    EXPECT_TRUE(d.walk_end(*it, static_cast<int64_t>(out.size())).ok());
    return out;
  }

  // The names in the fixture's directory.
  std::set<std::string> names_left() const {
    std::set<std::string> names;
    const std::string file = path("x");
    DIR* dir = ::opendir(file.substr(0, file.rfind('/')).c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = ::readdir(dir)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    }
    ::closedir(dir);
    return names;
  }

  std::unique_ptr<tarn::Target> locked(const std::string& name) {
    tarn::TargetOptions options;
    options.lock = true;
    std::unique_ptr<tarn::Target> t;
    EXPECT_TRUE(tarn::Target::open(path(name), options, &t).ok());
    return t;
  }
};

TEST_F(LibraryWriterTest, ACreatedDictionaryIteratesAsItsWordsInTheirLanguage) {
  const std::vector<std::string> words = sample_words(3000, false);
  for (const int16_t language : {int16_t{1}, int16_t{7}}) {
    SCOPED_TRACE(language);
    const std::string name = "new" + std::to_string(language) + ".dic";
    ASSERT_TRUE(create(name, language, words).ok());
    std::unique_ptr<tarn::Dictionary> d = open_named(name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->info().language, language);
    EXPECT_GE(d->info().levels, 2) << "one descent tells the levels of a current file";
    // Every word judged stored comes back, each once; nothing else does.
    const tarn::Speller speller(language);
    std::set<std::string> expected;
    for (const std::string& w : words) {
      tarn::WordEntry e{std::string(), 0, 0};
      if (speller.judge(w, &e) == tarn::WordVerdict::stored) expected.insert(w);
    }
    const std::vector<std::string> got = all_words(*d);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
    EXPECT_EQ(got.size(), expected.size());
    ASSERT_TRUE(d->measure().ok());
    EXPECT_EQ(d->info().words, static_cast<int64_t>(expected.size()));
  }
}

TEST_F(LibraryWriterTest, AnEditIsFoundByLookupAndKeepsTheKindestForm) {
  ASSERT_TRUE(create("e.dic", 1, {"cat", "Paris", "dog"}).ok());
  {
    std::unique_ptr<tarn::Target> t = locked("e.dic");
    tarn::EditReport report;
    ASSERT_TRUE(tarn::edit_dictionary(t.get(), tarn::EditKind::add, {"zebra", "paris", "CAT", ""}, false, &report).ok());
    ASSERT_EQ(report.items.size(), 4u);
    EXPECT_EQ(report.items[0].outcome, tarn::EditOutcome::added);
    EXPECT_EQ(report.items[1].outcome, tarn::EditOutcome::changed) << "paris accepts every spelling Paris does";
    EXPECT_EQ(report.items[1].before, "Paris");
    EXPECT_EQ(report.items[2].outcome, tarn::EditOutcome::present) << "cat accepts CAT";
    EXPECT_EQ(report.items[3].outcome, tarn::EditOutcome::refused);
    EXPECT_EQ(report.items[3].verdict, tarn::WordVerdict::empty);
    EXPECT_TRUE(report.written);
    EXPECT_EQ(report.words_before, 3);
    EXPECT_EQ(report.words_after, 4);
  }
  {
    std::unique_ptr<tarn::Target> t = locked("e.dic");
    tarn::EditReport report;
    ASSERT_TRUE(tarn::edit_dictionary(t.get(), tarn::EditKind::remove, {"Dog", "cow"}, false, &report).ok());
    EXPECT_EQ(report.items[0].outcome, tarn::EditOutcome::removed);
    EXPECT_EQ(report.items[1].outcome, tarn::EditOutcome::absent);
  }
  std::unique_ptr<tarn::Dictionary> d = open_named("e.dic");
  bool found = false;
  tarn::Entry e;
  ASSERT_TRUE(d->lookup("zebra", &found, &e).ok());
  EXPECT_TRUE(found);
  ASSERT_TRUE(d->lookup("Paris", &found, &e).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(e.word, "paris");
  ASSERT_TRUE(d->lookup("dog", &found, &e).ok());
  EXPECT_FALSE(found);
  tarn::CheckReport check;
  ASSERT_TRUE(d->check(true, &check).ok());
  EXPECT_TRUE(check.sound);
  EXPECT_EQ(check.words, 3);
}

TEST_F(LibraryWriterTest, AMergeReadsEveryRevisionIntoOneEntryPerWord) {
  LegacyFile old = write_rev4_file({"Apple", "pear", "Mr."});
  ASSERT_TRUE(old.ok);
  write_file(path("old.dic"), old.bytes);
  ASSERT_TRUE(create("cur.dic", 1, {"apple", "plum"}).ok());
  tarn::NewWords merged(1);
  int64_t origin = 0;
  std::vector<std::string> left_out;
  for (const char* name : {"old.dic", "cur.dic"}) {
    std::unique_ptr<tarn::Dictionary> d = open_named(name);
    ASSERT_TRUE(merged.add_words_of(*d, &origin, [&](const std::string& w, tarn::WordVerdict) { left_out.push_back(w); })
                    .ok());
  }
  EXPECT_EQ(origin, 5);
  EXPECT_TRUE(left_out.empty());
  tarn::TargetOptions options;
  options.may_be_absent = true;
  std::unique_ptr<tarn::Target> t;
  ASSERT_TRUE(tarn::Target::open(path("m.dic"), options, &t).ok());
  struct Fold {
    static void note(void* c, const tarn::WordEntry& kept, const tarn::WordEntry& dropped, bool) {
      static_cast<std::vector<std::pair<int64_t, int64_t>>*>(c)->push_back({kept.origin, dropped.origin});
    }
  };
  std::vector<std::pair<int64_t, int64_t>> pairs;
  ASSERT_TRUE(merged.write(t.get(), tarn::WriteKind::create, Fold::note, &pairs).ok());
  // Apple (origin 0) folds into apple (origin 3), which accepts it.
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0], (std::pair<int64_t, int64_t>{3, 0}));
  const std::vector<std::string> got = all_words(*open_named("m.dic"));
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), (std::set<std::string>{"apple", "pear", "Mr.", "plum"}));
}

TEST_F(LibraryWriterTest, AConversionReportsEachWordLeftOut) {
  const std::string too_long(40, 'a');
  LegacyFile old = write_rev4_file({"apple", too_long, "zebra"});
  ASSERT_TRUE(old.ok);
  write_file(path("conv.dic"), old.bytes);
  std::vector<std::pair<std::string, tarn::LeftOutReason>> left_out;
  tarn::ConvertOptions options;
  options.left_out = [&](const std::string& w, tarn::LeftOutReason r) { left_out.push_back({w, r}); };
  tarn::ConvertReport report;
  const tarn::Status s = tarn::convert(path("conv.dic"), options, &report);
  ASSERT_TRUE(s.ok()) << s.reason;
  EXPECT_EQ(report.result, tarn::ConvertResult::converted);
  ASSERT_EQ(left_out.size(), 1u);
  EXPECT_EQ(left_out[0].first, too_long);
  EXPECT_EQ(left_out[0].second, tarn::LeftOutReason::too_long);
  EXPECT_EQ(report.words_read, 3);
  EXPECT_EQ(report.words_written, 2);
  EXPECT_EQ(report.words_left_out, 1);
  std::unique_ptr<tarn::Dictionary> d = open_named("conv.dic");
  EXPECT_EQ(d->info().revision, tarn::Revision::rev5);
  EXPECT_EQ(all_words(*d), (std::vector<std::string>{"apple", "zebra"}));
}

TEST_F(LibraryWriterTest, AWriterRefusesAFileReplacedSinceItWasOpened) {
  ASSERT_TRUE(create("r.dic", 1, {"cat"}).ok());
  ASSERT_TRUE(create("other.dic", 1, {"dog"}).ok());
  std::unique_ptr<tarn::Target> t = locked("r.dic");
  // Another program puts a file of its own under the name meanwhile.
  ASSERT_EQ(std::rename(path("other.dic").c_str(), path("r.dic").c_str()), 0);
  tarn::EditReport report;
  const tarn::Status s = tarn::edit_dictionary(t.get(), tarn::EditKind::add, {"zebra"}, false, &report);
  EXPECT_EQ(s.code, tarn::Code::cannot_replace) << s.reason;
  EXPECT_FALSE(report.written);
  t.reset();
  EXPECT_EQ(all_words(*open_named("r.dic")), std::vector<std::string>{"dog"}) << "the newcomer is untouched";
  EXPECT_EQ(names_left(), (std::set<std::string>{"r.dic"})) << "no temporary file stays";
}

}  // namespace
