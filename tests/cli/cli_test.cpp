#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/terminal_host.h"
#include "sysutils/paths.h"
#include "tests/archive/host_recorder.h"
#include "tests/cli/cli_run.h"
#include "tests/support/host_errors.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

// Sizes and order matter to the callers: 5 and 8 bytes show up in the listings, and with the data
// area starting at 12 the entries sit at offsets 12 and 17. The second name uses a backslash, so
// extraction has to turn it into a folder on every host.
ArchivePlan Sample() {
  ArchivePlan layout;
  layout.entries = {{U16("readme.txt"), "hello"}, {U16("maps\\one.map"), "12345678"}};
  return layout;
}

TEST(TamwickCli, ListsSizeAndNameOfEveryEntry) {
  TempDir dir;
  auto layout = Sample();
  layout.entries.push_back({U16("bell\a.txt"), ""});
  layout.entries.push_back({U16("a\u2028Done extracting files\u200F"), ""});
  layout.entries.push_back({U16("con\u200Bfig.ini\U000E0041"), ""});
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  const CliRun r = Cli({"list", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0);
  // Control characters, line separators, direction marks and what shows as nothing in a name
  // must not reach the terminal as such.
  EXPECT_EQ(r.out,
            "5\treadme.txt\n8\tmaps\\one.map\n0\tbell\\x07.txt\n"
            "0\ta\\u2028Done extracting files\\u200F\n0\tcon\\u200Bfig.ini\\U000E0041\n");
}

TEST(TamwickCli, ExtractsBesideTheArchiveOrIntoTheGivenFolder) {
  TempDir dir;
  WriteFile(dir / "Data.rwd", BuildArchive(Sample()));
  // With no -o the target is the archive's path without its extension, here the folder Data next
  // to Data.rwd. The log names it with a trailing separator.
  CliRun r = Cli({"extract", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Extracting " + (dir / "Data.rwd") + " to " + (dir / "Data/") +
                       "\nDone extracting files\n");
  EXPECT_EQ(TreeOf(dir.path() / "Data"),
            (std::vector<std::pair<std::string, std::string>>{{"maps/one.map", "12345678"},
                                                              {"readme.txt", "hello"}}));

  // Neither out nor out/deeper exists yet, so the run has to create both levels. With -q even the
  // opening and closing log lines are dropped, while the files are written as usual.
  r = Cli({"extract", "-q", "-o", dir / "out/deeper", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(dir / "out/deeper/readme.txt"), "hello");
}

// The folder -o names is spelled in the host's separators, whichever the user typed.
TEST(TamwickCli, TheOutputFolderIsLoggedInTheHostsSeparators) {
  TempDir dir;
  WriteFile(dir / "Data.rwd", BuildArchive(Sample()));
  // The path is joined by hand with '/' and a doubled slash, so that the log can only match if the
  // folder was normalised to single host separators before it was shown.
  const CliRun r = Cli({"extract", "-o", dir.str() + "/out//deeper", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Extracting " + (dir / "Data.rwd") + " to " + (dir / "out/deeper/") +
                       "\nDone extracting files\n");
  EXPECT_EQ(ReadFile(dir / "out/deeper/readme.txt"), "hello");
#ifdef _WIN32
  // The two separators that start a share's or a long path's prefix are not one doubled.
  const std::string longPath = "\\\\?\\" + (dir / "long");
  const CliRun prefixed = Cli({"extract", "-o", longPath, dir / "Data.rwd"});
  EXPECT_EQ(prefixed.status, 0) << prefixed.err;
  EXPECT_NE(prefixed.out.find(" to " + longPath + "\\\n"), std::string::npos) << prefixed.out;
  EXPECT_EQ(ReadFile(dir / "long/readme.txt"), "hello");
#endif
}

// Names beyond any one code page, in the archive's own path and in its target folder.
TEST(TamwickCli, AnArchiveWhosePathNoCodePageHoldsUnpacksBesideItself) {
  TempDir dir;
  WriteFile(dir / "Data.rwd", BuildArchive(Sample()));
  const std::u8string name = u8"Ελληνικά名前";
  // The rename goes through fs::path built from char8_t text, which is defined as UTF-8 on every
  // host. A plain char string would be read in the current code page on Windows and could not
  // spell this name.
  fs::rename(dir.path() / "Data.rwd", dir.path() / (name + u8".rwd"));
  // Copies the UTF-8 bytes one for one into chars, without conversion, since the command line and
  // the log both carry paths as UTF-8 std::string.
  const std::string utf8(name.begin(), name.end());
  const std::string archive = (dir / "") + utf8 + ".rwd";
  const CliRun r = Cli({"extract", archive});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Extracting " + archive + " to " + (dir / "") + utf8 + kHostRules.separator +
                       "\nDone extracting files\n");
  // Looked up through fs::path and the char8_t name again, so the check does not depend on how a
  // narrow string would be read as a path.
  EXPECT_TRUE(fs::is_regular_file(dir.path() / name / "readme.txt"));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / name / "maps" / "one.map"));
}

TEST(TamwickCli, OverwriteModesAndExitStatus) {
  TempDir dir;
  WriteFile(dir / "Data.rwd", BuildArchive(Sample()));
  // The target folder and one of its files are made beforehand, so that readme.txt collides while
  // maps/one.map does not. The content "mine" tells a kept file from a replaced one.
  fs::create_directories(dir.path() / "Data");
  WriteFile(dir / "Data/readme.txt", "mine");

  // Keeping an existing file is the user's choice, not a failure.
  CliRun r = Cli({"extract", "--overwrite=none", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "Data/readme.txt"), "mine");

  r = Cli({"extract", "--overwrite=all", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "Data/readme.txt"), "hello");

  WriteFile(dir / "Bad.rwd", "PK not an archive at all");
  // The broken archive comes first, so that the closing log line can only come from Data.rwd after
  // it. That archive's files exist by now, but keeping them leaves the status at 0, as the first
  // run above showed for --overwrite=none, so the 1 stands for Bad.rwd.
  r = Cli({"extract", dir / "Bad.rwd", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("This does not appear to be a properly formatted RWD file"),
            std::string::npos);
  EXPECT_NE(r.out.find("Done extracting files"), std::string::npos);  // the batch went on

  auto unsafe = Sample();
  unsafe.entries.push_back({U16("../up.txt"), "x"});
  WriteFile(dir / "Unsafe.rwd", BuildArchive(unsafe));
  // The target is the subfolder u, so "../up.txt" would land at up.txt directly in the temporary
  // folder. That is inside the test's reach, and the last check of this block looks for it there.
  r = Cli({"extract", "-o", dir / "u", dir / "Unsafe.rwd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Refused: " + (dir / "u/") + ToRuleSeparators("../up.txt")),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "up.txt"));

  // Mistakes in the command line give 2, apart from the 1 of a run that failed. x.rwd does not
  // exist, and the result is still 2, so the arguments are judged before any archive is opened.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"extract"}, {"extract", "--overwrite=maybe", "x.rwd"}, {"list"}, {"frobnicate"}}) {
    EXPECT_EQ(Cli(args).status, 2);
  }
}

// The faulty archive stands between two good ones, which shows that checking goes on after a
// problem. Good archives are reported on standard output and problems on standard error, so each
// stream can be compared by itself.
TEST(TamwickCli, TestReportsEveryProblemWithoutWriting) {
  TempDir dir;
  auto layout = Sample();
  layout.entries.push_back({U16("a/../../evil"), "x"});
  layout.entries.push_back({U16("gone"), ""});
  // The directory claims 4 bytes far beyond the end of this small file, although the entry was
  // planned with no data. Sample() already fills entries 1 and 2, so the two bad ones are reported
  // as 3 and 4, counted from 1.
  layout.entries.back().dataOffset = 0x7000000;
  layout.entries.back().dataSize = 4;
  WriteFile(dir / "Odd.rwd", BuildArchive(layout));
  WriteFile(dir / "Data.rwd", BuildArchive(Sample()));
  // An archive with a single entry, for the singular "1 entry" in the report.
  ArchivePlan one;
  one.entries = {{U16("only.txt"), "1"}};
  WriteFile(dir / "One.rwd", BuildArchive(one));
  const CliRun r = Cli({"test", dir / "Data.rwd", dir / "Odd.rwd", dir / "One.rwd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            (dir / "Data.rwd") + ": OK, 2 entries\n" + (dir / "One.rwd") + ": OK, 1 entry\n");
  EXPECT_NE(r.err.find("entry 3 \"a/../../evil\": unsafe name"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("entry 4 \"gone\": its 4 bytes"), std::string::npos) << r.err;
  // Just the three archives written above remain, so testing unpacked nothing, not even the
  // entries that are sound.
  EXPECT_EQ(TreeOf(dir.path()).size(), 3u);
}

// test, list and extract answer one rule for what part of an entry the archive holds, so they
// agree on every boundary: an empty file holds no byte that could be missing.
TEST(TamwickCli, EveryCommandAgreesOnWhatTheArchiveHolds) {
  struct Case {
    const char* what;
    std::uint32_t offset;  // relative to the data area, which starts at 12
    std::uint32_t size;
    bool whole;
  };
  // The archive: header, "abcd" at data offsets 0..3, then the directory and the trailer.
  ArchivePlan probe;
  probe.entries = {{U16("x"), "abcd"}};
  // The data offset that corresponds to the end of the file. Offsets count from position 12, so
  // the whole image size less 12 is the first offset with no byte behind it. The directory and
  // trailer lie before that point and count as bytes the archive holds.
  const auto end = static_cast<std::uint32_t>(BuildArchive(probe).size() - 12);
  // Offsets are added to 12 in 32 bits, so large ones wrap. 0xFFFFFFF4 + 12 comes to 0, and 4
  // bytes from the start of the file are all there. 0xFFFFFF00 + 12 gives 0xFFFFFF0C, which is
  // -244 as a signed position, so no byte of such an entry is held, and only a size of 0 still
  // counts as whole.
  const Case cases[] = {
      {"0 bytes inside", 2, 0, true},
      {"0 bytes at the end", end, 0, true},
      {"0 bytes past the end", end + 100, 0, true},
      {"0 bytes at a wrapped offset", 0xFFFFFF00u, 0, true},
      {"1 byte at the end", end - 1, 1, true},
      {"1 byte past the end", end, 1, false},
      {"reaching past the end", end - 1, 2, false},
      {"at a wrapped, negative position", 0xFFFFFF00u, 4, false},
      {"wrapping round to the start", 0xFFFFFFF4u, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ArchivePlan layout;
    layout.entries = {{U16("x"), "abcd"}};
    // Only the directory's claim changes; the stored "abcd" stays where it is. That lets one
    // archive shape probe each boundary.
    layout.entries[0].dataOffset = c.offset;
    layout.entries[0].dataSize = c.size;
    WriteFile(dir / "Data.rwd", BuildArchive(layout));
    // `end` was measured on the probe archive. The cases hold only if this one has the same
    // length, so a difference stops the test instead of letting it check the wrong boundary.
    ASSERT_EQ(BuildArchive(layout).size() - 12, end);
    const int expected = c.whole ? 0 : 1;
    EXPECT_EQ(Cli({"test", dir / "Data.rwd"}).status, expected);
    EXPECT_EQ(Cli({"list", dir / "Data.rwd"}).status, expected);
    const CliRun extracted = Cli({"extract", "--overwrite=all", dir / "Data.rwd"});
    EXPECT_EQ(extracted.status, expected) << extracted.err;
    // fs::file_size throws when the file is missing, so x has to exist even for entries that are
    // not whole. What tells these apart is its length: with offset end - 1 and size 2 only one
    // byte is there, and the file must not have the claimed size.
    EXPECT_EQ(fs::file_size(dir.path() / "Data/x") == c.size, c.whole);
  }
}

using Paths = std::vector<std::string>;

// Everything below `root`, folders with a trailing '/', sorted: what a run made, files and
// folders alike.
Paths PathsUnder(const fs::path& root) {
  Paths paths;
  // A root that was never made gives the same empty list as an empty folder, so an expectation of
  // {} accepts either.
  if (!fs::exists(root)) return paths;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // generic_string() puts '/' on every host, which lets one expected list serve them all.
    paths.push_back(fs::relative(e.path(), root).generic_string() + (e.is_directory() ? "/" : ""));
  }
  // Directory iteration has no set order. The sort goes by byte value, so upper case comes before
  // lower case and "Maps/" before "maps/"; expected lists have to be written in that order.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Stored files of every kind a selection is tried on: folders in either separator and case,
// duplicates, an unsafe name, bytes that are not text.
ArchivePlan Mixed() {
  // The order of the entries is part of the fixture, because cat writes in directory order. The
  // blob is built with an explicit length of 5, as it starts with a zero byte that would otherwise
  // end the string.
  ArchivePlan layout;
  layout.entries = {{U16("readme.txt"), "hello"},
                    {U16("maps\\one.map"), "12345678"},
                    {U16("Maps/Two.MAP"), "two"},
                    {U16("sounds/intro.wav"), "wav"},
                    {U16("sounds/deep/x.wav"), "deep"},
                    {U16("dup.txt"), "first"},
                    {U16("dup.txt"), "second"},
                    {U16("../evil.txt"), "evil"},
                    {U16("bin/blob"), std::string("\0\xff\r\n\x1a", 5)}};
  return layout;
}

// Each spelling of the output folder means the same, and given twice the last one counts.
TEST(TamwickCli, EverySpellingOfTheOutputFolderMeansTheSame) {
  TempDir dir;
  WriteFile(dir / "Data.rwd", BuildArchive(Sample()));
  const std::string out = dir / "out";
  const std::string other = dir / "other";
  const std::string data = dir / "Data.rwd";
  // Covers a value as the next argument, joined to a short option, and after '='; options that
  // follow the archive; and pairs of output options in which the later one has to win over
  // `other`.
  const std::vector<std::vector<std::string>> spellings = {
      {"-o", out, data},
      {"-o" + out, data},
      {"--output=" + out, data},
      {"--output", out, data},
      {"-C", out, data},
      {data, "-C", out},
      {"-o", other, "-C", out, data},
      {"-C", other, "--output=" + out, data},
      {"--overwrite", "all", "-o", out, "--", data},
  };
  for (const auto& spelling : spellings) {
    std::vector<std::string> args{"extract", "-q"};
    args.insert(args.end(), spelling.begin(), spelling.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    // Each spelling starts without the folder. Files left by the spelling before would otherwise
    // satisfy the check on the tree even if this run wrote somewhere else.
    fs::remove_all(out);
    const CliRun r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(TreeOf(out), (std::vector<std::pair<std::string, std::string>>{
                               {"maps/one.map", "12345678"}, {"readme.txt", "hello"}}));
    // The output folder that a later option overrides must not even be created.
    EXPECT_FALSE(fs::exists(other));
  }
}

TEST(TamwickCli, PatternsPickStoredFiles) {
  TempDir dir;
  WriteFile(dir / "Data.rwd", BuildArchive(Mixed()));
  ArchivePlan more;
  more.entries = {{U16("maps/three.map"), "3"}};
  WriteFile(dir / "More.rwd", BuildArchive(more));
  // `made` is the complete list of what may exist below the target afterwards. `err` is only the
  // start of standard error, except that an empty one demands that nothing was written there.
  struct Case {
    std::vector<std::string> options;
    Paths made;
    int status;
    std::string err;
  };
#ifdef _WIN32
  // Names on Windows are found in either case: Maps is the folder maps made first.
  const Paths maps = {"maps/", "maps/Two.MAP", "maps/one.map"};
#else
  // Here the two spellings are two folders, and both are picked: patterns ignore letter case, and
  // '/' in a pattern also matches a stored '\'.
  const Paths maps = {"Maps/", "Maps/Two.MAP", "maps/", "maps/one.map"};
#endif
  // A '*' reaches across folders, so "*.wav" finds sounds/deep/x.wav, and a bare folder name picks
  // everything below it. In the case with three excludes, "..*" removes the unsafe name and
  // "[bdms]*" removes bin, dup.txt, both spellings of maps, and sounds, which leaves readme.txt
  // and status 0.
  const Case cases[] = {
      {{"-i", "maps/*"}, maps, 0, ""},
      {{"--include=MAPS/*.map"}, maps, 0, ""},
      {{"-i", "*.wav"},
       {"sounds/", "sounds/deep/", "sounds/deep/x.wav", "sounds/intro.wav"},
       0,
       ""},
      {{"-i", "sounds"},
       {"sounds/", "sounds/deep/", "sounds/deep/x.wav", "sounds/intro.wav"},
       0,
       ""},
      {{"-i", "sounds/", "-x", "*/deep/*"}, {"sounds/", "sounds/intro.wav"}, 0, ""},
      {{"-i", "readme.txt", "-i", "sounds/intro.wav"},
       {"readme.txt", "sounds/", "sounds/intro.wav"},
       0,
       ""},
      // An include that found a file, even one an exclude then left out, found something.
      {{"-i", "sounds/intro.wav", "-x", "sounds"}, {}, 0, ""},
      // Excludes that match nothing are fine; everything else is unpacked.
      {{"-x", "nothing*", "-x", "..*", "-x", "[bdms]*"}, {"readme.txt"}, 0, ""},
      {{"-i", "maps/x*"}, {}, 1, "tamwick-cli: maps/x*: no stored file matches\n"},
      {{"-i", "readme.txt", "-i", "nothing"},
       {"readme.txt"},
       1,
       "tamwick-cli: nothing: no stored file matches\n"},
      // Only the include picks the unsafe name, and only then is it refused.
      {{"-i", "../evil.txt"},
       {},
       1,
       "Refused: " + (dir / "out/") + ToRuleSeparators("../evil.txt: ")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"extract", "-q", "-o", dir / "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir / "Data.rwd");
    SCOPED_TRACE(::testing::PrintToString(c.options));
    fs::remove_all(dir.path() / "out");
    const CliRun r = Cli(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(PathsUnder(dir.path() / "out"), c.made);
    // Compares only as many characters as the case gives, because the refusal goes on with a
    // reason that is not spelled out here.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    // With an empty expectation the prefix comparison above holds for any output, so silence needs
    // a check of its own.
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }

  // A pattern counts as matched when any of the archives holds a match.
  CliRun r = Cli({"extract", "-q", "-o", dir / "both", "-i", "maps/three.map", dir / "Data.rwd",
                  dir / "More.rwd"});
  // Data.rwd holds no maps/three.map, yet that is neither reported nor counted as a failure, since
  // More.rwd does hold it.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PathsUnder(dir.path() / "both"), (Paths{"maps/", "maps/three.map"}));

  // list picks the same way.
  r = Cli({"list", "-i", "SOUNDS", "-x", "*deep*", "-i", "no*such", dir / "Data.rwd"});
  // One include without a match sets the status to 1 but does not hold back what the other include
  // found, which is still listed.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "3\t" + ToRuleSeparators("sounds/intro.wav") + "\n");
  EXPECT_EQ(r.err, "tamwick-cli: no*such: no stored file matches\n");
}

// A member name given where an archive belongs says what it is and how stored files are picked.
TEST(TamwickCli, AnArgumentThatNamesNoFileHintsAtPickingStoredFiles) {
  TempDir dir;
  WriteFile(dir / "Data.rwd", BuildArchive(Sample()));
  CliRun r = Cli({"extract", "-o", dir / "out", dir / "Data.rwd", "maps/one.map"});
  EXPECT_EQ(r.status, 1);
  // A missing archive is named as missing, not as a badly formatted one.
  EXPECT_NE(r.err.find("maps/one.map: cannot open: " + SystemErrorText(kNoSuchFolder) + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("properly formatted"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("tamwick-cli: there is no file maps/one.map; to pick a stored file, use "
                       "-i maps/one.map\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(dir / "out/readme.txt"), "hello");  // the archive before it is unpacked

  r = Cli({"list", dir / "Data.rwd", "sounds/x.wav"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("use -i sounds/x.wav"), std::string::npos) << r.err;
  // A missing archive is just that.
  r = Cli({"list", dir / "Gone.rwd"});
  EXPECT_EQ(r.err, (dir / "Gone.rwd") + ": cannot open: " + SystemErrorText(kNoSuchFile) + "\n");
}

TEST(TamwickCli, AUsageErrorIsOneLineAndAHint) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate", "x.rwd"}, "unknown command: frobnicate"},
      {{"extract"}, "extract takes one or more archives"},
      {{"extract", "-i", "maps/*"}, "extract takes one or more archives"},
      {{"list", "-l"}, "list takes one or more archives"},
      {{"test"}, "test takes one or more archives"},
      {{"cat", "x.rwd"}, "cat takes an archive and one or more stored names"},
      {{"extract", "--overwrite=maybe", "x.rwd"},
       "--overwrite: unknown mode 'maybe' (ask, all or none)"},
      {{"extract", "--overwrite", "x.rwd"}, "--overwrite: unknown mode 'x.rwd' (ask, all or none)"},
      {{"extract", "-j", "0", "x.rwd"}, "--jobs: '0' is not a number from 1 to 64"},
      {{"extract", "--jobs=65", "x.rwd"}, "--jobs: '65' is not a number from 1 to 64"},
      {{"extract", "-j", "two", "x.rwd"}, "--jobs: 'two' is not a number from 1 to 64"},
      {{"extract", "-j-1", "x.rwd"}, "--jobs: '-1' is not a number from 1 to 64"},
      {{"extract", "x.rwd", "-j"}, "--jobs needs a value"},
      {{"extract", "-q", "-v", "x.rwd"}, "--quiet and --verbose cannot be used together"},
      {{"list", "--json", "-l", "x.rwd"}, "--long and --json cannot be used together"},
      {{"extract", "-z", "x.rwd"}, "unknown option: -z"},
      {{"test", "--frob", "x.rwd"}, "unknown option: --frob"},
      {{"list", "-o", "out", "x.rwd"}, "unknown option: -o"},
      {{"extract", "x.rwd", "-o"}, "--output needs a value"},
      {{"extract", "x.rwd", "--include"}, "--include needs a value"},
      {{"extract", ""}, "an empty archive name"},
      // An unset variable in a script's -o "$DIR" names no folder, not the archive's own.
      {{"extract", "-o", "", "x.rwd"}, "--output: an empty folder name"},
      {{"extract", "-C", "", "x.rwd"}, "--output: an empty folder name"},
      {{"extract", "-o", "out", "--output", "", "x.rwd"}, "--output: an empty folder name"},
      {{"extract", "--output=", "x.rwd"}, "--output: an empty folder name"},
      {{"extract", "--output=", "a.rwd", "b.rwd"}, "--output: an empty folder name"},
      {{"help", "nope"}, "no such command: nope"},
      // An argument quoted in the problem cannot break its line or steer the terminal.
      {{"\n"}, "unknown command: \\x0A"},
      {{"list", "--\x1B[2J", "x.rwd"}, "unknown option: --\\x1B[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tamwick-cli: " + c.problem + "\nTry 'tamwick-cli --help'.\n");
  }
}

TEST(TamwickCli, VersionAndHelpGoToStandardOutput) {
  const std::string version = "tamwick-cli " TAMWICK_VERSION "\n(" TAMWICK_VERSION
                              " is this release; \"Tamwick v2.0\" is the title of tamwick's "
                              "window, which stays as it was.)\n"
                              "MIT licence: Copyright (c) 2026 the Tamwick maintainers\n";
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  };
  const Case cases[] = {
      {{"--version"}, version},
      {{"-V"}, version},
      {{"--help"}, "Usage: tamwick-cli COMMAND"},
      {{"-h"}, "Usage: tamwick-cli COMMAND"},
      {{"help"}, "Usage: tamwick-cli COMMAND"},
      {{"extract", "--help"}, "Usage: tamwick-cli extract [-o DIR]"},
      {{"help", "extract"}, "Usage: tamwick-cli extract [-o DIR]"},
      {{"list", "-h"}, "Usage: tamwick-cli list [-l | --json]"},
      {{"cat", "--help"}, "Usage: tamwick-cli cat ARCHIVE NAME..."},
      {{"test", "--help"}, "Usage: tamwick-cli test [--case-insensitive] ARCHIVE..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, c.starts.size()), c.starts);
  }
  EXPECT_EQ(Cli({"-V"}).out, version);
  // cmd has no comments: an example is a line that can be typed as it is.
  EXPECT_EQ(Cli({"--help"}).out.find('#'), std::string::npos);
  EXPECT_NE(Cli({"extract", "--help"}).out.find("-o, -C, --output=DIR"), std::string::npos);
}

// After "--" an argument that starts with '-' is an archive, for every command.
TEST(TamwickCli, DoubleDashEndsTheOptions) {
  TempDir dir;
  WriteFile(dir / "-odd.rwd", BuildArchive(Sample()));
  // The commands run inside the test process, so changing the current folder affects every later
  // test as well. The old one is kept here and set again after the loop.
  const fs::path before = fs::current_path();
  // Only a relative path can begin with '-'. With the folder in front the argument would no longer
  // look like an option, and the test would prove nothing.
  fs::current_path(dir.path());
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"test", "--", "-odd.rwd"}, "-odd.rwd: OK, 2 entries\n"},
      {{"list", "--", "-odd.rwd"}, "5\treadme.txt\n8\tmaps\\one.map\n"},
      {{"cat", "--", "-odd.rwd", "-readme*", "readme.txt"}, "hello"},
      {{"extract", "-q", "--", "-odd.rwd"}, ""},
  };
  // The checks in this loop are EXPECT, not ASSERT, so a failed comparison does not leave the test
  // before the current folder is put back.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, c.args[0] == "cat" ? 1 : 0) << r.err;  // "-readme*" matches nothing
    EXPECT_EQ(r.out, c.out);
  }
  fs::current_path(before);
  // Extracting the bare name "-odd.rwd" makes the folder "-odd" beside it, so the leading '-'
  // survives into the target as well.
  EXPECT_EQ(ReadFile(dir / "-odd/readme.txt"), "hello");
}

TEST(TamwickCli, CatWritesTheStoredBytesAndNothingElse) {
  TempDir dir;
  const ArchivePlan layout = Mixed();
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  ArchivePlan cut;
  cut.entries = {{U16("whole.txt"), "whole"}, {U16("cut.bin"), "cut"}};
  // The second entry claims far more bytes than the file has behind it, while its first bytes are
  // really there. This makes an entry that is partly held.
  cut.entries[1].dataSize = 100000;
  const std::string cutImage = BuildArchive(cut);
  WriteFile(dir / "Cut.rwd", cutImage);
  // Data starts at 12 and "whole" takes 5 bytes, so cut.bin starts at 17. Everything from there to
  // the end of the file counts as held: "cut" and then the directory and trailer. cat is expected
  // to write all of it and to report its length.
  const std::string cutHeld = cutImage.substr(12 + 5);
  struct Case {
    std::string archive;
    std::vector<std::string> names;
    std::string out;
    int status;
    std::string err;
  };
  // Patterns match as they do for extract: README.TXT finds readme.txt, and "maps" picks both
  // spellings of the folder. "*.txt" reaches ../evil.txt too, and since dup.txt is already picked
  // by it, naming it again adds nothing.
  const Case cases[] = {
      {"Data.rwd", {"readme.txt"}, "hello", 0, ""},
      {"Data.rwd", {"bin/blob"}, std::string("\0\xff\r\n\x1a", 5), 0, ""},
      // In directory order, whatever the order of the names; an entry picked twice is written
      // once; every entry of a duplicated name is written.
      {"Data.rwd", {"sounds/*", "README.TXT"}, "hellowavdeep", 0, ""},
      {"Data.rwd", {"dup.txt"}, "firstsecond", 0, ""},
      {"Data.rwd", {"*.txt", "dup.txt"}, "hellofirstsecondevil", 0, ""},
      {"Data.rwd", {"maps"}, "12345678two", 0, ""},
      // A name that extraction refuses is fine: nothing is written to disk.
      {"Data.rwd", {"../evil.txt"}, "evil", 0, ""},
      {"Data.rwd",
       {"readme.txt", "nothing"},
       "hello",
       1,
       "tamwick-cli: nothing: no stored file matches\n"},
      {"Cut.rwd",
       {"*"},
       "whole" + cutHeld,
       1,
       (dir / "Cut.rwd") + ": entry 2 \"cut.bin\": the archive holds " +
           std::to_string(cutHeld.size()) + " of its 100000 bytes\n"},
      {"Gone.rwd",
       {"x"},
       "",
       1,
       (dir / "Gone.rwd") + ": cannot open: " + SystemErrorText(kNoSuchFile) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive + " " + ::testing::PrintToString(c.names));
    std::vector<std::string> args{"cat", dir / c.archive};
    args.insert(args.end(), c.names.begin(), c.names.end());
    const CliRun r = Cli(args);
    EXPECT_EQ(r.status, c.status);
    // Exact equality rules out headings and added newlines. std::tmpfile opens a binary stream, so
    // the zero byte, the "\r\n" and the 0x1A of the blob come back as they were written.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // Only the two archives are there: cat left no unpacked file, and asking for Gone.rwd did not
  // create one.
  EXPECT_EQ(PathsUnder(dir.path()), (Paths{"Cut.rwd", "Data.rwd"}));
}

// Each file by its path below the target as it lands there, in the host's separators: a stored
// "/etc/absolute.txt" is written as <target>/etc/absolute.txt and named so.
TEST(TamwickCli, VerboseTellsWhatBecameOfEachFile) {
  TempDir dir;
  ArchivePlan layout;
  // A character that the log escapes, in a name that the host lets a file have.
#ifdef _WIN32
  const std::string odd = "sub/b\u202E.txt";
  const std::string shown = "sub\\b\\u202E.txt";
#else
  // Each host is given the other host's usual separator in the stored name, so the expected line
  // also shows that the log names the path as it lands and not as it is stored.
  const std::string odd = "sub\\b\x1b.txt";
  const std::string shown = "sub/b\\x1B.txt";
#endif
  const std::string absolute = ToRuleSeparators("etc/absolute.txt");
  layout.entries = {
      {U16("a.txt"), "a"}, {U16(odd), "b"}, {U16("../up"), "u"}, {U16("/etc/absolute.txt"), "e"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  const std::string head = "Extracting " + (dir / "Data.rwd") + " to " + (dir / "Data/") + "\n";
  CliRun r = Cli({"extract", "-v", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 1);  // the refused name
  // The refused "../up" gets no "extracting" line. On standard output it shows only in the count
  // before the closing line.
  EXPECT_EQ(r.out, head + "extracting: a.txt\nextracting: " + shown + "\nextracting: " + absolute +
                       "\n1 file could not be written.\nDone extracting files\n");
  EXPECT_EQ(ReadFile(dir / "Data/etc/absolute.txt"), "e");
  // The pattern leaves out "../up", so nothing is refused and the status returns to 0. The three
  // files it picks were all written by the first run and are therefore all kept.
  r = Cli({"extract", "--verbose", "--overwrite=none", "-i", "*.txt", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, head + "keeping: a.txt\nkeeping: " + shown + "\nkeeping: " + absolute +
                       "\n3 existing files kept.\nDone extracting files\n");
  r = Cli({"extract", "-v", "--overwrite=all", "-i", "a.txt", "-i", "/etc/*", dir / "Data.rwd"});
  EXPECT_EQ(r.out, head + "replacing: a.txt\nreplacing: " + absolute + "\nDone extracting files\n");
}

#ifdef _WIN32
// cmd hands wildcards to the program; stored names and patterns are never taken for files.
TEST(TamwickCli, WildcardsInArchiveNamesStandForTheFilesTheyMatch) {
  TempDir dir;
  WriteFile(dir / "A.rwd", BuildArchive(Sample()));
  WriteFile(dir / "B.rwd", BuildArchive(Sample()));
  fs::create_directories(dir.path() / "C.rwd");  // a folder is no archive
  CliRun r = Cli({"list", dir / "*.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Archive: " + (dir / "A.rwd") +
                       "\n5\treadme.txt\n8\tmaps\\one.map\n\nArchive: " + (dir / "B.rwd") +
                       "\n5\treadme.txt\n8\tmaps\\one.map\n");
  // A.rwd is reached by the wildcard and by its own name, and is tested both times: the expanded
  // list is not reduced to distinct files. The folder C.rwd also fits "?.rwd" but is skipped.
  r = Cli({"test", dir / "?.rwd", dir / "A.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir / "A.rwd") + ": OK, 2 entries\n" + (dir / "B.rwd") + ": OK, 2 entries\n" +
                       (dir / "A.rwd") + ": OK, 2 entries\n");
  for (const std::string& pattern : {dir / "*.zip", dir / "x*\\*.rwd"}) {
    // The good archive comes first on purpose. All wildcards have to be resolved before any
    // unpacking starts, or the folder A would exist when the second argument fails.
    r = Cli({"extract", "-q", dir / "A.rwd", pattern});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tamwick-cli: " + pattern + ": no file matches\n");
    EXPECT_FALSE(fs::exists(dir.path() / "A"));  // nothing done
  }
  // Only the first argument of cat is an archive name. The "*" after it stays a pattern for stored
  // names and picks both entries of the archive.
  r = Cli({"cat", dir / "A.rwd", "*"});
  EXPECT_EQ(r.out, "hello12345678");
  r = Cli({"list", "-i", "*.txt", "-x", "?", dir / "A.rwd"});
  EXPECT_EQ(r.out, "5\treadme.txt\n");
}

// Names as Windows writes them, whichever separator the archive stored.
TEST(TamwickCli, ListShowsNamesInWindowsSeparators) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("maps/one.map"), "1"}, {U16("maps\\two.map"), "2"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  EXPECT_EQ(Cli({"list", dir / "Data.rwd"}).out, "1\tmaps\\one.map\n1\tmaps\\two.map\n");
  // The long listing is checked as well, with the two spaces before the name and the newline after
  // it, so that only the complete name can match.
  const std::string listed = Cli({"list", "-l", dir / "Data.rwd"}).out;
  EXPECT_NE(listed.find("  maps\\one.map\n"), std::string::npos) << listed;
}

// `-o "C:\out dir\" A.rwd` in cmd: the '\' keeps the quote, and the archive goes into -o's value.
TEST(TamwickCli, AQuoteKeptByABackslashIsExplained) {
  const std::string glued = "C:\\out dir\" A.rwd";
  // In the first case the archive was swallowed by the value and none is left. The second has
  // B.rwd as an archive and would be complete, yet it is still refused. In the third the joined
  // text stands where the archive belongs.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"extract", "-o", glued}, {"extract", "-o", glued, "B.rwd"}, {"list", glued}}) {
    const CliRun r = Cli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("One argument is " + glued + ": a '\\' before a closing quote"),
              std::string::npos)
        << r.err;
  }
}
#endif

// After each archive the log tells what was not written as the archive says; -q keeps only the
// files that failed, on stderr.
TEST(TamwickCli, ExtractTellsWhatBecameOfTheArchive) {
  TempDir dir;
  ArchivePlan layout;
  // Makes f0 to f36, one byte each; the count of 37 returns in the expected log lines below.
  for (int i = 0; i < 37; ++i) layout.entries.push_back({U16("f" + std::to_string(i)), "x"});
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  const std::string head = "Extracting " + (dir / "Data.rwd") + " to " + (dir / "Data/") + "\n";
  CliRun r = Cli({"extract", dir / "Data.rwd"});
  // The rest of the test counts files that already exist, so it stops here if this first run did
  // not go as expected.
  ASSERT_EQ(r.out, head + "Done extracting files\n");
  // Without --overwrite the run must act like --overwrite=none here: existing files are kept,
  // counted once in the summary, and the status stays 0.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"extract", dir / "Data.rwd"}, {"extract", "--overwrite=none", dir / "Data.rwd"}}) {
    r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, head + "37 existing files kept.\nDone extracting files\n");
    EXPECT_EQ(r.err, "");
  }
  r = Cli({"extract", "-q", dir / "Data.rwd"});
  EXPECT_EQ(r.out + r.err, "");

  layout.entries.push_back({U16("../up.txt"), "x"});
  // Replaces the archive under the same name, so the target still holds the 37 files from before.
  // Only the added entry, whose name leads out of the target, is new.
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  r = Cli({"extract", "-q", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The newline in front shows that the count is a line of its own after other text on standard
  // error.
  EXPECT_TRUE(r.err.ends_with("\n1 file could not be written.\n")) << r.err;
  r = Cli({"extract", dir / "Data.rwd"});
  EXPECT_EQ(r.out, head + "37 existing files kept.\n1 file could not be written.\n" +
                       "Done extracting files\n");

  WriteFile(dir / "Bad.rwd", "PK not an archive at all");
  r = Cli({"extract", "-q", dir / "Bad.rwd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\nNot extracted: "), std::string::npos) << r.err;
}

// A name the archive repeats, a directory that breaks off and a file held in part are each told
// as what they are.
TEST(TamwickCli, ExtractTellsRepeatedNamesABrokenDirectoryAndIncompleteFiles) {
  TempDir dir;
  ArchivePlan repeated;
  repeated.entries = {{U16("dup.txt"), "first"}, {U16("b.txt"), "b"}, {U16("dup.txt"), "second"}};
  WriteFile(dir / "Dup.rwd", BuildArchive(repeated));
  const std::string head = "Extracting " + (dir / "Dup.rwd") + " to " + (dir / "Dup/") + "\n";
  CliRun r = Cli({"extract", dir / "Dup.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, head +
                       "Duplicate name: entry 3 \"dup.txt\" repeats entry 1; the first was kept.\n"
                       "1 entry repeats an earlier entry's name.\nDone extracting files\n");
  EXPECT_EQ(ReadFile(dir / "Dup/dup.txt"), "first");
  r = Cli({"extract", "--overwrite=all", "-o", dir / "all", dir / "Dup.rwd"});
  EXPECT_NE(r.out.find("repeats entry 1; the later replaced it.\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(dir / "all/dup.txt"), "second");
  r = Cli({"test", dir / "Dup.rwd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, (dir / "Dup.rwd") +
                       ": Duplicate name: entry 3 \"dup.txt\" repeats entry 1 \"dup.txt\"\n" +
                       (dir / "Dup.rwd") + ": OK, 3 entries\n");

  ArchivePlan broken;
  for (int i = 0; i < 21; ++i) broken.entries.push_back({U16("f" + std::to_string(i)), "x"});
  broken.entryCount = 42;
  WriteFile(dir / "Broken.rwd", BuildArchive(broken));
  r = Cli({"extract", dir / "Broken.rwd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\n21 of 42 files written before the directory broke off.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("Malformed archive: "), std::string::npos) << r.err;

  ArchivePlan cut;
  cut.entries = {{U16("whole.txt"), "w"}, {U16("cut.bin"), "abc"}};
  cut.entries[1].dataSize = 1 << 20;
  WriteFile(dir / "Cut.rwd", BuildArchive(cut));
  r = Cli({"extract", dir / "Cut.rwd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Extracting " + (dir / "Cut.rwd") + " to " + (dir / "Cut/") +
                       "\n1 file written incomplete: the archive holds only part of it.\n"
                       "Done extracting files\n");
}

// A path with a space that the shell split in two is told to be quoted, not taken for a stored
// name.
TEST(TamwickCli, AnUnquotedPathWithASpaceIsToldToBeQuoted) {
  TempDir dir;
  fs::create_directories(dir.path() / "My Games");
  WriteFile(dir / "My Games/Data.rwd", BuildArchive(Sample()));
  const std::string rest = std::string("Games") + kHostRules.separator + "Data.rwd";
  const CliRun r = Cli({"extract", dir / "My", rest});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find("tamwick-cli: there is no file " + (dir / "My") + ", but there is \"" +
                 (dir / "My Games/Data.rwd") + "\": put a path with a space in double quotes\n"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("to pick a stored file"), std::string::npos) << r.err;
}

// Beside itself, an archive without an extension would unpack into a folder of its own name.
TEST(TamwickCli, AnArchiveWithoutAnExtensionSaysWhyItCannotUnpackBesideItself) {
  TempDir dir;
  WriteFile(dir / "Data", BuildArchive(Sample()));
  CliRun r = Cli({"extract", dir / "Data"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Not written: " + (dir / "Data/") +
                       ": Data has no extension, so the folder to unpack it into would have its "
                       "own name; use Extract to... or -o DIR to unpack it into another folder\n");
  r = Cli({"extract", "-o", dir / "out", dir / "Data"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out/readme.txt"), "hello");
}

// What a line typed at the overwrite question answers, and how often it is asked until then.
TEST(TamwickCli, TheQuestionTakesLettersAndWords) {
  struct Case {
    std::vector<std::string> typed;
    OverwriteAnswer answer;
  };
  using A = OverwriteAnswer;
  // Single letters depend on case: "y" is yes but "A" is yes to all, and "n" is no but "N" is no
  // to all, while "Y" and "a" are no answers. Only c means the same in both cases. Whole words
  // work in any case, and surrounding blanks, tabs and a final "\r" are ignored.
  const Case cases[] = {
      {{"y"}, A::kYes},
      {{"yes"}, A::kYes},
      {{"  YeS\r"}, A::kYes},
      {{"A"}, A::kYesToAll},
      {{"all"}, A::kYesToAll},
      {{"\tALL "}, A::kYesToAll},
      {{"n"}, A::kNo},
      {{"No"}, A::kNo},
      {{"N"}, A::kNoToAll},
      {{"none"}, A::kNoToAll},
      {{"NONE\r"}, A::kNoToAll},
      {{"c"}, A::kCancel},
      {{"C"}, A::kCancel},
      {{"Cancel"}, A::kCancel},
      // Not an answer: asked again.
      {{"Y", "a", "yup", "nope", "ye s", "alll", "y y", " ", "\r", "n"}, A::kNo},
      {{"none of them", "all"}, A::kYesToAll},
      {{"maybe", ""}, A::kCancel},  // "": the end of input
      {{""}, A::kCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.front());
    std::size_t asked = 0;
    cli::TerminalHost::Options options;
    options.overwrite = cli::OverwriteMode::kAsk;
    // Hands out the scripted lines one at a time and counts them. Capturing by reference lets the
    // test read `asked` after the host is done.
    options.ask = [&](const std::string& question) {
      EXPECT_NE(question.find("the letter, or the word in any case"), std::string::npos);
      return asked < c.typed.size() ? c.typed[asked++] : "no more answers";
    };
    cli::TerminalHost host(options);
    EXPECT_EQ(host.AskOverwrite("/g/Data/x", std::nullopt), c.answer);
    // Ties the answer to the last scripted line. In the long case the first nine lines must each
    // be turned down before "n" counts, so `asked` has to reach 10; accepting any of them would
    // leave it lower.
    EXPECT_EQ(asked, c.typed.size());
  }
}

// A name with a leading separator is unpacked below the target all the same; where it lands is
// told by list -l and by test, which counts it no problem.
TEST(TamwickCli, ANameThatLandsElsewhereThanItReadsIsMarked) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("/etc/absolute.txt"), "e"},
                    {U16("plain/a.txt"), "p"},
                    {U16("\\boot.ini"), "b"},
                    {U16("./dot.txt"), "d"},
                    {U16("/./x//y.txt"), "xy"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  // Puts a path into the host's separators, so that one set of expected strings serves every
  // platform.
  const auto landing = [](const std::string& path) { return ToRuleSeparators(path); };
  // list shows a name in the host's separators, and where it lands.
  const auto& shown = landing;
  CliRun r = Cli({"list", "-l", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Offsets run on from 12 by each entry's size, and the sizes 1, 1, 1, 1 and 2 add up to 6.
  // "./dot.txt" gets no mark although its "./" is dropped on landing, while "/./x//y.txt" starts
  // with a separator and is shown with its cleaned path x/y.txt.
  EXPECT_EQ(r.out,
            "      Size      Offset  Name\n"
            "----------  ----------  ----\n"
            "         1          12  " +
                shown("/etc/absolute.txt") + "  (unpacked as " + landing("etc/absolute.txt") +
                ")\n         1          13  " + shown("plain/a.txt") +
                "\n         1          14  \\boot.ini  (unpacked as boot.ini)\n"
                "         1          15  " +
                shown("./dot.txt") + "\n         2          16  " + shown("/./x//y.txt") +
                "  (unpacked as " + landing("x/y.txt") +
                ")\n----------              ----\n"
                "         6              5 files\n");
  r = Cli({"test", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string archive = dir / "Data.rwd";
  // The notes go to standard output ahead of the OK line, and standard error stays empty, so a
  // script that watches the status or the error stream sees a sound archive.
  EXPECT_EQ(r.out, archive + ": entry 1 \"/etc/absolute.txt\": unpacked as " +
                       landing("etc/absolute.txt") + "\n" + archive +
                       ": entry 3 \"\\boot.ini\": unpacked as boot.ini\n" + archive +
                       ": entry 5 \"/./x//y.txt\": unpacked as " + landing("x/y.txt") + "\n" +
                       archive + ": OK, 5 entries\n");
  // The plain listing is for scripts, and stays size, tab, stored name.
  EXPECT_EQ(Cli({"list", "-i", "/etc/*", dir / "Data.rwd"}).out,
            "1\t" + shown("/etc/absolute.txt") + "\n");
}

// A folder that does not tell letter case apart takes two names for one file: test reports each
// such pair with --case-insensitive (and always on Windows). Folders that differ in case alone
// are one folder there and no clash; an exact duplicate is no clash either.
TEST(TamwickCli, TestReportsNamesThatACaseInsensitiveFolderTakesForOneFile) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> clashes;  // "i j": entry j clashes with entry i
  };
  // Each clash is reported against the first entry with that name. Of "A.txt", "b", "a.txt",
  // "a.TXT", "A.txt", entries 3 and 4 both clash with 1 but are not paired with each other, and
  // entry 5 repeats entry 1 exactly. Separators are evened out before the comparison, so the three
  // spellings of a/b.txt count as duplicates.
  const Case cases[] = {
      {{"A.txt", "a.txt"}, {"1 2"}},
      {{"Dir/x", "DIR/x"}, {"1 2"}},
      {{"\u03A3", "\u03C3"}, {"1 2"}},               // Σ σ
      {{"x/\u03C2.txt", "X\\\u03A3.TXT"}, {"1 2"}},  // ς Σ, either separator
      {{"\u212A", "k"}, {"1 2"}},                    // the Kelvin sign
      {{"A.txt", "b", "a.txt", "a.TXT", "A.txt"}, {"1 3", "1 4"}},
      {{"Maps/a", "maps/b", "MAPS/c"}, {}},
      {{"maps/empty/", "Maps/Empty\\", "MAPS/EMPTY/x"}, {}},  // folder entries are no problem
      {{"dup.txt", "dup.txt"}, {}},
      {{"a/b.txt", "a\\b.txt", "/a//b.txt"}, {}},
      {{"stra\u00DFe", "STRASSE"}, {}},  // ß is one letter, "ss" two: no simple folding joins them
      {{"\u00C5", "\u212B"}, {"1 2"}},   // Å and the Ångström sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.names));
    TempDir dir;
    ArchivePlan layout;
    for (const std::string& name : c.names) layout.entries.push_back({U16(name), "x"});
    WriteFile(dir / "Data.rwd", BuildArchive(layout));
    const std::string archive = dir / "Data.rwd";
    std::string expected;
    for (const std::string& pair : c.clashes) {
      // std::stoul stops at the first character that is no digit and skips leading blanks. From "1
      // 3" the whole string gives 1, and the part from the blank on gives 3.
      const std::size_t i = std::stoul(pair);
      const std::size_t j = std::stoul(pair.substr(pair.find(' ')));
      expected += archive + ": Case clash: entry " + std::to_string(i) + " \"" + c.names[i - 1] +
                  "\" and entry " + std::to_string(j) + " \"" + c.names[j - 1] + "\"\n";
    }
    CliRun r = Cli({"test", "--case-insensitive", archive});
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.status, c.clashes.empty() ? 0 : 1);
    // Checks the end of the output only, because a name such as "/a//b.txt" puts an "unpacked as"
    // line before the OK line. With a clash the OK line must be missing.
    EXPECT_EQ(r.out.ends_with(": OK, " + std::to_string(c.names.size()) + " entries\n"),
              c.clashes.empty())
        << r.out;
    r = Cli({"test", archive});
#ifdef _WIN32
    EXPECT_EQ(r.err, expected);
#else
    // Without the option the same archive passes on other hosts, where the two names make two
    // files.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
#endif
  }

  // Names are shown as every other line shows them.
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("A\u202E.txt"), ""}, {U16("a\u202E.txt"), ""}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  // The direction override is escaped inside the quoted names, so it cannot reorder the rest of
  // the line.
  EXPECT_EQ(
      Cli({"test", "--case-insensitive", dir / "Data.rwd"}).err,
      (dir / "Data.rwd") + ": Case clash: entry 1 \"A\\u202E.txt\" and entry 2 \"a\\u202E.txt\"\n");
}

TEST(TamwickCli, LongListingHasOffsetsAndTotals) {
  TempDir dir;
  WriteFile(dir / "Data.rwd", BuildArchive(Sample()));
  ArchivePlan one;
  one.entries = {{U16("only.txt"), "1234"}};
  WriteFile(dir / "One.rwd", BuildArchive(one));
  CliRun r = Cli({"list", "-l", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0);
  // The second offset is the first plus its size, 12 + 5 = 17, and the total is 5 + 8 = 13. A
  // single archive gets no "Archive:" heading.
  EXPECT_EQ(r.out,
            "      Size      Offset  Name\n"
            "----------  ----------  ----\n"
            "         5          12  readme.txt\n"
            "         8          17  maps\\one.map\n"
            "----------              ----\n"
            "        13              2 files\n");
  // Several archives, each headed by its path; a selection counts only what it picks.
  r = Cli({"list", "--long", "-x", "*.map", dir / "Data.rwd", dir / "One.rwd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Archive: " + (dir / "Data.rwd") +
                       "\n"
                       "      Size      Offset  Name\n"
                       "----------  ----------  ----\n"
                       "         5          12  readme.txt\n"
                       "----------              ----\n"
                       "         5              1 file\n"
                       "\n"
                       "Archive: " +
                       (dir / "One.rwd") +
                       "\n"
                       "      Size      Offset  Name\n"
                       "----------  ----------  ----\n"
                       "         4          12  only.txt\n"
                       "----------              ----\n"
                       "         4              1 file\n");
  // The plain listing uses the same headings once there are several archives, with a blank line
  // between them but none after the last.
  r = Cli({"list", dir / "Data.rwd", dir / "One.rwd"});
  EXPECT_EQ(r.out, "Archive: " + (dir / "Data.rwd") + "\n5\treadme.txt\n8\tmaps\\one.map\n\n" +
                       "Archive: " + (dir / "One.rwd") + "\n4\tonly.txt\n");
}

TEST(TamwickCli, JsonListingReadsBackAsTheStoredNames) {
  TempDir dir;
  ArchivePlan layout;
  const std::u16string unpaired{u'a', static_cast<char16_t>(0xD800), u'b'};
  layout.entries = {{U16("say \"hi\".txt"), "q"},
                    {U16("back\\slash"), "bs"},
                    {U16("ctl\x01\t\n\x1b.bin"), "c"},
                    {U16("données/名前.txt"), "u"},
                    {unpaired, ""},
                    {U16("gone"), ""},
                    {U16("con\u200Bfig\u202E.ini"), ""}};
  layout.entries[5].dataOffset = 0x7000000;
  layout.entries[5].dataSize = 4;
  WriteFile(dir / "Names.rwd", BuildArchive(layout));
  WriteFile(dir / "Not.rwd", "no archive");

  const CliRun r = Cli({"list", "--json", dir / "Names.rwd", dir / "Not.rwd", dir / "Gone.rwd"});
  EXPECT_EQ(r.status, 1);
  // The entry outside the archive is told on stderr too.
  EXPECT_NE(r.err.find("entry 6 \"gone\": its 4 bytes at"), std::string::npos) << r.err;
  const nlohmann::json listing = nlohmann::json::parse(r.out);
  ASSERT_TRUE(listing.is_array());
  ASSERT_EQ(listing.size(), 3u);

  const nlohmann::json& names = listing[0];
  EXPECT_EQ(names["archive"], dir / "Names.rwd");
  const std::vector<std::string> expected = {"say \"hi\".txt",
                                             "back\\slash",
                                             "ctl\x01\t\n\x1b.bin",
                                             "données/名前.txt",
                                             "a\xef\xbf\xbd"
                                             "b",
                                             "gone",
                                             "con\u200Bfig\u202E.ini"};
  ASSERT_EQ(names["entries"].size(), expected.size());
  std::int64_t offset = 12;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const nlohmann::json& entry = names["entries"][i];
    EXPECT_EQ(entry["index"], i + 1);
    EXPECT_EQ(entry["name"], expected[i]);
    EXPECT_EQ(entry["size"], i == 5 ? 4u : layout.entries[i].bytes.size());
    if (i < 5) {
      EXPECT_EQ(entry["offset"], offset);
    }
    offset += static_cast<std::int64_t>(layout.entries[i].bytes.size());
  }
  EXPECT_EQ(names["entries"][5]["offset"], 12 + 0x7000000);
  EXPECT_EQ(
      names["problems"],
      nlohmann::json::parse(R"([{"index": 6, "message": "its 4 bytes at )" +
                            std::to_string(12 + 0x7000000) + R"( lie outside the archive"}])"));

  EXPECT_EQ(listing[1]["entries"], nlohmann::json::array());
  EXPECT_EQ(listing[1]["problems"],
            nlohmann::json::parse(R"([{"index": null, "message": "not a TGCK archive"}])"));
  EXPECT_EQ(listing[2]["problems"][0]["message"], "cannot open: " + SystemErrorText(kNoSuchFile));

  // No archive to list is still one array.
  EXPECT_EQ(nlohmann::json::parse(Cli({"list", "--json", "-i", "x", dir / "Not.rwd"}).out).size(),
            1u);
}

// Problems come after the entries of their archive, only for the entries listed, each once.
TEST(TamwickCli, JsonProblemsAreThoseOfTheListedEntries) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {
      {U16("whole.txt"), "w"}, {U16("gone1"), ""}, {U16("skip"), ""}, {U16("gone2"), ""}};
  // Starts at 1, so every entry but whole.txt points outside the archive, including "skip", which
  // the command then excludes.
  for (std::size_t i = 1; i < layout.entries.size(); ++i) {
    layout.entries[i].dataOffset = 0x7000000;
    layout.entries[i].dataSize = 4;
  }
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  const CliRun r = Cli({"list", "--json", "-x", "skip", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 1);
  // One line for each listed entry that is missing. A third line would mean that the excluded
  // entry was reported or another one was reported twice.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  const nlohmann::json listing = nlohmann::json::parse(r.out);
  ASSERT_EQ(listing.size(), 1u);
  std::vector<int> entries, problems;
  for (const auto& e : listing[0]["entries"]) entries.push_back(e["index"]);
  for (const auto& p : listing[0]["problems"]) problems.push_back(p["index"]);
  // The index is the place in the archive and not in the selection: leaving out entry 3 does not
  // renumber entry 4, and the problems refer to the same numbers.
  EXPECT_EQ(entries, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(problems, (std::vector<int>{2, 4}));
  EXPECT_EQ(listing[0]["problems"][1]["message"],
            "its 4 bytes at " + std::to_string(12 + 0x7000000) + " lie outside the archive");
}

}  // namespace
}  // namespace tamwick::testing
