// Small archives that between them reach every layout rule and every way an entry can go wrong:
// the fuzzer's seed corpus, and inputs for the reliability tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tamwick::testing {

// Name and bytes of each archive.
std::vector<std::pair<std::string, std::string>> SeedArchives();

}  // namespace tamwick::testing
