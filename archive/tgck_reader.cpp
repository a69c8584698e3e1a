/*
 * Reads a TGCK archive's directory through positioned reads on a file descriptor. Open accepts
 * only a regular file, checks magic and size, and adds up the trailer's words to find the
 * directory and its entry count. After that, Next hands out one decoded record per call, with
 * FillDirectory keeping enough directory bytes in dirBuf_. Next relies on the positions and the
 * count that a successful Open stored.
 */
#include "archive/tgck_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archive/tgck_format.h"

namespace tamwick {
namespace {

constexpr std::size_t kDirectoryChunk = 64 * 1024;

std::uint32_t Le32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
}

std::uint16_t Le16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

}  // namespace

// pread may return fewer bytes than asked, so the loop goes on until size is 0. An interrupted
// call is repeated; an error or the end of the file gives false, and dst may then be partly
// filled.
bool TgckReader::ReadAt(std::int64_t pos, void* dst, std::size_t size) {
  auto* out = static_cast<char*>(dst);
  while (size > 0) {
    const ssize_t n = ::pread(file_.get(), out, size, pos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    pos += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool TgckReader::Malformed(std::string problem) {
  problem_ = std::move(problem);
  return false;
}

OpenStatus TgckReader::Open(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer that may never come.
  file_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!file_.valid() || ::fstat(file_.get(), &st) != 0) {
    problem_ = std::strerror(errno);
    return OpenStatus::kCannotOpen;
  }
  // Directories and named pipes can be opened with these flags too, so the type is checked before
  // st_size and positioned reads are relied on.
  if (!S_ISREG(st.st_mode)) {
    problem_ = "not a regular file";
    return OpenStatus::kCannotOpen;
  }
  fileSize_ = st.st_size;

  char header[tgck::kHeaderSize];
  const ssize_t got = ::pread(file_.get(), header, sizeof header, 0);
  if (got < 0) {
    problem_ = std::strerror(errno);
    return OpenStatus::kCannotOpen;
  }
  if (static_cast<std::size_t>(got) < sizeof header ||
      std::memcmp(header, tgck::kMagic, tgck::kMagicSize) != 0) {
    problem_ = "not a TGCK archive";
    return OpenStatus::kBadMagic;
  }

  // At least 12 + 288 = 300 bytes, so the trailer's start below cannot be negative or fall inside
  // the header.
  if (fileSize_ < static_cast<std::int64_t>(tgck::kHeaderSize + tgck::kTrailerSize)) {
    Malformed("the file is too short to hold a header and a trailer");
    return OpenStatus::kMalformed;
  }
  // In a file of 1000 bytes the trailer starts at 712, and its two words are at 712 + 72 = 784 and
  // 712 + 168 = 880.
  const std::int64_t trailer = fileSize_ - static_cast<std::int64_t>(tgck::kTrailerSize);
  char word[4];
  auto trailerWord = [&](std::size_t record) -> std::uint32_t {
    const auto at = trailer + static_cast<std::int64_t>(record * tgck::kTrailerRecordSize +
                                                        tgck::kTrailerWordOffset);
    return ReadAt(at, word, sizeof word) ? Le32(word) : 0;
  };
  const std::uint32_t dataAreaOffset = trailerWord(tgck::kDataAreaOffsetRecord);
  const std::uint32_t directoryOffset = trailerWord(tgck::kDirectoryOffsetRecord);
  // Words 0 and 100 put the data area at 12 and the directory at 112. The sums wrap, so a word of
  // 0xFFFFFFFC gives 12 - 4 = 8.
  dataAreaStart_ = tgck::WrapPosition(tgck::kHeaderSize, dataAreaOffset);
  const std::int32_t directoryStart =
      tgck::WrapPosition(static_cast<std::uint32_t>(dataAreaStart_), directoryOffset);

  // Added in 64 bits, because a start close to the 32-bit limit plus four would overflow. The
  // entry count must fit in the file as a whole.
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
  dirPos_ = directoryStart + static_cast<std::int64_t>(tgck::kEntryCountSize);
  dirBuf_.clear();
  dirBufPos_ = 0;
  return OpenStatus::kOk;
}

// Makes at least `need` unread directory bytes available in dirBuf_ from dirBufPos_.
bool TgckReader::FillDirectory(std::size_t need) {
  std::size_t have = dirBuf_.size() - dirBufPos_;
  if (have >= need) return true;
  // The unread tail moves to the front before more is added, which keeps the window from growing
  // with the directory.
  dirBuf_.erase(0, dirBufPos_);
  dirBufPos_ = 0;
  const std::int64_t left = fileSize_ - dirPos_;
  if (left < static_cast<std::int64_t>(need - have)) return false;
  // Takes a whole chunk when the file has one left, and more when a single record needs it: 32767
  // name units make a record of 65560 bytes, above the 65536 of a chunk.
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
  // dirBufPos_ stays at the record's start until the record is decoded, so the second
  // FillDirectory below asks for the two length bytes again.
  entry.nameLength = static_cast<std::int16_t>(Le16(dirBuf_.data() + dirBufPos_));
  if (entry.nameLength < 0) {
    return Malformed("entry " + std::to_string(index_ + 1) + " has a negative name length (" +
                     std::to_string(entry.nameLength) + ")");
  }
  const std::size_t nameBytes = 2 * static_cast<std::size_t>(entry.nameLength);
  if (!FillDirectory(tgck::kNameLengthSize + nameBytes + tgck::kEntryWordsSize)) {
    return Malformed(cutOff());
  }
  // Taken only now, since FillDirectory may move or reallocate the bytes p points to.
  const char* p = dirBuf_.data() + dirBufPos_ + tgck::kNameLengthSize;
  std::size_t units = 0;  // a name ends at its first zero unit
  while (units < nameBytes / 2 && Le16(p + 2 * units) != 0) ++units;
  entry.name.resize(units);
  for (std::size_t i = 0; i < units; ++i) entry.name[i] = Le16(p + 2 * i);
  const char* words = p + nameBytes;
  entry.dataOffset = Le32(words + 4 * tgck::kDataOffsetWord);
  entry.dataSize = Le32(words + 4 * tgck::kDataSizeWord);
  entry.dataStart =
      tgck::WrapPosition(static_cast<std::uint32_t>(dataAreaStart_), entry.dataOffset);
  // Steps over the stored length, not the shortened name; otherwise the next record would be read
  // from the wrong place.
  dirBufPos_ += tgck::kNameLengthSize + nameBytes + tgck::kEntryWordsSize;
  ++index_;
  return true;
}

}  // namespace tamwick
