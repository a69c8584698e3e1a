#include "archive/stored_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tamwick {
namespace {

constexpr std::size_t kWindow = 1 << 20;
// Up to this size a file comes out of the window; past it the two calls per piece that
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

}  // namespace

StoredBytes::StoredBytes(int archiveFd, std::int64_t archiveSize)
    : fd_(archiveFd), size_(archiveSize) {}

StoredBytes::Result StoredBytes::CopyTo(int outFd, std::int64_t start, std::uint64_t size) {
  Result result;
  if (start < 0 || start >= size_ || size == 0) return result;
  const std::int64_t end =
      start + static_cast<std::int64_t>(std::min<std::uint64_t>(size, size_ - start));
  std::int64_t pos = start;
  if (splicing_ && static_cast<std::uint64_t>(end - start) > kSpliceAbove &&
      Splice(outFd, pos, end, result)) {
    return result;
  }
  Buffered(outFd, pos, end, result);
  return result;
}

bool StoredBytes::WriteAll(int outFd, const char* data, std::size_t size, Result& result) {
  while (size > 0) {
    const ssize_t w = ::write(outFd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      result.error = w < 0 ? errno : ENOSPC;
      return false;
    }
    data += w;
    size -= static_cast<std::size_t>(w);
    result.copied += static_cast<std::uint64_t>(w);
  }
  return true;
}

bool StoredBytes::Buffered(int outFd, std::int64_t& pos, std::int64_t end, Result& result) {
  if (window_.empty()) window_.resize(kWindow);
  const std::int64_t start = pos;
  bool refilled = false;
  while (pos < end) {
    const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(windowLength_);
    const bool holds = pos >= windowStart_ && pos < windowEnd;
    // A file that the window holds only in part is read afresh from its start, so that it goes
    // out in one write.
    const bool split = !refilled && pos == start && end > windowEnd &&
                       end - pos <= static_cast<std::int64_t>(kWindow);
    if (!holds || split) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kWindow, size_ - pos));
      windowStart_ = pos;
      windowLength_ = 0;
      while (windowLength_ < want) {
        const ssize_t n = ::pread(fd_, window_.data() + windowLength_, want - windowLength_,
                                  pos + static_cast<std::int64_t>(windowLength_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result.error = errno;
        if (n <= 0) break;
        windowLength_ += static_cast<std::size_t>(n);
      }
      if (windowLength_ == 0) return false;  // a read error, or the archive ends sooner
      refilled = true;
    }
    const std::int64_t n =
        std::min(end, windowStart_ + static_cast<std::int64_t>(windowLength_)) - pos;
    if (!WriteAll(outFd, window_.data() + (pos - windowStart_), static_cast<std::size_t>(n),
                  result)) {
      return false;
    }
    pos += n;
  }
  return true;
}

bool StoredBytes::OpenPipe() {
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

// Moves the bytes through the pipe in pieces at even offsets of the output file: a write that
// starts part way into a page of the output costs the kernel far more per byte. False when the
// system cannot splice here; the bytes from `pos` on are then still to be copied.
bool StoredBytes::Splice(int outFd, std::int64_t& pos, std::int64_t end, Result& result) {
  if (!pipeWrite_.valid() && !OpenPipe()) {
    splicing_ = false;
    return false;
  }
  const std::int64_t start = pos;
  const auto piece = static_cast<std::int64_t>(piece_);
  while (pos < end) {
    loff_t in = pos;
    const auto want = static_cast<std::size_t>(std::min(end - pos, piece - (pos - start) % piece));
    const ssize_t got = ::splice(fd_, &in, pipeWrite_.get(), nullptr, want, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && CannotSplice(errno)) {
      splicing_ = false;
      return false;
    }
    if (got < 0) result.error = errno;
    if (got <= 0) return true;  // a read error, or the archive ends sooner

    for (std::size_t left = static_cast<std::size_t>(got); left > 0;) {
      const ssize_t w = ::splice(pipeRead_.get(), nullptr, outFd, nullptr, left, 0);
      if (w < 0 && errno == EINTR) continue;
      if (w > 0) {
        left -= static_cast<std::size_t>(w);
        pos += w;
        result.copied += static_cast<std::uint64_t>(w);
        continue;
      }
      const int err = w < 0 ? errno : ENOSPC;
      if (CannotSplice(err)) {
        // The output takes no splice: what is in the pipe goes out by plain writes.
        splicing_ = false;
        if (window_.empty()) window_.resize(kWindow);
        windowLength_ = 0;
        while (left > 0) {
          const ssize_t n = ::read(pipeRead_.get(), window_.data(), std::min(left, kWindow));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0 || !WriteAll(outFd, window_.data(), static_cast<std::size_t>(n), result)) {
            if (n <= 0) result.error = n < 0 ? errno : EIO;
            break;
          }
          left -= static_cast<std::size_t>(n);
          pos += n;
        }
        if (left == 0) return false;
      } else {
        result.error = err;
      }
      // Bytes left in the pipe must never reach the next file.
      pipeRead_.Reset();
      pipeWrite_.Reset();
      return true;
    }
  }
  return true;
}

}  // namespace tamwick
