// What the sources of the POSIX disk share: the output file a target folder makes, and how the
// files of one target are made and named (posix_file_maker.cpp). The archive side is in
// posix_archive_file.cpp.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "archive/disk/disk.h"
#include "archive/disk/posix_disk.h"
#include "sysutils/file_handle.h"

namespace tamwick::posix {

inline constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

inline FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A file's bytes on their way in, made through PosixFileMaker.
class PosixOutputFile : public OutputFile {
 public:
  PosixOutputFile(const PosixCalls& calls, std::shared_ptr<FileHandle> folder, FileHandle fd,
                  std::string leaf, std::string tempName, bool replacing)
      : calls_(calls),
        folder_(std::move(folder)),
        fd_(std::move(fd)),
        leaf_(std::move(leaf)),
        tempName_(std::move(tempName)),
        replacing_(replacing) {}

  // Not committed: the bytes go, and with them any name they were written under.
  ~PosixOutputFile() override {
    fd_.Reset();
    if (!tempName_.empty()) ::unlinkat(folder_->get(), tempName_.c_str(), 0);
  }

  SystemError Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t w = calls_.write(fd_.get(), data, size);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : ENOSPC;
      data += w;
      size -= static_cast<std::size_t>(w);
    }
    return 0;
  }

  FileIdentity Identity() override {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return {};
    return IdentityOf(st);
  }

  int fd() const { return fd_.get(); }

 private:
  friend class PosixFileMaker;

  const PosixCalls& calls_;
  std::shared_ptr<FileHandle> folder_;
  FileHandle fd_;
  std::string leaf_;
  std::string tempName_;  // the name the bytes are under until they take the final one
  bool replacing_;
};

// How a finished file gets its name: an unnamed file linked in (nothing of it is ever seen
// before it is complete, and a killed run leaves nothing), or, where the file system has no
// unnamed files, a temporary name renamed.
enum class Naming { kUntested, kUnnamedByHandle, kUnnamedByProcPath, kTemporaryName };

// How a new file under a temporary name takes its final name without replacing a file that
// another process put there meanwhile, from the best way down: a rename that refuses to replace,
// a second name linked in before the temporary one goes, or, where the file system has neither
// (FAT through FUSE), the name claimed by an empty file of our own that the finished one is then
// renamed over.
enum class NoReplace { kRename, kLink, kClaim };

// How the files of one target are made and named: shared by the target folder and the writers it
// lends to other threads, so that what was learnt of the file system holds for all of them and
// no two temporary names are the same.
class PosixFileMaker {
 public:
  explicit PosixFileMaker(const PosixCalls& calls) : calls_(calls) {}

  // Whether this file system takes unnamed files, and how they are given a name: tried once, on
  // an empty one, before any entry's bytes are written, and before any writer is lent.
  void SettleNaming(int dir) {
    if (naming_ == Naming::kUntested) naming_ = TestNaming(dir);
  }
  OutputResult Create(const std::shared_ptr<FileHandle>& folder, std::string_view leaf,
                      bool replacing, mode_t mode);
  // With `hold`, the output keeps an open handle on the file it named (see Withdraw).
  SystemError Commit(PosixOutputFile& out, bool hold) {
    return out.tempName_.empty() ? CommitUnnamed(out, hold) : CommitNamed(out, hold);
  }
  std::string Withdraw(int dir, const std::string& leaf, PosixOutputFile& committed);
  // Leftovers of ended runs go from a folder the first time this target writes into it. Called
  // on the thread that uses the target folder, before any file of the folder is made.
  void RemoveLeftoversOnce(const std::shared_ptr<FileHandle>& folder);

 private:
  Naming TestNaming(int dir);
  SystemError LinkUnnamed(int fd, int dir, const char* name);
  SystemError TakeTemporaryName(int fd, int dir, std::string& tempName);
  SystemError CommitNamed(PosixOutputFile& out, bool hold);
  SystemError NameNew(int dir, PosixOutputFile& out);
  SystemError RenameOverClaim(int dir, const char* temp, const char* name);
  SystemError CommitUnnamed(PosixOutputFile& out, bool hold);
  SystemError ReplaceUnnamed(PosixOutputFile& out);
  SystemError MoveNoReplace(int dir, const char* from, const char* to);
  SystemError MoveToUnused(int dir, const char* from, const char* to);
  std::string NextTemporaryName();

  const PosixCalls& calls_;
  Naming naming_ = Naming::kUntested;
  // The best way this target has been found to take a name without replacing.
  std::atomic<NoReplace> noReplace_ = NoReplace::kRename;
  std::atomic<int> tempCounter_ = 0;
  // The folders swept of leftovers, by identity; the last one swept, by handle.
  std::unordered_set<std::uint64_t> swept_;
  std::weak_ptr<FileHandle> lastSwept_;
};

// The archive at `fd`, of `size` bytes.
std::unique_ptr<ArchiveFile> MakeArchiveFile(FileHandle fd, std::int64_t size);

}  // namespace tamwick::posix
