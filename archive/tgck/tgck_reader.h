// Reads the structure of a TGCK archive: header, trailer, directory. It never touches the stored
// files' bytes; the extractor copies those.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/disk/disk.h"
#include "archive/tgck/entry_selection.h"
#include "archive/tgck/tgck_format.h"

namespace tamwick {

struct TgckEntry {
  std::u16string name;      // up to the first zero code unit
  std::int16_t nameLength;  // as stored
  std::uint32_t dataOffset;
  std::uint32_t dataSize;
  std::int32_t dataStart;  // data area start + DataOffset, as a signed position
};

// The part of an entry's stored bytes that the archive holds: from its start to the end of the
// archive at most, nothing when it starts outside. An empty entry is whole wherever it points:
// it holds no byte that could be missing. Every command asks this one rule.
struct HeldBytes {
  std::int64_t start = 0;
  std::uint64_t held = 0;
  std::uint64_t size = 0;
  bool Complete() const { return held == size; }
};
HeldBytes HeldPart(const TgckEntry& entry, std::int64_t archiveSize);
// Why an entry's stored bytes are not all in the archive, in the words every front-end uses;
// empty when they are.
std::string MissingBytes(const HeldBytes& bytes);
// How many of them it holds: "the archive holds 5 of its 9 bytes".
std::string HeldText(const HeldBytes& bytes);

enum class OpenStatus {
  kOk,
  kCannotOpen,  // the file could not be opened or read
  kBadMagic,    // shorter than a header, or the first four bytes are not "TGCK"
  kMalformed,   // the layout cannot be followed; problem() says why
};

// Why an archive cannot be read, in the words every front-end uses ("cannot open: ...", "not a
// TGCK archive", "malformed archive: ..."); empty for kOk.
std::string UnusableReason(OpenStatus status, const std::string& problem);

class TgckReader {
 public:
  // Opens the archive and checks header, trailer and directory start. Reads nothing else.
  OpenStatus Open(const std::string& path, Disk& disk = HostDisk());

  // Reads the next directory entry. False at the end of the directory (index() == entryCount())
  // or when the entry cannot be read whole; then problem() is set.
  bool Next(TgckEntry& entry);

  // Reads on to the next entry that `selection` picks (every entry when it is null), its name
  // in UTF-8 in `name`: the walk over the directory that every command makes. False as Next.
  bool NextSelected(TgckEntry& entry, std::string& name, EntrySelection* selection);

  // Where the entry that Next read last begins in the archive, and the name of the entry that
  // begins at such a place, read again without disturbing Next; false when it cannot be read.
  std::int64_t entryPosition() const { return entryPosition_; }
  bool NameAt(std::int64_t position, std::u16string& name);

  std::int32_t entryCount() const { return entryCount_; }
  std::int32_t index() const { return index_; }
  std::int64_t fileSize() const { return fileSize_; }
  const std::string& problem() const { return problem_; }
  // The open archive, for copying stored bytes.
  ArchiveFile& file() { return *file_; }

 private:
  bool ReadAt(std::int64_t pos, void* dst, std::size_t size);
  std::optional<tgck::Places> ReadTrailer();
  bool FillDirectory(std::size_t need);
  bool Malformed(std::string problem);

  std::unique_ptr<ArchiveFile> file_;
  std::int64_t fileSize_ = 0;
  std::int32_t dataAreaStart_ = 0;
  std::int32_t entryCount_ = 0;
  std::int32_t index_ = 0;
  std::int64_t entryPosition_ = 0;
  std::string problem_;
  // Buffered window over the directory, so that many small entries cost few system calls.
  std::int64_t dirPos_ = 0;  // archive position of the next unread directory byte
  std::string dirBuf_;
  std::size_t dirBufPos_ = 0;
};

}  // namespace tamwick
