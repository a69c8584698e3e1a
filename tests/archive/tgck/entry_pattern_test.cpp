#include "archive/tgck/entry_pattern.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sysutils/paths.h"
#include "tests/archive/host_recorder.h"
#include "tests/support/tgck_builder.h"

namespace tamwick::testing {
namespace {

TEST(EntryPattern, MatchesWholeStoredNamesAsShellGlobsDo) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      // Exact names, and the whole name only.
      {"readme.txt", "readme.txt", true},
      {"readme.txt", "readme.txt.bak", false},
      {"readme", "readme.txt", false},
      {"", "readme.txt", false},
      // '*' and '?' reach across folder levels.
      {"*.wav", "sounds/intro.wav", true},
      {"*.wav", "sounds/intro.wave", false},
      {"maps/*", "maps/a/b/c.map", true},
      {"maps?one.map", "maps/one.map", true},
      {"m*p", "maps/deep/one.map", true},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"*", "", true},
      // Sets, ranges and their negation; an unclosed '[' is itself.
      {"file[0-2].dat", "file1.dat", true},
      {"file[0-2].dat", "file3.dat", false},
      {"file[!0-2].dat", "file3.dat", true},
      {"file[^0-2].dat", "file1.dat", false},
      {"file[]x].dat", "file].dat", true},
      {"file[.dat", "file[.dat", true},
      {"file[.dat", "filex.dat", false},
      {"x[!*", "x[!yz", true},
      {"[a-]", "-", true},
      {"[]-a]", "_", true},  // a range from ']' to 'a'
      {"[!]]", "]", false},
      // Either separator, in the name and in the pattern.
      {"maps/one.map", "maps\\one.map", true},
      {"maps\\*", "maps/one.map", true},
      // Letters in either case: ASCII and beyond.
      {"MAPS/*.MAP", "maps/One.map", true},
      {"[A-C]*", "beta.txt", true},
      {"ÄRGER.TXT", "ärger.txt", true},
      {"ΚΑΡΤΑ", "κάρτα", false},  // a different letter (accented), not a different case
      {"ΚΑΡΤΑ", "καρτα", true},
      {"ДАННЫЕ/*", "данные/файл", true},
      {"straße", "STRASSE", false},  // simple folding only: ß stays one letter
      {"Ｆｉｌｅ", "ｆｉｌｅ", true},
      // A folder picks what is below it, with or without its trailing separator.
      {"maps", "maps/one.map", true},
      {"maps/", "maps\\deep\\one.map", true},
      {"maps", "maps2/one.map", false},
      {"ma?s", "maps/one.map", true},
      {"maps/one.map", "maps/one.map/inner", true},
      // A name equal to the pattern is picked, whatever the pattern's special characters.
      {"a[1].txt", "a[1].txt", true},
      {"a[1].txt", "a1.txt", true},
      {"what?.txt", "what?.txt", true},
      // Bytes that are not UTF-8 match themselves and nothing else.
      {"\xff*",
       "\xff"
       "rest",
       true},
      {"?", "\xff", true},
      {"\xff", "\xfe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
    EXPECT_EQ(EntryPattern(c.pattern).Matches(c.name), c.matches);
  }
}

std::string Repeat(std::string_view part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

// Patterns that made a backtracking matcher rescan: many stars, many '[' that no ']' closes,
// long runs of sets, names of many folder levels. Each match answers right and costs at most two
// steps per pair of a pattern character and a name character.
TEST(EntryPattern, NoPatternCostsMoreThanItsLengthTimesTheName) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const std::string unclosed = "*" + Repeat("[", 300) + "x";
  const Case cases[] = {
      {unclosed, Repeat("z", 3000), false},
      {unclosed, Repeat("z", 1000) + Repeat("[", 300) + "x", true},
      {unclosed + "]", Repeat("z", 2000) + "x", true},  // now one set of '[' and 'x
      {"*[!" + Repeat("[", 300), Repeat("z", 2000), false},
      {Repeat("*a", 100) + "b", Repeat("a", 3000), false},
      {Repeat("*a", 100), Repeat("a", 3000), true},
      {Repeat("?*", 200), Repeat("x", 199), false},
      {Repeat("?*", 200), Repeat("x", 200), true},
      {Repeat("[a-y]", 300) + "*z", Repeat("b", 5000), false},
      {Repeat("[[]", 200), Repeat("[", 200), true},
      {"*[" + Repeat("abcdefghij", 50) + "]", Repeat("z", 2000) + "j", true},
      {Repeat("*[!a]", 100) + "a", Repeat("b", 3000), false},
      {"*x", Repeat("a/", 3000) + "b", false},
      {"*/b", Repeat("a/", 3000) + "b/c", true},
      {Repeat("?", 99), Repeat("a/", 3000), true},  // the folder "a/a/.../a" above it
      {Repeat("a", 2000) + "b", Repeat("a", 5000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 40) + "... against " + c.name.substr(0, 40) + "...");
    std::size_t steps = 0;
    EXPECT_EQ(EntryPattern(c.pattern).Matches(c.name, &steps), c.matches);
    EXPECT_LE(steps, 2 * (c.pattern.size() + 1) * (c.name.size() + 1));
  }
}

TEST(EntryPattern, FoldsTheCasesOfCommonAlphabets) {
  const std::pair<char32_t, char32_t> pairs[] = {
      {U'Q', U'q'},     {0x00C9, 0x00E9}, {0x0178, 0x00FF}, {0x0100, 0x0101}, {0x0141, 0x0142},
      {0x017D, 0x017E}, {0x0394, 0x03B4}, {0x03A3, 0x03C3}, {0x03C2, 0x03C3}, {0x0401, 0x0451},
      {0x042F, 0x044F}, {0x0462, 0x0463}, {0x0531, 0x0561}, {0x1E9E, 0x00DF}, {0xFF3A, 0xFF5A},
  };
  for (const auto& [upper, lower] : pairs) {
    EXPECT_EQ(FoldCase(upper), lower) << std::hex << static_cast<std::uint32_t>(upper);
    EXPECT_EQ(FoldCase(lower), lower) << std::hex << static_cast<std::uint32_t>(lower);
  }
  for (char32_t same : {U'1', U'/', char32_t{0x00D7}, char32_t{0x4E2D}, char32_t{0x1F600}}) {
    EXPECT_EQ(FoldCase(same), same);
  }
}

TEST(PatternSelection, ExcludesWinAndIncludesThatFoundNothingAreKept) {
  PatternSelection selection({"maps/*", "sounds/intro.wav", "nothing*"}, {"*.bak"});
  struct Case {
    const char* name;
    bool selected;
  };
  const Case cases[] = {
      {"maps/one.map", true},      {"maps/one.map.bak", false}, {"SOUNDS\\INTRO.WAV", true},
      {"sounds/other.wav", false}, {"readme.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(selection.Selects(c.name), c.selected) << c.name;
  EXPECT_EQ(selection.UnmatchedIncludes(), std::vector<std::string>{"nothing*"});

  // An include that found only excluded names did find them.
  PatternSelection shadowed({"a.bak"}, {"*.bak"});
  EXPECT_FALSE(shadowed.Selects("a.bak"));
  EXPECT_TRUE(shadowed.UnmatchedIncludes().empty());

  // Without includes everything not excluded is picked, and nothing is missing.
  PatternSelection onlyExcludes({}, {"maps"});
  EXPECT_TRUE(onlyExcludes.Selects("readme.txt"));
  EXPECT_FALSE(onlyExcludes.Selects("maps/one.map"));
  EXPECT_TRUE(onlyExcludes.UnmatchedIncludes().empty());
}

// A front-end that also records what became of each entry.
class OutcomeRecorder : public HostRecorder {
 public:
  void EntryWritten(const EntryInHand& entry, bool replaced) override {
    calls.push_back((replaced ? "replaced " : "written ") + std::string(entry.name) + " #" +
                    std::to_string(entry.index));
  }
  void EntryKept(const EntryInHand& entry) override {
    calls.push_back("kept " + std::string(entry.name));
  }
};

// The engine visits only what the selection picks: the range is their number, and an entry
// passed over makes no folder, asks nothing and is no progress step.
TEST(ExtractArchive, ASelectionVisitsOnlyThePickedEntries) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("maps/one.map"), "1"},
                    {U16("sounds/intro.wav"), "w"},
                    {U16("maps\\two.map"), "2"},
                    {U16("../outside.txt"), "x"},
                    {U16("readme.txt"), "r"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  std::filesystem::create_directories(dir.path() / "Data");
  WriteFile(dir / "Data/readme.txt", "mine");

  OutcomeRecorder host;
  host.answers = {OverwriteAnswer::kNo};
  PatternSelection selection({"MAPS", "readme.txt"}, {"*two*"});
  const ExtractSummary summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", host, selection);
  const std::string data = dir / "Data/";
  EXPECT_EQ(host.calls, (std::vector<std::string>{
                            "begin Extracting " + (dir / "Data.rwd") + " to " + data,
                            "range 2",
                            "entry Extracting " + data + ToRuleSeparators("maps/one.map") + " ...",
                            "written maps/one.map #1",
                            "done",
                            "entry Extracting " + data + "readme.txt ...",
                            "ask " + data + "readme.txt",
                            "kept readme.txt",
                            "end",
                        }));
  EXPECT_EQ(summary.entries, 2);
  EXPECT_EQ(summary.visited, 2);
  EXPECT_EQ(summary.outcome, ArchiveOutcome::kCompleted);
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (std::vector<std::pair<std::string, std::string>>{
                                             {"maps/one.map", "1"}, {"readme.txt", "mine"}}));

  // Nothing picked: no folder at all, and a range of none.
  OutcomeRecorder none;
  PatternSelection nothing({"nothing*"}, {});
  const ExtractSummary empty = ExtractArchive(dir / "Data.rwd", dir / "Empty/", none, nothing);
  EXPECT_EQ(empty.entries, 0);
  EXPECT_EQ(none.calls[1], "range 0");
  EXPECT_EQ(none.calls.size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Empty"));
}

TEST(ExtractArchive, TellsWhatBecameOfEachEntry) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("new.txt"), "n"}, {U16("old.txt"), "o"}, {U16("cut.bin"), "cc"}};
  layout.entries[2].dataOffset = static_cast<std::uint32_t>(BuildArchive(layout).size() - 13);
  layout.entries[2].dataSize = 400;
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  std::filesystem::create_directories(dir.path() / "Data");
  WriteFile(dir / "Data/old.txt", "mine");

  OutcomeRecorder host;
  ExtractArchive(dir / "Data.rwd", dir / "Data/", host);
  std::vector<std::string> outcomes;
  for (const std::string& call : host.calls) {
    if (call.starts_with("written") || call.starts_with("replaced") || call.starts_with("kept") ||
        call.starts_with("failure")) {
      outcomes.push_back(call.substr(0, call.find(':')));
    }
  }
  // An incomplete file is in place, as far as the archive holds it, and is reported after.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"written new.txt #1", "replaced old.txt #2",
                                                "written cut.bin #3", "failure Incomplete"}));
}

}  // namespace
}  // namespace tamwick::testing
