// The extraction's parts on their own: the letter-case clash detector's table and ruling, and
// the run-ahead scheduler's take-back. The transcript tests guard the whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/extract/case_clash.h"
#include "archive/extract/extractor.h"
#include "archive/extract/run_ahead.h"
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

}  // namespace
}  // namespace tamwick::testing
