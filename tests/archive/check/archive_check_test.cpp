/*
 * Builds small archives with known contents, writes them to a temporary folder, runs CheckArchive
 * over them and compares what it found with the expected text. Findings are first turned into
 * pairs of a severity and a message, so whole lists can be compared at once, order included. A
 * file that cannot be taken as an archive is told through `unusable` instead, and the last test
 * covers that route.
 */
#include "archive/check/archive_check.h"

#include <gtest/gtest.h>

#include "sysutils/paths.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

struct Told {
  bool problem;
  std::string text;
  // Lets EXPECT_EQ compare whole vectors, so a missing, extra or reordered finding fails the row.
  bool operator==(const Told&) const = default;
};

// GoogleTest prints a failed comparison through this operator; without it the values would show up
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const Told& told) {
  return out << (told.problem ? "problem: " : "note: ") << told.text;
}

std::vector<Told> ToldOf(const ArchiveCheck& check) {
  std::vector<Told> told;
  for (const CheckFinding& finding : check.findings) {
    told.push_back({finding.Problem(), finding.Text()});
  }
  return told;
}

TEST(CheckArchive, TellsEachProblemWithItsEntry) {
  TempDir dir;
  // The note on how a name is unpacked shows the host's own path, so the expected text has to use
  // the host's separator.
  const std::string sep(1, kHostRules.separator);
  const struct {
    std::string what;
    std::vector<BuilderEntry> entries;
    std::optional<std::int32_t> entryCount;
    bool caseInsensitive;
    std::vector<Told> told;
  } kArchives[] = {
      {"a whole archive", {{U16("a/b.txt"), "b"}, {U16("empty/"), ""}}, {}, false, {}},
      {"an unsafe name and a line break in it",
       {{U16("ok.txt"), "x"}, {U16("../evil\n.txt"), "e"}},
       {},
       false,
       {{true,
         "entry 2 \"../evil\\x0A.txt\": unsafe name: the name leads out of the target folder"}}},
      {"a name with a leading separator",
       {{U16("/etc/x"), "x"}},
       {},
       false,
       {{false, "entry 1 \"/etc/x\": unpacked as etc" + sep + "x"}}},
      {"two names alike but for letter case",
       {{U16("Maps/A.txt"), "1"}, {U16("maps/a.TXT"), "2"}, {U16("Maps/A.txt"), "3"}},
       {},
       true,
       {{true, "Case clash: entry 1 \"Maps/A.txt\" and entry 2 \"maps/a.TXT\""},
        {false, "Duplicate name: entry 3 \"Maps/A.txt\" repeats entry 1 \"Maps/A.txt\""}}},
      {"a repeated path, in either separator: no problem",
       {{U16("dup.txt"), "1"}, {U16("a\\b"), "2"}, {U16("dup.txt"), "3"}, {U16("a/b"), "4"}},
       {},
       false,
       {{false, "Duplicate name: entry 3 \"dup.txt\" repeats entry 1 \"dup.txt\""},
        {false, "Duplicate name: entry 4 \"a/b\" repeats entry 2 \"a\\b\""}}},
      {"the same names where letter case counts",
       {{U16("Maps/A.txt"), "1"}, {U16("maps/a.TXT"), "2"}},
       {},
       false,
       {}},
  };
  // The clash row shows how the severities split: entry 2 differs from entry 1 only in letter
  // case, which is a problem, while entry 3 repeats entry 1 to the letter, which is only a note.
  // The last row has the same first two names with letter case counting, and expects nothing.
  for (const auto& archive : kArchives) {
    ArchivePlan layout;
    layout.entries = archive.entries;
    layout.entryCount = archive.entryCount;
    WriteFile(dir / "a.rwd", BuildArchive(layout));
    const ArchiveCheck check = CheckArchive(dir / "a.rwd", archive.caseInsensitive);
    EXPECT_EQ(check.unusable, "") << archive.what;
    EXPECT_EQ(ToldOf(check), archive.told) << archive.what;
    // Notes alone leave an archive whole; one problem is enough to make it not whole.
    EXPECT_EQ(check.Whole(), check.problems() == 0) << archive.what;
    EXPECT_EQ(check.entries, static_cast<std::int32_t>(archive.entries.size())) << archive.what;
  }
}

TEST(CheckArchive, TellsBytesTheArchiveDoesNotHoldAndWhereTheDirectoryBreaks) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("cut.bin"), "abc"}, {U16("far.bin"), "x"}};
  // Only the directory's claim grows: three bytes are stored, yet 1048576 are promised.
  layout.entries[0].dataSize = 1u << 20;
  layout.entries[1].dataOffset = 1u << 30;
  // The directory holds two entries but announces 100, so reading it breaks after the second; that
  // finding has to come last.
  layout.entryCount = 100;
  const std::string archive = BuildArchive(layout);
  WriteFile(dir / "a.rwd", archive);
  const ArchiveCheck check = CheckArchive(dir / "a.rwd", false);
  // Stops the test here if findings are missing, since the lines below index into the list.
  ASSERT_GE(check.findings.size(), 3u);
  // The data area starts at byte 12, so what is left for this entry is everything after that. The
  // next message adds the same 12 to the stored offset.
  EXPECT_EQ(check.findings[0].Text(), "entry 1 \"cut.bin\": the archive holds " +
                                          std::to_string(archive.size() - 12) + " of its " +
                                          std::to_string(1u << 20) + " bytes");
  EXPECT_EQ(check.findings[1].Text(), "entry 2 \"far.bin\": its 1 bytes at " +
                                          std::to_string(12 + (1u << 30)) +
                                          " lie outside the archive");
  EXPECT_EQ(check.findings.back().kind, CheckFinding::Kind::kMalformed);
  EXPECT_FALSE(check.Whole());
}

TEST(CheckArchive, TellsAnArchiveThatCannotBeRead) {
  TempDir dir;
  // Longer than a header, so it is the fourth letter of the signature that rules it out and not
  // the length.
  WriteFile(dir / "not.rwd", "TGCX and more bytes than a header");
  EXPECT_EQ(CheckArchive(dir / "not.rwd", false).unusable, "not a TGCK archive");
  EXPECT_FALSE(CheckArchive(dir / "not.rwd", false).Whole());
  // Finding the text at position 0 makes this a test of the prefix; what follows it is left open.
  EXPECT_EQ(CheckArchive(dir / "missing.rwd", false).unusable.rfind("cannot open: ", 0), 0u);
}

}  // namespace
}  // namespace tamwick::testing
