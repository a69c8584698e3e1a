// Replays every input with which a fuzzer once broke the engine through the fuzzers' own check,
// so a fixed fault stays fixed in every build: archives kept in fuzz/regressions/ (tgck_fuzzer),
// and inputs kept in fuzz/regressions-large/ (tgck_large_fuzzer), expanded as that fuzzer
// expands them (fuzz/large_input.h).
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/large_input.h"
#include "tests/support/extraction_check.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

std::vector<fs::path> KeptInputs(const fs::path& folder) {
  std::vector<fs::path> inputs;
  if (fs::is_directory(folder)) {
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.is_regular_file()) inputs.push_back(e.path());
    }
  }
  return inputs;
}

TEST(FuzzRegressions, EveryKeptInputPassesTheCheck) {
  const auto inputs = KeptInputs(TAMWICK_FUZZ_REGRESSIONS);
  if (inputs.empty()) GTEST_SKIP() << "no inputs kept in " << TAMWICK_FUZZ_REGRESSIONS;
  for (const auto& input : inputs) {
    const auto x = ExtractAndCheck(ReadFile(input.string()));
    EXPECT_TRUE(x.violations.empty()) << input.filename().string() << ":\n" << x.Describe();
  }
}

TEST(FuzzRegressions, EveryKeptLargeInputPassesTheCheck) {
  const auto inputs = KeptInputs(TAMWICK_FUZZ_LARGE_REGRESSIONS);
  if (inputs.empty()) GTEST_SKIP() << "no inputs kept in " << TAMWICK_FUZZ_LARGE_REGRESSIONS;
  for (const auto& input : inputs) {
    const auto large = ExpandLargeInput(ReadFile(input.string()));
    const auto x = ExtractAndCheck(large.archive, large.fileSizeLimit);
    EXPECT_TRUE(x.violations.empty()) << input.filename().string() << ":\n" << x.Describe();
  }
}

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
