/*
 * Turns an archive's bytes into a verdict and a list of stored files, and cuts a stored file's
 * bytes out of the archive. ReadLayout goes from the last 288 bytes to the data area, on to the
 * directory, then walks its entries. It lets through starts and sizes that lie outside the
 * archive; HeldBytesOf clamps them.
 */
#include "tests/support/tgck_layout.h"

#include <algorithm>
#include <string>

namespace tamwick::testing {
namespace {

// Checks no bounds: the caller makes sure that four bytes lie at `at`.
std::uint32_t Le32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

}  // namespace

Layout ReadLayout(std::string_view b) {
  Layout layout;
  if (b.size() < 12 || b.substr(0, 4) != "TGCK") return layout;
  layout.verdict = Layout::Verdict::kUnusable;
  if (b.size() < 288) return layout;  // the trailer may begin inside the header
  const std::size_t trailer = b.size() - 288;
  // The sum wraps at 32 bits and is then signed: a stored 0xFFFFFFF0 gives -4. That alone is no
  // failure, as a directory offset of 24 still lands at 20.
  const auto dataArea = static_cast<std::int32_t>(12u + Le32(b, trailer + 72));
  const auto directory =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(dataArea) + Le32(b, trailer + 96 + 72));
  const auto size = static_cast<std::int64_t>(b.size());
  if (directory < 0 || directory + 4 > size) return layout;
  layout.entryCount = static_cast<std::int32_t>(Le32(b, directory));
  if (layout.entryCount < 0) return layout;
  layout.verdict = Layout::Verdict::kOk;

  std::int64_t p = directory + 4;
  for (std::int32_t i = 0; i < layout.entryCount; ++i) {
    // An entry cut short ends the walk but leaves the verdict kOk, with fewer entries than
    // entryCount.
    if (p + 2 > size) break;
    const auto nameLength = static_cast<std::int16_t>(
        static_cast<unsigned char>(b[static_cast<std::size_t>(p)]) |
        (static_cast<unsigned char>(b[static_cast<std::size_t>(p) + 1]) << 8));
    if (nameLength < 0) break;
    // With p = 100 and a length of 3, the fields start at 108 and the next entry at 132.
    const std::int64_t words = p + 2 + 2 * std::int64_t{nameLength};
    if (words + 24 > size) break;
    const std::uint32_t offset = Le32(b, static_cast<std::size_t>(words));
    layout.entries.push_back(
        StoredFile{static_cast<std::int32_t>(static_cast<std::uint32_t>(dataArea) + offset),
                   Le32(b, static_cast<std::size_t>(words + 8))});
    p = words + 24;
  }
  return layout;
}

std::string_view HeldBytesOf(std::string_view archive, const StoredFile& f) {
  const auto size = static_cast<std::int64_t>(archive.size());
  // A file of 50 bytes starting at 90 in an archive of 100 yields the last 10.
  if (f.start < 0 || f.start >= size) return {};
  return archive.substr(static_cast<std::size_t>(f.start),
                        static_cast<std::size_t>(std::min<std::int64_t>(f.size, size - f.start)));
}

}  // namespace tamwick::testing
