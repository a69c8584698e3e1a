// How stored names become levels below the target, under both rule sets on every host: the
// Windows rules refuse what Windows would read as a drive, a share, a device, a stream or a name
// it would change, and the POSIX rules take those very names as plain names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/tgck/entry_name.h"

namespace tamwick::testing {
namespace {

using Levels = std::vector<std::string_view>;

// One stored name and the verdict each rule set must give it. A name gets a single verdict, so
// where several reasons apply the case also fixes which of them wins.
struct NameCase {
  const char* name;
  NameVerdict posix;
  NameVerdict windows;
};

constexpr NameVerdict kOk = NameVerdict::kOk;

TEST(SplitEntryName, RefusesWhatEachSystemWouldMisread) {
  // Several cases pin the order of the checks. A parent level wins over a drive ("C:/../x") and
  // over a folder ("../up/"), and a reserved name wins over a folder. Under the Windows rules a
  // drive or a device also wins over a folder ("C:/folder/", "con/"), a share prefix over the '?'
  // and ':' after it, and a trailing dot over a device ("con."). A drive counts only at the very
  // start and with a letter, so "/C:x" and "1:x" are streams.
  const NameCase cases[] = {
      // Alike under both rule sets.
      {"maps/a.txt", kOk, kOk},
      {"maps\\deep\\b.txt", kOk, kOk},
      {"/lead/slash", kOk, kOk},
      {"...x", kOk, kOk},
      {"con-tract.txt", kOk, kOk},
      {"com10", kOk, kOk},
      {"lpt0", kOk, kOk},
      {"nully", kOk, kOk},
      {"COM\u2074", kOk, kOk},  // superscript four: not a device
      {"..", NameVerdict::kParentLevel, NameVerdict::kParentLevel},
      {"..\\x", NameVerdict::kParentLevel, NameVerdict::kParentLevel},
      {"C:/../x", NameVerdict::kParentLevel, NameVerdict::kParentLevel},
      {"", NameVerdict::kEmpty, NameVerdict::kEmpty},
      {"//", NameVerdict::kEmpty, NameVerdict::kEmpty},
      {"folder/", NameVerdict::kFolder, NameVerdict::kFolder},
      {"maps\\empty\\", NameVerdict::kFolder, NameVerdict::kFolder},
      {"../up/", NameVerdict::kParentLevel, NameVerdict::kParentLevel},
      // Our unfinished files' names, in any letter case, at any level.
      {".tamwick-12-3.part", NameVerdict::kReserved, NameVerdict::kReserved},
      {".TAMWICK-1-2.PART", NameVerdict::kReserved, NameVerdict::kReserved},
      {"x/.Tamwick-1-2.Part", NameVerdict::kReserved, NameVerdict::kReserved},
      {".tamwick-1-2.part/inside.txt", NameVerdict::kReserved, NameVerdict::kReserved},
      {"a\\.tamwick-.part\\b", NameVerdict::kReserved, NameVerdict::kReserved},
      {".tamwick-1-2.part/", NameVerdict::kReserved, NameVerdict::kReserved},
      {".tamwick-1-2.partial", kOk, kOk},
      {"tamwick-1-2.part", kOk, kOk},
      // Drives and shares, and device paths.
      {"C:x", kOk, NameVerdict::kDrive},
      {"C:\\x", kOk, NameVerdict::kDrive},
      {"z:/x", kOk, NameVerdict::kDrive},
      {"C:", kOk, NameVerdict::kDrive},
      {"C:/folder/", NameVerdict::kFolder, NameVerdict::kDrive},
      {"\\\\server\\share\\x", kOk, NameVerdict::kSharePrefix},
      {"//server/share/x", kOk, NameVerdict::kSharePrefix},
      {"\\\\?\\C:\\x", kOk, NameVerdict::kSharePrefix},
      {"\\\\.\\x", kOk, NameVerdict::kSharePrefix},
      {"\\/x", kOk, NameVerdict::kSharePrefix},
      // A colon anywhere else names a stream.
      {"a:b", kOk, NameVerdict::kDrive},  // drive A: to Windows
      {"ab:c", kOk, NameVerdict::kStream},
      {"dir/file.txt:hidden", kOk, NameVerdict::kStream},
      {"1:x", kOk, NameVerdict::kStream},
      {"/C:x", kOk, NameVerdict::kStream},
      // Devices as any level, in any case, with any extension.
      {"con", kOk, NameVerdict::kDeviceName},
      {"con/", NameVerdict::kFolder, NameVerdict::kDeviceName},
      {"NUL.txt", kOk, NameVerdict::kDeviceName},
      {"nul.tar.gz", kOk, NameVerdict::kDeviceName},
      {"Prn", kOk, NameVerdict::kDeviceName},
      {"aux/readme.txt", kOk, NameVerdict::kDeviceName},
      {"maps/com1.dat", kOk, NameVerdict::kDeviceName},
      {"COM9", kOk, NameVerdict::kDeviceName},
      {"lpt1", kOk, NameVerdict::kDeviceName},
      {"lpt9", kOk, NameVerdict::kDeviceName},
      {"com\u00B9", kOk, NameVerdict::kDeviceName},
      {"LPT\u00B2.log", kOk, NameVerdict::kDeviceName},
      {"lpt\u00B3", kOk, NameVerdict::kDeviceName},
      {"CONIN$", kOk, NameVerdict::kDeviceName},
      {"conout$.txt", kOk, NameVerdict::kDeviceName},
      {"nul .txt", kOk, NameVerdict::kDeviceName},
      // Names Windows would cut short.
      {"trail.", kOk, NameVerdict::kTrailingDot},
      {"trail ", kOk, NameVerdict::kTrailingDot},
      {"dir./x", kOk, NameVerdict::kTrailingDot},
      {"dir./", NameVerdict::kFolder, NameVerdict::kTrailingDot},
      {"...", kOk, NameVerdict::kTrailingDot},
      {" ", kOk, NameVerdict::kTrailingDot},
      {"con.", kOk, NameVerdict::kTrailingDot},
      // Characters Windows does not allow.
      {"a<b", kOk, NameVerdict::kForbiddenCharacter},
      {"a>b", kOk, NameVerdict::kForbiddenCharacter},
      {"say\"hi\"", kOk, NameVerdict::kForbiddenCharacter},
      {"a|b", kOk, NameVerdict::kForbiddenCharacter},
      {"what?", kOk, NameVerdict::kForbiddenCharacter},
      {"dir/*.txt", kOk, NameVerdict::kForbiddenCharacter},
      {"tab\there", kOk, NameVerdict::kForbiddenCharacter},
      {"\x01", kOk, NameVerdict::kForbiddenCharacter},
      {"unit\x1fsep", kOk, NameVerdict::kForbiddenCharacter},
      {"del\x7f", kOk, kOk},
  };
  // Reused for all the calls and not looked at: this test compares verdicts only, and the next one
  // compares the levels.
  Levels levels;
  for (const auto& c : cases) {
    // PrintToString quotes and escapes the name, so the empty one and those with control
    // characters can be read in a failure. The std::string is needed because a bare char pointer
    // would be printed with its address.
    SCOPED_TRACE(::testing::PrintToString(std::string(c.name)));
    EXPECT_EQ(SplitEntryName(c.name, levels, kPosixRules), c.posix);
    EXPECT_EQ(SplitEntryName(c.name, levels, kWindowsRules), c.windows);
  }
}

TEST(SplitEntryName, AcceptedNamesGiveTheSameLevelsUnderBothRuleSets) {
  const struct {
    const char* name;
    // Levels holds views, not copies. These point into string literals, which live as long as the
    // program.
    Levels levels;
  } cases[] = {
      {"top.txt", {"top.txt"}},
      {"maps\\deep/b.txt", {"maps", "deep", "b.txt"}},
      {"/lead//./slash", {"lead", "slash"}},
      {"données/名前.txt", {"données", "名前.txt"}},
  };
  // Both separators split a name, even mixed in one. Empty levels and "." are dropped, so
  // "/lead//./slash" gives just "lead" and "slash", and letters beyond ASCII come through
  // unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const PathRules* rules : {&kPosixRules, &kWindowsRules}) {
      // A fresh list for each rule set, so that levels left by the first call cannot pass for the
      // result of the second.
      Levels levels;
      // ASSERT leaves the test at a wrong verdict, before the levels of a name that was not
      // accepted are compared.
      ASSERT_EQ(SplitEntryName(c.name, levels, *rules), kOk);
      EXPECT_EQ(levels, c.levels);
    }
  }
}

TEST(SplitEntryName, EveryRefusalHasItsOwnReason) {
  // kOk and kFolder are left out, as they are not refusals. The list is kept by hand: a new
  // refusal is tested only once it is added here.
  const NameVerdict refusals[] = {
      NameVerdict::kEmpty,      NameVerdict::kParentLevel, NameVerdict::kReserved,
      NameVerdict::kDrive,      NameVerdict::kSharePrefix, NameVerdict::kStream,
      NameVerdict::kDeviceName, NameVerdict::kTrailingDot, NameVerdict::kForbiddenCharacter,
  };
  std::vector<std::string> reasons;
  for (NameVerdict verdict : refusals) {
    const std::string reason = RefusalReason(verdict);
    EXPECT_FALSE(reason.empty());
    // Each reason is compared with those before it and only then added; added first, it would find
    // itself and the count would be 1. This way every pair is compared once, and a shared text
    // fails at the later verdict.
    EXPECT_EQ(std::count(reasons.begin(), reasons.end(), reason), 0) << reason;
    reasons.push_back(reason);
  }
}

}  // namespace
}  // namespace tamwick::testing
