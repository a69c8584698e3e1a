#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "cli/commands.h"
#include "tests/archive/host_recorder.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

std::string Drain(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

CliRun Cli(std::vector<std::string> args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = cli::RunCli(args, out, err);
  return {status, Drain(out), Drain(err)};
}

ArchiveSpec Sample() {
  ArchiveSpec layout;
  layout.entries = {{U16("readme.txt"), "hello"}, {U16("maps\\one.map"), "12345678"}};
  return layout;
}

TEST(TamwickCli, ListsSizeAndNameOfEveryEntry) {
  TempDir dir;
  auto layout = Sample();
  layout.entries.push_back({U16("bell\a.txt"), ""});
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  const CliRun r = Cli({"list", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0);
  // A control character in a name must not reach the terminal as such.
  EXPECT_EQ(r.out, "5\treadme.txt\n8\tmaps\\one.map\n0\tbell\\x07.txt\n");
}

TEST(TamwickCli, ExtractsBesideTheArchiveOrIntoTheGivenFolder) {
  TempDir dir;
  WriteFile(dir / "Data.rwd", BuildArchive(Sample()));
  CliRun r = Cli({"extract", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Extracting " + (dir / "Data.rwd") + " to " + (dir / "Data/") +
                       "\nDone extracting files\n");
  EXPECT_EQ(TreeOf(dir.path() / "Data"),
            (std::vector<std::pair<std::string, std::string>>{{"maps/one.map", "12345678"},
                                                              {"readme.txt", "hello"}}));

  r = Cli({"extract", "-q", "-o", dir / "out/deeper", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(dir / "out/deeper/readme.txt"), "hello");
}

TEST(TamwickCli, OverwriteModesAndExitStatus) {
  TempDir dir;
  WriteFile(dir / "Data.rwd", BuildArchive(Sample()));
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
  r = Cli({"extract", dir / "Bad.rwd", dir / "Data.rwd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("This does not appear to be a properly formatted RWD file"),
            std::string::npos);
  EXPECT_NE(r.out.find("Done extracting files"), std::string::npos);  // the batch went on

  auto unsafe = Sample();
  unsafe.entries.push_back({U16("../up.txt"), "x"});
  WriteFile(dir / "Unsafe.rwd", BuildArchive(unsafe));
  r = Cli({"extract", "-o", dir / "u", dir / "Unsafe.rwd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Refused: " + (dir / "u/") + "../up.txt"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "up.txt"));

  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"extract"}, {"extract", "--overwrite=maybe", "x.rwd"}, {"list"}, {"frobnicate"}}) {
    EXPECT_EQ(Cli(args).status, 2);
  }
}

TEST(TamwickCli, TestReportsEveryProblemWithoutWriting) {
  TempDir dir;
  auto layout = Sample();
  layout.entries.push_back({U16("a/../../evil"), "x"});
  layout.entries.push_back({U16("gone"), ""});
  layout.entries.back().dataOffset = 0x7000000;
  layout.entries.back().dataSize = 4;
  WriteFile(dir / "Odd.rwd", BuildArchive(layout));
  WriteFile(dir / "Data.rwd", BuildArchive(Sample()));
  const CliRun r = Cli({"test", dir / "Data.rwd", dir / "Odd.rwd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, (dir / "Data.rwd") + ": OK, 2 entries\n");
  EXPECT_NE(r.err.find("entry 3 \"a/../../evil\": unsafe name"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("entry 4 \"gone\": its 4 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(TreeOf(dir.path()).size(), 2u);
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
  ArchiveSpec probe;
  probe.entries = {{U16("x"), "abcd"}};
  const auto end = static_cast<std::uint32_t>(BuildArchive(probe).size() - 12);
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
    ArchiveSpec layout;
    layout.entries = {{U16("x"), "abcd"}};
    layout.entries[0].dataOffset = c.offset;
    layout.entries[0].dataSize = c.size;
    WriteFile(dir / "Data.rwd", BuildArchive(layout));
    ASSERT_EQ(BuildArchive(layout).size() - 12, end);
    const int expected = c.whole ? 0 : 1;
    EXPECT_EQ(Cli({"test", dir / "Data.rwd"}).status, expected);
    EXPECT_EQ(Cli({"list", dir / "Data.rwd"}).status, expected);
    const CliRun extracted = Cli({"extract", "--overwrite=all", dir / "Data.rwd"});
    EXPECT_EQ(extracted.status, expected) << extracted.err;
    EXPECT_EQ(fs::file_size(dir.path() / "Data/x") == c.size, c.whole);
  }
}

}  // namespace
}  // namespace tamwick::testing
