// The extraction's parts on their own: the letter-case clash detector's table and ruling, the
// run-ahead scheduler's take-back, and which folders the workers make files in at once. The
// transcript tests guard the whole.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "archive/extract/case_clash.h"
#include "archive/extract/extractor.h"
#include "archive/extract/run_ahead.h"
#include "archive/extract/write_pool.h"
#include "archive/tgck/entry_name.h"
#include "archive/tgck/tgck_reader.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

// An archive of `names` (each file's bytes its own name) in <dir>/Data.rwd, opened, and the
// target <dir>/Data/ with its root made.
struct Opened {
  explicit Opened(const TempDir& dir, const std::vector<std::string>& names)
      : targetDir(dir / "Data/") {
    ArchivePlan plan;
    for (const std::string& name : names) plan.entries.emplace_back(U16(name), name);
    WriteFile(dir / "Data.rwd", BuildArchive(plan));
    EXPECT_EQ(reader.Open(dir / "Data.rwd"), OpenStatus::kOk);
    target = HostDisk().OpenTarget(targetDir);
    EXPECT_EQ(target->OpenRoot().kind, FolderResult::Kind::kOk);
  }
  // Where each entry begins, read by a reader of its own.
  std::vector<std::int64_t> Positions(const TempDir& dir) const {
    TgckReader positions;
    EXPECT_EQ(positions.Open(dir / "Data.rwd"), OpenStatus::kOk);
    std::vector<std::int64_t> at;
    for (TgckEntry entry; positions.Next(entry);) at.push_back(positions.entryPosition());
    return at;
  }
  std::string targetDir;
  TgckReader reader;
  std::unique_ptr<TargetFolder> target;
};

std::string Host(const std::string& path) {
  return fs::path(path).make_preferred().string();
}

TEST(CaseClash, FoldsLetterCaseAndNothingElse) {
  TempDir dir;
  Opened opened(dir, {"x"});
  CaseClash clash(opened.targetDir, opened.reader);
  const std::uint64_t folded = clash.FoldedBelow("maps/one.txt");
  EXPECT_EQ(clash.FoldedBelow("Maps/ONE.txt"), folded);
  EXPECT_EQ(clash.FoldedPath(opened.targetDir + "MAPS/One.TXT"), folded);
  EXPECT_NE(clash.FoldedBelow("maps/one.txu"), folded);
  EXPECT_NE(clash.FoldedBelow("maps/one.txt "), folded);

  clash.Written(FileIdentity{1, 2}, folded, 42);
  EXPECT_TRUE(clash.MayHaveWritten(clash.FoldedBelow("MAPS/one.txt")));
  EXPECT_FALSE(clash.MayHaveWritten(clash.FoldedBelow("maps/two.txt")));
  EXPECT_EQ(clash.WrittenFor(FileIdentity{1, 2}), 42);
  clash.Replaced(FileIdentity{1, 2});
  EXPECT_FALSE(clash.WrittenFor(FileIdentity{1, 2}).has_value());
}

// A name found taken by the file written for an earlier entry: a clash when the earlier entry's
// path is another spelling, the overwrite question's when it is the very same path; a file this
// run did not write (or no longer knows) is no clash either.
TEST(CaseClash, RulesByTheEarlierEntryThatTheFoundFileWasWrittenFor) {
  TempDir dir;
  Opened opened(dir, {"maps/One.txt", "MAPS/one.txt", "maps/One.txt"});
  const std::vector<std::int64_t> at = opened.Positions(dir);
  CaseClash clash(opened.targetDir, opened.reader);
  const FileIdentity written{7, 9};
  const std::string earlierPath = opened.targetDir + Host("maps/One.txt");
  clash.Written(written, clash.FoldedPath(earlierPath), at[0]);
  FileProbe found;
  found.kind = FileProbe::Kind::kFile;
  found.identity = written;

  const std::vector<std::string_view> other = {"MAPS", "one.txt"};
  const CaseClash::Ruling ruling =
      clash.Rule(found, opened.targetDir + Host("MAPS/one.txt"), other, *opened.target);
  EXPECT_TRUE(ruling.clash);
  EXPECT_FALSE(ruling.foldersLeft);
  EXPECT_EQ(ruling.earlierPath, earlierPath);

  const std::vector<std::string_view> same = {"maps", "One.txt"};
  EXPECT_FALSE(clash.Rule(found, earlierPath, same, *opened.target).clash);
  FileProbe free;
  EXPECT_FALSE(
      clash.Rule(free, opened.targetDir + Host("MAPS/one.txt"), other, *opened.target).clash);

  ASSERT_TRUE(clash.EarlierAt(at[1]).has_value());
  EXPECT_EQ(clash.EarlierAt(at[1])->path, opened.targetDir + Host("MAPS/one.txt"));
  EXPECT_EQ(clash.EarlierAt(at[1])->levels, (std::vector<std::string>{"MAPS", "one.txt"}));
}

// The next `count` entries to decide: handed out to the workers, or (without `handOut`) kept to
// be decided here.
std::vector<std::unique_ptr<EntryAhead>> Decided(RunAhead& ahead, const FailedFolders& failed,
                                                 int count, bool handOut) {
  std::vector<std::unique_ptr<EntryAhead>> decided;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<EntryAhead> entry = ahead.Next();
    if (!entry) break;
    std::vector<std::string_view> levels;
    EXPECT_EQ(SplitEntryName(entry->name, levels), NameVerdict::kOk);
    if (handOut) {
      EXPECT_TRUE(ahead.HandOut(*entry, levels, failed)) << entry->name;
      ahead.Queue(std::move(entry));
    } else {
      decided.push_back(std::move(entry));
    }
  }
  return decided;
}

std::vector<std::string> NamesNext(RunAhead& ahead, std::vector<std::int32_t>& indices) {
  std::vector<std::string> names;
  while (std::unique_ptr<EntryAhead> entry = ahead.Next()) {
    names.push_back(entry->name);
    indices.push_back(entry->index);
  }
  return names;
}

// A Stop: the files ahead are taken away with the folders made for them, and they are not
// decided again; the directory reads on after them.
TEST(RunAhead, TakingBackForAStopLeavesTheTargetAsItWasAndDropsTheEntries) {
  TempDir dir;
  Opened opened(dir, {"a/1", "a/b/2", "c/3", "d/4"});
  FailedFolders failed;
  RunAhead ahead(opened.targetDir, opened.reader, *opened.target, nullptr, 2);
  ASSERT_TRUE(ahead.Working());
  Decided(ahead, failed, 3, true);
  EXPECT_TRUE(ahead.TakeBack(false, 0, 0).empty());
  EXPECT_TRUE(TreeOf(dir / "Data").empty());
  EXPECT_FALSE(fs::exists(dir / "Data/a"));
  EXPECT_FALSE(fs::exists(dir / "Data/c"));
  std::vector<std::int32_t> indices;
  EXPECT_EQ(NamesNext(ahead, indices), (std::vector<std::string>{"d/4"}));
  EXPECT_EQ(indices, (std::vector<std::int32_t>{1}));
}

// A file handed back at the head: the entries after it are taken back and decided again in
// directory order, numbered and placed in the progress from the entry in hand on; one that was
// being decided here follows those taken back from before it.
TEST(RunAhead, EntriesTakenBackAreDecidedAgainInDirectoryOrder) {
  TempDir dir;
  Opened opened(dir, {"a/1", "a/2", "b/3", "c/4", "e/5"});
  FailedFolders failed;
  RunAhead ahead(opened.targetDir, opened.reader, *opened.target, nullptr, 2);
  ASSERT_TRUE(ahead.Working());
  Decided(ahead, failed, 3, true);
  std::vector<std::unique_ptr<EntryAhead>> here = Decided(ahead, failed, 1, false);
  ASSERT_EQ(here.size(), 1u);
  const std::size_t waiting = ahead.Waiting();
  const std::unique_ptr<EntryAhead> first = ahead.Over(true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "a/1");
  EXPECT_TRUE(ahead.TakeBack(true, first->index, first->end).empty());
  EXPECT_EQ(ahead.Waiting() - waiting, 2u);
  ahead.Requeue(std::move(here.front()), ahead.Waiting() - waiting);

  EXPECT_EQ(TreeOf(dir / "Data"),
            (std::vector<std::pair<std::string, std::string>>{{"a/1", "a/1"}}));
  EXPECT_FALSE(fs::exists(dir / "Data/b"));
  std::unique_ptr<EntryAhead> second = ahead.Next();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->name, "a/2");
  EXPECT_EQ(second->index, 2);
  EXPECT_EQ(second->start, first->end + kEntryUnits);
  std::vector<std::int32_t> indices;
  EXPECT_EQ(NamesNext(ahead, indices), (std::vector<std::string>{"b/3", "c/4", "e/5"}));
  EXPECT_EQ(indices, (std::vector<std::int32_t>{3, 4, 5}));
}

// Workers held inside the files they make until the test lets them go, all at once, round after
// round: at each stop every worker that has a file is in it, and none is between taking a job
// and starting it, so the folders they are in can be read against the jobs still waiting.
class Rounds {
 public:
  // On a worker, as it starts a file of `lane`.
  void Enter(std::uint64_t lane) {
    std::unique_lock lock(mutex_);
    const int round = round_;
    inside_.push_back(lane);
    if (--waiting_[lane] == 0) waiting_.erase(lane);
    changed_.notify_all();
    changed_.wait(lock, [&] { return round_ != round || open_; });
  }
  // From now on no worker is held.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Expect(std::uint64_t lane, int jobs) {
    std::lock_guard lock(mutex_);
    waiting_[lane] += jobs;
  }
  // Waits for `count` workers to be inside; false when they never come.
  bool AwaitInside(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return inside_.size() == count; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    inside_.clear();
    ++round_;
    changed_.notify_all();
  }
  std::vector<std::uint64_t> Inside() {
    std::lock_guard lock(mutex_);
    return inside_;
  }
  std::size_t LanesWaiting() {
    std::lock_guard lock(mutex_);
    return waiting_.size();
  }
  int JobsWaiting() {
    std::lock_guard lock(mutex_);
    int jobs = 0;
    for (const auto& [lane, count] : waiting_) jobs += count;
    return jobs;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int round_ = 0;
  bool open_ = false;
  std::vector<std::uint64_t> inside_;
  std::map<std::uint64_t, int> waiting_;
};

class HeldWriter : public FolderWriter {
 public:
  HeldWriter(Rounds& rounds, std::uint64_t lane) : rounds_(rounds), lane_(lane) {}
  OutputResult CreateNew(std::string_view) override {
    rounds_.Enter(lane_);
    return OutputResult{std::make_unique<Nowhere>()};
  }
  SystemError Commit(OutputFile&) override { return 0; }
  std::string Withdraw(std::string_view, OutputFile&) override { return {}; }

 private:
  struct Nowhere : OutputFile {
    SystemError Write(const char*, std::size_t) override { return 0; }
  };
  Rounds& rounds_;
  const std::uint64_t lane_;
};

struct PoolCase {
  const char* what;
  int folders;
  int filesEach;
  bool grouped;  // folder by folder, else round robin
};

// While the jobs waiting span a folder for each worker, no two workers are in one folder; with
// fewer, the workers share folders rather than wait, so one or two folders keep them all busy.
TEST(WritePool, WorkersShareAFolderOnlyWhenTooFewFoldersWait) {
  constexpr int kWorkers = 4;
  const PoolCase cases[] = {
      {"eight folders, grouped", 8, 30, true},
      {"six folders, round robin", 6, 20, false},
      {"one folder", 1, 40, true},
      {"two folders", 2, 25, true},
  };
  for (const PoolCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rounds rounds;
    const int count = c.folders * c.filesEach;
    std::vector<FileJob> jobs(static_cast<std::size_t>(count));
    std::vector<std::shared_ptr<FolderWriter>> writers;
    for (int f = 0; f < c.folders; ++f) {
      writers.push_back(std::make_shared<HeldWriter>(rounds, static_cast<std::uint64_t>(f)));
      rounds.Expect(static_cast<std::uint64_t>(f), c.filesEach);
    }
    WritePool pool(kWorkers);
    ASSERT_EQ(pool.workers(), kWorkers);
    // Whatever ends the case, the workers are let go before the pool waits for them.
    struct LetGo {
      Rounds& rounds;
      ~LetGo() { rounds.Open(); }
    } letGo{rounds};
    for (int i = 0; i < count; ++i) {
      const int folder = c.grouped ? i / c.filesEach : i % c.folders;
      FileJob& job = jobs[static_cast<std::size_t>(i)];
      job.lane = static_cast<std::uint64_t>(folder);
      job.folder = writers[static_cast<std::size_t>(folder)];
      pool.Submit(job);
    }
    // The first files were taken while the others were still coming; from the next round on,
    // every job waits before any is taken.
    ASSERT_TRUE(rounds.AwaitInside(kWorkers)) << "workers left idle";
    int shared = 0;
    while (rounds.JobsWaiting() > 0) {
      const std::size_t expected =
          std::min<std::size_t>(kWorkers, static_cast<std::size_t>(rounds.JobsWaiting()));
      rounds.Release();
      ASSERT_TRUE(rounds.AwaitInside(expected)) << "workers left idle";
      const std::vector<std::uint64_t> inside = rounds.Inside();
      if (std::set<std::uint64_t>(inside.begin(), inside.end()).size() < inside.size()) {
        ++shared;
        EXPECT_LT(rounds.LanesWaiting(), static_cast<std::size_t>(kWorkers))
            << "two workers in one folder while a folder of its own waited for each";
      }
    }
    rounds.Release();
    for (const FileJob& job : jobs) pool.Wait(job);
    for (const FileJob& job : jobs) EXPECT_EQ(job.result, FileJob::Result::kCommitted);
    if (c.folders < kWorkers) {
      EXPECT_GT(shared, 0);
    }
  }
}

}  // namespace
}  // namespace tamwick::testing
