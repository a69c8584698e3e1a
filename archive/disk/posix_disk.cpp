#include "archive/disk/posix_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "archive/disk/folder_cache.h"
#include "archive/disk/posix_disk_p.h"
#include "sysutils/file_handle.h"
#include "sysutils/filesystem.h"

namespace tamwick {
namespace {

using posix::IdentityOf;
using posix::kNewFileFlags;
using posix::PosixFileMaker;
using posix::PosixOutputFile;

// Folders kept open, so that an archive whose entries jump between folders does not open
// their chains again for every file. Enough for a game's archive that stores its files round
// robin over its folders (a least-recently-used cache smaller than the round misses every time),
// and well within the usual limit of 1024 open files.
constexpr std::size_t kOpenFolders = 256;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// ---- the target folder

FileProbe ProbeAt(int dirFd, const char* name) {
  FileProbe probe;
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    probe.error = errno;
    probe.kind = errno == ENOENT ? FileProbe::Kind::kNothing : FileProbe::Kind::kFailed;
    return probe;
  }
  if (S_ISREG(st.st_mode)) {
    probe.kind = FileProbe::Kind::kFile;
    probe.mode = st.st_mode;
    probe.owner = st.st_uid;
    probe.group = st.st_gid;
    probe.written = FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec)};
    probe.identity = IdentityOf(st);
  } else if (S_ISLNK(st.st_mode)) {
    probe.kind = FileProbe::Kind::kLink;
  } else if (S_ISDIR(st.st_mode)) {
    probe.kind = FileProbe::Kind::kFolder;
  } else {
    probe.kind = FileProbe::Kind::kSpecial;
  }
  return probe;
}

class PosixFolderWriter : public FolderWriter {
 public:
  PosixFolderWriter(std::shared_ptr<PosixFileMaker> maker, std::shared_ptr<FileHandle> folder)
      : maker_(std::move(maker)), folder_(std::move(folder)) {}

  OutputResult CreateNew(std::string_view leaf) override {
    return maker_->Create(folder_, leaf, false, 0666);
  }
  SystemError Commit(OutputFile& output) override {
    return maker_->Commit(static_cast<PosixOutputFile&>(output), true);
  }
  std::string Withdraw(std::string_view leaf, OutputFile& committed) override {
    return maker_->Withdraw(folder_->get(), std::string(leaf),
                            static_cast<PosixOutputFile&>(committed));
  }

  const std::shared_ptr<FileHandle>& folder() const { return folder_; }

 private:
  std::shared_ptr<PosixFileMaker> maker_;
  std::shared_ptr<FileHandle> folder_;
};

class PosixTargetFolder : public TargetFolder {
 public:
  PosixTargetFolder(const PosixCalls& calls, std::string targetDir)
      : calls_(calls),
        targetDir_(std::move(targetDir)),
        maker_(std::make_shared<PosixFileMaker>(calls)) {}

  FolderResult OpenRoot() override;
  FolderResult EnterFolder(std::span<const std::string_view> levels) override;
  FileProbe Probe(std::string_view leaf) override;
  bool HoldsExactly(std::string_view leaf) override;
  void RemoveMadeFolder(std::span<const std::string_view> levels) override;
  OutputResult CreateNew(std::string_view leaf) override;
  OutputResult CreateReplacement(std::string_view leaf, const FileProbe& existing) override;
  SystemError Commit(std::unique_ptr<OutputFile> output) override;
  std::shared_ptr<FolderWriter> LendEntered() override;

 private:
  FolderResult OpenLevel(int parent, const std::string& name, std::size_t level,
                         std::shared_ptr<FileHandle>& opened);
  OutputResult CreateOutput(std::string_view leaf, bool replacing, mode_t mode);

  const PosixCalls& calls_;
  std::string targetDir_;
  std::shared_ptr<PosixFileMaker> maker_;
  // The entered folder, and the most recently used folders below the target.
  FolderCache<FileHandle> folders_{kOpenFolders};
  const std::shared_ptr<FileHandle>& current() const { return folders_.Current(); }
  std::shared_ptr<PosixFolderWriter> lent_;  // the writer last lent, while its folder is entered
};

FolderResult PosixTargetFolder::OpenRoot() {
  FolderResult result;
  auto open = [&] {
    return FileHandle(
        calls_.openat(AT_FDCWD, targetDir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  };
  FileHandle fd = open();
  if (!fd.valid() && errno == ENOENT) {
    // The folders the target needs are made from the outermost inward, and the first refusal
    // is the reason the user gets.
    SystemError madeError = 0;
    const FolderOps ops{
        [](const std::string& path) {
          struct stat st {};
          return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        },
        [this, &madeError](const std::string& path) {
          if (calls_.mkdirat(AT_FDCWD, path.c_str(), 0777) == 0 || errno == EEXIST) return true;
          if (madeError == 0) madeError = errno;
          return false;
        },
    };
    EnsureFileDir(targetDir_, kHostRules, ops);
    fd = open();
    if (!fd.valid() && madeError != 0) errno = madeError;
  }
  if (!fd.valid()) {
    result.error = errno;
    result.kind =
        result.error == ENOTDIR ? FolderResult::Kind::kNotFolder : FolderResult::Kind::kFailed;
    return result;
  }
  folders_.SetRoot(std::make_shared<FileHandle>(std::move(fd)));
  return result;
}

FolderResult PosixTargetFolder::OpenLevel(int parent, const std::string& name, std::size_t level,
                                          std::shared_ptr<FileHandle>& opened) {
  FolderResult result;
  result.level = level;
  int fd = calls_.openat(parent, name.c_str(), kFolderFlags, 0);
  if (fd < 0 && errno == ENOENT) {
    const bool made = calls_.mkdirat(parent, name.c_str(), 0777) == 0;
    if (made || errno == EEXIST) fd = calls_.openat(parent, name.c_str(), kFolderFlags, 0);
    if (made) result.made = 1;
  }
  if (fd >= 0) {
    opened = std::make_shared<FileHandle>(fd);
    return result;
  }
  result.error = errno;
  switch (ProbeAt(parent, name.c_str()).kind) {
    case FileProbe::Kind::kLink:
      result.kind = FolderResult::Kind::kLink;
      break;
    case FileProbe::Kind::kFile:
    case FileProbe::Kind::kSpecial:
      result.kind = FolderResult::Kind::kNotFolder;
      result.error = ENOTDIR;
      break;
    default:
      result.kind = FolderResult::Kind::kFailed;
  }
  return result;
}

// Under a low limit of open files the folders kept open give way to the work in hand.
FolderResult PosixTargetFolder::EnterFolder(std::span<const std::string_view> levels) {
  return folders_.Enter(levels, [this](const FileHandle& parent, std::string_view name,
                                       std::size_t level, std::shared_ptr<FileHandle>& opened) {
    FolderResult result = OpenLevel(parent.get(), std::string(name), level, opened);
    if (result.error == EMFILE && folders_.Shed()) {
      result = OpenLevel(parent.get(), std::string(name), level, opened);
    }
    return result;
  });
}

FileProbe PosixTargetFolder::Probe(std::string_view leaf) {
  return ProbeAt(current()->get(), std::string(leaf).c_str());
}

// Read from a handle of its own, so that the folder's handle is left as it is.
bool PosixTargetFolder::HoldsExactly(std::string_view leaf) {
  const int fd = calls_.openat(current()->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return true;
  DIR* const dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return true;
  }
  bool holds = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (leaf == entry->d_name) {
      holds = true;
      break;
    }
  }
  ::closedir(dir);
  return holds;
}

// Only an empty folder goes: rmdir refuses any other, and a link too.
void PosixTargetFolder::RemoveMadeFolder(std::span<const std::string_view> levels) {
  if (levels.empty()) return;
  folders_.Forget(levels);
  lent_.reset();
  if (EnterFolder(levels.first(levels.size() - 1)).kind != FolderResult::Kind::kOk) return;
  ::unlinkat(current()->get(), std::string(levels.back()).c_str(), AT_REMOVEDIR);
  EnterFolder({});
}

OutputResult PosixTargetFolder::CreateOutput(std::string_view leaf, bool replacing, mode_t mode) {
  maker_->SettleNaming(current()->get());
  maker_->RemoveLeftoversOnce(current());
  OutputResult result = maker_->Create(current(), leaf, replacing, mode);
  if (!result.output && result.error == EMFILE && folders_.Shed()) {
    return CreateOutput(leaf, replacing, mode);
  }
  return result;
}

OutputResult PosixTargetFolder::CreateNew(std::string_view leaf) {
  return CreateOutput(leaf, false, 0666);
}

OutputResult PosixTargetFolder::CreateReplacement(std::string_view leaf,
                                                  const FileProbe& existing) {
  // A file we could not have opened for writing is not ours to replace.
  if (::faccessat(current()->get(), std::string(leaf).c_str(), W_OK, AT_EACCESS) != 0) {
    return OutputResult{nullptr, errno};
  }
  const mode_t mode = existing.mode & 0777;
  OutputResult result = CreateOutput(leaf, true, mode);
  if (!result.output) return result;
  const int fd = static_cast<PosixOutputFile&>(*result.output).fd();
  // The replacement belongs to whoever owned the old file, where this process may say so, and
  // keeps its permissions, but never its set-id bits: the content now comes from the archive.
  if ((existing.owner != ::geteuid() || existing.group != ::getegid()) &&
      ::fchown(fd, existing.owner, existing.group) != 0) {
    // Not permitted: the replacement is the user's own, as any file they write.
  }
  ::fchmod(fd, mode);
  return result;
}

SystemError PosixTargetFolder::Commit(std::unique_ptr<OutputFile> output) {
  return maker_->Commit(static_cast<PosixOutputFile&>(*output), false);
}

// One writer a folder while it stays entered, so that a run of files in one folder costs no
// allocation each.
std::shared_ptr<FolderWriter> PosixTargetFolder::LendEntered() {
  maker_->SettleNaming(current()->get());
  maker_->RemoveLeftoversOnce(current());
  if (!lent_ || lent_->folder() != current()) {
    lent_ = std::make_shared<PosixFolderWriter>(maker_, current());
  }
  return lent_;
}

// ---- the disk

class PosixDisk : public Disk {
 public:
  explicit PosixDisk(const PosixCalls& calls) : calls_(calls) {}

  OpenedArchive OpenArchive(const std::string& path) override {
    OpenedArchive opened;
    // Without O_NONBLOCK, opening a named pipe would wait for a writer that may never come.
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
      opened.error = errno;
      return opened;
    }
    if (!S_ISREG(st.st_mode)) {
      opened.notRegular = true;
      return opened;
    }
    opened.file = posix::MakeArchiveFile(std::move(fd), st.st_size);
    return opened;
  }

  std::unique_ptr<TargetFolder> OpenTarget(const std::string& targetDir) override {
    return std::make_unique<PosixTargetFolder>(calls_, targetDir);
  }

 private:
  const PosixCalls& calls_;
};

int RealOpenAt(int dirFd, const char* name, int flags, mode_t mode) {
  return ::openat(dirFd, name, flags, mode);
}

}  // namespace

std::string SystemErrorText(SystemError error) {
  return std::strerror(error);
}

bool IsGone(SystemError error) {
  return error == ENOENT;
}

bool IsTaken(SystemError error) {
  return error == EEXIST;
}

bool IsOutOfHandles(SystemError error) {
  return error == EMFILE || error == ENFILE;
}

const PosixCalls& RealPosixCalls() {
  static const PosixCalls calls{RealOpenAt, ::mkdirat, ::write, ::linkat, ::renameat, ::renameat2};
  return calls;
}

std::unique_ptr<Disk> MakePosixDisk(const PosixCalls& calls) {
  return std::make_unique<PosixDisk>(calls);
}

Disk& HostDisk() {
  static const std::unique_ptr<Disk> disk = MakePosixDisk(RealPosixCalls());
  return *disk;
}

}  // namespace tamwick