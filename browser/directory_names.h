// Stored names read again from an open archive when they are needed, through a small cache of
// directory blocks: the rows on screen, or a pass over a folder in directory order, cost a few
// reads, and nothing is kept of a name once it has been handed out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "archive/disk/disk.h"

namespace tamwick::browser {

class DirectoryNames {
 public:
  explicit DirectoryNames(ArchiveFile& file) : file_(file) {}

  // Appends to `out`, as UTF-8, the name of `units` UTF-16 units stored at `position`, up to its
  // first zero unit, as the reader takes it. False when the archive cannot give those bytes.
  bool Append(std::int64_t position, std::uint16_t units, std::string& out);

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  struct Block {
    std::int64_t start = -1;  // aligned to kBlockSize; -1 while empty
    std::uint64_t lastUse = 0;
    std::string bytes;  // fewer than kBlockSize at the end of the file
  };

  const char* Bytes(std::int64_t position, std::size_t size);
  Block& Load(std::int64_t start);

  ArchiveFile& file_;
  std::array<Block, 4> blocks_;
  std::uint64_t uses_ = 0;
  std::string spanning_;  // a name that crosses a block boundary
  std::u16string units_;
};

}  // namespace tamwick::browser
