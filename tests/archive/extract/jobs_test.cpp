// Several jobs: workers make the small files while the calling thread decides, and the host
// cannot tell the difference. For a table of archives and targets, every call the host gets
// (questions, failures, written and kept files, progress, pulses, the stop flag read) and the
// tree left behind are the same with 2, 4, 8 and 16 jobs as with one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/extract/extractor.h"
#include "tests/archive/host_recorder.h"
#ifndef _WIN32
#include "tests/support/fuse_mount.h"
#endif
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

// Every call, the ones that only repaint or let messages run too.
class FullRecorder : public HostRecorder {
 public:
  bool Pulse() override {
    calls.push_back("pulse");
    return HostRecorder::Pulse();
  }
  void Progress(std::uint64_t done) override {
    calls.push_back("progress " + std::to_string(done));
  }
  void EntryWritten(const EntryInHand& entry, bool replaced) override {
    calls.push_back((replaced ? "replaced #" : "written #") + std::to_string(entry.index) + " " +
                    std::string(entry.path));
  }
  void EntryKept(const EntryInHand& entry) override {
    calls.push_back("kept #" + std::to_string(entry.index) + " " + std::string(entry.path));
  }
};

// ASCII letters folded, as a folder that does not tell letter case apart sees a name.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// Where the files are made, and on which thread: the host's disk, passed through, with names
// folded when `fold` (a folder that does not tell letter case apart, on any system).
struct Watch {
  bool fold = false;
  bool slowWorkers = false;  // each file a worker makes takes a while, so that many are ahead
  std::thread::id caller;
  std::atomic<int> commitsHere = 0;      // through the target folder, on the calling thread
  std::atomic<int> commitsByWorker = 0;  // through a lent folder, on another thread
  std::atomic<int> commitsLentHere = 0;  // through a lent folder, on the calling thread
  std::string Name(std::string_view leaf) const { return fold ? Folded(leaf) : std::string(leaf); }

  // The paths named so far, letter case folded, and the names a worker was given to take that
  // had been named before in some letter case (and not taken back since): which entry gets such
  // a name is for the deciding thread to rule on, never for the workers' race.
  std::mutex mutex;
  std::multiset<std::string> named;
  std::atomic<int> workerClashes = 0;
  std::atomic<int> withdrawn = 0;
  void Taking(const std::string& path) {
    std::lock_guard lock(mutex);
    if (named.contains(Folded(path))) ++workerClashes;
  }
  void Named(const std::string& path) {
    std::lock_guard lock(mutex);
    named.insert(Folded(path));
  }
  void Unnamed(const std::string& path) {
    std::lock_guard lock(mutex);
    ++withdrawn;
    if (auto it = named.find(Folded(path)); it != named.end()) named.erase(it);
  }
};

class WatchedWriter : public FolderWriter {
 public:
  WatchedWriter(std::shared_ptr<FolderWriter> inner, Watch& watch, std::string folder)
      : inner_(std::move(inner)), watch_(watch), folder_(std::move(folder)) {}
  OutputResult CreateNew(std::string_view leaf) override {
    if (watch_.slowWorkers) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    OutputResult out = inner_->CreateNew(watch_.Name(leaf));
    if (out.output) out.output = std::make_unique<NamedOutput>(std::move(out.output), leaf);
    return out;
  }
  SystemError Commit(OutputFile& output) override {
    ++(std::this_thread::get_id() == watch_.caller ? watch_.commitsLentHere
                                                   : watch_.commitsByWorker);
    auto& named = static_cast<NamedOutput&>(output);
    watch_.Taking(folder_ + named.leaf);
    const SystemError err = inner_->Commit(*named.inner);
    if (err == 0) watch_.Named(folder_ + named.leaf);
    return err;
  }
  std::string Withdraw(std::string_view leaf, OutputFile& committed) override {
    watch_.Unnamed(folder_ + std::string(leaf));
    return inner_->Withdraw(watch_.Name(leaf), *static_cast<NamedOutput&>(committed).inner);
  }

 private:
  // A worker's output, with the name it is for.
  struct NamedOutput : OutputFile {
    NamedOutput(std::unique_ptr<OutputFile> output, std::string_view name)
        : inner(std::move(output)), leaf(name) {}
    SystemError Write(const char* data, std::size_t size) override {
      return inner->Write(data, size);
    }
    FileIdentity Identity() override { return inner->Identity(); }
    std::unique_ptr<OutputFile> inner;
    std::string leaf;
  };

  std::shared_ptr<FolderWriter> inner_;
  Watch& watch_;
  std::string folder_;  // below the target, with a final "/"
};

class WatchedTarget : public TargetFolder {
 public:
  WatchedTarget(std::unique_ptr<TargetFolder> inner, Watch& watch)
      : inner_(std::move(inner)), watch_(watch) {}
  FolderResult OpenRoot() override { return inner_->OpenRoot(); }
  FolderResult EnterFolder(std::span<const std::string_view> levels) override {
    entered_.clear();
    for (std::string_view level : levels) entered_ += std::string(level) + "/";
    const std::vector<std::string> names = Names(levels);
    return inner_->EnterFolder(std::vector<std::string_view>(names.begin(), names.end()));
  }
  void RemoveMadeFolder(std::span<const std::string_view> levels) override {
    entered_.clear();
    const std::vector<std::string> names = Names(levels);
    inner_->RemoveMadeFolder(std::vector<std::string_view>(names.begin(), names.end()));
  }
  FileProbe Probe(std::string_view leaf) override { return inner_->Probe(watch_.Name(leaf)); }
  bool HoldsExactly(std::string_view leaf) override {
    return watch_.fold || inner_->HoldsExactly(leaf);
  }
  OutputResult CreateNew(std::string_view leaf) override {
    inHand_ = entered_ + std::string(leaf);
    return inner_->CreateNew(watch_.Name(leaf));
  }
  OutputResult CreateReplacement(std::string_view leaf, const FileProbe& existing) override {
    inHand_ = entered_ + std::string(leaf);
    return inner_->CreateReplacement(watch_.Name(leaf), existing);
  }
  SystemError Commit(std::unique_ptr<OutputFile> output) override {
    ++watch_.commitsHere;
    const SystemError err = inner_->Commit(std::move(output));
    if (err == 0) watch_.Named(inHand_);
    return err;
  }
  std::shared_ptr<FolderWriter> LendEntered() override {
    std::shared_ptr<FolderWriter> lent = inner_->LendEntered();
    if (!lent) return nullptr;
    return std::make_shared<WatchedWriter>(std::move(lent), watch_, entered_);
  }

 private:
  std::vector<std::string> Names(std::span<const std::string_view> levels) const {
    std::vector<std::string> names;
    for (std::string_view level : levels) names.push_back(watch_.Name(level));
    return names;
  }

  std::unique_ptr<TargetFolder> inner_;
  Watch& watch_;
  std::string entered_;  // below the target, with a final "/"
  std::string inHand_;   // the path of the output in hand
};

class WatchedDisk : public Disk {
 public:
  explicit WatchedDisk(Watch& watch) : watch_(watch) {}
  OpenedArchive OpenArchive(const std::string& path) override {
    return HostDisk().OpenArchive(path);
  }
  std::unique_ptr<TargetFolder> OpenTarget(const std::string& dir) override {
    return std::make_unique<WatchedTarget>(HostDisk().OpenTarget(dir), watch_);
  }

 private:
  Watch& watch_;
};

// A file's bytes, told apart from every other's: `size` bytes that start with its number.
std::string Bytes(int n, std::size_t size) {
  std::string bytes = std::to_string(n) + ":";
  while (bytes.size() < size) bytes += static_cast<char>('a' + (n + bytes.size()) % 26);
  bytes.resize(size);
  return bytes;
}

// Small files of 0 to 12 KiB in `folders` folders: folder by folder, or round robin.
std::vector<BuilderEntry> SmallFiles(int count, int folders, bool roundRobin) {
  std::vector<BuilderEntry> entries;
  for (int i = 0; i < count; ++i) {
    const int folder = roundRobin ? i % folders : i * folders / count;
    const std::string name = "f" + std::to_string(folder) + "/n" + std::to_string(i) + ".dat";
    entries.push_back({U16(name), Bytes(i, static_cast<std::size_t>(i * 977 % 12289))});
  }
  return entries;
}

// Small files in `folders` folders, every fourth followed at once by one whose name differs
// from it in letter case only.
std::vector<BuilderEntry> ClashesSideBySide(int count, int folders) {
  std::vector<BuilderEntry> entries;
  for (int i = 0; i < count; ++i) {
    const std::string folder = "f" + std::to_string(i % folders) + "/";
    const std::string leaf = "n" + std::to_string(i) + ".dat";
    entries.push_back({U16(folder + leaf), Bytes(i, 200)});
    if (i % 4 == 0) {
      std::string upper = leaf;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      entries.push_back({U16(folder + upper), Bytes(1000 + i, 300)});
    }
  }
  return entries;
}

// Files in the target before the run, under the names of `entries` at `indexes`.
Tree Existing(const std::vector<BuilderEntry>& entries, std::initializer_list<int> indexes) {
  Tree tree;
  for (int i : indexes) {
    const std::u16string& name = entries[static_cast<std::size_t>(i)].name;
    tree.emplace_back(std::string(name.begin(), name.end()), "old " + std::to_string(i));
  }
  return tree;
}

struct Case {
  std::string what;
  std::vector<BuilderEntry> entries;
  Tree existing = {};                        // in the target before the run
  std::deque<OverwriteAnswer> answers = {};  // the overwrite question's, in turn; then Yes
  int stopAfterEntries = -1;
  int abandonAfterPulses = -1;
  bool fold = false;
  bool slowWorkers = false;
  std::optional<std::int32_t> entryCount = {};  // more than the directory holds: it breaks off
  bool allByWorkers = false;  // every file is new, small and in a folder of its own
  int runs = 1;               // of several jobs, each to match the one of one job
};

// Every folder below `root`, empty ones too: a folder made for a file ahead must be gone when
// one thread would never have come to that file.
std::vector<std::string> FoldersOf(const fs::path& root) {
  std::vector<std::string> folders;
  if (!fs::exists(root)) return folders;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_directory() && !e.is_symlink()) {
      folders.push_back(fs::relative(e.path(), root).generic_string());
    }
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

struct Outcome {
  std::vector<std::string> calls;
  std::vector<std::string> outcome;
  Tree tree;
  std::vector<std::string> folders;
  ExtractSummary summary;
  int commitsHere = 0;
  int commitsByWorker = 0;
  int commitsLentHere = 0;
  int workerClashes = 0;
  int withdrawn = 0;  // files taken back
};

// The archive dir/Data.rwd unpacked into `into`/Data.
Outcome RunCase(const TempDir& dir, const Case& c, int jobs, const fs::path& into) {
  fs::remove_all(into / "Data");
  for (const auto& [path, bytes] : c.existing) {
    fs::create_directories((into / "Data" / path).parent_path());
    WriteFile((into / "Data" / path).string(), bytes);
  }
  FullRecorder host;
  host.answers = c.answers;
  host.stopAfterEntries = c.stopAfterEntries;
  host.abandonAfterPulses = c.abandonAfterPulses;
  Watch watch;
  watch.fold = c.fold;
  watch.slowWorkers = c.slowWorkers;
  watch.caller = std::this_thread::get_id();
  WatchedDisk disk(watch);
  Outcome run;
  run.summary = ExtractArchive(dir / "Data.rwd", (into / "Data/").string(), host, disk, jobs);
  run.calls = host.calls;
  run.outcome = OutcomeLines(run.summary);
  run.outcome.push_back("visited " + std::to_string(run.summary.visited) + ", written " +
                        std::to_string(run.summary.written) + ", kept " +
                        std::to_string(run.summary.kept) + ", failed " +
                        std::to_string(run.summary.failed) + ", ended at " +
                        std::to_string(run.summary.endedAt) + " " + run.summary.endedAtPath);
  run.tree = TreeOf(into / "Data");
  run.folders = FoldersOf(into / "Data");
  run.commitsHere = watch.commitsHere;
  run.commitsByWorker = watch.commitsByWorker;
  run.commitsLentHere = watch.commitsLentHere;
  run.workerClashes = watch.workerClashes;
  run.withdrawn = watch.withdrawn;
  return run;
}

std::vector<Case> Cases() {
  using A = OverwriteAnswer;
  const std::vector<BuilderEntry> grouped = SmallFiles(400, 8, false);
  const std::vector<BuilderEntry> alternating = SmallFiles(400, 8, true);
  // Existing files among the small ones, for each answer to the question.
  const Tree existingGrouped = Existing(grouped, {3, 10, 51, 100, 205, 306});
  const Tree existingAlternating = Existing(alternating, {3, 10, 51, 100, 205, 306});
  // Files of a few megabytes among small ones: long copies, which pulse.
  std::vector<BuilderEntry> mixed = SmallFiles(120, 4, true);
  for (int i : {5, 40, 41, 90}) {
    mixed.insert(mixed.begin() + i,
                 BuilderEntry(U16("big/b" + std::to_string(i) + ".bin"), Bytes(i, 5u << 19)));
  }
  const Tree mixedExisting = Existing(mixed, {1, 2, 8, 41, 63});
  std::vector<BuilderEntry> hostile = SmallFiles(60, 3, true);
  const char* const unsafe[] = {"../up.txt",
                                "f0/../../x",
                                "/abs.txt",
                                "f1/./dot",
                                "",
                                "f2/",
                                "f2\\back\\slash.txt",
                                "f1/a\x01"
                                "b",
                                "f0\\..\\y",
                                "new/deeper/z.txt",
                                "f0/n3.dat/sub",
                                "f2/back"};
  int at = 3;
  for (const char* name : unsafe) {
    hostile.insert(hostile.begin() + at, BuilderEntry(U16(name), Bytes(at, 100)));
    at += 5;
  }
  std::vector<BuilderEntry> duplicates = SmallFiles(90, 3, true);
  for (int i : {10, 20, 21, 50, 70}) {
    duplicates.insert(duplicates.begin() + i, BuilderEntry(U16("f1/n4.dat"), Bytes(1000 + i, 50)));
  }
  const std::vector<BuilderEntry> sideBySide = ClashesSideBySide(120, 3);
  std::vector<BuilderEntry> clashes = SmallFiles(90, 3, true);
  const char* const spellings[] = {"F0/N3.dat", "f1/N4.DAT", "Up.txt",   "UP.TXT",
                                   "f2/Case/a", "f2/case/A", "F1/n7.dat"};
  at = 8;
  for (const char* name : spellings) {
    clashes.insert(clashes.begin() + at, BuilderEntry(U16(name), Bytes(2000 + at, 70)));
    at += 9;
  }
  // Folders two and three levels deep, each new one made while the files before it are ahead.
  std::vector<BuilderEntry> nested = SmallFiles(300, 6, false);
  for (std::size_t i = 0; i < nested.size(); ++i) {
    const std::string name = "top/" + std::string(nested[i].name.begin(), nested[i].name.end());
    nested[i].name = U16(i % 2 == 0 ? name : "top/" + std::to_string(i / 50) + "/" + name);
  }
  // Files whose names later entries take as folders, in the same and in another letter case.
  std::vector<BuilderEntry> fileThenFolder = SmallFiles(200, 4, false);
  at = 64;
  for (const char* name : {"f1/n60.dat/inner.dat", "F1/N61.DAT/inner.dat", "f1/n62.dat/a/b.dat"}) {
    fileThenFolder.insert(fileThenFolder.begin() + at, BuilderEntry(U16(name), Bytes(at, 40)));
    at += 2;
  }
  std::vector<BuilderEntry> cut = SmallFiles(80, 4, true);
  cut.back().dataSize = 1 << 20;  // reaches past the end of the archive
  std::vector<BuilderEntry> missing = SmallFiles(80, 4, false);

  std::vector<Case> cases = {
      {.what = "grouped", .entries = grouped, .allByWorkers = true},
      {.what = "alternating", .entries = alternating, .allByWorkers = true},
      {.what = "grouped, existing files: yes, no, yes",
       .entries = grouped,
       .existing = existingGrouped,
       .answers = {A::kYes, A::kNo, A::kYes}},
      {.what = "alternating, existing files: no, yes to all",
       .entries = alternating,
       .existing = existingAlternating,
       .answers = {A::kNo, A::kYesToAll}},
      {.what = "grouped, existing files: no to all",
       .entries = grouped,
       .existing = existingGrouped,
       .answers = {A::kNoToAll}},
      {.what = "alternating, existing files: yes, cancel",
       .entries = alternating,
       .existing = existingAlternating,
       .answers = {A::kYes, A::kCancel}},
      {.what = "large and small, existing ones kept",
       .entries = mixed,
       .existing = mixedExisting,
       .answers = {A::kNoToAll}},
      {.what = "hostile names", .entries = hostile},
      {.what = "the same name again",
       .entries = duplicates,
       .answers = {A::kYes, A::kNo, A::kYesToAll}},
      {.what = "letter-case clashes", .entries = clashes, .fold = true, .runs = 6},
      {.what = "letter-case clashes, on a folder that tells case apart", .entries = clashes},
      {.what = "letter-case clashes side by side", .entries = sideBySide, .fold = true, .runs = 6},
      {.what = "letter-case clashes side by side, on a folder that tells case apart",
       .entries = sideBySide},
      {.what = "a stored file cut short", .entries = cut},
      {.what = "folders several levels deep", .entries = nested, .allByWorkers = true},
      {.what = "a file where a folder goes", .entries = grouped, .existing = {{"f3", "a file"}}},
      {.what = "files whose names later entries take as folders",
       .entries = fileThenFolder,
       .slowWorkers = true},
      {.what = "files whose names later entries take as folders, in any letter case",
       .entries = fileThenFolder,
       .fold = true,
       .slowWorkers = true},
      {.what = "a directory that breaks off", .entries = missing, .entryCount = 120},
  };
  for (int k : {1, 2, 7, 60, 129, 399}) {
    cases.push_back({.what = "alternating, Stop after file " + std::to_string(k),
                     .entries = alternating,
                     .stopAfterEntries = k});
  }
  for (int k : {1, 49, 50, 51, 120}) {
    cases.push_back({.what = "grouped, Stop after file " + std::to_string(k),
                     .entries = grouped,
                     .stopAfterEntries = k});
  }
  for (int k : {1, 26, 99}) {
    cases.push_back({.what = "folders several levels deep, Stop after file " + std::to_string(k),
                     .entries = nested,
                     .stopAfterEntries = k});
  }
  for (int k : {1, 3, 9, 14, 20}) {
    cases.push_back({.what = "large and small, Stop at pulse " + std::to_string(k),
                     .entries = mixed,
                     .existing = mixedExisting,
                     .answers = {A::kNoToAll},
                     .abandonAfterPulses = k});
  }
  for (int k : {1, 30}) {
    cases.push_back({.what = "letter-case clashes, Stop after file " + std::to_string(k),
                     .entries = clashes,
                     .stopAfterEntries = k,
                     .fold = true});
  }
  // Folders of a thousand files, as real archives hold them: many files ahead, in several
  // folders at once.
  const std::vector<BuilderEntry> thousands = SmallFiles(4000, 4, false);
  cases.push_back({.what = "folders of 1,000 files", .entries = thousands, .allByWorkers = true});
  for (int k : {3, 1000, 2500}) {
    cases.push_back({.what = "folders of 1,000 files, Stop after file " + std::to_string(k),
                     .entries = thousands,
                     .stopAfterEntries = k});
  }
  return cases;
}

TEST(Jobs, TheHostSeesWithSeveralJobsWhatItSeesWithOne) {
  TempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    ArchivePlan layout;
    layout.entries = c.entries;
    layout.entryCount = c.entryCount;
    WriteFile(dir / "Data.rwd", BuildArchive(layout));
    const Outcome one = RunCase(dir, c, 1, dir.path());
    EXPECT_EQ(one.commitsByWorker + one.commitsLentHere, 0);
    // Runs after the first, with eight jobs, for the races that only some runs meet.
    for (int run = 1; run < c.runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run) + " with eight jobs");
      const Outcome eight = RunCase(dir, c, 8, dir.path());
      EXPECT_EQ(eight.calls, one.calls);
      EXPECT_EQ(eight.tree, one.tree);
      EXPECT_EQ(eight.workerClashes, 0);
    }
    for (int jobs : {2, 4, 8, 16}) {
      SCOPED_TRACE(std::to_string(jobs) + " jobs");
      const Outcome several = RunCase(dir, c, jobs, dir.path());
      // Which entry gets a name that folds like another's is never left to the workers' race.
      EXPECT_EQ(several.workerClashes, 0);
      EXPECT_EQ(several.calls, one.calls);
      EXPECT_EQ(several.outcome, one.outcome);
      EXPECT_EQ(several.tree, one.tree);
      EXPECT_EQ(several.folders, one.folders);
      EXPECT_EQ(several.commitsLentHere, 0);
      if (c.allByWorkers) {
        // Each file closed and named on a worker, none on the deciding thread.
        EXPECT_EQ(several.commitsHere, 0);
        EXPECT_EQ(several.commitsByWorker, static_cast<int>(c.entries.size()));
        EXPECT_EQ(several.tree.size(), c.entries.size());
      }
    }
  }
}

#ifndef _WIN32
// FAT through fusefat: a real file system that finds a name in any letter case, and has no way
// to take a name atomically without replacing (so the workers' race there is real).
TEST(Jobs, OnFatThroughFuseEightJobsWriteWhatOneWrites) {
  const FuseMount fat(FuseMount::Kind::kFat);
  if (!fat.mounted()) GTEST_SKIP() << "Not tried on FAT through fusefat: " << fat.whyNot();
  TempDir dir;
  const std::vector<BuilderEntry> entries = ClashesSideBySide(96, 2);
  ArchivePlan layout;
  layout.entries = entries;
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  const Case cases[] = {
      {.what = "letter-case clashes side by side on FAT", .entries = entries, .runs = 3},
      // The files ahead taken back, on a file system that has no rename refusing to replace.
      {.what = "the same, Stop after file 20", .entries = entries, .stopAfterEntries = 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome one = RunCase(dir, c, 1, fat.path());
    if (c.stopAfterEntries < 0) {
      EXPECT_EQ(one.summary.failed, 24);  // each later spelling refused
    }
    for (int run = 0; run < c.runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const Outcome eight = RunCase(dir, c, 8, fat.path());
      EXPECT_EQ(eight.calls, one.calls);
      EXPECT_EQ(eight.outcome, one.outcome);
      EXPECT_EQ(eight.tree, one.tree);
      EXPECT_EQ(eight.folders, one.folders);
      EXPECT_EQ(eight.workerClashes, 0);
      std::printf("%s: %d files taken back\n", c.what.c_str(), eight.withdrawn);
    }
  }
}
#endif

}  // namespace
}  // namespace tamwick::testing
