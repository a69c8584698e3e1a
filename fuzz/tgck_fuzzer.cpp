// Unpacks every input as an archive into a fresh folder and aborts when any of the engine's
// promises breaks (see tests/support/extraction_check.h); crashes, leaks, hangs and undefined
// behaviour are caught by libFuzzer and the sanitizers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/extraction_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = tamwick::testing::ExtractAndCheck(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!result.violations.empty()) {
    std::fprintf(stderr, "Broken promises:\n%s", result.Describe().c_str());
    std::abort();
  }
  return 0;
}
