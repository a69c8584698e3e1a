// One archive cut at every length. Each cut must be handled cleanly: a report instead of a crash,
// and below the target only bytes the cut archive holds (see tests/support/extraction_check.h).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/extraction_check.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

struct Stored {
  const char* name;
  const char* path;  // where it lands below the target
  std::string bytes;
};

const std::vector<Stored>& Entries() {
  static const std::vector<Stored> entries = {
      {"readme.txt", "readme.txt", "read me first"},
      {"maps/one.map", "maps/one.map", std::string(40, '1')},
      {"maps\\two.map", "maps/two.map", std::string(25, '2')},
      {"empty", "empty", ""},
      {"sounds/deep/three.wav", "sounds/deep/three.wav", "three three three"}};
  return entries;
}

ArchivePlan SweepArchive() {
  ArchivePlan layout;
  for (const auto& e : Entries()) layout.entries.push_back({U16(e.name), e.bytes});
  layout.junk = true;
  return layout;
}

TEST(Truncation, EveryCutOfAnArchiveIsHandledCleanly) {
  const std::string image = BuildArchive(SweepArchive());
  const auto whole = ExtractAndCheck(image);
  ASSERT_TRUE(whole.violations.empty()) << whole.Describe();
  ASSERT_EQ(whole.summary.written, 5);

  int reported = 0;
  for (std::size_t n = 0; n < image.size(); ++n) {
    const auto cut = ExtractAndCheck(image.substr(0, n));
    EXPECT_TRUE(cut.violations.empty()) << "cut at " << n << " of " << image.size() << ":\n"
                                        << cut.Describe();
    reported += cut.badArchive || cut.summary.failures > 0;
  }
  // The trailer goes first, so a cut archive is read through whatever bytes now end it; most
  // cuts must then be found out, not merely survived.
  EXPECT_GT(reported, static_cast<int>(image.size() * 9 / 10));
}

// The body cut short while the trailer survives: the directory breaks off, or stored files reach
// past the end. A cut loses only what it cuts: every entry whose record and bytes lie wholly
// before the cut still comes out complete.
TEST(Truncation, ACutBodyLosesOnlyTheEntriesItCuts) {
  for (const bool directoryFirst : {false, true}) {
    SCOPED_TRACE(directoryFirst ? "directory before the files" : "directory after the files");
    ArchivePlan layout = SweepArchive();
    if (directoryFirst) layout.directoryOffset = 0;
    const std::string image = BuildArchive(layout);
    const std::string trailer = image.substr(image.size() - 288);
    const std::string body = image.substr(0, image.size() - 288);

    // Where each entry's directory record and stored bytes end. The data area starts right
    // behind the header; the directory lies before or after the stored files.
    std::size_t directorySize = 4;
    std::size_t filesSize = 0;
    for (const auto& e : Entries()) {
      directorySize += 2 + 2 * std::strlen(e.name) + 24;
      filesSize += e.bytes.size();
    }
    const std::size_t directoryStart = directoryFirst ? 12 : 12 + filesSize;
    std::size_t record = directoryStart + 4;
    std::size_t data = directoryFirst ? 12 + directorySize : 12;
    std::vector<std::size_t> wholeBefore;
    for (const auto& e : Entries()) {
      record += 2 + 2 * std::strlen(e.name) + 24;
      ASSERT_EQ(body.substr(data, e.bytes.size()), e.bytes) << e.name;
      data += e.bytes.size();
      wholeBefore.push_back(std::max(record, data));
    }
    ASSERT_EQ(std::max(record, data), body.size());

    for (std::size_t n = 0; n <= body.size(); ++n) {
      const auto cut = ExtractAndCheck(body.substr(0, n) + trailer);
      ASSERT_TRUE(cut.violations.empty()) << "cut at " << n << ":\n" << cut.Describe();
      for (std::size_t i = 0; i < Entries().size(); ++i) {
        if (wholeBefore[i] > n) continue;
        const Stored& e = Entries()[i];
        const auto it = cut.tree.find(e.path);
        EXPECT_TRUE(it != cut.tree.end() && it->second == e.bytes)
            << "cut at " << n << " lost " << e.path;
      }
    }
  }
}

}  // namespace
}  // namespace tamwick::testing
