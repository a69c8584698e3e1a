// The large fuzzer's input format (tests/support/large_input.h). The inputs the fuzzers once broke
// something with, and their corpora, are replayed by the fuzz_replay tests (fuzz/CMakeLists.txt).
#include <gtest/gtest.h>

#include "tests/support/extraction_check.h"
#include "tests/support/large_input.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

// The large fuzzer's seeds expand into exactly the archives they were made from (so its
// inputs mean what they say), and those archives, with their files past the splice threshold,
// across windows and pieces and cut by a write limit, pass the check.
TEST(FuzzRegressions, EveryLargeSeedExpandsIntoItsArchiveAndPassesTheCheck) {
  for (const auto& seed : LargeSeedArchives()) {
    const std::string input = CompactLargeInput(seed);
    EXPECT_LT(input.size(), 4096u) << seed.name;
    const auto large = ExpandLargeInput(input);
    EXPECT_TRUE(large.archive == seed.archive) << seed.name << " expands into other bytes";
    EXPECT_EQ(large.fileSizeLimit, kFileSizeLimits[seed.sizeLimit]) << seed.name;
    const auto x = ExtractAndCheck(large.archive, large.fileSizeLimit);
    EXPECT_TRUE(x.violations.empty()) << seed.name << ":\n" << x.Describe();
  }
}

}  // namespace
}  // namespace tamwick::testing
