/*
 * Table-driven tests that run path helpers on plain strings under three rule sets: backslash
 * paths, slash paths, and backslash paths holding double-byte text. Each table row carries its
 * rule set along with its input and expected output, so one loop can check the same helper under
 * different separators. The paths are only text here, and no test creates or opens a file. The
 * tests share nothing but constants, so they can run in any order.
 */
#include "sysutils/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace tamwick {
namespace {

// Shift-JIS: the second byte of a double-byte character may be 0x5C ('\'), as in 表 (95 5C).
bool ShiftJisLeadByte(unsigned char c) {
  // The gap from 0xA0 to 0xDF matters: half-width katakana there are single bytes, and treating
  // one as a lead byte would swallow a separator that follows it.
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr PathRules kShiftJisRules{'\\', true, ShiftJisLeadByte};

// Copied by value into the table rows. The rules pointer does not own its target, which must be a
// namespace-scope object that outlives the rows.
struct RuleSet {
  const char* name;
  const PathRules* rules;
};
const RuleSet kWindows{"windows", &kWindowsRules};
const RuleSet kPosix{"posix", &kPosixRules};
const RuleSet kShiftJis{"shift-jis", &kShiftJisRules};

struct SplitCase {
  RuleSet rules;
  std::string path, folder, name, base, drive;
};

TEST(Paths, SplitsAPathIntoFolderNameBaseAndDrive) {
  const std::vector<SplitCase> cases = {
      {kWindows, R"(C:\Games\Kohan2\Data.rwd)", R"(C:\Games\Kohan2\)", "Data.rwd", "Data", "C:"},
      {kWindows, "C:Data.rwd", "C:", "Data.rwd", "Data", "C:"},
      {kWindows, R"(\\srv\share\dir\a.b.c)", R"(\\srv\share\dir\)", "a.b.c", "a.b",
       R"(\\srv\share)"},
      {kWindows, R"(\\srv\share)", R"(\\srv\)", "share", "share", R"(\\srv\share)"},
      {kWindows, R"(\\srv\)", R"(\\srv\)", "", "", R"(\\srv)"},
      {kWindows, R"(\root.d\x)", R"(\root.d\)", "x", "x", ""},
      {kWindows, R"(My.Games\Data)", R"(My.Games\)", "Data", "Data", ""},
      {kWindows, ".rwd", "", ".rwd", "", ""},
      {kWindows, "a/b.txt", "", "a/b.txt", "a/b", ""},
      {kWindows, "", "", "", "", ""},
      {kPosix, "/games/k2/Data.rwd", "/games/k2/", "Data.rwd", "Data", ""},
      {kPosix, "/my.games/Data", "/my.games/", "Data", "Data", ""},
      {kPosix, "rel/x.tar.gz", "rel/", "x.tar.gz", "x.tar", ""},
      {kPosix, R"(C:\Games\Data.rwd)", "", R"(C:\Games\Data.rwd)", R"(C:\Games\Data)", ""},
      {kPosix, "/", "/", "", "", ""},
      // A 0x5C that completes a double-byte character is a letter, not a separator.
      {kShiftJis, "C:\\dir\\\x95\\", "C:\\dir\\", "\x95\\", "\x95\\", "C:"},
      {kShiftJis, "C:\\d\\x.\x95\\", "C:\\d\\", "x.\x95\\", "x", "C:"},
      // 0x95 0x95 is one character, so the 0x5C after it is a separator: only a forward scan
      // can tell.
      {kShiftJis, "\x95\x95\\a", "\x95\x95\\", "a", "a", ""},
  };
  for (const SplitCase& c : cases) {
    // EXPECT_EQ does not stop the loop, so this trace is what ties a failure to its row.
    SCOPED_TRACE(std::string(c.rules.name) + " " + c.path);
    const PathRules& rules = *c.rules.rules;
    EXPECT_EQ(ExtractFilePath(c.path, rules), c.folder);
    EXPECT_EQ(ExtractFileName(c.path, rules), c.name);
    // An empty extension cuts the name at its last dot, so a.b.c leaves a.b and .rwd leaves
    // nothing. Putting folder in the expected value also proves that the cut never touches the
    // folder part.
    EXPECT_EQ(ChangeFileExt(c.path, "", rules), c.folder + c.base);
    EXPECT_EQ(ExtractFileDrive(c.path, rules), c.drive);
  }
}

TEST(Paths, ChangeFileExtReplacesOnlyTheFileNamesExtension) {
  EXPECT_EQ(ChangeFileExt("x.rwd", ".dat", kWindowsRules), "x.dat");
  EXPECT_EQ(ChangeFileExt(R"(C:\a.b\c)", ".txt", kWindowsRules), R"(C:\a.b\c.txt)");
  EXPECT_EQ(ChangeFileExt("/a.b/c", ".txt", kPosixRules), "/a.b/c.txt");
}

TEST(Paths, ParentFolderDropsOneFinalSeparatorOnlyWhereThereIsALevelAbove) {
  const std::vector<std::tuple<RuleSet, std::string, std::string>> cases = {
      {kWindows, R"(C:\Games\)", R"(C:\Games)"},
      {kWindows, R"(\\srv\share\)", R"(\\srv\share)"},
      {kWindows, R"(C:\)", R"(C:\)"},
      {kWindows, R"(\)", R"(\)"},
      {kWindows, "C:", "C:"},
      {kWindows, R"(C:\a\\)", R"(C:\a\\)"},
      {kWindows, R"(C:\Games)", R"(C:\Games)"},
      {kWindows, "", ""},
      {kShiftJis, "C:\\\x95\\\\", "C:\\\x95\\"},
      {kShiftJis, "C:\\\x95\\", "C:\\\x95\\"},
      {kPosix, "/a/b/", "/a/b"},
      {kPosix, "/", "/"},
      {kPosix, "/a//", "/a//"},
      {kPosix, "a:/", "a:"},
  };
  for (const auto& [rules, folder, parent] : cases) {
    SCOPED_TRACE(std::string(rules.name) + " " + folder);
    EXPECT_EQ(ParentFolder(folder, *rules.rules), parent);
  }
}

// Replacement is one for one: \/ becomes two backslashes and is not collapsed. Under the slash
// rules a backslash is an ordinary character and stays.
TEST(Paths, ToRuleSeparatorsTurnsEverySlashIntoTheSeparator) {
  EXPECT_EQ(ToRuleSeparators(R"(C:\T\/maps/a.txt)", kWindowsRules), R"(C:\T\\maps\a.txt)");
  EXPECT_EQ(ToRuleSeparators(R"(/t/a\b/c)", kPosixRules), R"(/t/a\b/c)");
}

// The result keeps letter case and drops only the last extension, so Data.old.rwd gives Data.old.
// An empty base name still gets its separator, which is why .rwd yields a doubled one.
TEST(Paths, TargetFolderIsFolderPartBaseNameAndOneSeparator) {
  const std::vector<std::tuple<RuleSet, std::string, std::string>> cases = {
      {kWindows, R"(C:\Games\Kohan2\Data.rwd)", R"(C:\Games\Kohan2\Data\)"},
      {kWindows, R"(C:\Games\Kohan2\Data.old.rwd)", R"(C:\Games\Kohan2\Data.old\)"},
      {kWindows, R"(C:\Games\Kohan2\DATA.RWD)", R"(C:\Games\Kohan2\DATA\)"},
      {kWindows, R"(C:\My.Games\Data)", R"(C:\My.Games\Data\)"},
      {kWindows, R"(C:\Games\Data.)", R"(C:\Games\Data\)"},
      {kWindows, R"(C:\Games\.rwd)", R"(C:\Games\\)"},
      {kWindows, R"(C:\Data.rwd)", R"(C:\Data\)"},
      {kPosix, "/games/k2/Data.rwd", "/games/k2/Data/"},
      {kPosix, "/games/k2/Data.old.rwd", "/games/k2/Data.old/"},
      {kPosix, "/games/k2/DATA.RWD", "/games/k2/DATA/"},
      {kPosix, "/my.games/Data", "/my.games/Data/"},
      {kPosix, "/games/Data.", "/games/Data/"},
      {kPosix, "/games/.rwd", "/games//"},
      {kPosix, "/Data.rwd", "/Data/"},
      {kPosix, "Data.rwd", "Data/"},
      {kPosix, R"(/games/a\b.rwd)", R"(/games/a\b/)"},
  };
  for (const auto& [rules, archive, target] : cases) {
    SCOPED_TRACE(std::string(rules.name) + " " + archive);
    EXPECT_EQ(TargetFolderOf(archive, *rules.rules), target);
  }
}

}  // namespace
}  // namespace tamwick
