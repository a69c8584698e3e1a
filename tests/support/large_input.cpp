/*
 * Turns small inputs into archives with a long run of filler bytes and back, so that large files
 * can be tested from short seeds. ExpandLargeInput reads a short header, inserts the filler into
 * the archive that follows it and, unless told otherwise, moves the stored positions and sizes to
 * match. CompactLargeInput does the reverse and throws where expansion could not restore the
 * archive. Both find the fields through Walk, and both rely on Filler giving the same bytes for
 * the same place. LargeSeedArchives builds the archives meant for compacting, each with one such
 * run.
 */
#include "tests/support/large_input.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

// The fields that hold positions and sizes, read the way the extraction check reads them.
struct EntryFields {
  std::size_t offsetAt;  // of its DataOffset word; DataSize follows 8 bytes later
  // Absolute position in the archive, already added to the data start; negative when the 32-bit
  // sum wraps that way.
  std::int64_t start;
  std::uint32_t size;
};

struct Fields {
  bool found = false;  // magic and room for a trailer
  std::size_t dataAreaAt = 0;
  std::size_t directoryAt = 0;
  std::int64_t dataStart = 0;
  std::int64_t directory = 0;
  std::vector<EntryFields> entries;
};

// Least significant byte first: 01 02 00 00 reads as 513. There is no bounds check, so the caller
// makes sure that four bytes are there.
std::uint32_t Le32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

Fields Walk(std::string_view b) {
  Fields f;
  if (b.size() < 288 || b.substr(0, 4) != "TGCK") return f;
  f.found = true;
  // The trailer is found from the end, so filler inserted anywhere before it does not disturb the
  // lookup.
  const std::size_t trailer = b.size() - 288;
  f.dataAreaAt = trailer + 72;
  f.directoryAt = trailer + 96 + 72;
  // Added as unsigned, where overflow wraps, and only then taken as signed. A stored 0xFFFFFFFF
  // therefore acts as -1 and gives a data start of 11.
  const std::uint32_t dataStart = 12u + Le32(b, f.dataAreaAt);
  f.dataStart = static_cast<std::int32_t>(dataStart);
  f.directory = static_cast<std::int32_t>(dataStart + Le32(b, f.directoryAt));
  const auto size = static_cast<std::int64_t>(b.size());
  // `found` stays true with no entries, so the two trailer fields can still be moved when the
  // directory lies outside the archive.
  if (f.directory < 0 || f.directory + 4 > size) return f;
  const auto count = static_cast<std::int32_t>(Le32(b, static_cast<std::size_t>(f.directory)));
  std::int64_t p = f.directory + 4;
  for (std::int32_t i = 0; i < count; ++i) {
    if (p + 2 > size) break;
    const auto q = static_cast<std::size_t>(p);
    const auto nameLength = static_cast<std::int16_t>(static_cast<unsigned char>(b[q]) |
                                                      (static_cast<unsigned char>(b[q + 1]) << 8));
    if (nameLength < 0) break;
    // Names take two bytes per unit. With a length of 5 the words begin at p + 12, and the next
    // entry at p + 36.
    const std::int64_t words = p + 2 + 2 * std::int64_t{nameLength};
    // An entry that does not fit ends the walk, and the ones before it are kept. A negative count
    // means that the loop does not run at all.
    if (words + 24 > size) break;
    const auto at = static_cast<std::size_t>(words);
    f.entries.push_back(
        EntryFields{at, static_cast<std::int32_t>(dataStart + Le32(b, at)), Le32(b, at + 8)});
    p = words + 24;
  }
  return f;
}

// An upper measure of the bytes to extract: each size is cut at the end of the archive, and
// overlapping entries count separately. In 100 bytes, an entry at 90 with size 50 adds 10.
std::uint64_t AddressedBytes(std::string_view archive, const Fields& f) {
  const auto size = static_cast<std::int64_t>(archive.size());
  std::uint64_t sum = 0;
  for (const auto& e : f.entries) {
    if (e.start >= 0 && e.start < size) {
      sum += static_cast<std::uint64_t>(std::min<std::int64_t>(e.size, size - e.start));
    }
  }
  return sum;
}

// Moves the fields of `compact` for `fillerSize` bytes inserted at `at`.
void MoveFields(std::string& compact, std::int64_t at, std::int64_t fillerSize) {
  // Runs before the filler goes in, so the field positions that Walk returns are valid for writing
  // into the same text.
  const Fields f = Walk(compact);
  if (!f.found) return;
  const auto moved = [&](std::int64_t x) {
    // A position exactly at the insertion point moves with what follows it. One that would pass
    // the largest signed 32-bit value stays put, since it would read back as negative.
    return x >= at && x + fillerSize <= std::numeric_limits<std::int32_t>::max() ? x + fillerSize
                                                                                 : x;
  };
  const std::int64_t dataStart = moved(f.dataStart);
  Put32(compact, f.dataAreaAt, static_cast<std::uint32_t>(dataStart - 12));
  Put32(compact, f.directoryAt, static_cast<std::uint32_t>(moved(f.directory) - dataStart));
  for (const auto& e : f.entries) {
    // Offsets are stored relative to the data start. With filler of 1000 at 100 and a data start
    // of 12, an entry at 150 moves to 1150 and its word goes from 138 to 1138. Had the data start
    // moved as well, the word would stay the same.
    Put32(compact, e.offsetAt, static_cast<std::uint32_t>(moved(e.start) - dataStart));
    // An entry that starts before the insertion point and ends after it now contains the filler,
    // so its size grows instead of its start moving. The size is left alone if it would no longer
    // fit 32 bits.
    if (e.start < at && e.start + e.size > at &&
        e.size + fillerSize <= std::numeric_limits<std::uint32_t>::max()) {
      Put32(compact, e.offsetAt + 8, static_cast<std::uint32_t>(e.size + fillerSize));
    }
  }
}

}  // namespace

std::string Filler(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // Each byte depends only on its index, so a shorter filler is a prefix of any longer one.
    // ExpandLargeInput cuts its runs from one long filler, and Large finds a run by its first 16
    // bytes, for this reason.
    const std::uint32_t word = static_cast<std::uint32_t>(i / 4 + 1) * 0x9E3779B1u;
    out[i] = static_cast<char>((word >> (8 * (i % 4))) & 0xFF);
  }
  return out;
}

ExpandedInput ExpandLargeInput(std::string_view input) {
  std::string header(kLargeHeaderSize, '\0');
  // An input shorter than the header is accepted: the bytes it lacks stay zero and the archive
  // part is empty.
  const std::size_t headerSize = std::min(kLargeHeaderSize, input.size());
  std::copy_n(input.begin(), headerSize, header.begin());
  std::string archive(input.substr(headerSize));

  const auto flags = static_cast<unsigned char>(header[0]);
  // Bytes 2 and 3 of the header as a signed number, so that the filler size can lie a little below
  // or above its base.
  const auto delta = static_cast<std::int16_t>(Le32(header, 0) >> 16);
  const std::int64_t fillerSize = std::clamp<std::int64_t>(
      std::int64_t{kFillerBases[static_cast<unsigned char>(header[1]) & 15]} + delta, 0,
      kMaxFiller);
  // The added 1 permits insertion at the very end and avoids dividing by zero for an empty
  // archive. With 10 bytes, a stored 10 means the end and 11 wraps to 0.
  const std::size_t at = Le32(header, 4) % (archive.size() + 1);
  if ((flags & 1) == 0) MoveFields(archive, static_cast<std::int64_t>(at), fillerSize);

  // Built once per process and then only copied from, so each expansion costs no more than its own
  // run.
  static const std::string filler = Filler(kMaxFiller);
  ExpandedInput out;
  out.archive.reserve(archive.size() + static_cast<std::size_t>(fillerSize));
  out.archive.append(archive, 0, at);
  out.archive.append(filler, 0, static_cast<std::size_t>(fillerSize));
  out.archive.append(archive, at);
  out.fileSizeLimit = kFileSizeLimits[(flags >> 1) & 7];
  // Walks the finished archive again instead of reusing earlier fields, because the filler may
  // have changed which entries can be read.
  out.addressedBytes = AddressedBytes(out.archive, Walk(out.archive));
  return out;
}

std::string CompactLargeInput(const LargeArchive& large) {
  const std::string& a = large.archive;
  const std::size_t at = large.fillerAt;
  const std::size_t size = large.fillerSize;
  const auto fail = [&](const std::string& why) {
    return std::invalid_argument(large.name + ": " + why);
  };
  // The first test must come first: it keeps the subtraction from wrapping, and it also catches
  // the npos that Large stores when no filler was found.
  if (at > a.size() || a.size() - at < size || a.compare(at, size, Filler(size)) != 0) {
    throw fail("no filler run of that size there");
  }
  std::string compact = a.substr(0, at) + a.substr(at + size);

  const Fields f = Walk(a);
  if (!large.asIs && f.found) {
    const auto end = static_cast<std::int64_t>(at + size);
    const auto back = [&](std::int64_t x) {
      if (x >= end) return x - static_cast<std::int64_t>(size);
      if (x >= static_cast<std::int64_t>(at)) throw fail("a position inside the filler");
      return x;
    };
    // Maps where a word stands, not what it says. Its four bytes must lie wholly on one side of
    // the filler: with filler at 100, a word at 96 is fine and one at 97 throws.
    const auto field = [&](std::size_t pos) {
      if (pos >= at + size) return pos - size;
      if (pos + 4 > at) throw fail("a field inside the filler");
      return pos;
    };
    const std::int64_t dataStart = back(f.dataStart);
    Put32(compact, field(f.dataAreaAt), static_cast<std::uint32_t>(dataStart - 12));
    Put32(compact, field(f.directoryAt), static_cast<std::uint32_t>(back(f.directory) - dataStart));
    for (const auto& e : f.entries) {
      Put32(compact, field(e.offsetAt), static_cast<std::uint32_t>(back(e.start) - dataStart));
      if (e.start < static_cast<std::int64_t>(at) &&
          e.start + e.size > static_cast<std::int64_t>(at)) {
        // Without the filler such a file would end at or before the insertion point, and
        // MoveFields grows only files that reach beyond it, so its size could not be restored.
        if (e.start + e.size <= end) throw fail("a file that ends inside the filler");
        Put32(compact, field(e.offsetAt + 8), static_cast<std::uint32_t>(e.size - size));
      }
    }
  }

  std::string header(kLargeHeaderSize, '\0');
  // Bit 0 says to leave the fields alone, and bits 1 to 3 hold the index of the file size limit,
  // which therefore has to be at most 7.
  header[0] = static_cast<char>((large.asIs ? 1 : 0) | (large.sizeLimit << 1));
  // Takes the first base whose distance from the size fits the signed 16 bits of the delta, -32768
  // to 32767.
  const auto base = std::find_if(kFillerBases.begin(), kFillerBases.end(), [&](std::uint32_t b) {
    const std::int64_t d = static_cast<std::int64_t>(size) - b;
    return d >= std::numeric_limits<std::int16_t>::min() &&
           d <= std::numeric_limits<std::int16_t>::max();
  });
  if (base == kFillerBases.end()) throw fail("a filler size no header can say");
  header[1] = static_cast<char>(base - kFillerBases.begin());
  Put32(header, 4, static_cast<std::uint32_t>(at));
  // Negative differences keep their two's complement bits: -2 is written as FE FF, and
  // ExpandLargeInput reads it back as signed.
  const auto delta = static_cast<std::uint16_t>(static_cast<std::int64_t>(size) - *base);
  header[2] = static_cast<char>(delta & 0xFF);
  header[3] = static_cast<char>(delta >> 8);
  return header + compact;
}

namespace {

constexpr std::uint32_t kKiB = 1 << 10;
constexpr std::uint32_t kMiB = 1 << 20;

// The archive `layout` builds, whose one run of `fillerSize` filler bytes is to be left out.
LargeArchive Large(std::string name, const ArchivePlan& layout, std::uint32_t fillerSize,
                   bool asIs = false, std::uint8_t sizeLimit = 0) {
  LargeArchive large{std::move(name), BuildArchive(layout)};
  large.fillerAt = large.archive.find(Filler(16));
  // Taken from the caller, not measured; CompactLargeInput checks that a run of this size really
  // stands there.
  large.fillerSize = fillerSize;
  large.asIs = asIs;
  large.sizeLimit = sizeLimit;
  return large;
}

// An entry with no content of its own, whose offset and size point at bytes stored for others.
BuilderEntry Slice(const std::string& name, std::uint32_t offset, std::uint32_t size) {
  BuilderEntry e(U16(name), "");
  e.dataOffset = offset;
  e.dataSize = size;
  return e;
}

}  // namespace

std::vector<LargeArchive> LargeSeedArchives() {
  std::vector<LargeArchive> seeds;
  {
    constexpr std::uint32_t kRun = 100 * kKiB - 2;
    ArchivePlan s;
    // The marks around the filler are needed, not decoration: CompactLargeInput rejects a file
    // that starts or ends inside the run. Here they also bring the content to exactly 100 KiB.
    s.entries = {{U16("maps/a.txt"), "forward"},
                 {U16("big.bin"), "<" + Filler(kRun) + ">"},
                 {U16("maps\\deep\\b.bin"), std::string("\0\xff\x01", 3)},
                 {U16("empty"), ""},
                 {U16("top.txt"), "top"}};
    seeds.push_back(Large("spliced-100k", s, kRun));
  }
  {
    constexpr std::uint32_t kRun = kMiB - 1;  // a file of one window and one byte
    ArchivePlan s;
    s.entries = {{U16("a"), "x"},
                 {U16("window-and-one"), "<" + Filler(kRun) + ">"},
                 {U16("after"), "past the first window"},
                 {U16("last"), std::string(300, 'z')}};
    seeds.push_back(Large("megabyte-and-one", s, kRun));
  }
  {
    // One stored blob, and files cut from it at the window's and the pieces' edges. The slices
    // start inside the filler, so the fields count it already.
    constexpr std::uint32_t kRun = 3 * kMiB + 100;
    ArchivePlan s;
    s.entries = {{U16("blob"), "<" + Filler(kRun) + ">"},
                 Slice("s/window-edge", kMiB - 3, 7),
                 Slice("s/window-start", kMiB, 1),
                 Slice("s/buffered-across", kMiB - 100, 64 * kKiB),
                 Slice("s/spliced-across", 2 * kMiB - 100, 64 * kKiB + 1),
                 Slice("s/three-windows", 100, 3 * kMiB),
                 Slice("s/window-and-one", 2 * kMiB - 4096, kMiB + 1),
                 Slice("s/piece-edges", 512 * kKiB - 1, 512 * kKiB + 2),
                 Slice("s/back-to-the-front", 10, 5),
                 Slice("s/past-the-stored-bytes", 3 * kMiB + 50, kMiB),
                 Slice("s/past-the-end", 0x7FFFFF00, 10)};
    // Stored as is, because moving the fields back would throw for slices that start inside the
    // filler.
    seeds.push_back(Large("across-windows", s, kRun, true));
  }
  {
    constexpr std::uint32_t kRun = 2 * kMiB - 10;
    ArchivePlan s;
    s.entries = {{U16("head"), "h"},
                 {U16("cut"), "<" + Filler(kRun) + ">"},
                 Slice("huge", 1, 1u << 30),
                 {U16("whole"), "w"}};
    // States 4 MiB where 2 MiB less 8 bytes are stored. Compacting writes 2097162, which is
    // 4194304 less the run of 2097142, and expanding adds the run again.
    s.entries[1].dataSize = 4 * kMiB;
    seeds.push_back(Large("cut-by-the-end", s, kRun));
  }
  {
    constexpr std::uint32_t kRun = 3 * kMiB / 2 + 7;
    ArchivePlan s;
    // The slices share this content. "two" leaves out its first and last byte, and the second
    // "one" keeps a single mark at each end and has the first one's name, so it overwrites that
    // file with different bytes.
    s.entries = {{U16("one"), "<<<<" + Filler(kRun) + ">>>>"},
                 Slice("two", 1, kRun + 6),
                 Slice("one", 3, kRun + 2),
                 Slice("front", 0, 4)};
    seeds.push_back(Large("overlapping", s, kRun));
  }
  {
    // Writes fail part way into a piece: what is left in the pipe must not reach the next file.
    constexpr std::uint32_t kRun = kMiB + 3;
    ArchivePlan s;
    s.entries = {{U16("first"), "<" + Filler(kRun) + ">"},
                 {U16("second"), "after the failed one"},
                 Slice("again", 0, kRun + 2),
                 {U16("small"), "s"}};
    // The 4 is an index into kFileSizeLimits, not a number of bytes.
    seeds.push_back(Large("limit-mid-piece", s, kRun, false, 4));
  }
  {
    constexpr std::uint32_t kRun = 768 * kKiB + 5;
    ArchivePlan s;
    s.entries = {
        {U16("top.txt"), "top"}, {U16("big"), "<" + Filler(kRun) + ">"}, {U16("tail"), "t"}};
    s.junk = true;
    s.dataAreaOffset = 20;
    s.directoryOffset = 0;
    seeds.push_back(Large("directory-first", s, kRun));
  }
  {
    // Small files served from the window after a large one moved it far along.
    constexpr std::uint32_t kRun = kMiB - 10;
    ArchivePlan s;
    s.entries.push_back({U16("big"), "<" + Filler(kRun) + ">"});
    for (int i = 0; i < 30; ++i) {
      // Thirty files of 0 to 29 bytes spread over seven folders, the first of them empty, so
      // folders are met again after others came between.
      s.entries.push_back({U16("set/" + std::to_string(i % 7) + "/f" + std::to_string(i)),
                           std::string(static_cast<std::size_t>(i), char('a' + i % 26))});
    }
    seeds.push_back(Large("small-after-large", s, kRun));
  }
  return seeds;
}

}  // namespace tamwick::testing
