#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "archive/disk/posix_disk_p.h"
#include "archive/disk/posix_leftovers.h"

namespace tamwick::posix {
namespace {

bool CannotRenameNoReplace(int err) {
  return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

bool CannotLink(int err) {
  return err == EPERM || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

// Whether `name` in `dir` leads to the file `ours` describes.
bool StillOurs(int dir, const char* name, const struct stat& ours) {
  struct stat now {};
  return ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == ours.st_dev &&
         now.st_ino == ours.st_ino;
}

// What closing reports (some file systems tell of a failed write only then), asked of a second
// handle, so that the first still holds the file.
SystemError CloseCheck(int fd) {
  const int second = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (second < 0) return errno;
  return ::close(second) == 0 ? 0 : errno;
}

}  // namespace

std::string PosixFileMaker::NextTemporaryName() {
  return TemporaryNameStart() + std::to_string(++tempCounter_) + ".part";
}

void PosixFileMaker::RemoveLeftoversOnce(const std::shared_ptr<FileHandle>& folder) {
  if (!lastSwept_.owner_before(folder) && !folder.owner_before(lastSwept_)) return;
  lastSwept_ = folder;
  struct stat st {};
  if (::fstat(folder->get(), &st) != 0) return;
  const std::uint64_t key = static_cast<std::uint64_t>(st.st_dev) * 0x9E3779B97F4A7C15u ^ st.st_ino;
  if (swept_.insert(key).second) RemoveLeftovers(folder->get());
}

SystemError PosixFileMaker::LinkUnnamed(int fd, int dir, const char* name) {
  if (naming_ == Naming::kUnnamedByHandle) {
    return calls_.linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0 ? 0 : errno;
  }
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return calls_.linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Links an unnamed file in under a fresh temporary name.
SystemError PosixFileMaker::TakeTemporaryName(int fd, int dir, std::string& tempName) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = NextTemporaryName();
    const SystemError err = LinkUnnamed(fd, dir, tempName.c_str());
    if (err != EEXIST) {
      if (err != 0) tempName.clear();
      return err;
    }
  }
  tempName.clear();
  return EEXIST;
}

Naming PosixFileMaker::TestNaming(int dir) {
  FileHandle probe(calls_.openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600));
  if (!probe.valid()) return Naming::kTemporaryName;
  for (Naming way : {Naming::kUnnamedByHandle, Naming::kUnnamedByProcPath}) {
    naming_ = way;
    std::string name;
    if (TakeTemporaryName(probe.get(), dir, name) == 0) {
      ::unlinkat(dir, name.c_str(), 0);
      return way;
    }
  }
  return Naming::kTemporaryName;
}

OutputResult PosixFileMaker::Create(const std::shared_ptr<FileHandle>& folder,
                                    std::string_view leaf, bool replacing, mode_t mode) {
  OutputResult result;
  FileHandle fd;
  std::string tempName;
  if (naming_ != Naming::kTemporaryName) {
    fd.Reset(calls_.openat(folder->get(), ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode));
  } else {
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
      tempName = NextTemporaryName();
      fd.Reset(calls_.openat(folder->get(), tempName.c_str(), kNewFileFlags, mode));
      if (!fd.valid() && errno != EEXIST) break;
    }
  }
  if (!fd.valid()) {
    result.error = errno;
    return result;
  }
  result.output = std::make_unique<PosixOutputFile>(
      calls_, folder, std::move(fd), std::string(leaf), std::move(tempName), replacing);
  return result;
}

// A new file is linked in under its name; a held one keeps a second handle, taken before the
// name is, so that a take-back can tell it from any other file.
SystemError PosixFileMaker::CommitUnnamed(PosixOutputFile& out, bool hold) {
  if (out.replacing_) return ReplaceUnnamed(out);
  const int dir = out.folder_->get();
  FileHandle held;
  if (hold) {
    held.Reset(::fcntl(out.fd(), F_DUPFD_CLOEXEC, 0));
    if (!held.valid()) return errno;
  }
  const SystemError err = LinkUnnamed(out.fd(), dir, out.leaf_.c_str());
  if (err != 0) return err;
  if (out.fd_.Close() != 0) {
    const SystemError closeErr = errno;
    if (held.valid()) {
      out.fd_ = std::move(held);
      Withdraw(dir, out.leaf_, out);
    } else {
      ::unlinkat(dir, out.leaf_.c_str(), 0);  // ours: linked in a moment ago
    }
    return closeErr;
  }
  out.fd_ = std::move(held);
  return 0;
}

// Everything that can fail is done before the old file is touched, and the temporary name is
// given and renamed over the old one back to back: a kill leaves a temporary name behind only
// between those two calls.
SystemError PosixFileMaker::ReplaceUnnamed(PosixOutputFile& out) {
  const int dir = out.folder_->get();
  if (const SystemError err = CloseCheck(out.fd()); err != 0) return err;
  if (const SystemError err = TakeTemporaryName(out.fd(), dir, out.tempName_); err != 0) {
    return err;
  }
  if (calls_.renameat(dir, out.tempName_.c_str(), dir, out.leaf_.c_str()) != 0) return errno;
  out.tempName_.clear();
  out.fd_.Reset();
  return 0;
}

// Moves `from` to `to` unless `to` is taken: by a rename that refuses to replace, else by a second
// name linked in and the first removed. EEXIST when `to` is taken; on a file system that has
// neither way, the error of the last one tried.
SystemError PosixFileMaker::MoveNoReplace(int dir, const char* from, const char* to) {
  if (calls_.renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
  SystemError err = errno;
  if (!CannotRenameNoReplace(err)) return err;
  if (calls_.linkat(dir, from, dir, to, 0) != 0) return errno;
  ::unlinkat(dir, from, 0);
  return 0;
}

// Where the file system cannot rename without replacing: a plain rename, to a name of this
// process's own that is found free.
SystemError PosixFileMaker::MoveToUnused(int dir, const char* from, const char* to) {
  struct stat st {};
  if (::fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return calls_.renameat(dir, from, dir, to) == 0 ? 0 : errno;
}

// The name is first moved to a fresh temporary name of this process's, where nothing else
// can come to stand under it meanwhile, and the file found there is removed only when it is the
// one the output holds open: a held file keeps its identity to itself, even after another
// process removed its name. Another's file goes back under its name; where that name was taken
// again meanwhile, it stays under the temporary one, which is returned.
std::string PosixFileMaker::Withdraw(int dir, const std::string& leaf, PosixOutputFile& committed) {
  struct stat ours {};
  if (!committed.fd_.valid() || ::fstat(committed.fd(), &ours) != 0) return {};
  std::string temp;
  SystemError moved = EEXIST;
  // Not by a second name: between the link and the removal of the first name, another file
  // could come to stand under that.
  for (int attempt = 0; attempt < 100 && moved == EEXIST; ++attempt) {
    temp = NextTemporaryName();
    moved =
        calls_.renameat2(dir, leaf.c_str(), dir, temp.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (CannotRenameNoReplace(moved)) moved = MoveToUnused(dir, leaf.c_str(), temp.c_str());
  }
  if (moved != 0) return {};  // gone already, or cannot be moved: left as it is
  if (StillOurs(dir, temp.c_str(), ours)) {
    ::unlinkat(dir, temp.c_str(), 0);
    return {};
  }
  if (MoveNoReplace(dir, temp.c_str(), leaf.c_str()) == 0) return {};
  return temp;
}

// Gives a new file its final name; EEXIST when something has it. A second name linked in
// takes the temporary one away at once, as the output may be held for a while.
SystemError PosixFileMaker::NameNew(int dir, PosixOutputFile& out) {
  const char* temp = out.tempName_.c_str();
  const char* name = out.leaf_.c_str();
  for (;;) {
    switch (noReplace_.load()) {
      case NoReplace::kRename: {
        if (calls_.renameat2(dir, temp, dir, name, RENAME_NOREPLACE) == 0) {
          out.tempName_.clear();
          return 0;
        }
        const SystemError err = errno;
        if (!CannotRenameNoReplace(err)) return err;
        noReplace_ = NoReplace::kLink;
        break;
      }
      case NoReplace::kLink: {
        if (calls_.linkat(dir, temp, dir, name, 0) == 0) {
          ::unlinkat(dir, temp, 0);
          out.tempName_.clear();
          return 0;
        }
        const SystemError err = errno;
        if (!CannotLink(err)) return err;
        noReplace_ = NoReplace::kClaim;
        break;
      }
      case NoReplace::kClaim: {
        const SystemError err = RenameOverClaim(dir, temp, name);
        if (err == 0) out.tempName_.clear();
        return err;
      }
    }
  }
}

// Only a name that no one had can be claimed, and only our own claim is renamed over or
// removed: a file another process put under the name, before or after the claim, stays.
SystemError PosixFileMaker::RenameOverClaim(int dir, const char* temp, const char* name) {
  FileHandle claim(calls_.openat(dir, name, kNewFileFlags, 0600));
  if (!claim.valid()) return errno;
  struct stat ours {};
  if (::fstat(claim.get(), &ours) != 0) {
    const SystemError err = errno;
    ::unlinkat(dir, name, 0);  // made a moment ago, by this open
    return err;
  }
  claim.Reset();
  if (!StillOurs(dir, name, ours)) return EEXIST;
  if (calls_.renameat(dir, temp, dir, name) == 0) return 0;
  const SystemError err = errno;
  if (StillOurs(dir, name, ours)) ::unlinkat(dir, name, 0);
  return err;
}

SystemError PosixFileMaker::CommitNamed(PosixOutputFile& out, bool hold) {
  const int dir = out.folder_->get();
  FileHandle held;
  if (hold) {
    held.Reset(::fcntl(out.fd(), F_DUPFD_CLOEXEC, 0));
    if (!held.valid()) return errno;
  }
  if (out.fd_.Close() != 0) return errno;
  out.fd_ = std::move(held);
  if (!out.replacing_) return NameNew(dir, out);
  if (calls_.renameat(dir, out.tempName_.c_str(), dir, out.leaf_.c_str()) != 0) return errno;
  out.tempName_.clear();
  return 0;
}
}  // namespace tamwick::posix
