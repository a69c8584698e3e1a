/*
 * Runs the grep command on small archives built in a temporary folder and compares its exit status
 * and output with fixed text. One shared archive supplies plain text, UTF-16 text, binary data and
 * a file without a hit. The tests together pin down the status: 0 for a hit, 1 for none, and 2 for
 * wrong arguments or an archive that cannot be read properly, even if hits were printed before.
 */
#include <gtest/gtest.h>

#include "tests/cli/cli_run.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

// Writes the low byte of each unit first, so 'K' becomes 4B 00. This matches the FF FE mark that
// the caller puts in front.
std::string Utf16(const std::u16string& text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

ArchivePlan Game() {
  ArchivePlan plan;
  plan.entries = {
      {U16("scripts/knight.txt"), "cost = 5\nthe knight costs 5, knight\nKnights\n"},
      {U16("text/names.txt"), "\xFF\xFE" + Utf16(u"Sir\r\nKnight of\tthe vale\r\n")},
      {U16("units.bin"), std::string("\x00\x01knight\x00\xDE\xAD", 11)},
      {U16("readme.txt"), "nothing here\n"},
  };
  return plan;
}

TEST(TamwickCliGrep, TellsHitsAsGrepDoes) {
  TempDir dir;
  const std::string game = dir / "Game.rwd";
  const std::string other = dir / "Other.rwd";
  WriteFile(game, BuildArchive(Game()));
  ArchivePlan small;
  small.entries = {{U16("a\u202Eb.txt"), "a knight\n"}};
  WriteFile(other, BuildArchive(small));
  // A line with two hits is printed and counted once. Without -i "Knights" is missed, and -w drops
  // it again. A tab and U+202E come out as escapes, and with two archives each line starts with
  // the archive's path.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } kCases[] = {
      {{"grep", "knight", game},
       0,
       "scripts/knight.txt:2:the knight costs 5, knight\nunits.bin:@2\n"},
      {{"grep", "-i", "knight", game},
       0,
       "scripts/knight.txt:2:the knight costs 5, knight\nscripts/knight.txt:3:Knights\n"
       "text/names.txt:2:Knight of\\x09the vale\nunits.bin:@2\n"},
      {{"grep", "-i", "-w", "KNIGHT", game},
       0,
       "scripts/knight.txt:2:the knight costs 5, knight\ntext/names.txt:2:Knight of\\x09the "
       "vale\nunits.bin:@2\n"},
      {{"grep", "-l", "-i", "knight", game}, 0, "scripts/knight.txt\ntext/names.txt\nunits.bin\n"},
      {{"grep", "--count", "knight", game},
       0,
       "scripts/knight.txt:1\ntext/names.txt:0\nunits.bin:1\nreadme.txt:0\n"},
      {{"grep", "--hex", "DE ad", game}, 0, "units.bin:@9\n"},
      {{"grep", "--include=*.txt", "--exclude=text", "-i", "knight", game},
       0,
       "scripts/knight.txt:2:the knight costs 5, knight\nscripts/knight.txt:3:Knights\n"},
      {{"grep", "-l", "knight", game, other},
       0,
       game + ":scripts/knight.txt\n" + game + ":units.bin\n" + other + ":a\\u202Eb.txt\n"},
      {{"grep", "dragon", game, other}, 1, ""},
      {{"grep", "--", "-5", game}, 1, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(TamwickCliGrep, SaysWhatItCouldNotSearch) {
  TempDir dir;
  ArchivePlan plan;
  plan.entries = {{U16("../evil.txt"), "knight"}, {U16("ok.txt"), "knight\n"}};
  const std::string path = dir / "Bad.rwd";
  WriteFile(path, BuildArchive(plan));
  CliRun r = Cli({"grep", "knight", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ok.txt:1:knight\n");
  EXPECT_EQ(r.err, path +
                       ": entry 1 \"../evil.txt\": not searched: unsafe name: the name leads out "
                       "of the target folder\n");

  // Entries that can still be read are searched and their hits printed, but the damage decides the
  // status.
  plan.entryCount = 1000;  // more than the directory holds
  WriteFile(path, BuildArchive(plan));
  r = Cli({"grep", "knight", path});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "ok.txt:1:knight\n");
  EXPECT_NE(r.err.find(path + ": malformed archive: "), std::string::npos) << r.err;

  WriteFile(path, "not an archive");
  r = Cli({"grep", "knight", path});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, path + ": not a TGCK archive\n");
}

// No x.rwd is created, so these errors must come from the arguments alone.
TEST(TamwickCliGrep, AUsageErrorEndsWithTwo) {
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } kCases[] = {
      {{"grep", "knight"}, "grep takes a text and one or more archives"},
      {{"grep", "", "x.rwd"}, "an empty search text"},
      {{"grep", "--hex", "d", "x.rwd"}, "'d' is not hex: two digits (0-9, a-f) a byte"},
      {{"grep", "-l", "-c", "x", "x.rwd"},
       "--files-with-matches and --count cannot be used together"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tamwick-cli: " + c.problem + "\nTry 'tamwick-cli --help'.\n");
  }
}

}  // namespace
}  // namespace tamwick::testing
