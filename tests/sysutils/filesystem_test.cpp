/*
 * Checks how missing folders above a file are created and how a file's last write is read back.
 * The folder walk runs first against FakeFolders, whose callbacks record what the walk asks and
 * makes, so Windows and POSIX rules can both be tested on one host. The same walk then runs on a
 * real temporary folder, and the last-write tests use real files too.
 */
#include "sysutils/filesystem.h"
#include "tests/support/system_limits.h"
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tamwick {
namespace {

// Folders in memory, recording every question and every creation in order.
struct FakeFolders {
  // Paths are matched as exact strings, so they need the final separator and the separator style
  // that the walk passes.
  std::set<std::string> existing;
  std::set<std::string> refused;
  std::vector<std::string> calls;
  std::vector<std::string> created;

  // Both callbacks capture this, so the FakeFolders object must outlive the returned FolderOps and
  // stay where it is.
  FolderOps Ops() {
    return {[this](const std::string& path) {
              calls.push_back("exists " + path);
              return existing.count(path) > 0;
            },
            [this](const std::string& path) {
              calls.push_back("create " + path);
              // A refused folder shows up in calls but not in created or existing.
              if (refused.count(path) > 0) return false;
              existing.insert(path);
              created.push_back(path);
              return true;
            }};
  }
};

TEST(EnsureFileDir, CreatesMissingLevelsOutermostFirstKeepingTheFinalSeparator) {
  FakeFolders folders;
  folders.existing = {R"(C:\Games\)"};
  EXPECT_TRUE(EnsureFileDir(R"(C:\Games\data\maps\a.txt)", kWindowsRules, folders.Ops()));
  EXPECT_EQ(folders.calls, (std::vector<std::string>{
                               R"(exists C:\Games\)",
                               R"(exists C:\Games\data\)",
                               R"(create C:\Games\data\)",
                               R"(exists C:\Games\data\maps\)",
                               R"(create C:\Games\data\maps\)",
                           }));
}

// A path and the folder state before the walk, with the result and the exact creations expected,
// outermost first.
struct WalkCase {
  const char* what;
  const PathRules* rules;
  std::string path;
  std::set<std::string> existing, refused;
  bool result;
  std::vector<std::string> created;
};

TEST(EnsureFileDir, WalkTable) {
  const std::vector<WalkCase> cases = {
      {"a share root ends the walk like a drive root",
       &kWindowsRules,
       R"(\\srv\share\k2\Data\a.txt)",
       {},
       {},
       true,
       {R"(\\srv\share\k2\)", R"(\\srv\share\k2\Data\)"}},
      {"slashes count as separators",
       &kWindowsRules,
       "C:/T/maps/a.txt",
       {R"(C:\T\)"},
       {},
       true,
       {R"(C:\T\maps\)"}},
      {"a name that begins with a slash doubles the separator",
       &kWindowsRules,
       R"(C:\T\/a.txt)",
       {R"(C:\T\)"},
       {},
       false,
       {}},
      {"a doubled separator deeper down: nothing below it is made",
       &kWindowsRules,
       R"(C:\T\maps\\x\a.txt)",
       {R"(C:\T\)"},
       {},
       false,
       {}},
      {"a level that cannot be made stops the walk",
       &kWindowsRules,
       R"(C:\ro\a\b\f.txt)",
       {R"(C:\ro\)"},
       {R"(C:\ro\a\)"},
       false,
       {}},
      {"posix: from the root down",
       &kPosixRules,
       "/games/k2/Data/maps/a.txt",
       {"/games/", "/games/k2/"},
       {},
       true,
       {"/games/k2/Data/", "/games/k2/Data/maps/"}},
      {"posix: a doubled separator", &kPosixRules, "/games//a.txt", {"/games/"}, {}, false, {}},
      {"posix: a relative path starts in the working folder",
       &kPosixRules,
       "Data/maps/a.txt",
       {},
       {},
       true,
       {"Data/", "Data/maps/"}},
      {"a bare name needs no folder", &kPosixRules, "a.txt", {}, {}, true, {}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fake for each case, since creations add to existing and would leak into the next
    // one.
    FakeFolders folders;
    folders.existing = c.existing;
    folders.refused = c.refused;
    EXPECT_EQ(EnsureFileDir(c.path, *c.rules, folders.Ops()), c.result);
    EXPECT_EQ(folders.created, c.created);
  }
}

TEST(EnsureFileDir, WorksOnTheHostFileSystem) {
  const testing::TempDir dir;
  const std::filesystem::path root = dir.path();
  const std::string base = root.string();

  EXPECT_TRUE(EnsureFileDir(base + "/Data/maps/a.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(root / "Data" / "maps"));
  // The folders are there by now, and finding nothing to create counts as success.
  EXPECT_TRUE(EnsureFileDir(base + "/Data/maps/b.txt"));
  EXPECT_TRUE(HostFolderOps().folderExists(base + "/Data/"));

  // A regular file sits where a folder is needed: it must not pass for a folder, and the walk must
  // fail without making anything below it.
  std::ofstream(root / "blocker") << "x";
  EXPECT_FALSE(HostFolderOps().folderExists(base + "/blocker"));
  EXPECT_FALSE(EnsureFileDir(base + "/blocker/x/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(root / "blocker" / "x"));
}

class ReadFileLastWriteTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the deep file is gone by the time dir_ cleans up.
  void TearDown() override { testing::RemoveBelow(folder_, deep_); }

  // Must be declared before folder_, which refers to the path inside it.
  const testing::TempDir dir_;
  const std::filesystem::path& folder_ = dir_.path();
  const std::string deep_ = testing::DeepName("f");
};

TEST_F(ReadFileLastWriteTest, AFileIsThereWithItsTimeOrAnUnknownOne) {
  const std::int64_t written = 1098273600;  // 2004-10-20 12:00 UTC
  testing::WriteBelow(folder_, "f", "x");
  testing::SetLastWriteBelow(folder_, "f", written);
  // The deep file really exists with a known time, so an unknown time in its result comes from the
  // length of the path and not from a missing file.
  testing::WriteBelow(folder_, deep_, "x");
  testing::SetLastWriteBelow(folder_, deep_, written);
  std::filesystem::create_directory(folder_ / "folder");

  const struct {
    const char* what;
    std::string path;
    // Gone first, then the time: {false, {}} is a file that is there with an unknown time, {true,
    // {}} is no file at all, which is also the answer for a folder.
    FileLastWrite expected;
  } cases[] = {
      {"a file", (folder_ / "f").string(), {false, FileTime{written}}},
  // Windows takes the path in its long form; POSIX cannot name it whole, but the file is there.
#ifdef _WIN32
      {"a path too long for one call", (folder_ / deep_).string(), {false, FileTime{written}}},
#else
      {"a path too long for one call", (folder_ / deep_).string(), {false, {}}},
#endif
      {"nothing", (folder_ / "gone").string(), {true, {}}},
      {"a folder", (folder_ / "folder").string(), {true, {}}},
      {"below a file", (folder_ / "f" / "x").string(), {true, {}}},
      {"below nothing", (folder_ / "gone" / "x").string(), {true, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FileLastWrite read = ReadFileLastWrite(c.path);
    EXPECT_EQ(read.gone, c.expected.gone);
    EXPECT_EQ(read.written, c.expected.written);
  }
}

}  // namespace
}  // namespace tamwick
