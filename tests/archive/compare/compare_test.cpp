/*
 * Compares pairs of sources, an archive against another archive or against a folder, and checks
 * which differences are told and in what order. Each case is written to a temporary folder,
 * CompareSources runs over it, and a host object receives the differences through callbacks while
 * the returned summary carries the totals and the reason a source was unusable. Different hosts
 * look at different sides of the same run: one turns differences into short lines, one records
 * progress, and ChangedEntries remembers which entries to extract.
 */
#include "archive/compare/compare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Each difference as one short line: "+ a", "- a", "M a (1 -> 2)", "R a -> b", "! a refused in B".
class Lines : public CompareHost {
 public:
  void Difference(const CompareDifference& d) override {
    const std::string name(d.name);
    // Only the last three forms name a side, because a refused, incomplete or unreadable path is a
    // matter of one source and not of the pair.
    const char* side = d.side == 0 ? " in A" : " in B";
    switch (d.state) {
      case CompareState::kAdded:
        return lines.push_back("+ " + name);
      case CompareState::kRemoved:
        return lines.push_back("- " + name);
      case CompareState::kChanged:
        // Both sizes are shown even when they are equal: "ab" against "ac" gives "(2 -> 2)", a
        // change in the bytes alone.
        return lines.push_back("M " + name + " (" + std::to_string(d.oldSize) + " -> " +
                               std::to_string(d.newSize) + ")");
      case CompareState::kMoved:
        return lines.push_back("R " + std::string(d.oldName) + " -> " + name);
      case CompareState::kRefused:
        return lines.push_back("! " + name + " refused" + side);
      case CompareState::kIncomplete:
        return lines.push_back("! " + name + " incomplete" + side);
      // Whatever state has no case above is printed as unreadable, so a new state would show up
      // under that word until it gets its own case.
      default:
        return lines.push_back("! " + name + " unreadable" + side);
    }
  }
  std::vector<std::string> lines;
};

// A payload of `size` bytes that differs from any other of the same size.
std::string Payload(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes. With seed 'b', byte 256
  // would equal byte 0 without it; with it, byte 256 is 'c'.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
  return bytes;
}

void PutFiles(const fs::path& root, const Files& files) {
  for (const auto& [path, bytes] : files) {
    // Going through std::u8string makes the path be read as UTF-8 on each platform, not in the
    // local code page.
    const fs::path full = root / fs::path(std::u8string(path.begin(), path.end()));
    fs::create_directories(full.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anything compares the folder.
    std::ofstream(full, std::ios::binary) << bytes;
  }
}

ArchivePlan Plan(std::vector<BuilderEntry> entries) {
  ArchivePlan plan;
  plan.entries = std::move(entries);
  return plan;
}

CompareRequest Request(const std::string& first, const std::string& second,
                       bool caseInsensitive = false, int jobs = 1) {
  CompareRequest request;
  request.first = first;
  request.second = second;
  request.caseInsensitive = caseInsensitive;
  request.jobs = jobs;
  return request;
}

// One pair of sources and the lines expected from it. `folder` counts only while `second` is
// unset, and empty `lines` mean that the two sources must come out equal.
struct Case {
  std::string what;
  ArchivePlan first;
  std::optional<ArchivePlan> second;  // an archive; unset: the folder below
  Files folder;
  bool caseInsensitive = false;
  std::vector<std::string> lines;
};

std::vector<Case> Cases() {
  const std::string big = Payload((1 << 20) + 17, 'b');
  std::string bigChanged = big;
  // Flips one bit of the last byte and keeps the size at 1048593, so only a comparison that reads
  // to the very end can tell the two apart.
  bigChanged.back() ^= 1;
  // Holds the same three files as the archive it is compared with, but the order, the offsets and
  // the separator in b/b differ; none of that may count as a difference.
  ArchivePlan shuffled = Plan({{U16("c"), "ccc"}, {U16("a"), "a"}, {U16("b/b"), "bb"}});
  shuffled.dataAreaOffset = 40;
  shuffled.directoryOffset = 100;
  shuffled.junk = true;
  ArchivePlan incomplete = Plan({{U16("part"), "12345"}, {U16("ok"), "1"}});
  // The directory promises 1000 bytes where five are stored, which makes this entry incomplete in
  // the second source.
  incomplete.entries[0].dataSize = 1000;
  // Expected lines are in order of path, byte by byte, and a move stands at its new name: "- READ"
  // comes before the move to maps/a.txt because 'R' sorts before 'm'. Refused names follow the
  // other lines, so ../evil comes after part. In the row that ignores letter case, the last "read"
  // holds "s" and matches the second archive, which leaves only the refused READ to tell.
  return {
      {"each state, archive against archive",
       Plan({{U16("same"), "s"}, {U16("size"), "1"}, {U16("bytes"), "ab"}, {U16("gone"), "gone!"}}),
       Plan({{U16("size"), "12"},
             {U16("same"), "s"},
             {U16("bytes"), "ac"},
             {U16("new/file"), "new"}}),
       {},
       false,
       {"M bytes (2 -> 2)", "- gone", "+ new/file", "M size (1 -> 2)"}},
      {"each state, archive against folder",
       Plan({{U16("same"), "s"}, {U16("dir\\size"), "1"}, {U16("gone"), "gone!"}}),
       std::nullopt,
       {{"same", "s"}, {"dir/size", "12"}, {"new", "new"}},
       false,
       {"M dir/size (1 -> 2)", "- gone", "+ new"}},
      {"moved files: equal bytes only, never empty ones",
       Plan({{U16("old/x"), "payload"}, {U16("p"), "abc"}, {U16("e0"), ""}}),
       Plan({{U16("new/y"), "payload"}, {U16("q"), "abd"}, {U16("e1"), ""}}),
       {},
       false,
       {"- e0", "+ e1", "R old/x -> new/y", "- p", "+ q"}},
      {"a repeated name: its last entry is what extraction leaves",
       Plan({{U16("dup"), "first"}, {U16("dup"), "later"}}),
       std::nullopt,
       {{"dup", "later"}},
       false,
       {}},
      {"a repeated name whose first entry the folder holds",
       Plan({{U16("dup"), "first"}, {U16("dup"), "later"}}),
       std::nullopt,
       {{"dup", "first"}},
       false,
       {"M dup (5 -> 5)"}},
      {"letter case told apart: another spelling is another path",
       Plan({{U16("Maps/A.txt"), "1"}, {U16("read"), "r"}, {U16("READ"), "R"}}),
       Plan({{U16("maps/a.txt"), "1"}, {U16("read"), "r"}}),
       {},
       false,
       {"- READ", "R Maps/A.txt -> maps/a.txt"}},
      {"letter case ignored: the first spelling takes the path, another is refused",
       Plan({{U16("Maps/A.txt"), "1"}, {U16("read"), "r"}, {U16("READ"), "R"}, {U16("read"), "s"}}),
       Plan({{U16("maps/a.txt"), "1"}, {U16("read"), "s"}}),
       {},
       true,
       {"! READ refused in A"}},
      {"refused and incomplete entries are told, never compared",
       Plan({{U16("../evil"), "x"}, {U16("part"), "12345"}, {U16("ok"), "1"}}),
       incomplete,
       {},
       false,
       {"! part incomplete in B", "! ../evil refused in A"}},
      {"the last byte of a file larger than a window",
       Plan({{U16("big"), big}}),
       std::nullopt,
       {{"big", bigChanged}},
       false,
       {"M big (1048593 -> 1048593)"}},
      {"equal files in another order, at other offsets, with other junk",
       Plan({{U16("a"), "a"}, {U16("b\\b"), "bb"}, {U16("c"), "ccc"}}),
       shuffled,
       {},
       false,
       {}},
  };
}

TEST(CompareSources, TellsEachDifferenceAsExtractionWouldLeaveIt) {
  for (const Case& c : Cases()) {
    // Four jobs must give the same lines in the same order as one, so the order may not depend on
    // which job finishes first.
    for (const int jobs : {1, 4}) {
      SCOPED_TRACE(c.what + ", jobs " + std::to_string(jobs));
      TempDir dir;
      WriteFile(dir / "a.rwd", BuildArchive(c.first));
      std::string second = dir / "b";
      if (c.second) {
        second = dir / "b.rwd";
        WriteFile(second, BuildArchive(*c.second));
      } else {
        fs::create_directories(second);
        PutFiles(second, c.folder);
      }
      Lines told;
      const CompareSummary summary =
          CompareSources(Request(dir / "a.rwd", second, c.caseInsensitive, jobs), told);
      EXPECT_EQ(summary.unusable, "");
      EXPECT_EQ(told.lines, c.lines);
      // A refused entry also keeps the sources from being equal, even when it is the only line
      // told.
      EXPECT_EQ(summary.totals.Equal(), c.lines.empty());
    }
  }
}

#ifndef _WIN32
// A link in a folder is never followed: what it leads to is not compared.
TEST(CompareSources, ALinkInAFolderIsToldNotFollowed) {
  TempDir dir;
  WriteFile(dir / "a.rwd", BuildArchive(Plan({{U16("secret"), "s"}, {U16("f"), "f"}})));
  PutFiles(dir.path() / "b", {{"f", "f"}});
  PutFiles(dir.path() / "outside", {{"secret", "s"}});
  // The link leads to the same byte that the archive holds for this name, so following it would
  // report no difference at all. Instead the name is told twice: as gone from the folder, and as
  // refused there.
  fs::create_symlink(dir.path() / "outside" / "secret", dir.path() / "b" / "secret");
  Lines told;
  CompareSources(Request(dir / "a.rwd", dir / "b"), told);
  EXPECT_EQ(told.lines, (std::vector<std::string>{"- secret", "! secret refused in B"}));
}
#endif

TEST(CompareSources, ASourceThatCannotBeReadIsUnusable) {
  TempDir dir;
  WriteFile(dir / "bad.rwd", "not an archive");
  WriteFile(dir / "a.rwd", BuildArchive(Plan({{U16("a"), "a"}})));
  // Both runs below share this host, so the final check that it is empty covers a bad second
  // source and a missing first one.
  Lines told;
  EXPECT_NE(
      CompareSources(Request(dir / "a.rwd", dir / "bad.rwd"), told).unusable.find("not a TGCK"),
      std::string::npos);
  EXPECT_NE(
      CompareSources(Request(dir / "missing", dir / "a.rwd"), told).unusable.find("cannot open"),
      std::string::npos);
  EXPECT_TRUE(told.lines.empty());
}

// How far the reading has come, as a window shows it: never going back, and at the end every path
// of the second source.
TEST(CompareSources, TellsHowFarTheReadingHasCome) {
  class Counting : public CompareHost {
   public:
    void Difference(const CompareDifference&) override {}
    void Compared(std::uint64_t done, std::uint64_t of) override { told.emplace_back(done, of); }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
  };
  TempDir dir;
  std::vector<BuilderEntry> entries;
  for (int i = 0; i < 40; ++i)
    entries.push_back({U16("f" + std::to_string(i)), Payload(64, char(i))});
  WriteFile(dir / "a.rwd", BuildArchive(Plan(entries)));
  // The first source keeps 40 files and the second has 39, which shows that the total counts the
  // paths of the second and not those of the first.
  entries.pop_back();
  WriteFile(dir / "b.rwd", BuildArchive(Plan(entries)));
  for (const int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    Counting counting;
    CompareSources(Request(dir / "a.rwd", dir / "b.rwd", false, jobs), counting);
    // Guards the call to back() below, which needs at least one report.
    ASSERT_FALSE(counting.told.empty());
    EXPECT_EQ(counting.told.back(), (std::pair<std::uint64_t, std::uint64_t>{39, 39}));
    for (std::size_t i = 0; i < counting.told.size(); ++i) {
      EXPECT_EQ(counting.told[i].second, 39u);
      if (i > 0) {
        // Equal neighbours are allowed: progress may be told twice at the same count, but may not
        // drop, even with four jobs at work.
        EXPECT_LE(counting.told[i - 1].first, counting.told[i].first);
      }
    }
  }
}

// What extract --changed-from unpacks: the second archive's entries that differ, by their place.
TEST(ChangedEntries, PicksWhatTheSecondAddsChangesOrMoves) {
  TempDir dir;
  WriteFile(
      dir / "base.rwd",
      BuildArchive(Plan(
          {{U16("same"), "s"}, {U16("old"), "moved"}, {U16("changed"), "1"}, {U16("gone"), "g"}})));
  WriteFile(dir / "new.rwd", BuildArchive(Plan({{U16("changed"), "2"},
                                                {U16("same"), "s"},
                                                {U16("../evil"), "e"},
                                                {U16("new"), "moved"},
                                                {U16("added"), "added"}})));
  ChangedEntries changed;
  // The comparison has to run first, because it fills `changed` through the host callbacks;
  // SelectsEntry then answers from what was gathered.
  CompareSources(Request(dir / "base.rwd", dir / "new.rwd"), changed);
  std::vector<int> picked;
  // The second archive has places 0 to 4, so 5 also asks about a place past its end, which must
  // not be picked.
  for (int i = 0; i < 6; ++i) {
    if (changed.SelectsEntry(i, "")) picked.push_back(i);
  }
  // Place 0 changed, 3 holds the bytes that were under "old", and 4 is new. Place 1 is the same in
  // both, and 2 is refused for its name, so neither is unpacked; "gone" exists only in the base
  // and has no place here.
  EXPECT_EQ(picked, (std::vector<int>{0, 3, 4}));
}

}  // namespace
}  // namespace tamwick::testing
