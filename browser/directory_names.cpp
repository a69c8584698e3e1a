/*
 * Reads stored names through four cached blocks, the least recently used giving way on a miss.
 * Append gets a pointer from Bytes, into a cached block or into spanning_, and decodes it at once,
 * since the next read may overwrite it. The buffers are shared between calls, so one object must
 * not serve two threads at a time.
 */
#include "browser/directory_names.h"

#include <algorithm>

#include "archive/tgck/text.h"

namespace tamwick::browser {

DirectoryNames::Block& DirectoryNames::Load(std::int64_t start) {
  Block* oldest = &blocks_[0];
  for (Block& block : blocks_) {
    if (block.start == start) {
      block.lastUse = ++uses_;
      return block;
    }
    if (block.lastUse < oldest->lastUse) oldest = &block;
  }
  oldest->bytes.resize(kBlockSize);
  const ArchiveFile::ReadResult got = file_.ReadAt(start, oldest->bytes.data(), kBlockSize);
  oldest->bytes.resize(got.got);
  // A failed read leaves -1, which no aligned start equals, so the block is read anew next time.
  oldest->start = got.error == 0 ? start : -1;
  oldest->lastUse = ++uses_;
  return *oldest;
}

// The `size` bytes at `position`, or null when the archive does not hold them all.
const char* DirectoryNames::Bytes(std::int64_t position, std::size_t size) {
  const std::int64_t start = position - position % static_cast<std::int64_t>(kBlockSize);
  const auto inBlock = static_cast<std::size_t>(position - start);
  // Eight bytes at 65530 would end at 65538, past the block's 65536, and are read on their own
  // into spanning_.
  if (inBlock + size <= kBlockSize) {
    const Block& block = Load(start);
    if (block.start < 0 || block.bytes.size() < inBlock + size) return nullptr;
    return block.bytes.data() + inBlock;
  }
  spanning_.resize(size);
  const ArchiveFile::ReadResult got = file_.ReadAt(position, spanning_.data(), size);
  return got.got == size ? spanning_.data() : nullptr;
}

bool DirectoryNames::Append(std::int64_t position, std::uint16_t units, std::string& out) {
  if (position < 0) return false;
  const char* stored = units == 0 ? "" : Bytes(position, 2 * std::size_t{units});
  if (stored == nullptr) return false;
  units_.clear();
  for (std::size_t i = 0; i < units; ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(stored + 2 * i);
    // Units are stored low byte first; unsigned bytes keep values above 0x7F from being
    // sign-extended.
    const auto unit = static_cast<char16_t>(b[0] | (b[1] << 8));
    if (unit == 0) break;
    units_.push_back(unit);
  }
  AppendUtf8(units_, out);
  return true;
}

}  // namespace tamwick::browser
