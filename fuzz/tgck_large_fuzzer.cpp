// The large-file fuzzer: every input stands for an archive of up to several megabytes
// (fuzz/large_input.h), so that files past the splice threshold, across read windows and across
// splice pieces are unpacked and checked like the small fuzzer's (tgck_fuzzer.cpp), optionally
// under a file-size limit that cuts them part way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/large_input.h"
#include "tests/support/extraction_check.h"

namespace {

// An input whose entries address more than this is passed over: each byte is written, read back
// and compared, and a few thousand overlapping entries over eight megabytes would take minutes.
constexpr std::uint64_t kMostAddressed = 64u << 20;

}  // namespace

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
