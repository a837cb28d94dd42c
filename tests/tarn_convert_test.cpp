// tarn convert on real trees of files: every revision, files already
// converted, damaged, read-only and linked files and files that are no
// dictionaries. Each file it converts must end exactly as tarnconv run on
// it alone leaves it, the report must say what tarnconv did and count every
// word, the left-out files must hold exactly the words the results lack, a
// second run must find everything converted current, one worker and eight
// must give the same, and a run killed at any moment must leave every file
// whole. Beyond tarnconv: the search follows no link unless told to, and
// then not out of the trees named; read-only files are left alone with
// nothing beside them; the left-out files belong to whoever runs tarn and
// are never written through a link; originals are kept on request; names
// are quoted for the terminal; a signal passed on leaves no temporary file.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "dictionary/rev5_check.h"
#include "storage/block_file.h"
#include "support/converted_words.h"
#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"
#include "tools/lib/word_lists.h"
#include "tools/tarn/quote.h"
#include "library/text.h"

namespace {

using Json = nlohmann::json;

// The JSON objects of a --json run, one per line.
std::vector<Json> json_lines(const std::string& out) {
  std::vector<Json> objects;
  for (const std::string& line : lines_of(out)) objects.push_back(Json::parse(line));
  return objects;
}

// Every entry below `dir` by its path from there, with the content and mode
// of regular files; links and directories by their kind (links not followed).
void snapshot_into(const std::string& dir, const std::string& prefix, std::map<std::string, Bytes>* out) {
  for (const auto& [name, content] : snapshot(dir)) {
    (*out)[prefix + name] = content;
    struct stat st;
    const std::string path = dir + "/" + name;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) snapshot_into(path, prefix + name + "/", out);
  }
}

std::map<std::string, Bytes> tree_snapshot(const std::string& dir) {
  std::map<std::string, Bytes> entries;
  snapshot_into(dir, "", &entries);
  return entries;
}

// The entries in which two snapshots differ, by name ("" when none).
std::string differences(const std::map<std::string, Bytes>& a, const std::map<std::string, Bytes>& b) {
  std::string names;
  for (const auto& [name, content] : a) {
    auto other = b.find(name);
    if (other == b.end() || other->second != content) names += " " + name;
  }
  for (const auto& [name, content] : b) {
    if (a.count(name) == 0) names += " " + name + " (only in the second)";
  }
  return names;
}

// A word as the report and the left-out files write it back in the
// system's set: UTF-8, with an escape for each byte without a code point
// and for the backslash.
std::string unescape(const std::string& text) {
  std::string out;
  std::string plain;
  auto flush = [&]() {
    std::string bytes;
    EXPECT_EQ(text_from_utf8(plain, &bytes), TextError::none) << plain;
    out += bytes;
    plain.clear();
  };
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      flush();
      out += '\\';
      i += 2;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      flush();
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 4;
    } else {
      plain += text[i++];
    }
  }
  flush();
  return out;
}

void make_directories_for(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  }
}

// ---- The tree ---------------------------------------------------------------

struct TreeFile {
  std::string path;                // from the tree's root
  Bytes bytes;
  std::vector<std::string> words;  // what its reader delivers
  int16_t language;                // of the converted dictionary
  std::string verdict;             // what tarn convert must make of it
  int mode = 0644;
};

// Ordinary words and some that revision 5 refuses (too long, a byte 8,
// nothing but a mark, a stored form too long) or merges (they differ only
// in marks).
std::vector<std::string> with_odd_words(std::vector<std::string> words) {
  const std::vector<std::string> odd = {std::string(32, 'r'), "ab\x08" "cd", "\x04", "aBcDeFgHiJkLmNoPqRsTuVwXyZaBcDe",
                                        "mark", "m\x05" "ark", "Mark\x06", "back\\slash"};
  words.insert(words.end(), odd.begin(), odd.end());
  return words;
}

TreeFile legacy(const std::string& path, const LegacyFile& file, int16_t language, const std::string& verdict) {
  EXPECT_TRUE(file.ok) << path << ": " << file.error;
  TreeFile t{path, file.bytes, {}, language, verdict};
  for (const LegacyEntry& e : file.entries) t.words.push_back(e.word);
  return t;
}

// A revision 5 language-4 file as tarnconv leaves it: already current.
Bytes converted_by_tarnconv(const Bytes& source) {
  TempDir dir;
  write_file(dir.file("X.LEX"), source);
  EXPECT_EQ(run_program(TARNCONV_EXE, {"X.LEX"}, dir.path()).status, 0);
  return read_file(dir.file("X.LEX"));
}

std::vector<TreeFile> tree_files() {
  std::vector<TreeFile> files;
  files.push_back(legacy("a/USER.LEX", write_rev4_file(with_odd_words(sample_words(700, false))), 1, "converted"));
  // Built under the same temporary name as a/USER.LEX (USER.BAK): they
  // must not run at the same time.
  files.push_back(legacy("a/USER.TXT", write_rev4_file(sample_words(300, false)), 1, "converted"));
  files.push_back(legacy("a/USER", write_rev3_file(sample_words(200, false)), 1, "converted"));
  // The same name in another folder, with words left out too.
  files.push_back(legacy("b/USER.LEX", write_rev3_file(with_odd_words(sample_words(500, false))), 1, "converted"));
  const LegacyFile spanish = write_rev5_source_file(with_odd_words(sample_words(600, true)));
  files.push_back(legacy("b/ES.LEX", spanish, 4, "converted"));
  files.push_back(TreeFile{"b/CURRENT.LEX", converted_by_tarnconv(spanish.bytes), {}, 4, "already current"});
  LegacyOptions language1;
  language1.language = 1;
  files.push_back(legacy("b/L1.LEX", write_rev5_source_file(sample_words(100, false), language1), 1,
                         "not convertible"));
  files.push_back(TreeFile{"c/OLD30.LEX", Bytes{0, 0, 0xFF, 0xFF, 0, 0}, {}, 1, "not convertible"});
  LegacyOptions language2;
  language2.language = 2;
  // tarnconv cannot open it (status 255): a failure, not a file passed over.
  files.push_back(legacy("c/DE.LEX", write_rev4_file(sample_words(100, false), language2), 2, "failed"));
  const LegacyDamage damages[] = {LegacyDamage::leaf_chain_loop,    LegacyDamage::link_past_end,
                                  LegacyDamage::drop_too_large,     LegacyDamage::code_outside_table,
                                  LegacyDamage::entry_past_used,    LegacyDamage::length_not_multiple,
                                  LegacyDamage::empty_leaf};
  for (LegacyDamage damage : damages) {
    LegacyOptions broken;
    broken.damage = damage;
    broken.node_limit = 200;
    const std::string name = "d/DAMAGE" + std::to_string(static_cast<int>(damage));
    files.push_back(legacy(name + ".LEX", write_rev4_file(sample_words(300, false), broken), 1, "failed"));
    files.push_back(legacy(name + ".R3", write_rev3_file(sample_words(300, false), broken), 1, "failed"));
  }
  TreeFile read_only = legacy("e/RO.LEX", write_rev4_file(with_odd_words(sample_words(100, false))), 1, "failed");
  read_only.mode = 0444;
  files.push_back(read_only);
  return files;
}

// Writes the tree: the files above, files that are no dictionaries, a link
// to a dictionary and a link back up (neither followed).
void make_tree(const std::string& root, const std::vector<TreeFile>& files) {
  for (const TreeFile& f : files) {
    make_directories_for(root + "/" + f.path);
    write_file(root + "/" + f.path, f.bytes);
    ASSERT_EQ(::chmod((root + "/" + f.path).c_str(), static_cast<mode_t>(f.mode)), 0);
  }
  const std::string text = "not a dictionary\n";
  write_file(root + "/c/notes.txt", Bytes(text.begin(), text.end()));
  write_file(root + "/c/empty", Bytes());
  write_file(root + "/c/short", Bytes{1, 0, 0});
  write_file(root + "/c/sevens", Bytes(2048, 7));
  ASSERT_EQ(::symlink("../a/USER.LEX", (root + "/e/LINK.LEX").c_str()), 0);
  ASSERT_EQ(::symlink("..", (root + "/a/up").c_str()), 0);
}

constexpr int64_t NON_DICTIONARIES = 4;
constexpr int64_t LINKS = 2;

RunResult tarn_in(const std::string& cwd, const std::vector<std::string>& args) {
  return run_program(TARN_EXE, args, cwd);
}

std::string without_prefix(const std::string& path) { return path.rfind("./", 0) == 0 ? path.substr(2) : path; }

// What tarn must make of a file, judged from tarnconv's own lines.
std::string verdict_from_tarnconv(const RunResult& r, const Json& reported) {
  const std::vector<std::string> lines = lines_of(r.out);
  if (r.status == 0 && !lines.empty() && lines.back() == "conversion complete") return "converted";
  // A revision 5 file of language 4 is current; of another language
  // tarnconv passes over it, as over revision 3.0.
  if (r.status == 0 && lines == std::vector<std::string>{"custom dictionary is revision 5"}) {
    return reported["language"] == 4 ? "already current" : "not convertible";
  }
  if (r.status == 0 && lines == std::vector<std::string>{"custom dictionary was revision 3.0"}) return "not convertible";
  return "failed";
}

TEST(TarnConvert, EveryFileEndsAsTarnconvLeavesItAndEveryWordIsAccountedFor) {
  const std::vector<TreeFile> files = tree_files();
  std::map<std::string, const TreeFile*> by_path;
  for (const TreeFile& f : files) by_path[f.path] = &f;

  TempDir by_tarn, one_job, by_tarnconv, dry, left_out;
  for (const TempDir* d : {&by_tarn, &one_job, &by_tarnconv, &dry}) make_tree(d->path(), files);
  // A file of someone else's already stands where a/USER.LEX's left-out
  // words would go.
  const std::string taken = left_out.path() + by_tarn.path() + "/a/USER.LEX.left-out.txt";
  make_directories_for(taken);
  write_file(taken, Bytes{'m', 'i', 'n', 'e', '\n'});
  const auto dry_before = tree_snapshot(dry.path());

  RunResult run = tarn_in(by_tarn.path(), {"convert", "--jobs", "8", "--json", "--left-out", left_out.path(), "."});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<Json> report = json_lines(run.out);
  ASSERT_FALSE(report.empty());
  const Json summary = report.back()["summary"];
  report.pop_back();

  // The files found: every dictionary once, sorted; the rest skipped, the
  // links among them.
  std::vector<std::string> found;
  for (const Json& j : report) found.push_back(without_prefix(j["file"]));
  std::vector<std::string> expected_found;
  for (const TreeFile& f : files) expected_found.push_back(f.path);
  std::sort(expected_found.begin(), expected_found.end());
  EXPECT_EQ(found, expected_found);
  EXPECT_EQ(summary["skipped"], NON_DICTIONARIES + LINKS);
  EXPECT_EQ(summary["dictionaries"], report.size());
  EXPECT_EQ(summary["refused"], 0);

  // tarnconv on each file in turn, in the same order, but for the
  // read-only one: tarn leaves it as it is, with nothing beside it.
  std::map<std::string, RunResult> tarnconv;
  for (const Json& j : report) {
    if (j["reason"] != "read-only") tarnconv[j["file"]] = run_program(TARNCONV_EXE, {j["file"]}, by_tarnconv.path());
  }
  EXPECT_EQ(differences(tree_snapshot(by_tarn.path()), tree_snapshot(by_tarnconv.path())), "");

  int64_t converted = 0, read = 0, written = 0, left = 0;
  for (const Json& j : report) {
    const std::string path = without_prefix(j["file"]);
    SCOPED_TRACE(path);
    EXPECT_EQ(j["result"], by_path.at(path)->verdict);
    if (j["reason"] == "read-only") {
      EXPECT_EQ(j["result"], "failed");
      EXPECT_EQ(j["status"], 8) << "tarnconv's status for a file it may not replace";
      EXPECT_EQ(j["words_read"], 0);
      EXPECT_TRUE(j["left_out_file"].is_null());
      continue;
    }
    const RunResult& t = tarnconv[j["file"]];
    EXPECT_EQ(j["status"], t.status) << t.out;
    EXPECT_EQ(j["result"], verdict_from_tarnconv(t, j)) << t.out;
    if (j["result"] == "failed") {
      const std::vector<std::string> lines = lines_of(t.out);
      EXPECT_EQ(j["reason"], lines.back());
    }
    read += j["words_read"].get<int64_t>();
    written += j["words_written"].get<int64_t>();
    left += j["words_left_out"].get<int64_t>();
    if (j["result"] != "converted") {
      EXPECT_TRUE(j["left_out_file"].is_null());
      continue;
    }
    converted++;
    const TreeFile& f = *by_path.at(path);
    const std::string result = by_tarn.file(path);
    EXPECT_EQ(j["words_read"], f.words.size());
    EXPECT_EQ(j["words_written"], rev5_check_file(result.c_str(), f.language, REV5_CHECK_WRITTEN, nullptr, nullptr,
                                                  nullptr));
    EXPECT_EQ(j["words_read"], j["words_written"].get<int64_t>() + j["words_left_out"].get<int64_t>());
    EXPECT_EQ(j["words_left_out"], j["left_out"].size());

    // The words reported, and the file holding them, account for exactly
    // what the result lacks.
    std::vector<std::string> refused, merged;
    std::string listed;
    for (const Json& w : j["left_out"]) {
      (w["reason"] == "merged with an earlier word" ? merged : refused).push_back(unescape(w["word"]));
      listed += w["word"].get<std::string>() + "\t" + w["reason"].get<std::string>() + "\n";
    }
    EXPECT_EQ(j["words_merged"], merged.size());
    EXPECT_EQ(unaccounted_words(result, f.language, f.words, refused, merged), "");
    if (j["left_out"].empty()) {
      EXPECT_TRUE(j["left_out_file"].is_null());
      continue;
    }
    const std::string expected_file = left_out.path() + by_tarn.path() + "/" + path +
                                      (path == "a/USER.LEX" ? ".left-out.1.txt" : ".left-out.txt");
    EXPECT_EQ(j["left_out_file"], expected_file);
    const Bytes content = read_file(expected_file);
    EXPECT_EQ(std::string(content.begin(), content.end()), listed);
  }
  EXPECT_EQ(converted, 5);
  EXPECT_EQ(summary["converted"], converted);
  EXPECT_EQ(summary["words_read"], read);
  EXPECT_EQ(summary["words_written"], written);
  EXPECT_EQ(summary["words_left_out"], left);
  EXPECT_EQ(read_file(taken), (Bytes{'m', 'i', 'n', 'e', '\n'})) << "a file in the left-out folder was overwritten";

  // One worker: the same report and the same files.
  RunResult single = tarn_in(one_job.path(), {"convert", "--jobs", "1", "--json", "--left-out", left_out.path(), "."});
  EXPECT_EQ(single.status, run.status);
  std::vector<Json> single_report = json_lines(single.out);
  ASSERT_EQ(single_report.size(), report.size() + 1);
  for (size_t i = 0; i < report.size(); i++) {
    Json a = report[i], b = single_report[i];
    a.erase("left_out_file");
    b.erase("left_out_file");
    EXPECT_EQ(a, b);
  }
  EXPECT_EQ(single_report.back(), Json({{"summary", summary}}));
  EXPECT_EQ(differences(tree_snapshot(one_job.path()), tree_snapshot(by_tarn.path())), "");

  // A second run converts none of the files it converted: language 4 is
  // current, the others revision 5 of a language tarnconv passes over.
  RunResult again = tarn_in(by_tarn.path(), {"convert", "--json", "."});
  std::vector<Json> second = json_lines(again.out);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.back()["summary"]["converted"], 0);
  std::map<std::string, std::string> second_results;
  for (size_t i = 0; i + 1 < second.size(); i++) second_results[second[i]["file"]] = second[i]["result"];
  for (const Json& j : report) {
    if (j["result"] == "converted") {
      EXPECT_EQ(second_results[j["file"]], j["language"] == 4 ? "already current" : "not convertible") << j["file"];
    }
  }

  // A dry run reports what the real run did and changes nothing; it lists
  // the words that would be left out under each file's line.
  RunResult trial = tarn_in(dry.path(), {"convert", "--dry-run", "--json", "."});
  std::vector<Json> dry_report = json_lines(trial.out);
  ASSERT_EQ(dry_report.size(), report.size() + 1);
  EXPECT_EQ(differences(tree_snapshot(dry.path()), dry_before), "");
  for (size_t i = 0; i < report.size(); i++) {
    if (report[i]["result"] != "converted") continue;
    SCOPED_TRACE(report[i]["file"]);
    EXPECT_EQ(dry_report[i]["result"], "converted");
    EXPECT_EQ(dry_report[i]["dry_run"], true);
    for (const char* key : {"words_read", "words_written", "words_left_out", "words_merged", "left_out"}) {
      EXPECT_EQ(dry_report[i][key], report[i][key]) << key;
    }
  }
  RunResult text = tarn_in(dry.path(), {"convert", "--dry-run", "a/USER.LEX", "b/L1.LEX"});
  const std::vector<std::string> text_lines = lines_of(text.out);
  const Json& user = report[1];
  ASSERT_EQ(user["file"], "./a/USER.LEX");
  ASSERT_EQ(text_lines.size(), 3 + user["left_out"].size());
  EXPECT_EQ(text_lines[0], "a/USER.LEX: revision 4, language 1, " + std::to_string(user["words_read"].get<int>()) +
                               " words read, " + std::to_string(user["words_written"].get<int>()) + " written, " +
                               std::to_string(user["words_left_out"].get<int>()) + " left out (" +
                               std::to_string(user["words_merged"].get<int>()) +
                               " merged): would be converted (tarnconv status 0)");
  for (size_t i = 0; i < user["left_out"].size(); i++) {
    EXPECT_EQ(text_lines[1 + i], "\t" + user["left_out"][i]["word"].get<std::string>() + "\t" +
                                     user["left_out"][i]["reason"].get<std::string>());
  }
  EXPECT_EQ(text_lines[1 + user["left_out"].size()],
            "b/L1.LEX: revision 5, language 1, 0 words read, 0 written, 0 left out: not convertible (tarnconv status 0)");
  EXPECT_EQ(text_lines.back().substr(0, 58), "2 dictionaries: 1 would be converted, 0 already current, 1");
  EXPECT_EQ(text.status, 0);
}

TEST(TarnConvert, LeftOutWordsThatCannotBeWrittenStopTheirConversion) {
  TempDir dir;
  const LegacyFile odd = write_rev4_file(with_odd_words(sample_words(100, false)));
  const LegacyFile plain = write_rev4_file(sample_words(100, false));
  write_file(dir.file("ODD.LEX"), odd.bytes);
  write_file(dir.file("PLAIN.LEX"), plain.bytes);
  write_file(dir.file("taken"), Bytes{1});
  RunResult r = run_program(TARN_EXE, {"convert", "--json", "--left-out", dir.file("taken/words"), dir.path()});
  EXPECT_EQ(r.status, 4) << r.out;
  const std::vector<Json> report = json_lines(r.out);
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[0]["result"], "failed");
  EXPECT_NE(report[0]["reason"].get<std::string>().find("can't write the words left out"), std::string::npos);
  EXPECT_EQ(report[1]["result"], "converted") << "a file without words left out needs no left-out file";
  EXPECT_EQ(read_file(dir.file("ODD.LEX")), odd.bytes);
  EXPECT_FALSE(exists(dir.file("ODD.BAK"))) << "the new dictionary of the conversion given up stayed behind";
}

TEST(TarnConvert, UsageAndPathsThatAreNoFiles) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"convert"}, 2, ""},
      {{"convert", "--jobs", "0", "."}, 2, ""},
      {{"convert", "--frobnicate", "."}, 2, ""},
      {{"convert", "--wait", "-1", "."}, 2, ""},
      {{"convert", "missing.LEX"}, 1,
       "missing.LEX: unreadable, 0 words read, 0 written, 0 left out: failed: can't open: No such file or directory "
       "(tarnconv status 2)\n"
       "1 dictionary: 0 converted, 0 already current, 0 not convertible, 0 refused, 1 failed; 0 words read, 0 written, "
       "0 left out; 0 other files skipped\n"},
      // A FIFO named on the command line is reported, never opened (that
      // would wait for a writer).
      {{"convert", "fifo"}, 1,
       "fifo: unreadable, 0 words read, 0 written, 0 left out: failed: can't open (tarnconv status 2)\n"
       "1 dictionary: 0 converted, 0 already current, 0 not convertible, 0 refused, 1 failed; 0 words read, 0 written, "
       "0 left out; 0 other files skipped\n"},
      // In a directory it is no dictionary.
      {{"convert", "."}, 0,
       "0 dictionaries: 0 converted, 0 already current, 0 not convertible, 0 refused, 0 failed; 0 words read, "
       "0 written, 0 left out; 1 other file skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = tarn_in(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// ---- Killed at any moment -------------------------------------------------

pid_t start_tarn(const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(dir.c_str()) != 0) _exit(127);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execl(TARN_EXE, TARN_EXE, "convert", "--jobs", "4", ".", static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

void sleep_for(std::chrono::microseconds us) {
  timespec ts{static_cast<time_t>(us.count() / 1000000), static_cast<long>(us.count() % 1000000) * 1000};
  nanosleep(&ts, nullptr);
}

// Orphaned processes come to this process rather than to the system's
// first process, for as long as the object lives.
struct Subreaper {
  Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

TEST(TarnConvert, KilledAtAnyMomentEveryFileIsWhole) {
  Subreaper subreaper;
  constexpr int kFiles = 8;
  std::vector<LegacyFile> sources;
  for (int i = 0; i < kFiles; i++) {
    std::vector<std::string> words = sample_words(20000 + 1000 * i, false);
    sources.push_back(i % 2 == 0 ? write_rev4_file(words) : write_rev3_file(words));
    ASSERT_TRUE(sources.back().ok) << sources.back().error;
  }
  auto name = [](int i) { return "D" + std::to_string(i) + ".LEX"; };
  TempDir dir;
  auto fresh = [&]() {
    for (const auto& [entry, content] : snapshot(dir.path())) file_remove(dir.file(entry).c_str());
    for (int i = 0; i < kFiles; i++) write_file(dir.file(name(i)), sources[i].bytes);
  };

  // A whole run, for the time it takes and the word counts it leaves.
  fresh();
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = start_tarn(dir.path());
  int status = 0;
  waitpid(pid, &status, 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<int32_t> words(kFiles);
  for (int i = 0; i < kFiles; i++) {
    words[i] = rev5_check_file(dir.file(name(i)).c_str(), 1, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr);
    ASSERT_GT(words[i], 19000);
  }

  constexpr int kRounds = 30;
  int original = 0, converted = 0;
  for (int round = 0; round < kRounds; round++) {
    SCOPED_TRACE(round);
    fresh();
    pid = start_tarn(dir.path());
    sleep_for(full * round / (kRounds - 4));
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    // The workers, in the same group, came to this process when tarn
    // ended; reap them, so that none is still in a system call below.
    while (waitpid(-pid, &status, 0) > 0) {
    }
    for (int i = 0; i < kFiles; i++) {
      if (read_file(dir.file(name(i))) == sources[i].bytes) {
        original++;
        continue;
      }
      Rev5CheckResult result;
      const int32_t n = rev5_check_file(dir.file(name(i)).c_str(), 1, REV5_CHECK_WRITTEN, &result, nullptr, nullptr);
      ASSERT_EQ(n, words[i]) << name(i) << ": neither the source nor the whole new dictionary: " << result.message;
      converted++;
    }
  }
  EXPECT_GT(original, 0);
  EXPECT_GT(converted, 0);
}


// ---- Small trees for what tarnconv does not do ---------------------------

Bytes rev4_bytes(int words, bool odd = false) {
  const LegacyFile f = write_rev4_file(odd ? with_odd_words(sample_words(words, false)) : sample_words(words, false));
  EXPECT_TRUE(f.ok) << f.error;
  return f.bytes;
}

Bytes rev3_bytes(int words) {
  const LegacyFile f = write_rev3_file(sample_words(words, false));
  EXPECT_TRUE(f.ok) << f.error;
  return f.bytes;
}

bool is_rev5(const std::string& path) {
  const Bytes b = read_file(path);
  return !b.empty() && b[0] == 5;
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void make_link(const std::string& target, const std::string& name) {
  ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
}

TEST(TarnConvert, TheSearchFollowsNoLinkAndWithFollowStaysInsideTheTreesNamed) {
  const Bytes d = rev4_bytes(100), e = rev3_bytes(100), o = rev4_bytes(50), p = rev4_bytes(60);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string path;                   // named, in the fixture
    std::set<std::string> converted;    // the files converted, where they lie
    std::vector<std::string> reported;  // exactly these (empty: see below)
    int64_t skipped;
  };
  const Case cases[] = {
      // Ten links, none followed, whatever they lead to.
      {"without -L", {}, "root", {"root/a/D.LEX", "root/b/E.LEX"}, {"root/a/D.LEX", "root/b/E.LEX"}, 10},
      // The five that lead out of root or nowhere are skipped; the cycles
      // (b/up, b/self and a/to_b lead to directories searched) end there;
      // a/to_e and a/chain lead to E.LEX, which is inside.
      {"with -L", {"-L"}, "root", {"root/a/D.LEX", "root/b/E.LEX"}, {}, 5},
      // Named paths are taken as given.
      {"a link to a file named", {}, "root/a/out_file", {"outside/O.LEX"}, {"root/a/out_file"}, 0},
      {"a link to a directory named", {}, "root/a/out_dir", {"outside/dir/P.LEX"}, {"root/a/out_dir/P.LEX"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    for (const char* dir : {"root", "root/a", "root/b", "outside", "outside/dir"}) {
      ASSERT_EQ(::mkdir(t.file(dir).c_str(), 0755), 0);
    }
    write_file(t.file("root/a/D.LEX"), d);
    write_file(t.file("root/b/E.LEX"), e);
    write_file(t.file("outside/O.LEX"), o);
    write_file(t.file("outside/dir/P.LEX"), p);
    make_link("../../outside/dir", t.file("root/a/out_dir"));
    make_link("../../outside/O.LEX", t.file("root/a/out_file"));
    make_link(t.file("outside"), t.file("root/a/abs_out"));
    make_link("out_file", t.file("root/a/out_chain"));
    make_link("nowhere", t.file("root/a/dangling"));
    make_link("../b", t.file("root/a/to_b"));
    make_link("../b/E.LEX", t.file("root/a/to_e"));
    make_link("to_e", t.file("root/a/chain"));
    make_link("..", t.file("root/b/up"));
    make_link(".", t.file("root/b/self"));

    std::vector<std::string> args = {"convert", "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.path);
    RunResult r = tarn_in(t.path(), args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<Json> report = json_lines(r.out);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back()["summary"]["skipped"], c.skipped);
    report.pop_back();

    std::vector<std::string> reported;
    std::set<std::string> real_paths;  // from the fixture's top
    char* base = ::realpath(t.path().c_str(), nullptr);
    ASSERT_NE(base, nullptr);
    const std::string top = std::string(base) + "/";
    std::free(base);
    for (const Json& j : report) {
      reported.push_back(j["file"]);
      char* real = ::realpath(t.file(j["file"]).c_str(), nullptr);
      ASSERT_NE(real, nullptr) << j["file"];
      const std::string resolved = real;
      std::free(real);
      ASSERT_TRUE(resolved.starts_with(top)) << resolved;
      real_paths.insert(resolved.substr(top.size()));
    }
    if (!c.reported.empty()) {
      EXPECT_EQ(reported, c.reported);
    } else {
      // Every file inside, each under one of its ways, and the two links to
      // E.LEX; nothing outside.
      EXPECT_EQ(real_paths, c.converted);
      EXPECT_EQ(reported.size(), 4u);
      EXPECT_EQ(std::count(reported.begin(), reported.end(), "root/a/to_e"), 1);
      EXPECT_EQ(std::count(reported.begin(), reported.end(), "root/a/chain"), 1);
    }
    for (const char* file : {"root/a/D.LEX", "root/b/E.LEX", "outside/O.LEX", "outside/dir/P.LEX"}) {
      EXPECT_EQ(is_rev5(t.file(file)), c.converted.count(file) == 1) << file;
    }
  }
}

TEST(TarnConvert, LeftOutFilesArePrivateToTheRunnerAndNeverWrittenThroughALink) {
  const Bytes odd = rev4_bytes(50, true);
  enum class Plant { nothing, first_directory, file_directory, file_name };
  struct Case {
    const char* name;
    Plant plant;
  };
  const Case cases[] = {
      {"nothing planted", Plant::nothing},
      {"a link as the first directory below DIR", Plant::first_directory},
      {"a link as the file's directory", Plant::file_directory},
      {"a link under the file's name", Plant::file_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    ASSERT_EQ(::mkdir(t.file("src").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.file("elsewhere").c_str(), 0755), 0);
    const std::string dictionary = t.file("src/W.LEX");
    write_file(dictionary, odd);
    const std::string lo = t.file("lo");
    const std::string expected = lo + dictionary + ".left-out.txt";
    const std::string file_dir = expected.substr(0, expected.rfind('/'));
    switch (c.plant) {
      case Plant::nothing:
        break;
      case Plant::first_directory: {
        ASSERT_EQ(::mkdir(lo.c_str(), 0755), 0);
        const std::string first = dictionary.substr(1, dictionary.find('/', 1) - 1);
        make_link(t.file("elsewhere"), lo + "/" + first);
        break;
      }
      case Plant::file_directory:
        make_directories_for(expected);
        ASSERT_EQ(::rmdir(file_dir.c_str()), 0);
        make_link(t.file("elsewhere"), file_dir);
        break;
      case Plant::file_name:
        make_directories_for(expected);
        make_link(t.file("elsewhere/words"), expected);
        break;
    }
    const auto before = snapshot(t.file("src"));
    RunResult r = run_program(TARN_EXE, {"convert", "--json", "--left-out", lo, dictionary});
    const std::vector<Json> report = json_lines(r.out);
    ASSERT_EQ(report.size(), 2u) << r.out;
    const Json& j = report[0];
    if (c.plant == Plant::nothing) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(j["result"], "converted");
      EXPECT_EQ(j["left_out_file"], expected);
      struct stat st;
      ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(st.st_uid, ::geteuid());
      // Every directory made for it, DIR itself among them.
      for (std::string dir = file_dir; dir.size() >= lo.size(); dir = dir.substr(0, dir.rfind('/'))) {
        ASSERT_EQ(::lstat(dir.c_str(), &st), 0) << dir;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << dir;
        EXPECT_EQ(st.st_uid, ::geteuid()) << dir;
      }
      std::string listed;
      for (const Json& w : j["left_out"]) {
        listed += w["word"].get<std::string>() + "\t" + w["reason"].get<std::string>() + "\n";
      }
      const Bytes content = read_file(expected);
      EXPECT_FALSE(listed.empty());
      EXPECT_EQ(std::string(content.begin(), content.end()), listed);
      continue;
    }
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_EQ(j["result"], "failed");
    ASSERT_TRUE(j["reason"].is_string()) << j;
    EXPECT_NE(j["reason"].get<std::string>().find("is a symbolic link, not followed"), std::string::npos)
        << j["reason"];
    EXPECT_TRUE(j["left_out_file"].is_null());
    EXPECT_EQ(differences(snapshot(t.file("src")), before), "")
        << "the source was replaced, or something left beside it";
    EXPECT_TRUE(snapshot(t.file("elsewhere")).empty()) << "written through the link";
  }
}

TEST(TarnConvert, BackupKeepsEachOriginalUnderTheFirstFreeName) {
  TempDir dir;
  const Bytes first = rev4_bytes(300), second = rev4_bytes(200);
  write_file(dir.file("W.LEX"), first);
  ASSERT_EQ(::chmod(dir.file("W.LEX").c_str(), 0640), 0);
  RunResult r = tarn_in(dir.path(), {"convert", "--backup", "--json", "W.LEX"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<Json> report = json_lines(r.out);
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0]["result"], "converted");
  EXPECT_EQ(report[0]["backup"], "W.LEX.orig");
  EXPECT_EQ(read_file(dir.file("W.LEX.orig")), first);
  EXPECT_EQ(mode_of(dir.file("W.LEX.orig")), 0640u);
  EXPECT_EQ(rev5_check_file(dir.file("W.LEX").c_str(), 1, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr), 300);

  // Another original under the same name: the first backup stays, the
  // second takes the next free name.
  file_remove(dir.file("W.LEX").c_str());
  write_file(dir.file("W.LEX"), second);
  ASSERT_EQ(::chmod(dir.file("W.LEX").c_str(), 0600), 0);
  r = tarn_in(dir.path(), {"convert", "--backup", "W.LEX"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(lines_of(r.out).at(0), "W.LEX: revision 4, language 1, 200 words read, 200 written, 0 left out: "
                                   "converted (tarnconv status 0); original kept as W.LEX.orig.1");
  EXPECT_EQ(read_file(dir.file("W.LEX.orig")), first);
  EXPECT_EQ(read_file(dir.file("W.LEX.orig.1")), second);
  EXPECT_EQ(mode_of(dir.file("W.LEX.orig.1")), 0600u);

  // A search takes the backups beside their file for what they are.
  const auto before = snapshot(dir.path());
  r = tarn_in(dir.path(), {"convert", "--backup", "."});
  EXPECT_EQ(lines_of(r.out).back(),
            "1 dictionary: 0 converted, 0 already current, 1 not convertible, 0 refused, 0 failed; 0 words read, "
            "0 written, 0 left out; 2 other files skipped");
  EXPECT_EQ(differences(snapshot(dir.path()), before), "");
}

TEST(TarnConvert, FilesLeftAloneLeaveNothingBesideThem) {
  LegacyOptions german;
  german.language = 2;
  LegacyOptions broken;
  broken.damage = LegacyDamage::link_past_end;
  broken.node_limit = 200;
  struct Case {
    const char* name;
    Bytes bytes;
    mode_t mode;
    std::string line;  // the report's line, up to any word counts not known here
    std::string end;   // and its end
    int status;
  };
  const Case cases[] = {
      // Failed, with the status tarnconv would have given.
      {"RO.LEX", rev4_bytes(100, true), 0444,
       "RO.LEX: revision 4, language 1, 0 words read, 0 written, 0 left out: failed: read-only (tarnconv status 8)", "",
       1},
      {"DE.LEX", write_rev4_file(sample_words(100, false), german).bytes, 0644,
       "DE.LEX: revision 4, language 2, 0 words read, 0 written, 0 left out: failed: can't open the file as revision 4 "
       "custom dictionary (tarnconv status 255)",
       "", 1},
      {"OLD30.LEX", Bytes{0, 0, 0xFF, 0xFF, 0, 0}, 0644,
       "OLD30.LEX: revision 3.0, 0 words read, 0 written, 0 left out: not convertible (tarnconv status 0)", "", 0},
      {"BROKEN.LEX", write_rev4_file(sample_words(300, false), broken).bytes, 0644,
       "BROKEN.LEX: revision 4, language 1, ",
       ": failed: can't read the whole dictionary; the file is unchanged (tarnconv status 5)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file(c.name), c.bytes);
    ASSERT_EQ(::chmod(dir.file(c.name).c_str(), c.mode), 0);
    const auto before = snapshot(dir.path());
    RunResult r = tarn_in(dir.path(), {"convert", "--backup", "--left-out", "lo", c.name});
    EXPECT_EQ(r.status, c.status) << r.out;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    if (c.end.empty()) {
      EXPECT_EQ(lines[0], c.line);
    } else {
      EXPECT_TRUE(lines[0].starts_with(c.line) && lines[0].ends_with(c.end)) << lines[0];
    }
    EXPECT_EQ(differences(snapshot(dir.path()), before), "");
  }
}

TEST(TarnConvert, RunsAfterTheFirstLeaveTheListingOfTheFirst) {
  const std::vector<TreeFile> files = tree_files();
  const std::vector<std::vector<std::string>> option_sets = {{}, {"--backup", "--left-out"}};
  for (const std::vector<std::string>& options : option_sets) {
    SCOPED_TRACE(options.empty() ? "plain" : "--backup --left-out");
    TempDir tree, lo;
    make_tree(tree.path(), files);
    std::vector<std::string> args = {"convert", "--json"};
    args.insert(args.end(), options.begin(), options.end());
    if (!options.empty()) args.push_back(lo.path());
    args.push_back(".");
    auto listing = [&]() {
      auto all = tree_snapshot(tree.path());
      for (const auto& [name, content] : tree_snapshot(lo.path())) all["lo/" + name] = content;
      return all;
    };
    RunResult first = tarn_in(tree.path(), args);
    std::vector<Json> report = json_lines(first.out);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back()["summary"]["converted"], 5);
    const auto after_first = listing();
    for (int run = 2; run <= 3; run++) {
      SCOPED_TRACE(run);
      RunResult again = tarn_in(tree.path(), args);
      report = json_lines(again.out);
      ASSERT_FALSE(report.empty());
      EXPECT_EQ(report.back()["summary"]["converted"], 0);
      EXPECT_EQ(differences(listing(), after_first), "");
    }
  }
}

// Every entry below `dir` by its path from there: kind, mode, content of
// regular files, and the time of its last change (directories included, so
// that a file made and removed again shows).
std::map<std::string, std::string> listing_with_times(const std::string& dir) {
  std::map<std::string, std::string> out;
  std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& path,
                                                                          const std::string& shown) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    std::string entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) {
      const Bytes content = read_file(path);
      entry += " " + std::string(content.begin(), content.end());
    }
    out[shown] = entry;
    if (!S_ISDIR(st.st_mode)) return;
    for (const auto& [name, content] : snapshot(path)) walk(path + "/" + name, shown + "/" + name);
  };
  walk(dir, ".");
  return out;
}

TEST(TarnConvert, ADryRunChangesNoDirectoryAndMakesNoLeftOutFile) {
  TempDir tree, outside;
  make_tree(tree.path(), tree_files());
  // File times go in steps of a few milliseconds: a change now would show.
  sleep_for(std::chrono::milliseconds(20));
  const auto before = listing_with_times(tree.path());
  const std::string lo = outside.file("lo");
  const std::vector<std::vector<std::string>> runs = {
      {"convert", "--dry-run", "."},
      {"convert", "--dry-run", "--json", "--backup", "--left-out", lo, "--jobs", "8", "."},
      {"convert", "--dry-run", "-L", "--left-out", lo, "."},
  };
  for (const std::vector<std::string>& args : runs) {
    std::string command;
    for (const std::string& arg : args) command += " " + arg;
    SCOPED_TRACE(command);
    RunResult r = tarn_in(tree.path(), args);
    EXPECT_EQ(r.status, 1) << r.err;  // the damaged files
    EXPECT_TRUE(r.out.find("would be converted") != std::string::npos ||
                r.out.find("\"dry_run\":true") != std::string::npos)
        << r.out;
    EXPECT_EQ(listing_with_times(tree.path()), before);
    EXPECT_FALSE(exists(lo));
  }
}

TEST(TarnConvert, NamesWithControlCharactersAreQuotedForPeopleAndRawInJson) {
  struct Quoted {
    std::string name;
    std::string shown;
  };
  const Quoted quoted[] = {
      {"plain/USER.LEX", "plain/USER.LEX"},
      {"say \"hi\" \\ now", "say \"hi\" \\ now"},  // no control byte: as it is
      {"home/a\nb", "\"home/a\\nb\""},
      {"x\x1b[2Jy", "\"x\\033[2Jy\""},
      {"\a\b\t\n\v\f\r", "\"\\a\\b\\t\\n\\v\\f\\r\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\001\\037\\177\""},
      {"q\"\\\t", "\"q\\\"\\\\\\t\""},
      {"caf\xc3\xa9\n\xff", "\"caf\xc3\xa9\\n\xff\""},  // bytes from 0x80 up stay
  };
  for (const Quoted& q : quoted) EXPECT_EQ(quote_name(q.name), q.shown) << q.name;

  TempDir dir;
  const std::vector<std::string> names = {"a\nb.LEX", "q\"\\.LEX", "t\tq\".LEX", "x\x1b[2Jy.LEX"};
  for (const std::string& name : names) write_file(dir.file(name), rev4_bytes(20));
  RunResult r = tarn_in(dir.path(), {"convert", "--dry-run", "."});
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), names.size() + 1) << r.out;
  const std::string rest =
      ": revision 4, language 1, 20 words read, 20 written, 0 left out: would be converted (tarnconv status 0)";
  EXPECT_EQ(lines[0], "\"./a\\nb.LEX\"" + rest);
  EXPECT_EQ(lines[1], "./q\"\\.LEX" + rest);
  EXPECT_EQ(lines[2], "\"./t\\tq\\\".LEX\"" + rest);
  EXPECT_EQ(lines[3], "\"./x\\033[2Jy.LEX\"" + rest);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);

  RunResult json = tarn_in(dir.path(), {"convert", "--dry-run", "--json", "."});
  const std::vector<Json> report = json_lines(json.out);
  ASSERT_EQ(report.size(), names.size() + 1);
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(report[i]["file"], "./" + names[i]);

  // And every complaint of tarn's.
  RunResult info = tarn_in(dir.path(), {"info", "gone\x1b[2J.LEX"});
  EXPECT_EQ(info.err, "tarn: \"gone\\033[2J.LEX\": No such file or directory\n");
}

// ---- Signals and files that go while the run is under way -------------------

struct Spawned {
  pid_t pid;
  int out;  // tarn's standard output; -1 when it goes nowhere
};

Spawned spawn_tarn(const std::string& dir, const std::vector<std::string>& args, bool capture) {
  int pipe_fds[2] = {-1, -1};
  if (capture && ::pipe(pipe_fds) != 0) return Spawned{-1, -1};
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(capture ? pipe_fds[1] : devnull, 1);
    dup2(devnull, 2);
    if (capture) {
      close(pipe_fds[0]);
      close(pipe_fds[1]);
    }
    std::vector<char*> argv = {const_cast<char*>(TARN_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TARN_EXE, argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  if (capture) close(pipe_fds[1]);
  return Spawned{pid, pipe_fds[0]};
}

bool is_temporary_name(const std::string& name) {
  return name.find(".BAK") != std::string::npos || name.find("$$$") != std::string::npos;
}

// Waits until a temporary file stands in `dir`: a conversion is under way,
// so the search is over. False when tarn ended first (then `*status` holds
// how) or after a minute. `*seen` (may be nullptr) gets the temporary name.
bool wait_for_temporary(const std::string& dir, pid_t pid, int* status, std::string* seen = nullptr) {
  for (int i = 0; i < 600000; i++) {
    for (const auto& [name, content] : snapshot(dir)) {
      if (!is_temporary_name(name)) continue;
      if (seen != nullptr) *seen = name;
      return true;
    }
    if (waitpid(pid, status, WNOHANG) == pid) return false;
    sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

TEST(TarnConvert, ASignalIsPassedOnAndTheRunEndsWithItsStatusAndNoTemporaryFile) {
  Subreaper subreaper;
  constexpr int kFiles = 8;
  std::vector<LegacyFile> sources;
  for (int i = 0; i < kFiles; i++) {
    sources.push_back(write_rev4_file(sample_words(100000 + 1000 * i, false)));
    ASSERT_TRUE(sources.back().ok) << sources.back().error;
  }
  auto name = [](int i) { return "D" + std::to_string(i) + ".LEX"; };
  struct Case {
    const char* name;
    int signal;          // sent to tarn alone, once a conversion is under way
    bool close_output;   // or: its output closed after the first line
    int status;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, false, 143},
      {"SIGINT", SIGINT, false, 130},
      {"SIGHUP", SIGHUP, false, 129},
      {"output closed", 0, true, 128 + SIGPIPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (int i = 0; i < kFiles; i++) write_file(dir.file(name(i)), sources[i].bytes);
    const Spawned t = spawn_tarn(dir.path(), {"convert", "--jobs", "2", "."}, c.close_output);
    ASSERT_GT(t.pid, 0);
    int status = 0;
    std::string stopped;  // the file whose conversion the signal stopped
    if (c.close_output) {
      char ch = 0;
      while (read(t.out, &ch, 1) == 1 && ch != '\n') {
      }
      close(t.out);
    } else {
      std::string temporary;
      ASSERT_TRUE(wait_for_temporary(dir.path(), t.pid, &status, &temporary))
          << "the run ended before a conversion was seen";
      kill(t.pid, c.signal);
      // D3.BAK is D3.LEX's: a conversion of 0.1 s that had only begun.
      stopped = temporary.substr(0, temporary.find('.')) + ".LEX";
    }
    ASSERT_EQ(waitpid(t.pid, &status, 0), t.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
        << (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                              : "signal " + std::to_string(WTERMSIG(status)));
    // tarn waited for every worker: none was left to come to this process.
    errno = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    while (waitpid(-1, &status, 0) > 0) {
    }

    const auto left = snapshot(dir.path());
    EXPECT_EQ(left.size(), static_cast<size_t>(kFiles));
    for (const auto& [entry, content] : left) EXPECT_FALSE(is_temporary_name(entry)) << entry;
    int original = 0;
    for (int i = 0; i < kFiles; i++) {
      if (read_file(dir.file(name(i))) == sources[i].bytes) {
        original++;
        continue;
      }
      EXPECT_EQ(rev5_check_file(dir.file(name(i)).c_str(), 1, REV5_CHECK_WRITTEN, nullptr, nullptr, nullptr),
                100000 + 1000 * i)
          << name(i);
    }
    EXPECT_GT(original, 0) << "the run was not stopped";
    if (!stopped.empty()) {
      const int i = std::stoi(stopped.substr(1));
      EXPECT_EQ(read_file(dir.file(stopped)), sources[i].bytes) << "the signal was not passed on to " << stopped;
    }
  }
}

TEST(TarnConvert, AFileGoneBeforeItsTurnIsNoFailure) {
  TempDir dir;
  write_file(dir.file("A.LEX"), rev4_bytes(100000));
  write_file(dir.file("Z.LEX"), rev4_bytes(100));
  const Spawned t = spawn_tarn(dir.path(), {"convert", "--jobs", "1", "."}, true);
  ASSERT_GT(t.pid, 0);
  int status = 0;
  // A.LEX is being converted, alone: the search has found Z.LEX, whose
  // turn comes next. Another program takes it away in the meantime.
  ASSERT_TRUE(wait_for_temporary(dir.path(), t.pid, &status)) << "the run ended before a conversion was seen";
  ASSERT_EQ(::rename(dir.file("Z.LEX").c_str(), dir.file("Z.OLD").c_str()), 0);
  const std::string out = read_all(t.out);
  close(t.out);
  ASSERT_EQ(waitpid(t.pid, &status, 0), t.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_EQ(out,
            "./A.LEX: revision 4, language 1, 100000 words read, 100000 written, 0 left out: converted (tarnconv status 0)\n"
            "1 dictionary: 1 converted, 0 already current, 0 not convertible, 0 refused, 0 failed; 100000 words "
            "read, 100000 written, 0 left out; 1 other file skipped\n");
  EXPECT_EQ(read_file(dir.file("Z.OLD")), rev4_bytes(100));
}

TEST(TarnConvert, AFileLockedElsewhereIsWaitedForAsLongAsAsked) {
  struct Case {
    const char* wait;
    int hold_ms;  // how long the other program keeps its lock: past the wait, or within it
    std::string result;
    int status;   // tarnconv's, in the report
  };
  const Case cases[] = {
      {"0.3", 3000, "failed", 9},
      {"10", 300, "converted", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    TempDir dir;
    const Bytes source = rev4_bytes(100);
    write_file(dir.file("W.LEX"), source);
    const int held = ::open(dir.file("W.LEX").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Spawned t = spawn_tarn(dir.path(), {"convert", "--json", "--wait", c.wait, "W.LEX"}, true);
    ASSERT_GT(t.pid, 0);
    sleep_for(std::chrono::milliseconds(c.hold_ms));
    ::close(held);
    const std::string out = read_all(t.out);
    close(t.out);
    int status = 0;
    ASSERT_EQ(waitpid(t.pid, &status, 0), t.pid);
    const std::vector<Json> report = json_lines(out);
    ASSERT_EQ(report.size(), 2u) << out;
    EXPECT_EQ(report[0]["result"], c.result);
    EXPECT_EQ(report[0]["status"], c.status);
    if (c.status == 9) {
      EXPECT_EQ(report[0]["reason"], "the file is in use by another program; it is unchanged");
      EXPECT_EQ(read_file(dir.file("W.LEX")), source);
      EXPECT_EQ(snapshot(dir.path()).size(), 1u);
    } else {
      EXPECT_TRUE(is_rev5(dir.file("W.LEX")));
    }
  }
}

// ---- As root --------------------------------------------------------------------

TEST(TarnConvert, AsRootEachFileIsConvertedWithItsOwnersRightsAndTheLeftOutFilesAreTheRunners) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t ANN = 40211;  // a user without an account
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string home = dir.file("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(::chown(home.c_str(), ANN, ANN), 0);
  const Bytes anns = rev4_bytes(100, true), roots = rev4_bytes(50);
  write_file(home + "/USER.LEX", anns);
  ASSERT_EQ(::chown((home + "/USER.LEX").c_str(), ANN, ANN), 0);
  // A file of root's in a directory Ann controls: handed to Ann's rights it
  // would be hers to redirect, so it is left alone.
  write_file(home + "/ROOTS.LEX", roots);
  const std::string lo = dir.file("lo");

  RunResult r = run_program(TARN_EXE, {"convert", "--left-out", lo, home});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], home + "/ROOTS.LEX: owned by root in a directory uid 40211 controls: not converted (tarnconv status 2)");
  const std::string left_out_file = lo + home + "/USER.LEX.left-out.txt";
  EXPECT_TRUE(lines[1].starts_with(home + "/USER.LEX: revision 4, language 1, ")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(": converted (tarnconv status 0); left-out words in " + left_out_file)) << lines[1];

  struct stat st;
  ASSERT_EQ(::stat((home + "/USER.LEX").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ANN);
  EXPECT_TRUE(is_rev5(home + "/USER.LEX"));
  EXPECT_EQ(read_file(home + "/ROOTS.LEX"), roots);
  EXPECT_EQ(snapshot(home).size(), 2u);
  ASSERT_EQ(::stat(left_out_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
