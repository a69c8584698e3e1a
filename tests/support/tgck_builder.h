// Builds TGCK archives in memory for tests, benchmarks and fuzz seeds. Every layout field has a
// knob, so that tests can place the data area, the directory and the entries anywhere, fill the
// uninterpreted fields with junk, lie about counts and lengths, or cut the file short.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamwick::testing {

struct BuilderEntry {
  BuilderEntry(std::u16string n, std::string b);

  std::u16string name;  // stored as is, no terminator
  std::string bytes;    // the stored file's content
  // Overrides; when unset the builder stores the truth.
  std::optional<std::int16_t> nameLength;
  std::optional<std::uint32_t> dataOffset;  // relative to the data area start
  std::optional<std::uint32_t> dataSize;
};

struct ArchivePlan {
  std::vector<BuilderEntry> entries;
  std::string magic = "TGCK";
  std::uint32_t dataAreaOffset = 0;  // data area start = 12 + this (mod 2^32)
  // Where the directory lies, relative to the data area start. Unset: right after the stored
  // files. Set: the builder places the directory there (padding with zeros as needed).
  std::optional<std::uint32_t> directoryOffset;
  std::optional<std::int32_t> entryCount;  // unset: the number of entries
  bool junk = false;                       // random bytes in every uninterpreted field
  std::uint32_t junkSeed = 1;
  // Overrides of the trailer words, to point them anywhere (even outside the file).
  std::optional<std::uint32_t> trailerDataAreaOffset;
  std::optional<std::uint32_t> trailerDirectoryOffset;
};

// The archive's bytes. With dataAreaOffset values that wrap (2^32 - 4 puts the data area at 8)
// the builder lays the files out where the reader will look for them.
std::string BuildArchive(const ArchivePlan& layout);

// Writes `bytes` to `path`, replacing it.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// "a/b.txt" as a u16string (ASCII and UTF-8 input both accepted).
std::u16string U16(const std::string& utf8);

}  // namespace tamwick::testing
