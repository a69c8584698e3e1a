// Another process making the same names while the engine unpacks, on file systems that have no
// unnamed files (FAT through fusefat, a bindfs mirror), where each new file is written under a
// temporary name and then takes its own: a name the other process made is never taken from it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/extract/extractor.h"
#include "tests/archive/host_recorder.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

std::string Name(int i) {
  return (i < 10 ? "f0" : "f") + std::to_string(i) + ".dat";
}

std::string ArchiveBytes(const std::string& name) {
  return "archive " + name + std::string(2000, 'a');
}

std::string TheirBytes(const std::string& name) {
  return "theirs " + name + std::string(3000, 't');
}

bool HasTemporary(DIR* dir, std::set<std::string>& seen) {
  ::rewinddir(dir);
  bool fresh = false;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.starts_with(kTemporaryPrefix) && seen.insert(name).second) fresh = true;
  }
  return fresh;
}

// The other process: each time a temporary file of the engine appears, it makes the first of
// `names` that nobody has yet (the one the engine is writing), only where nobody has it, and
// writes its own bytes. Returns the names it made.
std::set<std::string> Race(const fs::path& folder, int count, const std::atomic<bool>& done) {
  std::set<std::string> made;
  std::set<std::string> seen;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return made;
  const int fd = ::dirfd(dir);
  int next = 0;
  while (!done.load() && next < count) {
    if (!HasTemporary(dir, seen)) continue;
    struct stat st {};
    while (next < count && ::fstatat(fd, Name(next).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      ++next;
    }
    if (next == count) break;
    const std::string name = Name(next);
    const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) continue;
    made.insert(name);
    const std::string bytes = TheirBytes(name);
    if (::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "the other process could not write " << name;
    }
    ::close(file);
  }
  ::closedir(dir);
  return made;
}

void RaceOn(FuseMount::Kind kind, int runs, int files) {
  FuseMount mount(kind);
  if (!mount.mounted()) GTEST_SKIP() << mount.whyNot();
  TempDir dir;
  ArchivePlan layout;
  for (int i = 0; i < files; ++i) layout.entries.push_back({U16(Name(i)), ArchiveBytes(Name(i))});
  WriteFile(dir / "Data.rwd", BuildArchive(layout));

  int theirs = 0;
  int takenAtCommit = 0;
  int replaced = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const fs::path target = mount.path() / ("run" + std::to_string(run));
    fs::create_directory(target);
    std::atomic<bool> done = false;
    std::set<std::string> made;
    std::thread racer([&] { made = Race(target, files, done); });
    HostRecorder host;
    host.answers = {OverwriteAnswer::kNoToAll};
    ExtractArchive(dir / "Data.rwd", target.string() + "/", host);
    done = true;
    racer.join();

    theirs += static_cast<int>(made.size());
    for (const ExtractFailure& failure : host.failures) {
      // A name the other process made between the engine's look and its commit.
      EXPECT_EQ(failure.reason, SystemErrorText(EEXIST)) << failure.LogLine();
      ++takenAtCommit;
    }
    for (int i = 0; i < files; ++i) {
      const std::string name = Name(i);
      const std::string bytes = ReadFile((target / name).string());
      const bool ours = made.count(name) != 0;
      if (ours && bytes == ArchiveBytes(name)) ++replaced;
      EXPECT_EQ(bytes, ours ? TheirBytes(name) : ArchiveBytes(name)) << name;
    }
    for (const auto& e : fs::directory_iterator(target)) {
      EXPECT_FALSE(e.path().filename().string().starts_with(kTemporaryPrefix)) << e.path();
    }
    fs::remove_all(target);
  }
  EXPECT_EQ(replaced, 0);
  std::printf(
      "%d runs of %d files: the other process made %d, %d of them between the engine's "
      "look and its commit; %d replaced\n",
      runs, files, theirs, takenAtCommit, replaced);
}

// fusefat takes tens of milliseconds a file.
TEST(CommitRace, OnFatNoFileOfAnotherProcessIsReplaced) {
  RaceOn(FuseMount::Kind::kFat, 4, 20);
}

TEST(CommitRace, OnBindfsNoFileOfAnotherProcessIsReplaced) {
  RaceOn(FuseMount::Kind::kBind, 12, 30);
}

}  // namespace
}  // namespace tamwick::testing
