// Replays every input kept in fuzz/regressions/ (inputs with which the fuzzer once broke the
// engine) through the fuzzer's own check, so a fixed fault stays fixed in every build.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/extraction_check.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

TEST(FuzzRegressions, EveryKeptInputPassesTheCheck) {
  const fs::path folder = TAMWICK_FUZZ_REGRESSIONS;
  std::vector<fs::path> inputs;
  if (fs::is_directory(folder)) {
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.is_regular_file()) inputs.push_back(e.path());
    }
  }
  if (inputs.empty()) GTEST_SKIP() << "no inputs kept in " << folder.string();
  for (const auto& input : inputs) {
    const auto x = ExtractAndCheck(ReadFile(input.string()));
    EXPECT_TRUE(x.violations.empty()) << input.filename().string() << ":\n" << x.Describe();
  }
}

}  // namespace
}  // namespace tamwick::testing
