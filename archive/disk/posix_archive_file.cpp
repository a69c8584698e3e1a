#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "archive/disk/copy_window.h"
#include "archive/disk/posix_disk_p.h"

namespace tamwick::posix {
namespace {

// Up to this size a file comes out of the copy window; past it the two calls per piece that
// splicing takes cost less than copying the bytes through this process.
constexpr std::uint64_t kSpliceAbove = 64 << 10;
constexpr int kPipeSize = 1 << 20;

bool CannotSplice(int err) {
  return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

std::size_t PageSize() {
  static const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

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

}  // namespace

std::unique_ptr<ArchiveFile> MakeArchiveFile(FileHandle fd, std::int64_t size) {
  return std::make_unique<PosixArchiveFile>(std::move(fd), size);
}

}  // namespace tamwick::posix
