// tamwick-cli diff, extract --changed-from and create --changed-from, as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "sysutils/paths.h"
#include "tests/cli/cli_run.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

// The lines show paths in the host's separators, as every command does; JSON as stored.
const std::string kSep(1, kHostRules.separator);

// Parent folders come first, since an ofstream does not create them. Binary mode keeps the bytes
// as given on every host, and the temporary stream closes at the end of the statement, so a
// command run next sees the whole file.
void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

ArchivePlan Plan(std::vector<BuilderEntry> entries) {
  ArchivePlan plan;
  plan.entries = std::move(entries);
  return plan;
}

// A base archive and a folder that changes one file, adds one, moves one and removes one.
struct Versions {
  // Declared first because members are initialised in order and both paths below are built from
  // it.
  TempDir dir;
  std::string base = dir / "base.rwd";
  std::string folder = dir / "mod";

  Versions() {
    // The entries are deliberately not in path order: maps/z.txt comes first and maps/a.txt last,
    // so a listing sorted by path can be told from one in stored order.
    ArchivePlan plan = Plan({{U16("maps/z.txt"), "zz"},
                             {U16("same.txt"), "same"},
                             {U16("old.bin"), "moving bytes"},
                             {U16("gone.txt"), "gone"},
                             {U16("maps/a.txt"), "aa"}});
    plan.junk = true;
    WriteFile(base, BuildArchive(plan));
    Put(dir.path() / "mod/maps/z.txt", "zz");
    Put(dir.path() / "mod/same.txt", "same");
    // The bytes of old.bin under another path, with no old.bin in the folder: this is what diff
    // reports as a move.
    Put(dir.path() / "mod/new/old.bin", "moving bytes");
    Put(dir.path() / "mod/maps/a.txt", "AAA");
    Put(dir.path() / "mod/added.txt", "added");
  }
};

TEST(Diff, TellsEachDifferenceInEveryForm) {
  Versions v;
  const CliRun lines = Cli({"diff", v.base, v.folder});
  EXPECT_EQ(lines.status, 1) << lines.err;
  EXPECT_EQ(lines.out,
            "+ added.txt\n"
            "- gone.txt\n"
            "M maps" +
                kSep +
                "a.txt (2 -> 3)\n"
                "R old.bin -> new" +
                kSep + "old.bin\n");
  // The counts cover both sides: the base's five entries are 2 same, 1 removed, 1 changed and 1
  // moved, the folder's five files 2 same, 1 added, 1 changed and 1 moved. A move counts once, not
  // as an addition and a removal.
  const CliRun stat = Cli({"diff", "--stat", v.base, v.folder});
  EXPECT_EQ(stat.status, 1);
  EXPECT_EQ(stat.out, "2 same, 1 added, 1 removed, 1 changed, 1 moved\n");
  const CliRun json = Cli({"diff", "--json", v.base, v.folder});
  EXPECT_EQ(json.status, 1);
  const nlohmann::json parsed = nlohmann::json::parse(json.out);
  EXPECT_EQ(parsed["equal"], false);
  EXPECT_EQ(parsed["totals"]["moved"], 1);
  // Stops the test here on a wrong count, since indexing a const JSON array past its end is
  // undefined.
  ASSERT_EQ(parsed["differences"].size(), 4u);
  EXPECT_EQ(parsed["differences"][2],
            nlohmann::json(
                {{"state", "changed"}, {"name", "maps/a.txt"}, {"oldSize", 2}, {"newSize", 3}}));
  // The size is that of the moved contents, "moving bytes", 12 bytes.
  EXPECT_EQ(parsed["differences"][3],
            nlohmann::json(
                {{"state", "moved"}, {"from", "old.bin"}, {"to", "new/old.bin"}, {"size", 12}}));
  // With -q the exit status is the whole answer; joining both streams makes output on either one
  // fail.
  const CliRun quiet = Cli({"diff", "-q", v.base, v.folder});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out + quiet.err, "");
  const CliRun picked = Cli({"diff", "-i", "maps/*", "-x", "*z*", v.base, v.folder});
  EXPECT_EQ(picked.out, "M maps" + kSep + "a.txt (2 -> 3)\n");
}

TEST(Diff, ExitStatusSaysSameDifferentOrTrouble) {
  Versions v;
  WriteFile(v.dir / "copy.rwd", BuildArchive(Plan({{U16("same.txt"), "same"}})));
  WriteFile(v.dir / "refusing.rwd",
            BuildArchive(Plan({{U16("same.txt"), "same"}, {U16("../evil"), "e"}})));
  // The filter leaves same.txt alone on both sides; without it the folder's other four files would
  // count as differences.
  const CliRun same = Cli({"diff", v.dir / "copy.rwd", v.folder, "-i", "same.txt"});
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_EQ(same.out, "");
  const CliRun json = Cli({"diff", "--json", v.dir / "copy.rwd", v.dir / "copy.rwd"});
  EXPECT_EQ(json.status, 0);
  // The whole object is compared, so an extra or missing key fails too, and totals of zero must be
  // present. The empty array is spelled out because empty braces would make a null.
  EXPECT_EQ(nlohmann::json::parse(json.out),
            nlohmann::json({{"first", v.dir / "copy.rwd"},
                            {"second", v.dir / "copy.rwd"},
                            {"differences", nlohmann::json::array()},
                            {"totals",
                             {{"same", 1},
                              {"added", 0},
                              {"removed", 0},
                              {"changed", 0},
                              {"moved", 0},
                              {"refused", 0},
                              {"incomplete", 0},
                              {"unreadable", 0}}},
                            {"equal", true}}));
  // same.txt is equal in both archives, so the refused name alone raises the status to 1.
  const CliRun refused = Cli({"diff", v.dir / "copy.rwd", v.dir / "refusing.rwd"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "! .." + kSep + "evil (" + (v.dir / "refusing.rwd") +
                             ": the name leads out of the target folder)\n");
  const CliRun missing = Cli({"diff", v.base, v.dir / "missing"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
  const CliRun usage = Cli({"diff", v.base});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("diff takes A and B"), std::string::npos) << usage.err;
  EXPECT_EQ(Cli({"diff", "-q", "--stat", v.base, v.folder}).status, 2);
}

TEST(ExtractChangedFrom, UnpacksOnlyWhatDiffersFromTheBase) {
  Versions v;
  // Against the base, same.txt is equal and stays out, maps/a.txt has other contents, and
  // added.txt is new. moved.bin is unpacked although the base holds its bytes, because there they
  // are stored as old.bin.
  WriteFile(v.dir / "patch.rwd", BuildArchive(Plan({{U16("same.txt"), "same"},
                                                    {U16("maps/a.txt"), "AAA"},
                                                    {U16("moved.bin"), "moving bytes"},
                                                    {U16("added.txt"), "added"}})));
  const CliRun run = Cli({"extract", "--changed-from", v.base, "-o", v.dir / "out",
                          "--overwrite=all", v.dir / "patch.rwd"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TreeOf(v.dir.path() / "out"),
            (Tree{{"added.txt", "added"}, {"maps/a.txt", "AAA"}, {"moved.bin", "moving bytes"}}));
  // A base that cannot be opened ends extract with 1, where diff gives 2 for a missing side.
  EXPECT_EQ(Cli({"extract", "--changed-from", v.dir / "missing.rwd", v.dir / "patch.rwd"}).status,
            1);
}

// A patch over its base gives the folder back, but for what a patch cannot remove.
TEST(CreateChangedFrom, APatchOverItsBaseGivesTheFolder) {
  Versions v;
  const std::string patch = v.dir / "patch.rwd";
  const CliRun created = Cli({"create", patch, v.folder, "--changed-from", v.base});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_NE(created.out.find("not in a patch archive: removed gone.txt\n"), std::string::npos)
      << created.out;
  // A move splits in two here: the patch carries new/old.bin as a new entry, and the old name is
  // reported as one it cannot remove.
  EXPECT_NE(created.out.find("not in a patch archive: removed old.bin\n"), std::string::npos);
  // Changed names in the base's order, with its records; then new ones in path order.
  const nlohmann::json listed = nlohmann::json::parse(Cli({"list", "--json", patch}).out);
  std::vector<std::string> names;
  for (const auto& entry : listed[0]["entries"]) names.push_back(entry["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"maps/a.txt", "added.txt", "new/old.bin"}));
  const std::string baseBytes = ReadFile(v.base);
  const std::string patchBytes = ReadFile(patch);
  // Bytes 4 to 11 and the last 96 bytes must be taken over from the base unchanged.
  EXPECT_EQ(patchBytes.substr(4, 8), baseBytes.substr(4, 8));
  EXPECT_EQ(patchBytes.substr(patchBytes.size() - 96), baseBytes.substr(baseBytes.size() - 96));

  const std::string into = v.dir / "game";
  ASSERT_EQ(Cli({"extract", "-o", into, v.base}).status, 0);
  // The base has to be unpacked first: maps/a.txt then exists with "aa", and --overwrite=all lets
  // the patch replace it with "AAA" without a question.
  ASSERT_EQ(Cli({"extract", "-o", into, "--overwrite=all", patch}).status, 0);
  Tree expected = TreeOf(v.folder);
  expected.emplace_back("gone.txt", "gone");
  expected.emplace_back("old.bin", "moving bytes");
  // Vectors compare element by element, so the two names appended at the end must be moved to
  // their places in path order before the comparison.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TreeOf(into), expected);
}

}  // namespace
}  // namespace tamwick::testing
