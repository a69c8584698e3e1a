#include "archive/disk/posix_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>

#include "archive/disk/copy_window.h"
#include "archive/disk/folder_cache.h"
#include "archive/disk/posix_leftovers.h"
#include "sysutils/file_handle.h"
#include "sysutils/filesystem.h"

namespace tamwick {
namespace {

// Up to this size a file comes out of the copy window; past it the two calls per piece that
// splicing takes cost less than copying the bytes through this process.
constexpr std::uint64_t kSpliceAbove = 64 << 10;
constexpr int kPipeSize = 1 << 20;
// Folders kept open, so that an archive whose entries jump between folders does not open
// their chains again for every file. Enough for a game's archive that stores its files round
// robin over its folders (a least-recently-used cache smaller than the round misses every time),
// and well within the usual limit of 1024 open files.
constexpr std::size_t kOpenFolders = 256;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

bool CannotSplice(int err) {
  return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

std::size_t PageSize() {
  static const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// ---- the archive

class PosixArchiveFile;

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

class PosixArchiveFile : public ArchiveFile {
 public:
  PosixArchiveFile(FileHandle fd, std::int64_t size)
      : fd_(std::move(fd)), size_(size), window_(EIO) {}

  std::int64_t Size() const override { return size_; }

  ReadResult ReadAt(std::int64_t pos, void* dst, std::size_t size) override {
    ReadResult result;
    auto* out = static_cast<char*>(dst);
    while (result.got < size) {
      const ssize_t n = ::pread(fd_.get(), out + result.got, size - result.got,
                                pos + static_cast<std::int64_t>(result.got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) result.error = errno;
      if (n <= 0) break;
      result.got += static_cast<std::size_t>(n);
    }
    return result;
  }

  CopyResult CopyTo(OutputFile& out, std::int64_t start, std::uint64_t size,
                    CopyWatch& watch) override {
    CopyResult result;
    const std::int64_t end = start + static_cast<std::int64_t>(size);
    std::int64_t pos = start;
    auto* posixOut = dynamic_cast<PosixOutputFile*>(&out);
    if (posixOut != nullptr && kernelCopy_ && size > kSpliceAbove &&
        CopyInKernel(*posixOut, pos, end, watch, result)) {
      return result;
    }
    if (posixOut != nullptr && splicing_ && size > kSpliceAbove &&
        Splice(*posixOut, pos, end, watch, result)) {
      return result;
    }
    window_.Copy(*this, out, pos, end, watch, result);
    return result;
  }

  void SetReadAhead(bool on) override { window_.SetReadAhead(on); }
  void SetKernelCopy(bool on) override { kernelCopy_ = on; }

 private:
  bool CopyInKernel(PosixOutputFile& out, std::int64_t& pos, std::int64_t end, CopyWatch& watch,
                    CopyResult& result);
  bool OpenPipe();
  bool Splice(PosixOutputFile& out, std::int64_t& pos, std::int64_t end, CopyWatch& watch,
              CopyResult& result);
  bool DrainPipe(OutputFile& out, std::size_t left, std::int64_t& pos, CopyResult& result);

  FileHandle fd_;
  std::int64_t size_;

  CopyWindow window_;

  bool kernelCopy_ = false;  // cleared for good once the file system refuses
  bool splicing_ = true;     // cleared for good once the system refuses to splice
  FileHandle pipeRead_;
  FileHandle pipeWrite_;
  std::size_t piece_ = 0;  // bytes moved through the pipe at a time
};

// False when the file systems cannot copy between these files; the bytes from `pos` on are then
// still to be copied.
bool PosixArchiveFile::CopyInKernel(PosixOutputFile& out, std::int64_t& pos, std::int64_t end,
                                    CopyWatch& watch, CopyResult& result) {
  constexpr std::int64_t kPiece = 8 << 20;
  const std::int64_t start = pos;
  while (pos < end) {
    if (pos > start && watch.Abandon(result.copied)) {
      result.abandoned = true;
      return true;
    }
    loff_t in = pos;
    const ssize_t got = ::copy_file_range(fd_.get(), &in, out.fd(), nullptr,
                                          static_cast<std::size_t>(std::min(end - pos, kPiece)), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (CannotSplice(errno) || errno == EXDEV || errno == EPERM)) {
      kernelCopy_ = false;
      return false;
    }
    if (got <= 0) {
      result.error = got < 0 ? errno : EIO;  // a read or write error, or the archive shrank
      return true;
    }
    pos += got;
    result.copied += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool PosixArchiveFile::OpenPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pipeRead_.Reset(fds[0]);
  pipeWrite_.Reset(fds[1]);
  int size = ::fcntl(fds[1], F_SETPIPE_SZ, kPipeSize);
  if (size < 0) size = ::fcntl(fds[1], F_GETPIPE_SZ);
  if (size <= 0) return false;
  // Each slot of the pipe holds at most one page of the archive, so a piece whose start falls
  // part way into a page needs one slot more than its size in pages.
  piece_ = std::max(PageSize(), static_cast<std::size_t>(size) / 2 / PageSize() * PageSize());
  return true;
}

// What is already in the pipe goes out by plain writes, for an output that takes no splice.
bool PosixArchiveFile::DrainPipe(OutputFile& out, std::size_t left, std::int64_t& pos,
                                 CopyResult& result) {
  const std::span<char> buffer = window_.Lend();
  while (left > 0) {
    const ssize_t n = ::read(pipeRead_.get(), buffer.data(), std::min(left, buffer.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result.error = n < 0 ? errno : EIO;
      return false;
    }
    result.error = out.Write(buffer.data(), static_cast<std::size_t>(n));
    if (result.error != 0) return false;
    left -= static_cast<std::size_t>(n);
    pos += n;
    result.copied += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Larger files are moved in the kernel through a pipe, from the archive's cached pages into the
// output's, in pieces at even offsets of the output file (a write that starts part way into a
// page costs the kernel far more per byte). False when the system cannot splice here; the bytes
// from `pos` on are then still to be copied.
bool PosixArchiveFile::Splice(PosixOutputFile& out, std::int64_t& pos, std::int64_t end,
                              CopyWatch& watch, CopyResult& result) {
  if (!pipeWrite_.valid() && !OpenPipe()) {
    splicing_ = false;
    return false;
  }
  const std::int64_t start = pos;
  const auto piece = static_cast<std::int64_t>(piece_);
  while (pos < end) {
    if (pos > start && watch.Abandon(result.copied)) {
      result.abandoned = true;
      return true;
    }
    loff_t in = pos;
    const auto want = static_cast<std::size_t>(std::min(end - pos, piece - (pos - start) % piece));
    const ssize_t got = ::splice(fd_.get(), &in, pipeWrite_.get(), nullptr, want, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && CannotSplice(errno)) {
      splicing_ = false;
      return false;
    }
    if (got <= 0) {
      result.error = got < 0 ? errno : EIO;  // a read error, or the archive shrank
      return true;
    }
    for (std::size_t left = static_cast<std::size_t>(got); left > 0;) {
      const ssize_t w = ::splice(pipeRead_.get(), nullptr, out.fd(), nullptr, left, 0);
      if (w < 0 && errno == EINTR) continue;
      if (w > 0) {
        left -= static_cast<std::size_t>(w);
        pos += w;
        result.copied += static_cast<std::uint64_t>(w);
        continue;
      }
      const int err = w < 0 ? errno : ENOSPC;
      bool drained = false;
      if (CannotSplice(err)) {
        splicing_ = false;
        drained = DrainPipe(out, left, pos, result);
      } else {
        result.error = err;
      }
      // Bytes left in the pipe must never reach the next file.
      pipeRead_.Reset();
      pipeWrite_.Reset();
      return !drained;
    }
  }
  return true;
}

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
    opened.file = std::make_unique<PosixArchiveFile>(std::move(fd), st.st_size);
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
