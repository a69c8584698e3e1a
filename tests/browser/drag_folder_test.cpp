/*
 * Exercises the life of a drag folder on the real file system: it is private while open, goes with
 * its object, and is removed by a later start if its owner died first. A temporary parent folder
 * is handed to Create and RemoveLeftovers, so each test sees the whole content of that parent.
 * Create clears leftovers as well, and what decides is whether a live process still holds the
 * folder's lock, not whether a lock file is there. The last test needs a second process and is
 * built only where fork exists.
 */
#include "browser/drag_folder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace tamwick::browser {
namespace {

using testing::TempDir;

// The stream is a temporary, so it is closed at the end of the statement and the text is in the
// file before the next step looks.
void Put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so the names are sorted to be comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DragFolder, IsPrivateAndGoneOnceClosed) {
  TempDir parent;
  std::string problem;
  auto folder = DragFolder::Create(problem, parent.str());
  ASSERT_TRUE(folder) << problem;
  const fs::path path = folder->path();
  // Two steps up reach the parent: on a path that ends in a separator, the first parent_path()
  // drops only that separator.
  EXPECT_EQ(path.parent_path().parent_path(), parent.path());
  EXPECT_TRUE(fs::is_directory(path));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
  const std::string first = folder->NewDropFolder();
  const std::string second = folder->NewDropFolder();
  ASSERT_NE(first, "");
  EXPECT_NE(first, second);
  Put(fs::path(first) / "maps/a.txt", "a");
  Put(fs::path(second) / "b.txt", "b");

  // Destroying the object is what deletes the folder, here with nested content in it; `path` was
  // copied earlier because the object can no longer be asked.
  folder.reset();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Names(parent.path()), std::vector<std::string>{});
}

TEST(DragFolder, RemovesLeftoversButNotAFolderInUse) {
  TempDir parent;
  const fs::path crashed = parent.path() / "tamwick-drag-crashed";
  Put(crashed / ".lock", "");
  Put(crashed / "deep/file.bin", "left");
  const fs::path unlocked = parent.path() / "tamwick-drag-nolock";
  Put(unlocked / "file.bin", "left");
  Put(parent.path() / "photos/cat.png", "keep");
  std::string problem;
  const auto inUse = DragFolder::Create(problem, parent.str());
  ASSERT_TRUE(inUse) << problem;
  Put(fs::path(inUse->NewDropFolder()) / "dragged.txt", "in use");
  EXPECT_FALSE(fs::exists(crashed));
  EXPECT_FALSE(fs::exists(unlocked));

#ifndef _WIN32
  // A link of our name leads elsewhere: it is no folder of ours, and nothing behind it goes.
  TempDir elsewhere;
  Put(elsewhere.path() / "precious.txt", "keep");
  fs::create_directory_symlink(elsewhere.path(), parent.path() / "tamwick-drag-link");
#endif
  const auto second = DragFolder::Create(problem, parent.str());
  ASSERT_TRUE(second) << problem;
  // The first drop folder is named "1", which this path relies on.
  EXPECT_TRUE(fs::exists(fs::path(inUse->path()) / "1/dragged.txt"));
  EXPECT_TRUE(fs::exists(parent.path() / "photos/cat.png"));
#ifndef _WIN32
  EXPECT_TRUE(fs::exists(elsewhere.path() / "precious.txt"));
  EXPECT_EQ(Names(parent.path()).size(), 4u);  // both folders, the photos, the link
#endif
  // The result counts removed folders. Both live ones belong to this very process, so the lock
  // must hold against its own owner too.
  EXPECT_EQ(DragFolder::RemoveLeftovers(parent.str()), 0);
}

#ifndef _WIN32
// Another program holds its folder until it ends; a crash leaves the folder, which the next
// start removes.
TEST(DragFolder, KeepsAnotherProgramsFolderUntilItEnds) {
  TempDir parent;
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string problem;
    auto folder = DragFolder::Create(problem, parent.str());
    const std::string path = folder ? folder->path() : "";
    // The path doubles as the signal that the lock is held. If Create failed, nothing is written,
    // and the parent reads end of file and fails its check.
    if (::write(fromChild[1], path.data(), path.size()) < 0) ::_exit(1);
    ::close(fromChild[1]);
    char go;
    if (::read(toChild[0], &go, 1) < 0) ::_exit(1);
    ::_exit(0);  // as a crash would: the folder stays, its lock goes with the process
  }
  ::close(fromChild[1]);
  char buffer[4096];
  const ssize_t got = ::read(fromChild[0], buffer, sizeof buffer);
  ASSERT_GT(got, 0);
  const fs::path held(std::string(buffer, static_cast<std::size_t>(got)));
  Put(held / "1/dragged.txt", "in use");

  EXPECT_EQ(DragFolder::RemoveLeftovers(parent.str()), 0);
  EXPECT_TRUE(fs::exists(held / "1/dragged.txt"));

  ASSERT_EQ(::write(toChild[1], "x", 1), 1);
  int status = 0;
  // Waiting comes before the second sweep: only an ended process has surely let go of its lock.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(fs::exists(held));
  EXPECT_EQ(DragFolder::RemoveLeftovers(parent.str()), 1);
  EXPECT_FALSE(fs::exists(held));
  ::close(toChild[0]);
  ::close(toChild[1]);
  ::close(fromChild[0]);
}
#endif

}  // namespace
}  // namespace tamwick::browser
