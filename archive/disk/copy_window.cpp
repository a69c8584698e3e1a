#include "archive/disk/copy_window.h"

#include <algorithm>

namespace tamwick {

// Reads the window afresh from `pos`; false when nothing could be read there.
bool CopyWindow::Refill(ArchiveFile& archive, std::int64_t pos, std::int64_t end,
                        CopyResult& result) {
  // Never more than the buffer holds; without read-ahead, not past the copy's own end either.
  const auto window = static_cast<std::int64_t>(kSize);
  const std::int64_t ahead = readAhead_ ? window : std::min(window, end - pos);
  const auto want = static_cast<std::size_t>(std::min(ahead, archive.Size() - pos));
  start_ = pos;
  const ArchiveFile::ReadResult read = archive.ReadAt(pos, buffer_.data(), want);
  length_ = read.got;
  if (read.error != 0) result.error = read.error;
  return length_ > 0;
}

void CopyWindow::Copy(ArchiveFile& archive, OutputFile& out, std::int64_t& pos, std::int64_t end,
                      CopyWatch& watch, CopyResult& result) {
  const std::int64_t start = pos;
  bool refilled = false;
  while (pos < end) {
    if (pos > start && watch.Abandon(result.copied)) {
      result.abandoned = true;
      return;
    }
    const std::int64_t windowEnd = start_ + static_cast<std::int64_t>(length_);
    const bool holds = pos >= start_ && pos < windowEnd;
    // A file that the window holds only in part is read afresh from its start, so that it goes
    // out in one write.
    const bool split = !refilled && pos == start && end > windowEnd &&
                       end - pos <= static_cast<std::int64_t>(kSize);
    if (!holds || split) {
      if (!Refill(archive, pos, end, result)) {
        if (result.error == 0) result.error = shrank_;
        return;
      }
      refilled = true;
    }
    const std::int64_t n = std::min(end, start_ + static_cast<std::int64_t>(length_)) - pos;
    result.error = out.Write(buffer_.data() + (pos - start_), static_cast<std::size_t>(n));
    if (result.error != 0) return;
    pos += n;
    result.copied += static_cast<std::uint64_t>(n);
  }
}

}  // namespace tamwick
