// The POSIX disk on its own: what each step answers for each thing it can meet in the target,
// with failures of the file system injected where only root could make them real.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "archive/disk/posix_disk.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

// The failure each injectable call answers with, 0 for none. Opening a file for writing and
// opening a folder fail apart, so that a folder can be entered while its files cannot be made.
struct Faults {
  int mkdirat = 0;
  int openFile = 0;
  int write = 0;
  int linkat = 0;
  int renameat2 = 0;
  bool noUnnamedFiles = false;        // O_TMPFILE refused, as FUSE and FAT do
  std::function<void()> beforeWrite;  // another process at work while the bytes go out
  // Called before each call that makes, renames or links something under a name that is not a
  // temporary one, with that name: another process at work while the file takes its name.
  std::function<void(const char* name)> beforeNaming;
  int renameat2Calls = 0;
  int linkatCalls = 0;  // to names that are not temporary ones
};
Faults gFaults;

int Fail(int error) {
  errno = error;
  return -1;
}

bool IsTemporary(const char* name) {
  return std::string_view(name).starts_with(kTemporaryPrefix);
}

void BeforeNaming(const char* name) {
  if (gFaults.beforeNaming && !IsTemporary(name)) gFaults.beforeNaming(name);
}

const PosixCalls kFaultyCalls{
    [](int dir, const char* name, int flags, mode_t mode) {
      if ((flags & O_TMPFILE) == O_TMPFILE && gFaults.noUnnamedFiles) return Fail(EOPNOTSUPP);
      if ((flags & O_ACCMODE) != O_RDONLY && gFaults.openFile) return Fail(gFaults.openFile);
      if ((flags & O_CREAT) != 0) BeforeNaming(name);
      return ::openat(dir, name, flags, mode);
    },
    [](int dir, const char* name, mode_t mode) {
      return gFaults.mkdirat ? Fail(gFaults.mkdirat) : ::mkdirat(dir, name, mode);
    },
    [](int fd, const void* data, size_t size) -> ssize_t {
      if (gFaults.beforeWrite) gFaults.beforeWrite();
      return gFaults.write ? Fail(gFaults.write) : ::write(fd, data, size);
    },
    [](int fromDir, const char* from, int toDir, const char* to, int flags) {
      // The disk's own test of how to name unnamed files is left alone.
      if (IsTemporary(to)) return ::linkat(fromDir, from, toDir, to, flags);
      ++gFaults.linkatCalls;
      BeforeNaming(to);
      return gFaults.linkat ? Fail(gFaults.linkat) : ::linkat(fromDir, from, toDir, to, flags);
    },
    [](int fromDir, const char* from, int toDir, const char* to) {
      BeforeNaming(to);
      return ::renameat(fromDir, from, toDir, to);
    },
    [](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
      ++gFaults.renameat2Calls;
      BeforeNaming(to);
      return gFaults.renameat2 ? Fail(gFaults.renameat2)
                               : ::renameat2(fromDir, from, toDir, to, flags);
    },
};

class TargetFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { gFaults = {}; }
  void TearDown() override { gFaults = {}; }

  std::unique_ptr<TargetFolder> Open(const std::string& rel) {
    return disk_->OpenTarget(dir_ / rel + "/");
  }

  TempDir dir_;
  std::unique_ptr<Disk> disk_ = MakePosixDisk(kFaultyCalls);
};

using Levels = std::vector<std::string_view>;
using Tree = std::vector<std::pair<std::string, std::string>>;

// Writes `bytes` as a new file `leaf` of the entered folder; the error of the first step that
// failed, or 0.
SystemError WriteNew(TargetFolder& target, std::string_view leaf, const std::string& bytes) {
  OutputResult out = target.CreateNew(leaf);
  if (!out.output) return out.error;
  if (SystemError err = out.output->Write(bytes.data(), bytes.size())) return err;
  return target.Commit(std::move(out.output));
}

TEST_F(TargetFolderTest, EachThingInTheWayGetsItsOwnAnswer) {
  fs::create_directories(dir_.path() / "Data/folder");
  WriteFile(dir_ / "Data/file", "old");
  fs::create_symlink(dir_.path(), dir_.path() / "Data/link");
  ASSERT_EQ(::mkfifo((dir_ / "Data/fifo").c_str(), 0600), 0);

  auto target = Open("Data");
  ASSERT_EQ(target->OpenRoot().kind, FolderResult::Kind::kOk);
  ASSERT_EQ(target->EnterFolder({}).kind, FolderResult::Kind::kOk);
  struct Case {
    const char* name;
    FileProbe::Kind probe;        // the name as the file's place
    FolderResult::Kind asFolder;  // the name as a folder level
  };
  const Case cases[] = {
      {"free", FileProbe::Kind::kNothing, FolderResult::Kind::kOk},  // made
      {"file", FileProbe::Kind::kFile, FolderResult::Kind::kNotFolder},
      {"link", FileProbe::Kind::kLink, FolderResult::Kind::kLink},
      {"folder", FileProbe::Kind::kFolder, FolderResult::Kind::kOk},
      {"fifo", FileProbe::Kind::kSpecial, FolderResult::Kind::kNotFolder},
  };
  for (const Case& c : cases) {
    target->EnterFolder({});
    EXPECT_EQ(target->Probe(c.name).kind, c.probe) << c.name;
    const FolderResult entered = target->EnterFolder(Levels{c.name, "below"});
    EXPECT_EQ(entered.kind, c.asFolder) << c.name;
    if (entered.kind != FolderResult::Kind::kOk) {
      EXPECT_EQ(entered.level, 0u) << c.name;
      if (entered.kind == FolderResult::Kind::kNotFolder) {
        EXPECT_EQ(entered.error, ENOTDIR);
      }
    }
  }
  EXPECT_TRUE(fs::is_directory(dir_.path() / "Data/free/below"));
  EXPECT_FALSE(fs::exists(dir_.path() / "below"));  // nothing made through the link

  const FileProbe file = [&] {
    target->EnterFolder({});
    return target->Probe("file");
  }();
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "Data/file").c_str(), &st), 0);
  EXPECT_EQ(file.mode, st.st_mode);
  EXPECT_EQ(file.owner, st.st_uid);
}

TEST_F(TargetFolderTest, InjectedFailuresComeBackWithTheSystemsError) {
  struct Case {
    const char* what;
    int mkdirat, openFile, write, linkat;  // the injected faults
    SystemError folderError;               // entering a new folder
    SystemError fileError;                 // writing a new file in the target itself
  };
  const Case cases[] = {
      {"made", 0, 0, 0, 0, 0, 0},
      {"no permission", EACCES, EACCES, 0, 0, EACCES, EACCES},
      {"read-only", EROFS, EROFS, 0, 0, EROFS, EROFS},
      {"no space", ENOSPC, 0, ENOSPC, 0, ENOSPC, ENOSPC},
      {"no space to name it", 0, 0, 0, ENOSPC, 0, ENOSPC},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string rel = "Data" + std::to_string(++n);
    fs::create_directories(dir_.path() / rel);
    gFaults = {};
    gFaults.mkdirat = c.mkdirat;
    gFaults.openFile = c.openFile;
    gFaults.write = c.write;
    gFaults.linkat = c.linkat;
    auto target = Open(rel);
    ASSERT_EQ(target->OpenRoot().kind, FolderResult::Kind::kOk);
    const FolderResult entered = target->EnterFolder(Levels{"sub"});
    EXPECT_EQ(entered.error, c.folderError);
    EXPECT_EQ(entered.kind, c.folderError ? FolderResult::Kind::kFailed : FolderResult::Kind::kOk);
    target->EnterFolder({});
    EXPECT_EQ(WriteNew(*target, "new.txt", "bytes"), c.fileError);
    gFaults = {};
    // Whatever failed left nothing behind: no file, no temporary.
    const Tree expected = c.fileError ? Tree{} : Tree{{"new.txt", "bytes"}};
    EXPECT_EQ(TreeOf(dir_.path() / rel), expected);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path() / rel)) {
      if (!e.is_directory()) names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names.size(), expected.size());
  }
}

TEST_F(TargetFolderTest, ATargetThatCannotBeMadeSaysWhy) {
  WriteFile(dir_ / "file", "in the way");
  auto underFile = disk_->OpenTarget(dir_ / "file/Data/");
  const FolderResult result = underFile->OpenRoot();
  EXPECT_EQ(result.kind, FolderResult::Kind::kNotFolder);
  EXPECT_EQ(result.error, ENOTDIR);

  gFaults.mkdirat = EROFS;
  EXPECT_EQ(Open("a/b/Data")->OpenRoot().error, EROFS);
  gFaults = {};
  EXPECT_EQ(Open("a/b/Data")->OpenRoot().kind, FolderResult::Kind::kOk);
  EXPECT_TRUE(fs::is_directory(dir_.path() / "a/b/Data"));
}

TEST_F(TargetFolderTest, AFailedNewFileNeverTouchesAFileThatTookItsNameMeanwhile) {
  fs::create_directories(dir_.path() / "Data");
  auto target = Open("Data");
  ASSERT_EQ(target->OpenRoot().kind, FolderResult::Kind::kOk);
  target->EnterFolder({});
  // Another extraction into the same folder finishes the same name while this write fails.
  gFaults.beforeWrite = [&] {
    gFaults.beforeWrite = nullptr;
    WriteFile(dir_ / "Data/shared.txt", "theirs");
  };
  gFaults.write = ENOSPC;
  EXPECT_EQ(WriteNew(*target, "shared.txt", "ours"), ENOSPC);
  EXPECT_EQ(TreeOf(dir_.path() / "Data"), (Tree{{"shared.txt", "theirs"}}));

  // And a complete new file does not replace it either.
  gFaults = {};
  EXPECT_EQ(WriteNew(*target, "shared.txt", "ours"), EEXIST);
  EXPECT_EQ(TreeOf(dir_.path() / "Data"), (Tree{{"shared.txt", "theirs"}}));
}

// The ways a new file can take its name, each where the file system lacks what the one
// before needs.
struct NamingWay {
  const char* what;
  bool noUnnamedFiles;
  int renameat2;  // the refusal of a rename that does not replace
  int linkat;     // the refusal of a second name
};
constexpr NamingWay kNamingWays[] = {
    {"an unnamed file linked in", false, 0, 0},
    {"a rename that does not replace", true, 0, 0},
    {"a second name linked in", true, EINVAL, 0},
    {"the name claimed by an empty file first", true, ENOSYS, EPERM},
};

void Refuse(const NamingWay& way) {
  gFaults.noUnnamedFiles = way.noUnnamedFiles;
  gFaults.renameat2 = way.renameat2;
  gFaults.linkat = way.linkat;
}

// Makes `path` with `bytes` only where nothing has the name, as another careful program would.
bool Plant(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool wrote = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  ::close(fd);
  return wrote;
}

std::size_t EntriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(TargetFolderTest, ANewFileNeverReplacesOneMadeMeanwhileWhicheverWayItTakesItsName) {
  int n = 0;
  for (const NamingWay& way : kNamingWays) {
    // Another process makes the name while the bytes go out (0), or just before the n-th call
    // that acts on the final name; past the last such call the name is ours.
    for (int at = 0; at <= 4; ++at) {
      SCOPED_TRACE(std::string(way.what) + ", taken at step " + std::to_string(at));
      const fs::path folder = dir_.path() / ("Data" + std::to_string(++n));
      fs::create_directories(folder);
      gFaults = {};
      Refuse(way);
      bool planted = false;
      int calls = 0;
      gFaults.beforeWrite = [&] {
        if (at == 0 && !planted) planted = Plant(folder / "shared.txt", "theirs");
      };
      gFaults.beforeNaming = [&](const char* name) {
        if (++calls == at) planted = Plant(folder / name, "theirs");
      };
      auto target = disk_->OpenTarget(folder.string() + "/");
      ASSERT_EQ(target->OpenRoot().kind, FolderResult::Kind::kOk);
      target->EnterFolder({});
      const SystemError err = WriteNew(*target, "shared.txt", "ours");
      gFaults = {};
      EXPECT_EQ(err, planted ? EEXIST : 0);
      EXPECT_TRUE(IsTaken(err) || !planted);
      EXPECT_EQ(TreeOf(folder), (Tree{{"shared.txt", planted ? "theirs" : "ours"}}));
      EXPECT_EQ(EntriesIn(folder), 1u);  // no temporary and no claim left
    }
  }
}

TEST_F(TargetFolderTest, AWayTheFileSystemRefusedIsTriedOnceAndAReplacementStillReplaces) {
  fs::create_directories(dir_.path() / "Data");
  WriteFile(dir_ / "Data/old.txt", "old");
  Refuse(kNamingWays[3]);
  auto target = Open("Data");
  ASSERT_EQ(target->OpenRoot().kind, FolderResult::Kind::kOk);
  target->EnterFolder({});
  for (const char* leaf : {"a", "b", "c"}) EXPECT_EQ(WriteNew(*target, leaf, leaf), 0);
  EXPECT_EQ(gFaults.renameat2Calls, 1);
  EXPECT_EQ(gFaults.linkatCalls, 1);

  OutputResult out = target->CreateReplacement("old.txt", target->Probe("old.txt"));
  ASSERT_TRUE(out.output) << SystemErrorText(out.error);
  ASSERT_EQ(out.output->Write("new", 3), 0);
  EXPECT_EQ(target->Commit(std::move(out.output)), 0);
  gFaults = {};
  EXPECT_EQ(TreeOf(dir_.path() / "Data"),
            (Tree{{"a", "a"}, {"b", "b"}, {"c", "c"}, {"old.txt", "new"}}));
  EXPECT_EQ(EntriesIn(dir_.path() / "Data"), 4u);
}

TEST_F(TargetFolderTest, AReplacementIsInvisibleUntilCommittedAndKeepsModeAndOwner) {
  fs::create_directories(dir_.path() / "Data");
  WriteFile(dir_ / "Data/old.txt", "old");
  ASSERT_EQ(::chmod((dir_ / "Data/old.txt").c_str(), 04751), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir_ / "Data/old.txt").c_str(), 1234, 5678), 0);
  }

  auto target = Open("Data");
  ASSERT_EQ(target->OpenRoot().kind, FolderResult::Kind::kOk);
  target->EnterFolder({});
  const FileProbe old = target->Probe("old.txt");
  OutputResult out = target->CreateReplacement("old.txt", old);
  ASSERT_TRUE(out.output) << SystemErrorText(out.error);
  ASSERT_EQ(out.output->Write("new", 3), 0);
  EXPECT_EQ(TreeOf(dir_.path() / "Data"), (Tree{{"old.txt", "old"}}));
  ASSERT_EQ(target->Commit(std::move(out.output)), 0);
  EXPECT_EQ(TreeOf(dir_.path() / "Data"), (Tree{{"old.txt", "new"}}));

  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "Data/old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);  // no set-id bit from the archive's content
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }

  // Discarded: the old file stays as it was, and no temporary is left.
  OutputResult dropped = target->CreateReplacement("old.txt", target->Probe("old.txt"));
  ASSERT_TRUE(dropped.output);
  dropped.output->Write("never", 5);
  dropped.output.reset();
  EXPECT_EQ(TreeOf(dir_.path() / "Data"), (Tree{{"old.txt", "new"}}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "Data"), fs::directory_iterator()),
            1);
}

}  // namespace
}  // namespace tamwick::testing
