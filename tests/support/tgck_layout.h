// The layout of an archive as the checks read it, independently of the engine's reader: which
// entries the directory holds whole, and the part of each stored file the archive really holds.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tamwick::testing {

struct StoredFile {
  std::int64_t start;  // data area start + DataOffset, as a signed 32-bit position
  std::uint32_t size;  // DataSize
};

struct Layout {
  enum class Verdict { kNotAnArchive, kUnusable, kOk };
  Verdict verdict = Verdict::kNotAnArchive;
  std::int32_t entryCount = 0;
  std::vector<StoredFile> entries;  // the entries that can be read whole, in order
};

Layout ReadLayout(std::string_view archive);

// The bytes the archive really holds for a stored file.
std::string_view HeldBytesOf(std::string_view archive, const StoredFile& file);

}  // namespace tamwick::testing
