// What the browser makes of a comparison: two texts lined up, where two files first differ and
// the rows around it, each state and folder told in words, and the other side read by path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/compare_preview.h"
#include "browser/compare_view.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::browser {
namespace {

TEST(LineUp, PutsEachChangedLineBesideItsPlaceOnTheOtherSide) {
  const struct {
    const char* first;
    const char* second;
    const char* left;
    const char* right;
    std::size_t changed;
  } cases[] = {
      {"a\nb\nc\n", "a\nb\nc\n", "  a\n  b\n  c", "  a\n  b\n  c", 0},
      {"a\nb\nc\n", "a\nB\nc\n", "  a\n- b\n  c", "  a\n+ B\n  c", 2},
      // A run of lines only one side has stands beside empty rows.
      {"a\nc\n", "a\nb1\nb2\nc\n", "  a\n\n\n  c", "  a\n+ b1\n+ b2\n  c", 2},
      {"a\nb\nc\n", "c\n", "- a\n- b\n  c", "\n\n  c", 2},
      {"", "x", "", "+ x", 1},
      // An empty line is a line.
      {"a\n\nb", "a\nb", "  a\n- \n  b", "  a\n\n  b", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " | " + c.second);
    const SideBySide lined = LineUp(c.first, c.second);
    EXPECT_EQ(lined.left, c.left);
    EXPECT_EQ(lined.right, c.right);
    EXPECT_EQ(lined.changedLines, c.changed);
  }
}

TEST(FirstDifference, IsTheFirstByteThatDiffersOrTheEndOfTheShorter) {
  EXPECT_EQ(FirstDifference("abc", "abc"), std::nullopt);
  EXPECT_EQ(FirstDifference("abc", "abd"), 2u);
  EXPECT_EQ(FirstDifference("abc", "abcd"), 3u);
  EXPECT_EQ(FirstDifference("", "a"), 0u);
}

TEST(HexAround, MarksTheByteAndWhereTheFileHasEnded) {
  std::string bytes(40, 'A');
  bytes[37] = 'B';
  // The rows start two before the row of the byte; this side ends at 40, the byte at 41 is "--".
  EXPECT_EQ(HexStart(37), 0u);
  EXPECT_EQ(HexStart(50), 16u);
  EXPECT_EQ(HexStart(64), 32u);
  EXPECT_EQ(HexAround(bytes.substr(32), 32, 37),
            "00000020  41 41 41 41 41>42 41 41                        ");
  EXPECT_EQ(HexAround("", 32, 41),
            "00000020 " + std::string(27, ' ') + ">--" + std::string(18, ' '));
}

TEST(SummaryText, CountsWhatDiffersWithWhatChangedFirst) {
  StateCounts counts{};
  EXPECT_EQ(SummaryText(counts), "");
  counts[static_cast<std::size_t>(CompareState::kSame)] = 9;
  counts[static_cast<std::size_t>(CompareState::kAdded)] = 1;
  counts[static_cast<std::size_t>(CompareState::kChanged)] = 1204;
  counts[static_cast<std::size_t>(CompareState::kIncomplete)] = 2;
  EXPECT_EQ(SummaryText(counts), "1,204 changed, 1 added, 2 incomplete");
  EXPECT_EQ(Grouped(20000), "20,000");
  EXPECT_EQ(Grouped(1234567), "1,234,567");
  EXPECT_EQ(Grouped(999), "999");
}

// A file of the other source is found by the path it unpacks to: in an archive the last entry
// of a name, whatever separator it was stored with; in a folder, the file below it.
TEST(OtherSide, ReadsAFileByThePathItUnpacksTo) {
  testing::TempDir dir;
  testing::ArchivePlan plan;
  plan.entries = {{testing::U16("maps\\a.map"), "first"},
                  {testing::U16("maps/./a.map"), "last"},
                  {testing::U16("b"), "0123456789"}};
  testing::WriteFile(dir / "old.rwd", testing::BuildArchive(plan));
  std::filesystem::create_directories(dir.path() / "folder" / "maps");
  std::ofstream(dir.path() / "folder" / "maps" / "a.map", std::ios::binary) << "in a folder";

  std::string problem;
  OtherSide archive(dir / "old.rwd", true);
  EXPECT_EQ(archive.Read("maps/a.map", 0, 100, problem), "last");
  EXPECT_EQ(archive.Read("b", 3, 4, problem), "3456");
  EXPECT_EQ(archive.Read("c", 0, 100, problem), std::nullopt);
  EXPECT_EQ(problem, "not in the other archive");
  OtherSide folder(dir / "folder", false);
  EXPECT_EQ(folder.Read("maps/a.map", 3, 100, problem), "a folder");
  EXPECT_EQ(folder.Read("gone", 0, 100, problem), std::nullopt);
}

}  // namespace
}  // namespace tamwick::browser
