// Inputs of the large-file fuzzer (tgck_large_fuzzer.cpp): a few kilobytes that stand for an
// archive of up to several megabytes, so that libFuzzer can afford to mutate them while the
// engine copies files that go past its read window and through its pipe. An input is a small
// archive plus a run of filler bytes to insert into it:
//
//   byte 0     bit 0 set: insert the filler and touch nothing else (the archive's fields already
//              count it); clear: every position at or past the insertion point moves with it,
//              and every stored file that starts before that point and ends after it grows by
//              the filler, so the archive stays whole and those files become large.
//              Bits 1-3: index into kFileSizeLimits, the limit the run's writes are held to.
//   byte 1     low 4 bits: index into kFillerBases,
//   bytes 2-3  a little-endian int16 added to that base: the filler size, held to 0..kMaxFiller.
//   bytes 4-7  little-endian insertion point, modulo the archive's size + 1.
//   bytes 8-   the archive.
//
// Missing header bytes count as zero. The bases sit on the sizes where the engine changes what
// it does (a splice piece, the read window) so that small changes of the int16 probe both sides.
// The filler is a run of distinct 32-bit words: a byte taken from the wrong place shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamwick::testing {

inline constexpr std::size_t kLargeHeaderSize = 8;
inline constexpr std::uint32_t kMaxFiller = 8u << 20;
inline constexpr std::array<std::uint32_t, 16> kFillerBases = {
    0,        64u << 10, 128u << 10, 256u << 10, 512u << 10, 768u << 10, 1u << 20, 5u << 18,
    3u << 19, 7u << 18,  2u << 20,   5u << 19,   3u << 20,   4u << 20,   6u << 20, 8u << 20};
// 0 for none. The smallest is above any input, so that libFuzzer can still save the input that
// was running when something broke under the limit.
inline constexpr std::array<std::uint64_t, 8> kFileSizeLimits = {
    0,        64u << 10,      (64u << 10) + 1, 512u << 10, (512u << 10) + 4097,
    1u << 20, (1u << 20) + 1, 3u << 20};

struct ExpandedInput {
  std::string archive;
  std::uint64_t fileSizeLimit = 0;  // for ExtractAndCheck
  // What the entries address inside the archive, summed: about what a run writes and reads back.
  std::uint64_t addressedBytes = 0;
};

ExpandedInput ExpandLargeInput(std::string_view input);

// The first `size` bytes of the filler.
std::string Filler(std::size_t size);

// An archive with one run of filler in it, before it is made into an input.
struct LargeArchive {
  std::string name;
  std::string archive;
  std::size_t fillerAt = 0;
  std::uint32_t fillerSize = 0;
  bool asIs = false;           // byte 0, bit 0
  std::uint8_t sizeLimit = 0;  // index into kFileSizeLimits
};

// The input that expands into `large`; throws when there is none (the run is not filler, or a
// field cannot be told apart from one that moves with it).
std::string CompactLargeInput(const LargeArchive& large);

// Archives made with the tests' builder that the large-file fuzzer starts from: large files
// across the splice threshold, the read window and the splice pieces, files that the end of
// the archive cuts, overlaps, and a write limit that cuts a file mid-piece.
std::vector<LargeArchive> LargeSeedArchives();

}  // namespace tamwick::testing
