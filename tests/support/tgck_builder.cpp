/*
 * BuildArchive lays out a 12-byte header, the files and the directory, then a trailer of three
 * records behind them all. It fixes the positions first, places the files while noting their
 * offsets, and only then writes the directory and trailer that refer to them. Offsets are 32-bit
 * and relative to the data area, and wrap on purpose. The remaining functions convert names and
 * move whole files between memory and disk.
 */
#include "tests/support/tgck_builder.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tamwick::testing {
namespace {

// The layout is written out here again instead of taken from the reader's constants, so that a
// wrong constant there cannot hide behind fixtures built with the same mistake.
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kRecordSize = 96;
// The first record holds the data area's offset here and the second the directory's, at bytes 72
// and 168 of the trailer.
constexpr std::size_t kWordOffset = 72;

// Little-endian, over four bytes that must exist already; Append32 grows the string instead.
void Put32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Append16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void Append32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Gives zeros when off, so callers need no branches. One generator serves the whole archive: the
// same seed repeats the same bytes only while the order of calls stays the same.
class Junk {
 public:
  Junk(bool on, std::uint32_t seed) : on_(on), rng_(seed) {}
  std::uint32_t Word() { return on_ ? static_cast<std::uint32_t>(rng_()) : 0; }
  void Fill(std::string& out, std::size_t at, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out[at + i] = static_cast<char>(Word() & 0xFF);
  }

 private:
  bool on_;
  std::mt19937 rng_;
};

// Length, name units and six 32-bit words: "top.txt" takes 2 + 14 + 24 = 40 bytes. It must match
// what BuildArchive appends per entry, or files placed behind the directory would overlap it.
std::size_t EntrySize(const BuilderEntry& e) {
  return 2 + 2 * e.name.size() + 24;
}

// Places `bytes` at absolute position `at`, growing the image with zeros as needed.
void PlaceAt(std::string& image, std::size_t at, const std::string& bytes) {
  if (image.size() < at + bytes.size()) image.resize(at + bytes.size(), '\0');
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

// Out of line: inlined into callers, GCC 12 at -O2 takes the moved-from name for uninitialised.
BuilderEntry::BuilderEntry(std::u16string n, std::string b)
    : name(std::move(n)), bytes(std::move(b)) {}

std::string BuildArchive(const ArchivePlan& layout) {
  Junk junk(layout.junk, layout.junkSeed);
  std::string image(kHeaderSize, '\0');
  junk.Fill(image, 4, kHeaderSize - 4);
  // A longer magic is cut to four bytes; a shorter one leaves zeros.
  std::copy_n(layout.magic.begin(), std::min<std::size_t>(4, layout.magic.size()), image.begin());

  // Wraps modulo 2^32: 12 + 0xFFFFFFFC gives 8, inside the header.
  const std::uint32_t dataStart = static_cast<std::uint32_t>(12u + layout.dataAreaOffset);
  std::size_t dirSize = 4;
  for (const auto& e : layout.entries) dirSize += EntrySize(e);

  std::size_t dirPos;
  std::size_t filesPos;
  if (layout.directoryOffset) {
    dirPos = static_cast<std::uint32_t>(dataStart + *layout.directoryOffset);
    // Files go behind a directory with a fixed place. With offset 0 and a directory of 182 bytes,
    // that is 12 and then 194.
    filesPos = std::max<std::size_t>(kHeaderSize, dirPos + dirSize);
  } else {
    // A data area that wrapped to 8 still has its files start at 12, clear of the header; the
    // first offset is then 4.
    filesPos = std::max<std::size_t>(kHeaderSize, dataStart);
    dirPos = 0;  // decided after the files
  }

  std::vector<std::uint32_t> offsets;
  for (const auto& e : layout.entries) {
    offsets.push_back(static_cast<std::uint32_t>(filesPos - dataStart));
    PlaceAt(image, filesPos, e.bytes);
    filesPos += e.bytes.size();
  }
  // With no entries nothing has grown the image yet, so filesPos keeps the directory from landing
  // before the data area.
  if (!layout.directoryOffset) dirPos = std::max(filesPos, image.size());

  std::string dir;
  Append32(dir, static_cast<std::uint32_t>(
                    layout.entryCount.value_or(static_cast<std::int32_t>(layout.entries.size()))));
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const auto& e = layout.entries[i];
    // An override changes only this number; the whole name still follows.
    Append16(dir, static_cast<std::uint16_t>(
                      e.nameLength.value_or(static_cast<std::int16_t>(e.name.size()))));
    for (char16_t c : e.name) Append16(dir, static_cast<std::uint16_t>(c));
    Append32(dir, e.dataOffset.value_or(offsets[i]));
    Append32(dir, junk.Word());
    Append32(dir, e.dataSize.value_or(static_cast<std::uint32_t>(e.bytes.size())));
    for (int w = 0; w < 3; ++w) Append32(dir, junk.Word());
  }
  PlaceAt(image, dirPos, dir);

  // Measured after both files and directory are placed, as either may come last.
  const std::size_t trailerPos = image.size();
  image.resize(trailerPos + 3 * kRecordSize, '\0');
  // Fills the whole trailer first; done later, it would overwrite the two words below.
  junk.Fill(image, trailerPos, 3 * kRecordSize);
  Put32(image, trailerPos + kWordOffset,
        layout.trailerDataAreaOffset.value_or(layout.dataAreaOffset));
  Put32(image, trailerPos + kRecordSize + kWordOffset,
        layout.trailerDirectoryOffset.value_or(static_cast<std::uint32_t>(dirPos - dataStart)));
  return image;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in error, so this covers both steps.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lead byte decides the length, and any that fits no shorter form counts as four bytes, so the
// input should be valid UTF-8.
std::u16string U16(const std::string& utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    int len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0F;
      len = 3;
    } else {
      cp = c & 0x07;
      len = 4;
    }
    // Each further byte adds six bits: C3 A9 gives 3, then 0xE9. The bound stops a sequence cut
    // off by the string's end.
    for (int k = 1; k < len && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    // Beyond 16 bits a pair of surrogates is needed: U+1F600 becomes D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace tamwick::testing
