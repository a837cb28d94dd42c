// tarn convert on real trees of files: every revision, files already
// converted, damaged, read-only and linked files and files that are no
// dictionaries. Each file must end exactly as tarnconv run on it alone
// leaves it, the report must say what tarnconv did and count every word, the
// left-out files must hold exactly the words the results lack, a second run
// must find everything converted current, one worker and eight must give
// the same, and a run killed at any moment must leave every file whole.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "dictionary/rev5_check.h"
#include "dictionary/storage/block_file.h"
#include "support/converted_words.h"
#include "support/test_files.h"
#include "tools/lib/legacy_writers.h"
#include "tools/lib/word_lists.h"
#include "tools/tarn/text.h"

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
                         "already current"));
  files.push_back(TreeFile{"c/OLD30.LEX", Bytes{0, 0, 0xFF, 0xFF, 0, 0}, {}, 1, "not convertible"});
  LegacyOptions language2;
  language2.language = 2;
  files.push_back(legacy("c/DE.LEX", write_rev4_file(sample_words(100, false), language2), 2, "not convertible"));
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
// to a dictionary (converted by then, where it lies) and a link back up.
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

RunResult tarn_in(const std::string& cwd, const std::vector<std::string>& args) {
  return run_program(TARN_EXE, args, cwd);
}

std::string without_prefix(const std::string& path) { return path.rfind("./", 0) == 0 ? path.substr(2) : path; }

// What tarn must make of a file, judged from tarnconv's own lines.
std::string verdict_from_tarnconv(const RunResult& r, const Json& reported) {
  const std::vector<std::string> lines = lines_of(r.out);
  if (r.status == 0 && !lines.empty() && lines.back() == "conversion complete") return "converted";
  if (r.status == 0 && lines == std::vector<std::string>{"custom dictionary is revision 5"}) return "already current";
  if (r.status == 0 && lines == std::vector<std::string>{"custom dictionary was revision 3.0"}) return "not convertible";
  if (r.status == 255 && reported["revision"] == "4" && reported["language"] != 1) return "not convertible";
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

  // The files found: every dictionary once (the link up the tree leads
  // nowhere new), sorted; the rest skipped.
  std::vector<std::string> found;
  for (const Json& j : report) found.push_back(without_prefix(j["file"]));
  std::vector<std::string> expected_found;
  for (const TreeFile& f : files) expected_found.push_back(f.path);
  expected_found.push_back("e/LINK.LEX");
  std::sort(expected_found.begin(), expected_found.end());
  EXPECT_EQ(found, expected_found);
  EXPECT_EQ(summary["skipped"], NON_DICTIONARIES);
  EXPECT_EQ(summary["dictionaries"], report.size());

  // tarnconv on each file in turn, in the same order.
  std::map<std::string, RunResult> tarnconv;
  for (const Json& j : report) tarnconv[j["file"]] = run_program(TARNCONV_EXE, {j["file"]}, by_tarnconv.path());
  EXPECT_EQ(differences(tree_snapshot(by_tarn.path()), tree_snapshot(by_tarnconv.path())), "");

  int64_t converted = 0, read = 0, written = 0, left = 0;
  for (const Json& j : report) {
    const std::string path = without_prefix(j["file"]);
    SCOPED_TRACE(path);
    const RunResult& t = tarnconv[j["file"]];
    EXPECT_EQ(j["status"], t.status) << t.out;
    EXPECT_EQ(j["result"], verdict_from_tarnconv(t, j)) << t.out;
    EXPECT_EQ(j["result"], path == "e/LINK.LEX" ? "already current" : by_path.at(path)->verdict);
    if (j["result"] == "failed") {
      const std::vector<std::string> lines = lines_of(t.out);
      EXPECT_EQ(j["reason"], lines.back());
    }
    read += j["words_read"].get<int64_t>();
    written += j["words_written"].get<int64_t>();
    left += j["words_left_out"].get<int64_t>();
    // The converted dictionary left beside a read-only file lacks words too.
    const bool beside = path == "e/RO.LEX";
    if (j["result"] != "converted" && !beside) {
      EXPECT_TRUE(j["left_out_file"].is_null());
      continue;
    }
    if (!beside) converted++;
    const TreeFile& f = *by_path.at(path);
    const std::string result = by_tarn.file(beside ? "e/RO.BAK" : path);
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

  // A second run finds every file it converted current and converts none.
  RunResult again = tarn_in(by_tarn.path(), {"convert", "--json", "."});
  std::vector<Json> second = json_lines(again.out);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.back()["summary"]["converted"], 0);
  std::map<std::string, std::string> second_results;
  for (size_t i = 0; i + 1 < second.size(); i++) second_results[second[i]["file"]] = second[i]["result"];
  for (const Json& j : report) {
    if (j["result"] == "converted") {
      EXPECT_EQ(second_results[j["file"]], "already current") << j["file"];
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
                               std::to_string(user["words_merged"].get<int>()) + " merged): would be converted");
  for (size_t i = 0; i < user["left_out"].size(); i++) {
    EXPECT_EQ(text_lines[1 + i], "\t" + user["left_out"][i]["word"].get<std::string>() + "\t" +
                                     user["left_out"][i]["reason"].get<std::string>());
  }
  EXPECT_EQ(text_lines[1 + user["left_out"].size()],
            "b/L1.LEX: revision 5, language 1, 0 words read, 0 written, 0 left out: already current");
  EXPECT_EQ(text_lines.back().substr(0, 40), "2 dictionaries: 1 would be converted, 1 ");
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
      {{"convert", "missing.LEX"}, 1,
       "missing.LEX: unreadable, 0 words read, 0 written, 0 left out: failed: can't open\n"
       "1 dictionary: 0 converted, 0 already current, 0 not convertible, 1 failed; 0 words read, 0 written, "
       "0 left out; 0 other files skipped\n"},
      // A FIFO named on the command line is reported, never opened (that
      // would wait for a writer).
      {{"convert", "fifo"}, 1,
       "fifo: unreadable, 0 words read, 0 written, 0 left out: failed: can't open\n"
       "1 dictionary: 0 converted, 0 already current, 0 not convertible, 1 failed; 0 words read, 0 written, "
       "0 left out; 0 other files skipped\n"},
      // In a directory it is no dictionary.
      {{"convert", "."}, 0,
       "0 dictionaries: 0 converted, 0 already current, 0 not convertible, 0 failed; 0 words read, 0 written, "
       "0 left out; 1 other file skipped\n"},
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

}  // namespace
