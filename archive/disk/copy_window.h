// The window of about a megabyte that stored files are copied through, over any disk's archive:
// a run of small files costs one write each and a read only every megabyte. Written once for
// every disk, which brings only its raw reads; a disk with a faster way for large files (the
// POSIX one splices them) copies through the window whatever that way leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/disk/disk.h"

namespace tamwick {

class CopyWindow {
 public:
  static constexpr std::size_t kSize = 1 << 20;

  // `shrank` is the error a copy reports when the archive ends before the bytes it was to hold:
  // the disk's own word for a file that ends too soon. The buffer is allocated here, so that it
  // is allocated with the archive file that holds the window.
  explicit CopyWindow(SystemError shrank) : shrank_(shrank), buffer_(kSize) {}

  // Copies the bytes of `archive` from `pos` to `end` to `out`, asking `watch` between pieces;
  // `pos` is left where the copy stopped and `result` counts on from what it holds.
  void Copy(ArchiveFile& archive, OutputFile& out, std::int64_t& pos, std::int64_t end,
            CopyWatch& watch, CopyResult& result);

  // Off: each copy reads its own bytes and no more (see ArchiveFile::SetReadAhead).
  void SetReadAhead(bool on) { readAhead_ = on; }

  // The buffer, lent for other work; the window forgets what it held.
  std::span<char> Lend() {
    length_ = 0;
    return buffer_;
  }

 private:
  bool Refill(ArchiveFile& archive, std::int64_t pos, std::int64_t end, CopyResult& result);

  SystemError shrank_;
  std::vector<char> buffer_;
  std::int64_t start_ = 0;  // where in the archive the buffer's bytes come from
  std::size_t length_ = 0;
  bool readAhead_ = true;
};

}  // namespace tamwick
