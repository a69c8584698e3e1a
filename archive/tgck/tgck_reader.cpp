/*
 * Walks a TGCK archive's directory and works out how much of an entry's data the archive holds.
 * Open must succeed first: it checks the header, follows the two trailer words to the directory
 * and leaves dirPos_ at the first record. Next then decodes one record per call from a buffered
 * window that FillDirectory tops up, and NextSelected repeats it until a filter agrees. Errors in
 * the layout leave their text in problem_.
 */
#include "archive/tgck/tgck_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "archive/tgck/text.h"
#include "archive/tgck/tgck_format.h"

namespace tamwick {
namespace {

// The least that FillDirectory reads while the file has that much left. One record can be larger:
// 32767 name units make 2 + 65534 + 24 = 65560 bytes, against 65536 here.
constexpr std::size_t kDirectoryChunk = 64 * 1024;

using tgck::Le16;
using tgck::Le32;

// A name ends at its first zero unit.
void TakeName(const char* stored, std::size_t units, std::u16string& name) {
  std::size_t length = 0;
  while (length < units && Le16(stored + 2 * length) != 0) ++length;
  name.resize(length);
  for (std::size_t i = 0; i < length; ++i) name[i] = Le16(stored + 2 * i);
}

}  // namespace

HeldBytes HeldPart(const TgckEntry& entry, std::int64_t archiveSize) {
  HeldBytes bytes;
  bytes.start = entry.dataStart;
  bytes.size = entry.dataSize;
  if (entry.dataStart >= 0 && entry.dataStart < archiveSize) {
    // The start lies inside the archive here, so the difference is positive and can be compared
    // unsigned. In an archive of 100 bytes, an entry of 9 bytes at 95 has min(9, 5) = 5 held.
    bytes.held = std::min<std::uint64_t>(entry.dataSize, archiveSize - entry.dataStart);
  }
  return bytes;
}

std::string MissingBytes(const HeldBytes& bytes) {
  if (bytes.Complete()) return "";
  // An incomplete entry holds nothing only when its start is outside, since a start inside gives
  // it at least one byte.
  if (bytes.held == 0) {
    return "its " + std::to_string(bytes.size) + " bytes at " + std::to_string(bytes.start) +
           " lie outside the archive";
  }
  return HeldText(bytes);
}

std::string HeldText(const HeldBytes& bytes) {
  return "the archive holds " + std::to_string(bytes.held) + " of its " +
         std::to_string(bytes.size) + " bytes";
}

std::string UnusableReason(OpenStatus status, const std::string& problem) {
  switch (status) {
    case OpenStatus::kOk:
      return "";
    case OpenStatus::kCannotOpen:
      return "cannot open: " + problem;
    case OpenStatus::kBadMagic:
      return "not a TGCK archive";
    case OpenStatus::kMalformed:
      break;
  }
  return "malformed archive: " + problem;
}

bool TgckReader::ReadAt(std::int64_t pos, void* dst, std::size_t size) {
  return file_->ReadAt(pos, dst, size).got == size;
}

// Returns false so that Next can set the reason and fail in one statement; Open ignores the result
// and returns kMalformed itself.
bool TgckReader::Malformed(std::string problem) {
  problem_ = std::move(problem);
  return false;
}

OpenStatus TgckReader::Open(const std::string& path, Disk& disk) {
  Disk::OpenedArchive opened = disk.OpenArchive(path);
  if (!opened.file) {
    problem_ = opened.notRegular ? "not a regular file" : SystemErrorText(opened.error);
    return OpenStatus::kCannotOpen;
  }
  file_ = std::move(opened.file);
  fileSize_ = file_->Size();

  char header[tgck::kHeaderSize];
  const ArchiveFile::ReadResult got = file_->ReadAt(0, header, sizeof header);
  if (got.error != 0) {
    problem_ = SystemErrorText(got.error);
    return OpenStatus::kCannotOpen;
  }
  if (got.got < sizeof header || std::memcmp(header, tgck::kMagic, tgck::kMagicSize) != 0) {
    problem_ = "not a TGCK archive";
    return OpenStatus::kBadMagic;
  }

  // The trailer is the last bytes of the file, wherever the header ends: in a file of fewer than
  // header and trailer together, its first record begins inside the header.
  if (fileSize_ < static_cast<std::int64_t>(tgck::kMinimumSize)) {
    Malformed("the file is too short to hold a trailer");
    return OpenStatus::kMalformed;
  }
  const std::optional<tgck::Places> places = ReadTrailer();
  if (!places) {
    Malformed("the trailer cannot be read");
    return OpenStatus::kMalformed;
  }
  // Kept for Next, which adds an entry's DataOffset to it. Trailer words 0 and 100 put the data
  // area at 12 and the directory at 112.
  dataAreaStart_ = places->dataAreaStart;
  const std::int32_t directoryStart = places->directoryStart;

  char word[tgck::kWordSize];
  // The sum is taken in 64 bits, as a start near 2147483647 plus the count's four bytes would
  // overflow 32. The sign is tested first, so ReadAt gets no negative position.
  if (directoryStart < 0 ||
      directoryStart + static_cast<std::int64_t>(tgck::kEntryCountSize) > fileSize_ ||
      !ReadAt(directoryStart, word, sizeof word)) {
    Malformed("the directory starts outside the file");
    return OpenStatus::kMalformed;
  }
  entryCount_ = static_cast<std::int32_t>(Le32(word));
  if (entryCount_ < 0) {
    Malformed("the entry count is negative (" + std::to_string(entryCount_) + ")");
    return OpenStatus::kMalformed;
  }
  index_ = 0;
  dirPos_ = tgck::FirstRecordAt(directoryStart);
  dirBuf_.clear();
  dirBufPos_ = 0;
  return OpenStatus::kOk;
}

// The places the trailer's two words give. A word that cannot be read is no value of the
// archive's: the layout cannot be followed.
std::optional<tgck::Places> TgckReader::ReadTrailer() {
  // In a file of 288 bytes the trailer starts at 0 and its words are at 72 and 168, past the 12
  // header bytes.
  const std::int64_t trailer = fileSize_ - static_cast<std::int64_t>(tgck::kTrailerSize);
  std::uint32_t words[2] = {};
  const std::size_t records[2] = {tgck::kDataAreaOffsetRecord, tgck::kDirectoryOffsetRecord};
  for (std::size_t i = 0; i < 2; ++i) {
    char word[tgck::kWordSize];
    const auto at = trailer + static_cast<std::int64_t>(tgck::TrailerWordAt(records[i]));
    if (!ReadAt(at, word, sizeof word)) return std::nullopt;
    words[i] = Le32(word);
  }
  return tgck::PlacesOf(words[0], words[1]);
}

// Makes at least `need` unread directory bytes available in dirBuf_ from dirBufPos_.
bool TgckReader::FillDirectory(std::size_t need) {
  std::size_t have = dirBuf_.size() - dirBufPos_;
  if (have >= need) return true;
  dirBuf_.erase(0, dirBufPos_);
  dirBufPos_ = 0;
  const std::int64_t left = fileSize_ - dirPos_;
  // dirPos_ lies after the bytes already buffered, so only the missing need - have must still be
  // in the file.
  if (left < static_cast<std::int64_t>(need - have)) return false;
  const std::size_t want = static_cast<std::size_t>(
      std::min<std::int64_t>(left, std::max(need - have, kDirectoryChunk)));
  dirBuf_.resize(have + want);
  if (!ReadAt(dirPos_, dirBuf_.data() + have, want)) return false;
  dirPos_ += static_cast<std::int64_t>(want);
  return true;
}

bool TgckReader::Next(TgckEntry& entry) {
  if (index_ >= entryCount_) return false;
  auto cutOff = [this] {
    return "the directory ends after " + std::to_string(index_) + " of " +
           std::to_string(entryCount_) + " entries";
  };
  if (!FillDirectory(tgck::kNameLengthSize)) return Malformed(cutOff());
  entry.nameLength = static_cast<std::int16_t>(Le16(dirBuf_.data() + dirBufPos_));
  if (entry.nameLength < 0) {
    return Malformed("entry " + std::to_string(index_ + 1) + " has a negative name length (" +
                     std::to_string(entry.nameLength) + ")");
  }
  const std::size_t nameBytes = 2 * static_cast<std::size_t>(entry.nameLength);
  const std::size_t recordSize = tgck::RecordSize(static_cast<std::size_t>(entry.nameLength));
  // recordSize counts the length field again, because dirBufPos_ has not moved past it. Pointers
  // into dirBuf_ are taken only after this call, which may move its bytes.
  if (!FillDirectory(recordSize)) {
    return Malformed(cutOff());
  }
  // dirPos_ is where the window ends, so the unread bytes are taken off it: at 1000 with 150
  // unread, the record begins at 850.
  entryPosition_ = dirPos_ - static_cast<std::int64_t>(dirBuf_.size() - dirBufPos_);
  const char* p = dirBuf_.data() + dirBufPos_ + tgck::kNameLengthSize;
  TakeName(p, nameBytes / 2, entry.name);
  // The words follow all the stored units, even when the name ended early at a zero unit.
  const char* words = p + nameBytes;
  entry.dataOffset = Le32(words + tgck::kWordSize * tgck::kDataOffsetWord);
  entry.dataSize = Le32(words + tgck::kWordSize * tgck::kDataSizeWord);
  entry.dataStart =
      tgck::WrapPosition(static_cast<std::uint32_t>(dataAreaStart_), entry.dataOffset);
  dirBufPos_ += recordSize;
  ++index_;
  return true;
}

bool TgckReader::NextSelected(TgckEntry& entry, std::string& name, EntrySelection* selection) {
  while (Next(entry)) {
    name.clear();
    AppendUtf8(entry.name, name);
    // Next has already raised index_, so the place of this entry, counted from 0, is one less.
    if (selection == nullptr || selection->SelectsEntry(index_ - 1, name)) return true;
  }
  return false;
}

// Reads into its own buffers, so dirPos_ and dirBuf_ stay as Next left them. A failure returns
// false without setting problem_.
bool TgckReader::NameAt(std::int64_t position, std::u16string& name) {
  char length[tgck::kNameLengthSize];
  if (!ReadAt(position, length, sizeof length)) return false;
  const auto units = static_cast<std::int16_t>(Le16(length));
  if (units < 0) return false;
  std::string stored(2 * static_cast<std::size_t>(units), '\0');
  if (!ReadAt(position + tgck::kNameLengthSize, stored.data(), stored.size())) return false;
  TakeName(stored.data(), static_cast<std::size_t>(units), name);
  return true;
}

}  // namespace tamwick
