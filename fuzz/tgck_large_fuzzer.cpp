// The large-file fuzzer: every input stands for an archive of up to several megabytes
// (tests/support/large_input.h), so that files past the splice threshold, across read windows and
// across splice pieces are unpacked and checked like the small fuzzer's (tgck_fuzzer.cpp),
// optionally under a file-size limit that cuts them part way.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/support/extraction_check.h"
#include "tests/support/large_input.h"

namespace {

using tamwick::testing::kLargeHeaderSize;

// An input whose entries address more than this is passed over: each byte is written, read back
// and compared, and a few thousand overlapping entries over eight megabytes would take minutes.
constexpr std::uint64_t kMostAddressed = 32u << 20;

// One change to the header: the filler's base size, a nudge of its size, its place, or a flag.
void MutateHeader(std::uint8_t* header, std::size_t archiveSize, std::minstd_rand& rng) {
  switch (rng() % 4) {
    case 0:
      header[1] = static_cast<std::uint8_t>(rng() % 16);
      break;
    case 1: {
      const int step = rng() % 3 == 0 ? 1 : 1 + static_cast<int>(rng() % 4096);
      const int delta =
          static_cast<std::int16_t>(header[2] | (header[3] << 8)) + (rng() % 2 == 0 ? step : -step);
      const auto clamped = static_cast<std::uint16_t>(std::clamp(delta, -32768, 32767));
      header[2] = static_cast<std::uint8_t>(clamped & 0xFF);
      header[3] = static_cast<std::uint8_t>(clamped >> 8);
      break;
    }
    case 2: {
      const auto at = static_cast<std::uint32_t>(rng() % (archiveSize + 1));
      for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<std::uint8_t>(at >> (8 * i));
      break;
    }
    default:
      header[0] ^= static_cast<std::uint8_t>(1u << (rng() % 4));
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// The header is a few bytes of an input of hundreds, yet it decides what the engine does with
// the large files; a quarter of the mutations go to it alone, the rest to the archive.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned seed) {
  if (size <= kLargeHeaderSize || maxSize <= kLargeHeaderSize) {
    return LLVMFuzzerMutate(data, size, maxSize);
  }
  std::minstd_rand rng(seed);
  if (rng() % 4 == 0) {
    MutateHeader(data, size - kLargeHeaderSize, rng);
    return size;
  }
  return kLargeHeaderSize + LLVMFuzzerMutate(data + kLargeHeaderSize, size - kLargeHeaderSize,
                                             maxSize - kLargeHeaderSize);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = tamwick::testing::ExpandLargeInput(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (input.addressedBytes > kMostAddressed) return -1;  // and libFuzzer 15 on keeps it out
  const auto result = tamwick::testing::ExtractAndCheck(input.archive, input.fileSizeLimit);
  if (!result.violations.empty()) {
    std::fprintf(stderr, "Broken promises:\n%s", result.Describe().c_str());
    std::abort();
  }
  return 0;
}
