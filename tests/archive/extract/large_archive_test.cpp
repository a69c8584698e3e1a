// Stored files scattered over a large archive: long ones, short ones across every megabyte
// boundary, backward jumps, overlaps and files that run past the end. The fuzzer's inputs are
// small, so this is where copying from far apart parts of a big archive is checked; every file
// must hold exactly the bytes its entry addresses (tests/support/extraction_check.h).
#include <gtest/gtest.h>

#include <random>

#include "tests/support/extraction_check.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

TEST(LargeArchive, EveryFileHoldsExactlyItsBytesWhereverTheyLie) {
  constexpr std::uint32_t kMiB = 1 << 20;
  constexpr std::uint32_t kBlob = 13 * kMiB;
  std::mt19937 rng(7);
  std::string blob(kBlob, '\0');
  for (auto& c : blob) c = static_cast<char>(rng() % 255 + 1);  // no zeros to hide a gap

  ArchivePlan layout;
  layout.entries.push_back({U16("blob"), blob});  // its bytes start the data area
  auto slice = [&](std::uint32_t start, std::uint32_t size) {
    BuilderEntry e(U16("slices/" + std::to_string(layout.entries.size())), "");
    e.dataOffset = start;
    e.dataSize = size;
    layout.entries.push_back(e);
  };
  for (std::uint32_t mib = 12; mib >= 1; --mib) {  // from the back to the front
    slice(mib * kMiB - 3, 7);
    slice(mib * kMiB - 4096, 3 * kMiB);
    slice(mib * kMiB, 1);
  }
  slice(100, 6 * kMiB);
  slice(100, 6 * kMiB);  // the same bytes twice
  slice(5 * kMiB + 17, 0);
  slice(kBlob - 10, kMiB);       // runs past the stored bytes into the directory
  slice(kBlob + 4 * kMiB, 10);   // starts past the end of the archive
  slice(0xFFFFF000u, 2 * kMiB);  // a negative position
  slice(1, kBlob - 2);

  const auto x = ExtractAndCheck(BuildArchive(layout));
  EXPECT_TRUE(x.violations.empty()) << x.Describe();
  EXPECT_EQ(x.entries.size(), layout.entries.size());
  EXPECT_EQ(x.tree.at("blob"), blob);
  EXPECT_EQ(x.tree.at("slices/37"), blob.substr(100, 6 * kMiB));
}

}  // namespace
}  // namespace tamwick::testing
