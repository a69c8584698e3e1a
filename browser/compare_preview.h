// The preview of an entry beside the file at its path in the other source of a comparison: the
// other side's bytes, two texts lined up with their changed lines marked, and where two files'
// bytes first differ.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "browser/archive_index.h"

namespace tamwick::browser {

// The other source's files, read by the path they unpack to: an archive's entries (the last of a
// repeated name, as a comparison takes it), or a folder's files.
class OtherSide {
 public:
  OtherSide(std::string source, bool archive);
  ~OtherSide();
  // Up to `limit` bytes from `offset` on of the file at `path` ('/' between levels); none, with
  // the reason in `problem`, when it cannot be read.
  std::optional<std::string> Read(const std::string& path, std::uint64_t offset, std::size_t limit,
                                  std::string& problem);
  // The file's stored extension, for a picture's decoder.
  static std::string TypeOf(const std::string& path);

 private:
  bool OpenArchive(std::string& problem);

  std::string source_;
  bool archive_;
  std::unique_ptr<ArchiveIndex> index_;  // opened at the first read
  std::unordered_map<std::string, EntryId> entries_;
};

// Two texts line by line, side by side: the lines of each in a column of their own, a line only
// the first has beside an empty one and the other way round, each changed line marked "- " on
// the left and "+ " on the right, the others "  ".
struct SideBySide {
  std::string left;
  std::string right;
  std::size_t changedLines = 0;  // marked on either side
};
SideBySide LineUp(std::string_view first, std::string_view second);

// The offset of the first byte where the two differ (the end of the shorter when one starts the
// other); none when they are equal.
std::optional<std::uint64_t> FirstDifference(std::string_view first, std::string_view second);

// Where the rows that HexAround shows of `offset` begin: a few rows before the one it is in.
std::uint64_t HexStart(std::uint64_t offset);
// Hexadecimal rows of 16 bytes of `bytes`, which begin in their file at `start` (from HexStart),
// the byte at `offset` marked with '>' before it; "--" where the file has ended there.
std::string HexAround(std::string_view bytes, std::uint64_t start, std::uint64_t offset);

}  // namespace tamwick::browser
