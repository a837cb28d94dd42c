// Power loss during a conversion. A killed process leaves on disk what it
// wrote; a machine that loses power may also lose whatever was written but
// not yet synced, in any order. This test records every operation of a real
// conversion through the file layer's recording seam, then, for every point
// of that record, builds the directories a power cut there could leave and
// checks each: the source's name holds the source byte for byte or the whole
// converted dictionary, and no other file that was there before is changed.
//
// The model of what survives a power cut, applied to the directory as it was
// before the run:
//   - a file's data written before a sync of that file is there as written;
//   - each write after its file's last sync is either there or not, each on
//     its own: an absent write leaves the bytes that were there before it (or
//     zeros, past the old end, where a later write that is there lengthened
//     the file); the file is as long as the writes that are there make it;
//   - a name's creation, rename or removal is there once its directory was
//     synced after it; before that, each is either there or not. An entry
//     change names the file it moved at the time it happened, so a rename can
//     be there without the creation of its file (the file then appears under
//     the new name only).
// At each point every combination of up to three unsettled entry changes is
// tried; unsettled writes are tried all there, none there and in seeded
// random combinations (every one where there are few), each against every
// entry combination.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "storage/block_file.h"
#include "dictionary/rev5_check.h"
#include "driver/convert.h"
#include "driver/driver.h"
#include "tools/lib/legacy_writers.h"
#include "support/test_files.h"

namespace {

// ---- The record of a run ----------------------------------------------------

// A recorded event, copied out of the seam.
struct Event {
  int kind;
  long file;
  std::string name;
  std::string to;
  bool created;
  int64_t offset;
  Bytes bytes;
};

void keep_event(void* context, const BlockFileEvent* e) {
  Event copy{e->kind, e->file, e->name != nullptr ? e->name : "", e->to != nullptr ? e->to : "",
             e->created, e->offset, {}};
  if (e->kind == BLOCK_EVENT_WRITE) copy.bytes.assign(e->bytes, e->bytes + e->count);
  static_cast<std::vector<Event>*>(context)->push_back(std::move(copy));
}

// Records into `trace` for as long as it lives, so that a failed assertion
// leaves no recorder behind.
struct Recording {
  explicit Recording(std::vector<Event>* trace) { block_file_record(keep_event, trace); }
  ~Recording() { block_file_record(nullptr, nullptr); }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
};

// One operation of the run that changes what storage may hold, with every
// name resolved to the file ("inode") it named at that moment and made
// relative to the run's directory.
enum class OpKind { write, sync, create, rename, remove, sync_directory };

struct Op {
  OpKind kind;
  int inode;
  std::string name;  // entry changes: the name (a rename's old name)
  std::string to;    // a rename's new name
  int64_t offset;    // write
  Bytes bytes;       // write
};

bool changes_entries(OpKind kind) {
  return kind == OpKind::create || kind == OpKind::rename || kind == OpKind::remove;
}

struct History {
  std::vector<Bytes> initial;           // by inode: the content before the run (new files empty)
  std::vector<std::string> first_name;  // by inode: the name it had first, for reports
  std::map<std::string, int> before;    // the directory before the run: name -> inode
  std::vector<Op> ops;
  std::string error;                    // why the record could not be read; empty when it could
};

// Turns the record of a run in `dir`, which held `before` when the run
// began, into the history of what it did to storage.
History history_of(const std::vector<Event>& trace, const std::string& dir,
                   const std::map<std::string, Bytes>& before) {
  History h;
  std::map<std::string, int> live;  // the directory as the run saw it
  for (const auto& [name, bytes] : before) {
    h.before[name] = live[name] = static_cast<int>(h.initial.size());
    h.initial.push_back(bytes);
    h.first_name.push_back(name);
  }
  std::map<long, int> open_files;  // open number -> inode
  const std::string prefix = dir + "/";
  auto local = [&](const std::string& name, std::string* out) {
    if (name.compare(0, prefix.size(), prefix) != 0 || name.find('/', prefix.size()) != std::string::npos) {
      h.error = "a name outside the dictionary's directory: " + name;
      return false;
    }
    *out = name.substr(prefix.size());
    return true;
  };
  for (size_t i = 0; i < trace.size() && h.error.empty(); i++) {
    const Event& e = trace[i];
    Op op{OpKind::write, -1, "", "", 0, {}};
    switch (e.kind) {
      case BLOCK_EVENT_OPEN: {
        std::string name;
        if (!local(e.name, &name)) break;
        if (e.created) {
          op.kind = OpKind::create;
          op.name = name;
          op.inode = live[name] = static_cast<int>(h.initial.size());
          h.initial.emplace_back();
          h.first_name.push_back(name);
          h.ops.push_back(op);
        } else if (live.count(name) == 0) {
          h.error = "an open of a name the record never made: " + name;
          break;
        }
        open_files[e.file] = live[name];
        break;
      }
      case BLOCK_EVENT_WRITE:
      case BLOCK_EVENT_SYNC:
        if (open_files.count(e.file) == 0) {
          h.error = "an event of a file the record never opened: " + e.name;
          break;
        }
        op.kind = e.kind == BLOCK_EVENT_WRITE ? OpKind::write : OpKind::sync;
        op.inode = open_files[e.file];
        op.offset = e.offset;
        op.bytes = e.bytes;
        h.ops.push_back(op);
        break;
      case BLOCK_EVENT_CLOSE:
        open_files.erase(e.file);
        break;
      case BLOCK_EVENT_RENAME:
      case BLOCK_EVENT_REMOVE:
        if (!local(e.name, &op.name)) break;
        if (e.kind == BLOCK_EVENT_RENAME && !local(e.to, &op.to)) break;
        if (live.count(op.name) == 0) {
          h.error = "a rename or removal of a name the record never made: " + op.name;
          break;
        }
        op.kind = e.kind == BLOCK_EVENT_RENAME ? OpKind::rename : OpKind::remove;
        op.inode = live[op.name];
        live.erase(op.name);
        if (op.kind == OpKind::rename) live[op.to] = op.inode;
        h.ops.push_back(op);
        break;
      case BLOCK_EVENT_SYNC_DIRECTORY:
        // Only a sync of the run's own directory settles its entries.
        if (e.name != dir) break;
        op.kind = OpKind::sync_directory;
        h.ops.push_back(op);
        break;
      default:
        h.error = "an event of unknown kind " + std::to_string(e.kind);
    }
  }
  return h;
}

// ---- What a power cut may leave ---------------------------------------------

// The operations before the cut that may or may not have reached storage.
std::vector<size_t> unsettled(const History& h, size_t cut, bool entries) {
  std::vector<size_t> synced_from(h.initial.size(), 0);  // by inode: first op not covered by a sync
  size_t entries_synced_from = 0;
  for (size_t i = 0; i < cut; i++) {
    if (h.ops[i].kind == OpKind::sync) synced_from[static_cast<size_t>(h.ops[i].inode)] = i;
    if (h.ops[i].kind == OpKind::sync_directory) entries_synced_from = i;
  }
  std::vector<size_t> open;
  for (size_t i = 0; i < cut; i++) {
    const Op& op = h.ops[i];
    if (entries ? changes_entries(op.kind) && i >= entries_synced_from
                : op.kind == OpKind::write && i >= synced_from[static_cast<size_t>(op.inode)]) {
      open.push_back(i);
    }
  }
  return open;
}

// The directory a cut after `cut` operations leaves when of the unsettled
// operations exactly those with `lost[i]` set did not reach storage.
std::map<std::string, Bytes> crash_state(const History& h, size_t cut, const std::vector<char>& lost) {
  std::vector<Bytes> content = h.initial;
  std::map<std::string, int> names = h.before;
  for (size_t i = 0; i < cut; i++) {
    const Op& op = h.ops[i];
    if (lost[i]) continue;
    switch (op.kind) {
      case OpKind::write: {
        Bytes& file = content[static_cast<size_t>(op.inode)];
        const size_t end = static_cast<size_t>(op.offset) + op.bytes.size();
        if (file.size() < end) file.resize(end, 0);
        std::copy(op.bytes.begin(), op.bytes.end(), file.begin() + op.offset);
        break;
      }
      case OpKind::create:
        names[op.name] = op.inode;
        break;
      case OpKind::rename:
        if (names.count(op.name) != 0 && names[op.name] == op.inode) names.erase(op.name);
        names[op.to] = op.inode;
        break;
      case OpKind::remove:
        if (names.count(op.name) != 0 && names[op.name] == op.inode) names.erase(op.name);
        break;
      case OpKind::sync:
      case OpKind::sync_directory:
        break;
    }
  }
  std::map<std::string, Bytes> files;
  for (const auto& [name, inode] : names) files[name] = content[static_cast<size_t>(inode)];
  return files;
}

// The combinations of `ops` (unsettled operations) to try, each as the set
// of those lost: every one for up to `all_up_to` operations; otherwise none
// lost, all lost and `random` seeded ones.
std::vector<std::vector<size_t>> combinations(const std::vector<size_t>& ops, size_t all_up_to, int random,
                                              std::mt19937& rng) {
  std::vector<std::vector<size_t>> out;
  if (ops.size() <= all_up_to) {
    for (unsigned bits = 0; bits < (1u << ops.size()); bits++) {
      std::vector<size_t> lost;
      for (size_t j = 0; j < ops.size(); j++) {
        if (bits & (1u << j)) lost.push_back(ops[j]);
      }
      out.push_back(lost);
    }
    return out;
  }
  out.push_back({});
  out.push_back(ops);
  for (int r = 0; r < random; r++) {
    std::vector<size_t> lost;
    for (size_t op : ops) {
      if (rng() & 1u) lost.push_back(op);
    }
    out.push_back(lost);
  }
  return out;
}

// ---- Checking a state ---------------------------------------------------------

using Words = std::vector<std::pair<std::string, int16_t>>;

void collect_word(void* context, const uint8_t* word, int length, int16_t value) {
  static_cast<Words*>(context)->emplace_back(std::string(reinterpret_cast<const char*>(word), length), value);
}

struct Expected {
  std::string source_name;
  Bytes source;
  std::map<std::string, Bytes> others;  // every other file there before the run
  int16_t language;
  Words words;  // what a clean conversion stores
};

// Writes `files` into a fresh directory and checks them; returns what was
// wrong, or an empty string. With `converted_only`, the source itself no
// longer counts as a good outcome.
std::string check_state(const std::map<std::string, Bytes>& files, const Expected& expected, bool converted_only) {
  TempDir dir;
  for (const auto& [name, bytes] : files) write_file(dir.file(name), bytes);
  std::string found;
  for (const auto& [name, bytes] : expected.others) {
    if (!exists(dir.file(name))) found += name + " is gone; ";
    else if (read_file(dir.file(name)) != bytes) found += name + " is changed; ";
  }
  const std::string source = dir.file(expected.source_name);
  if (!exists(source)) return found + "no file under the source's name";
  const Bytes now = read_file(source);
  if (now == expected.source) return converted_only ? found + "the source is back after the run ended" : found;
  Rev5CheckResult result;
  Words words;
  const int32_t n = rev5_check_file(source.c_str(), expected.language, REV5_CHECK_WRITTEN, &result, collect_word,
                                    &words);
  if (n < 0) {
    return found + "under the source's name " + std::to_string(now.size()) +
           " bytes, neither the source nor a valid dictionary: " + result.message;
  }
  if (words != expected.words) {
    return found + "under the source's name a valid dictionary of " + std::to_string(n) + " words, not the " +
           std::to_string(expected.words.size()) + " of the conversion";
  }
  return found;
}

// Operation `i` of the history, for reports.
std::string describe(const History& h, size_t i) {
  const Op& op = h.ops[i];
  const std::string& file = op.inode >= 0 ? h.first_name[static_cast<size_t>(op.inode)] : op.name;
  std::string text = "#" + std::to_string(i) + " ";
  switch (op.kind) {
    case OpKind::write:
      return text + "write of " + file + " at " + std::to_string(op.offset) + " (" +
             std::to_string(op.bytes.size()) + " bytes)";
    case OpKind::sync:
      return text + "sync of " + file;
    case OpKind::create:
      return text + "creation of " + op.name;
    case OpKind::rename:
      return text + "rename " + op.name + " -> " + op.to;
    case OpKind::remove:
      return text + "removal of " + op.name;
    case OpKind::sync_directory:
      return text + "sync of the directory";
  }
  return text;
}

// The regular files of `dir` and their bytes (snapshot() adds their modes).
std::map<std::string, Bytes> contents_of(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : snapshot(dir)) files[entry.first] = read_file(dir + "/" + entry.first);
  return files;
}

// ---- The runs -------------------------------------------------------------------

// Runs the converter in-process on `path`, recording into `trace` when it
// is given. Returns the exit status.
int convert(const std::string& path, std::vector<Event>* trace) {
  conversion_reset();
  std::string arg = path;
  char name[] = "tarnconv";
  char* argv[] = {name, arg.data(), nullptr};
  testing::internal::CaptureStdout();
  int status;
  if (trace != nullptr) {
    Recording recording(trace);
    status = driver_main(2, argv);
  } else {
    status = driver_main(2, argv);
  }
  testing::internal::GetCapturedStdout();
  conversion_reset();
  return status;
}

struct Totals {
  long points = 0;
  long states = 0;
};

struct PowerCase {
  const char* name;
  LegacyFile (*write)(const std::vector<std::string>&, const LegacyOptions&);
  int16_t language;
  // A file beside the source before the run, which must stay as it is.
  // USER.BAK, a user's backup, takes the usual temporary name.
  const char* neighbour;
};

// Records a conversion of `file` and tries every point of its record.
void try_every_point(const PowerCase& c, const LegacyFile& file, unsigned seed, Totals* totals) {
  const Bytes backup = {'b', 'a', 'c', 'k', 'u', 'p', '\n'};
  Expected expected{"USER.LEX", file.bytes, {{c.neighbour, backup}}, c.language, {}};
  {
    TempDir clean;
    write_file(clean.file(expected.source_name), file.bytes);
    ASSERT_EQ(convert(clean.file(expected.source_name), nullptr), 0);
    Rev5CheckResult result;
    ASSERT_GT(rev5_check_file(clean.file(expected.source_name).c_str(), c.language, REV5_CHECK_WRITTEN, &result,
                              collect_word, &expected.words),
              100)
        << result.message;
    ASSERT_GE(result.levels, 2) << "the converted dictionary should have several levels";
  }

  TempDir run;
  const std::string& dir = run.path();
  write_file(dir + "/" + expected.source_name, expected.source);
  for (const auto& [name, bytes] : expected.others) write_file(dir + "/" + name, bytes);
  const std::map<std::string, Bytes> before = contents_of(dir);
  std::vector<Event> trace;
  ASSERT_EQ(convert(dir + "/" + expected.source_name, &trace), 0);
  const History h = history_of(trace, dir, before);
  ASSERT_EQ(h.error, "");

  // The record must account for the whole run: with nothing lost, the
  // last point is the directory the run really left.
  ASSERT_EQ(crash_state(h, h.ops.size(), std::vector<char>(h.ops.size(), 0)), contents_of(dir))
      << "the record does not give back what the run left";

  for (size_t cut = 0; cut <= h.ops.size(); cut++) {
    std::mt19937 rng(seed + static_cast<unsigned>(cut));
    const auto entry_sets = combinations(unsettled(h, cut, true), 3, 6, rng);
    const auto write_sets = combinations(unsettled(h, cut, false), 3, 8, rng);
    // After the last operation the run has said "conversion complete": the
    // new dictionary must stay.
    const bool converted_only = cut == h.ops.size();
    totals->points++;
    for (const auto& lost_entries : entry_sets) {
      for (size_t w = 0; w < write_sets.size(); w++) {
        std::vector<char> lost(cut, 0);
        std::vector<size_t> all = lost_entries;
        all.insert(all.end(), write_sets[w].begin(), write_sets[w].end());
        for (size_t i : all) lost[i] = 1;
        totals->states++;
        const std::string found = check_state(crash_state(h, cut, lost), expected, converted_only);
        if (found.empty()) continue;
        std::string lost_text = all.empty() ? " nothing" : "";
        for (size_t i : all) lost_text += " " + describe(h, i) + ";";
        FAIL() << c.name << ": power cut after " << cut << " of " << h.ops.size() << " operations"
               << (cut > 0 ? " (the last " + describe(h, cut - 1) + ")" : std::string()) << ", seed " << seed + cut
               << ", write combination " << w << "; lost:" << lost_text << "\nfound: " << found;
      }
    }
  }
}

// An event as a line, its names relative to `dir`.
std::string render(const Event& e, const std::string& dir) {
  auto local = [&](const std::string& name) {
    return name.compare(0, dir.size() + 1, dir + "/") == 0 ? name.substr(dir.size() + 1) : name;
  };
  const char* kinds[] = {"open", "write", "sync", "close", "rename", "remove", "sync-directory"};
  std::string text = kinds[e.kind];
  if (e.file != 0) text += " " + std::to_string(e.file);
  text += " " + (e.kind == BLOCK_EVENT_SYNC_DIRECTORY && e.name == dir ? std::string("<dir>") : local(e.name));
  if (e.kind == BLOCK_EVENT_RENAME) text += " " + local(e.to);
  if (e.created) text += " created";
  if (e.kind == BLOCK_EVENT_WRITE) {
    text += " at " + std::to_string(e.offset) + ":";
    for (uint8_t byte : e.bytes) text += " " + std::to_string(byte);
  }
  return text;
}

// The seam records every change that reached the file system, as it
// reached it, and nothing that failed or changed nothing.
TEST(PowerLoss, TheRecordHoldsWhatReachedTheFileSystem) {
  TempDir dir;
  const std::string a = dir.file("A");
  const std::string b = dir.file("B");
  const std::string c = dir.file("C");
  write_file(a, Bytes{1, 2, 3});  // the creation below removes it first
  write_file(c, Bytes{4});
  const uint8_t bytes[] = {7, 8, 9, 10};
  std::vector<Event> trace;
  {
    Recording recording(&trace);
    BlockFile* file = block_file_open(a.c_str(), OPEN_CREATE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(block_file_seek(2, file), 0);
    EXPECT_EQ(block_file_write(bytes, 4, file), 4u);
    block_file_fault_arm(FAULT_WRITE, 1, FAULT_ONCE);
    EXPECT_EQ(block_file_write(bytes, 4, file), 0u);
    block_file_fault_arm(FAULT_WRITE, 1, FAULT_SHORT);
    EXPECT_EQ(block_file_write(bytes, 4, file), 2u);
    block_file_fault_arm(FAULT_SYNC, 1, FAULT_ONCE);
    EXPECT_EQ(block_file_sync(file), -1);
    block_file_fault_disarm();
    EXPECT_EQ(block_file_sync(file), 0);
    EXPECT_EQ(block_file_close(file), 0);
    BlockFile* reader = block_file_open(a.c_str(), OPEN_READ);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(block_file_close(reader), 0);
    EXPECT_EQ(block_file_open(dir.file("missing").c_str(), OPEN_READ), nullptr);
    BlockFile* fresh = block_file_open(dir.file("D").c_str(), OPEN_CREATE_NEW);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(block_file_close(fresh), 0);
    EXPECT_EQ(block_file_open(dir.file("D").c_str(), OPEN_CREATE_NEW), nullptr);  // taken now
    EXPECT_EQ(file_rename(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(file_rename(a.c_str(), b.c_str()), -1);
    EXPECT_EQ(file_remove(a.c_str()), 0);  // already gone: nothing removed
    EXPECT_EQ(file_sync_directory(b.c_str()), 0);
    EXPECT_EQ(file_remove(b.c_str()), 0);
  }
  EXPECT_EQ(file_remove(c.c_str()), 0);  // after the recording ended

  std::vector<std::string> lines;
  for (const Event& e : trace) lines.push_back(render(e, dir.path()));
  const std::vector<std::string> expected = {
      "remove A",
      "open 1 A created",
      "write 1 A at 2: 7 8 9 10",
      "write 1 A at 6: 7 8",
      "sync 1 A",
      "close 1 A",
      "open 2 A",
      "close 2 A",
      "open 3 D created",
      "close 3 D",
      "rename A B",
      "sync-directory <dir>",
      "remove B",
  };
  EXPECT_EQ(lines, expected);
}

TEST(PowerLoss, EveryCutOfAConversionLeavesTheSourceOrTheWholeDictionary) {
  const PowerCase cases[] = {
      {"revision 3.1", write_rev3_file, 1, "OTHER.LEX"},
      {"revision 4", write_rev4_file, 1, "USER.BAK"},
      {"revision 5, language 4", write_rev5_source_file, 4, "OTHER.LEX"},
  };
  Totals totals;
  unsigned seed = 1000;
  for (const PowerCase& c : cases) {
    SCOPED_TRACE(c.name);
    LegacyOptions options;
    options.node_limit = 160;  // several levels from a few hundred words
    const LegacyFile file = c.write(sample_words(600, c.language == 4), options);
    ASSERT_TRUE(file.ok) << file.error;
    ASSERT_GE(file.levels, 2);
    try_every_point(c, file, seed, &totals);
    if (testing::Test::HasFatalFailure()) return;
    seed += 1000;
  }
  testing::Test::RecordProperty("points", std::to_string(totals.points));
  testing::Test::RecordProperty("states", std::to_string(totals.states));
}

}  // namespace
