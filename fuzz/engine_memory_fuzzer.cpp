// The extraction engine on a disk in memory (tests/support/memory_disk.h): every input is read as
// an archive, decided and "written" without a system call, and checked for the same promises as
// on a real disk (tests/support/extraction_check.h). Half the inputs also meet a disk that fails
// one call, picked by a hash of the input, so that every way a write can fail is reported once.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/support/extraction_check.h"

namespace {

using tamwick::testing::MemoryDiskFaults;

MemoryDiskFaults FaultsFor(std::string_view input) {
  std::uint32_t hash = 2166136261u;
  for (const char c : input) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  MemoryDiskFaults faults;
  const int at = 1 + static_cast<int>((hash >> 3) % 4);
  static constexpr int kErrors[] = {ENOSPC, EACCES, EEXIST, ENOENT};
  faults.error = kErrors[(hash >> 5) % 4];
  switch (hash % 8) {
    case 4:
      faults.failFolder = at;
      break;
    case 5:
      faults.failCreate = at;
      break;
    case 6:
      faults.failWrite = at;
      break;
    case 7:
      faults.failCommit = at;
      break;
    default:
      break;
  }
  return faults;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto result = tamwick::testing::ExtractInMemoryAndCheck(input, FaultsFor(input));
  if (!result.violations.empty()) {
    std::fprintf(stderr, "Broken promises:\n%s", result.Describe().c_str());
    std::abort();
  }
  return 0;
}
