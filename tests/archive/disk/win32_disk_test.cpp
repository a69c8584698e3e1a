// The Windows disk on its own: reparse points inside the target are never entered or written
// through, and the folders it holds cannot be moved away while it writes into them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/disk/disk.h"
#include "archive/extract/extractor.h"
#include "sysutils/wide_text.h"
#include "tests/archive/host_recorder.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

bool IsReparsePoint(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The folder that tests/archive/disk/plant_links.sh filled from the Linux side: `target` with
// `dirlink` (to the folder `outside`) and `filelink` (to outside\victim). Empty when the run
// has none.
std::string PlantedTree() {
  const char* planted = std::getenv("TAMWICK_LINKED_TREE");
  if (planted == nullptr || *planted == '\0') return "";
  std::string tree = planted;
  std::replace(tree.begin(), tree.end(), '/', '\\');
  if (tree.starts_with("\\")) tree = "Z:" + tree;  // a Unix path, on Wine's drive for /
  return tree + "\\";
}

#define REQUIRE_PLANTED_LINKS(tree)                                                             \
  if ((tree).empty()) {                                                                         \
    GTEST_SKIP() << "no links planted: Wine 8's CreateSymbolicLinkW reports success and makes " \
                    "none, so ctest plants them from the Linux side (TAMWICK_LINKED_TREE)";     \
  }                                                                                             \
  ASSERT_TRUE(IsReparsePoint((tree) + "target\\dirlink")) << "the planted link is missing"

TEST(Win32Disk, NeverEntersAReparsePointBelowTheTarget) {
  const std::string tree = PlantedTree();
  REQUIRE_PLANTED_LINKS(tree);
  auto target = HostDisk().OpenTarget(tree + "target\\");
  ASSERT_EQ(target->OpenRoot().kind, FolderResult::Kind::kOk);
  const std::vector<std::vector<std::string_view>> walks = {{"dirlink"}, {"dirlink", "deeper"}};
  for (const auto& levels : walks) {
    const FolderResult entered = target->EnterFolder(levels);
    EXPECT_EQ(entered.kind, FolderResult::Kind::kLink) << levels.size() << " levels";
    EXPECT_EQ(entered.level, 0u);
  }
  EXPECT_EQ(target->EnterFolder({}).kind, FolderResult::Kind::kOk);
  EXPECT_EQ(target->Probe("dirlink").kind, FileProbe::Kind::kLink);
  EXPECT_TRUE(TreeOf(tree + "outside") ==
              (std::vector<std::pair<std::string, std::string>>{{"victim", "precious"}}));
}

// The whole engine on the planted target. A link to a file is refused where Windows shows it as
// a reparse point; Wine shows it as a plain file, and then the link itself is replaced. Either
// way nothing reaches the file it points to.
TEST(Win32Disk, AnExtractionWritesNothingThroughALink) {
  const std::string tree = PlantedTree();
  REQUIRE_PLANTED_LINKS(tree);
  ArchivePlan layout;
  layout.entries = {{U16("dirlink/new.txt"), "x"},
                    {U16("dirlink\\deeper\\new.txt"), "x"},
                    {U16("dirlink"), "x"},
                    {U16("filelink"), "x"},
                    {U16("ok.txt"), "fine"}};
  WriteFile(tree + "Data.rwd", BuildArchive(layout));
  HostRecorder host;
  host.answers = {OverwriteAnswer::kYesToAll};
  ExtractArchive(tree + "Data.rwd", tree + "target\\", host);
  ASSERT_GE(host.failures.size(), 2u);
  for (const ExtractFailure& failure : host.failures) {
    EXPECT_EQ(failure.kind, ExtractFailure::Kind::kRefusedName) << failure.LogLine();
  }
  EXPECT_EQ(host.failures[0].path, tree + "target\\dirlink\\");
  EXPECT_EQ(TreeOf(tree + "outside"),
            (std::vector<std::pair<std::string, std::string>>{{"victim", "precious"}}));
  EXPECT_TRUE(IsReparsePoint(tree + "target\\dirlink"));
  EXPECT_EQ(ReadFile(tree + "target\\ok.txt"), "fine");
}

bool Move(const std::string& from, const std::string& to) {
  return ::MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), 0) != 0;
}

// A folder in use cannot be renamed, removed or swapped for a link, nor can any folder above it:
// the path the disk writes through keeps naming the folder it opened.
TEST(Win32Disk, HeldFoldersCannotBeMovedAway) {
  TempDir dir;
  const std::string data = dir / "Data\\";
  {
    auto target = HostDisk().OpenTarget(data);
    ASSERT_EQ(target->OpenRoot().kind, FolderResult::Kind::kOk);
    const std::vector<std::string_view> levels = {"a", "b"};
    ASSERT_EQ(target->EnterFolder(levels).kind, FolderResult::Kind::kOk);
    EXPECT_FALSE(Move(data + "a", data + "moved"));
    EXPECT_FALSE(Move(data + "a\\b", data + "a\\c"));
    EXPECT_FALSE(Move(data, dir / "Elsewhere"));
    EXPECT_FALSE(::RemoveDirectoryW(WideFromUtf8(data + "a\\b").c_str()));
  }
  // Let go, the same moves are the file system's ordinary business.
  EXPECT_TRUE(Move(data + "a\\b", data + "a\\c"));
  EXPECT_TRUE(Move(data + "a", data + "moved"));
}

}  // namespace
}  // namespace tamwick::testing
