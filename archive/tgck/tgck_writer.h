// Writes a TGCK archive front to back (header, stored bytes, directory, trailer) into an output,
// through one buffer of a megabyte: a run of small files costs a write every megabyte, and no
// stored file is ever held whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/disk/disk.h"
#include "archive/tgck/tgck_format.h"

namespace tamwick {

class TgckWriter {
 public:
  explicit TgckWriter(OutputFile& out);

  // Bytes as they are; the error of the write that failed, else 0.
  SystemError Append(std::string_view bytes);
  // Free room at the end of the buffer, to read bytes straight into (never empty), and the
  // taking of `size` bytes of it.
  std::span<char> Room();
  SystemError Filled(std::size_t size);
  SystemError Flush();

  // Bytes taken so far, flushed or not.
  std::uint64_t written() const { return written_; }

 private:
  OutputFile& out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
};

// A directory record (NameLength, the name's units, six words) as stored, with its DataOffset
// and DataSize replaced.
std::string RecordWith(std::string_view record, std::uint32_t dataOffset, std::uint32_t dataSize);
// A new record: the name's units, the two words, zero in the other four.
std::string NewRecord(std::u16string_view name, std::uint32_t dataOffset, std::uint32_t dataSize);
// The three trailer records as stored (or zero for a new archive), with DataAreaOffset 0 and
// the directory at `directoryOffset` from the data area's start.
std::string TrailerWith(std::string_view trailer, std::uint32_t directoryOffset);
std::string LittleEndian32(std::uint32_t value);

// What a writer refuses, in the words every command uses: a name longer than the format's
// longest, and an archive past its last position ("past the 2 GiB (2147483647 bytes) that the
// format can address").
std::string TooLongNameText();
std::string PastTheFormatText();

// The stored name of a path below a folder (UTF-8, '/' between levels): false when it is not
// valid UTF-8.
bool StoredNameOf(std::string_view utf8, std::u16string& name);

}  // namespace tamwick
