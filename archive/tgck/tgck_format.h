// Layout of a TGCK archive (.rwd). All numbers are little-endian.
//
//   [header 12 bytes: "TGCK" + 8 unused]
//   ... data area and directory, placed by the trailer ...
//   [trailer 3 x 96 bytes]
//
// Positions built from the trailer and the directory are 32-bit sums taken modulo 2^32 and then
// read as signed 32-bit file positions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamwick::tgck {

inline constexpr char kMagic[4] = {'T', 'G', 'C', 'K'};
inline constexpr std::size_t kMagicSize = 4;
inline constexpr std::size_t kHeaderSize = 12;

inline constexpr std::size_t kTrailerRecordSize = 96;
inline constexpr std::size_t kTrailerSize = 3 * kTrailerRecordSize;
// The trailer may overlap the header; neither of its two words lies in the header's bytes.
inline constexpr std::size_t kMinimumSize = kTrailerSize;
static_assert(kMinimumSize >= kHeaderSize);
// Offset, inside trailer records 1 and 2, of the word each record contributes.
inline constexpr std::size_t kTrailerWordOffset = 72;
// DataAreaOffset (record 1) counts from the end of the header.
inline constexpr std::size_t kDataAreaOffsetRecord = 0;
// DirectoryOffset (record 2) counts from the start of the data area.
inline constexpr std::size_t kDirectoryOffsetRecord = 1;
// Where, inside the trailer, the word of a record lies.
constexpr std::size_t TrailerWordAt(std::size_t record) {
  return record * kTrailerRecordSize + kTrailerWordOffset;
}

inline constexpr std::size_t kWordSize = 4;
inline constexpr std::size_t kEntryCountSize = kWordSize;
// Entry: int16 NameLength, NameLength UTF-16LE units, then six 32-bit words.
inline constexpr std::size_t kNameLengthSize = 2;
inline constexpr std::size_t kEntryWordsSize = 6 * kWordSize;
inline constexpr std::size_t kDataOffsetWord = 0;  // index of DataOffset among the six words
inline constexpr std::size_t kDataSizeWord = 2;    // index of DataSize among the six words
// The bytes of a directory record whose name has `nameUnits` UTF-16 units.
constexpr std::size_t RecordSize(std::size_t nameUnits) {
  return kNameLengthSize + 2 * nameUnits + kEntryWordsSize;
}
// The longest name, in UTF-16 units, that a reader of the format holds in its name buffer.
inline constexpr std::size_t kLongestName = 257;

// Largest usable archive position.
inline constexpr std::int64_t kMaxPosition = 2147483647;

// Sum of two 32-bit words modulo 2^32, read as a signed 32-bit position.
constexpr std::int32_t WrapPosition(std::uint32_t base, std::uint32_t offset) {
  return static_cast<std::int32_t>(base + offset);
}

// Where the data area and the directory begin, from the trailer's two words; the first
// directory record follows the entry count.
struct Places {
  std::int32_t dataAreaStart = 0;
  std::int32_t directoryStart = 0;
};
constexpr Places PlacesOf(std::uint32_t dataAreaOffset, std::uint32_t directoryOffset) {
  const std::int32_t dataAreaStart = WrapPosition(kHeaderSize, dataAreaOffset);
  return Places{dataAreaStart,
                WrapPosition(static_cast<std::uint32_t>(dataAreaStart), directoryOffset)};
}
constexpr std::int64_t FirstRecordAt(std::int64_t directoryStart) {
  return directoryStart + static_cast<std::int64_t>(kEntryCountSize);
}

// Little-endian fields, read from bytes of the archive.
inline std::uint16_t Le16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t Le32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
}

// The places that a trailer of kTrailerSize bytes gives.
inline Places PlacesInTrailer(const char* trailer) {
  return PlacesOf(Le32(trailer + TrailerWordAt(kDataAreaOffsetRecord)),
                  Le32(trailer + TrailerWordAt(kDirectoryOffsetRecord)));
}

}  // namespace tamwick::tgck
