// The change list and tamwick-cli add, delete and rename: changes staged on an archive, saved,
// and the saved archive read back with list --json, test and extract, and byte by byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "archive/repack/change_list.h"
#include "tests/cli/cli_run.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;  // in directory order

// An empty part is found in any text, so a check through this function means something only when
// the part is not empty.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Builds the value from the highest byte down: the bytes 0C 01 00 00 give 0x10C, or 268. The cast
// keeps a byte of 0x80 or more from being widened with its sign and filling the upper bits. The
// caller must see to it that four bytes follow `at`.
std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Read independently of the engine: each entry's name (ASCII here) and the four words the
// format leaves uninterpreted, and the header and trailer bytes besides the trailer's two words.
struct Layout {
  std::string header;
  std::string trailer;
  // Sixteen bytes for each name: four words of four bytes, in the order they have in the
  // directory.
  std::map<std::string, std::string> words;
};

// Walks the archive from its end: the last 288 bytes are the trailer, two words in it lead to the
// directory, and the directory is read entry by entry. It checks no bounds, so it is meant for
// archives the test built itself or has already seen pass the test command.
Layout LayoutOf(const std::string& archive) {
  Layout layout;
  layout.header = archive.substr(0, 12);
  const std::size_t trailer = archive.size() - 288;
  layout.trailer = archive.substr(trailer);
  // The word at 72 of the trailer is the distance from the end of the 12-byte header to the data
  // area, and the word at 168 is the distance from there to the directory.
  const std::uint32_t dataArea = 12 + Le32(archive, trailer + 72);
  const std::size_t directory = dataArea + Le32(archive, trailer + 96 + 72);
  // Both distances may differ after an edit, so they are blanked here, after their last use. What
  // stays in the trailer can then be compared whole between the old and the new archive.
  layout.trailer.replace(72, 4, 4, '\0');
  layout.trailer.replace(96 + 72, 4, 4, '\0');
  // The directory opens with the four-byte entry count, and the first entry follows it.
  std::size_t at = directory + 4;
  for (std::uint32_t i = 0, count = Le32(archive, directory); i < count; ++i) {
    const std::size_t units =
        static_cast<unsigned char>(archive[at]) | static_cast<unsigned char>(archive[at + 1]) << 8;
    // Takes the low byte of each two-byte unit, which gives the right name only while all
    // characters are ASCII.
    std::string name;
    for (std::size_t u = 0; u < units; ++u) name += archive[at + 2 + 2 * u];
    const std::size_t words = at + 2 + 2 * units;
    std::string kept;
    // Words 0 and 2 are left out, because they are the two that the format does interpret and that
    // a save may have to change.
    for (int w : {1, 3, 4, 5}) kept += archive.substr(words + 4 * w, 4);
    layout.words[name] = kept;
    // Six words of four bytes end the entry. For readme.txt, with 10 units, the words start 22
    // bytes into the entry and the next entry starts at 46.
    at = words + 24;
  }
  return layout;
}

// Makes the parent folders first, since opening the stream would not create them. The stream is a
// temporary, so the file is flushed and closed when the statement ends and can be read or measured
// straight after.
void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Keeps the error lines, one to a line, so that a failed expectation can print them or a test can
// search them for the reason. Lines of other kinds are dropped.
class Quiet : public RepackHost {
 public:
  void Line(RepackLine kind, const std::string& text) override {
    if (kind == RepackLine::kError) errors += text + "\n";
  }
  std::string errors;
};

// Four entries in a fixed order, two of them in one folder, so that deleting or renaming "maps"
// touches several entries at once. The expected trees below repeat these names, bytes and order.
ArchivePlan Original() {
  ArchivePlan plan;
  plan.entries = {{U16("readme.txt"), "read me"},
                  {U16("maps/a.map"), "map a"},
                  {U16("maps/b.map"), "map b"},
                  {U16("sounds/x.wav"), "RIFF x"}};
  plan.junk = true;
  return plan;
}

// The saved archive as list --json, test and extract see it, each against `expected`.
void ExpectArchive(const std::string& archive, const Tree& expected, const TempDir& dir) {
  // A fatal failure here leaves only this function, and the calling test goes on with its next
  // statement.
  const CliRun list = Cli({"list", "--json", archive});
  ASSERT_EQ(list.status, 0) << list.err;
  Tree listed;
  const nlohmann::json json = nlohmann::json::parse(list.out);
  for (const auto& entry : json[0]["entries"]) {
    // The bytes are left empty on both sides, so that comparing the trees compares names and their
    // order alone.
    listed.emplace_back(entry["name"].get<std::string>(), "");
    const auto size = entry["size"].get<std::size_t>();
    const auto at = std::find_if(expected.begin(), expected.end(),
                                 [&](const auto& e) { return e.first == listed.back().first; });
    // A name that was not expected is passed over here, because the comparison of the whole lists
    // below reports it.
    if (at != expected.end()) {
      EXPECT_EQ(size, at->second.size()) << at->first;
    }
  }
  Tree names;
  for (const auto& [name, bytes] : expected) names.emplace_back(name, "");
  EXPECT_EQ(listed, names);
  const CliRun test = Cli({"test", archive});
  EXPECT_EQ(test.status, 0) << test.err;
  const fs::path out = dir.path() / "out";
  // A test may call this function twice with the same folder, and files left by the first
  // extraction would show up in the second comparison.
  fs::remove_all(out);
  const CliRun extract = Cli({"extract", "-q", "-o", out.string(), archive});
  EXPECT_EQ(extract.status, 0) << extract.err;
  Tree files;
  for (const auto& [name, bytes] : expected) {
    // A stored name that ends in a slash is a folder entry. It has no bytes to compare, so it is
    // checked as a directory and kept out of the file list.
    if (name.ends_with('/')) {
      EXPECT_TRUE(fs::is_directory(out / name)) << name;
    } else {
      files.emplace_back(name, bytes);
    }
  }
  // `expected` is in directory order, for example readme.txt before maps/a.map, so it is sorted by
  // name before it is set against the extracted tree.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(TreeOf(out), files);
}

struct EditCase {
  const char* what;
  // Called with a list that already has the archive open, and with the folder that holds the
  // source files under src.
  std::function<void(ChangeList&, const TempDir&)> stage;
  Tree expected;
  // Needed because the words of a renamed entry must be looked up in the old archive under its old
  // name. It stays empty where no name changes.
  std::map<std::string, std::string> renamed;  // new name -> the original entry's
};

// An empty string means that the change was staged. The check is not fatal, so a refusal is
// reported with its text while the rest of the case still runs.
std::string Staged(const std::string& problem) {
  EXPECT_EQ(problem, "");
  return problem;
}

std::vector<EditCase> EditCases() {
  return {
      {"add a file",
       [](ChangeList& l, const TempDir& d) { Staged(l.Add(d / "src/new.txt", "docs/new.txt")); },
       {{"readme.txt", "read me"},
        {"maps/a.map", "map a"},
        {"maps/b.map", "map b"},
        {"sounds/x.wav", "RIFF x"},
        {"docs/new.txt", "new file"}},
       {}},
      {"add a folder's files",
       [](ChangeList& l, const TempDir& d) { Staged(l.AddFolder(d / "src", "extra")); },
       {{"readme.txt", "read me"},
        {"maps/a.map", "map a"},
        {"maps/b.map", "map b"},
        {"sounds/x.wav", "RIFF x"},
        {"extra/deep/z.bin", "zzz"},
        {"extra/new.txt", "new file"}},
       {}},
      {"replace",
       [](ChangeList& l, const TempDir& d) { Staged(l.Replace("maps/a.map", d / "src/new.txt")); },
       {{"readme.txt", "read me"},
        {"maps/a.map", "new file"},
        {"maps/b.map", "map b"},
        {"sounds/x.wav", "RIFF x"}},
       {}},
      {"delete an entry",
       [](ChangeList& l, const TempDir&) { Staged(l.Delete("readme.txt")); },
       {{"maps/a.map", "map a"}, {"maps/b.map", "map b"}, {"sounds/x.wav", "RIFF x"}},
       {}},
      {"delete a folder",
       [](ChangeList& l, const TempDir&) { Staged(l.Delete("maps")); },
       {{"readme.txt", "read me"}, {"sounds/x.wav", "RIFF x"}},
       {}},
      {"rename an entry into another folder",
       [](ChangeList& l, const TempDir&) { Staged(l.Rename("readme.txt", "docs\\README.txt")); },
       {{"docs/README.txt", "read me"},
        {"maps/a.map", "map a"},
        {"maps/b.map", "map b"},
        {"sounds/x.wav", "RIFF x"}},
       {{"docs/README.txt", "readme.txt"}}},
      {"move a folder",
       [](ChangeList& l, const TempDir&) { Staged(l.Rename("maps", "levels/maps")); },
       {{"readme.txt", "read me"},
        {"levels/maps/a.map", "map a"},
        {"levels/maps/b.map", "map b"},
        {"sounds/x.wav", "RIFF x"}},
       {{"levels/maps/a.map", "maps/a.map"}, {"levels/maps/b.map", "maps/b.map"}}},
      {"new folder",
       [](ChangeList& l, const TempDir&) { Staged(l.NewFolder("textures")); },
       {{"readme.txt", "read me"},
        {"maps/a.map", "map a"},
        {"maps/b.map", "map b"},
        {"sounds/x.wav", "RIFF x"},
        {"textures/", ""}},
       {}},
      {"combined, with undo and redo",
       [](ChangeList& l, const TempDir& d) {
         // Six changes are staged in this case. The new folder still counts as one of them after
         // its entry has given way to the file put inside it.
         Staged(l.NewFolder("textures"));
         Staged(l.Add(d / "src/new.txt", "textures/new.txt"));  // the folder entry goes
         Staged(l.Delete("sounds"));
         Staged(l.Rename("maps/b.map", "b.map"));
         // Uses the name given by the rename just before, so each change is applied to the result
         // of the earlier ones and their order matters.
         Staged(l.Replace("b.map", d / "src/deep/z.bin"));
         Staged(l.Delete("readme.txt"));
         EXPECT_TRUE(l.Undo());  // readme.txt stays
         EXPECT_TRUE(l.Undo());  // b.map keeps its bytes
         // Brings back the replacement, the change undone last, so b.map ends up holding zzz.
         EXPECT_TRUE(l.Redo());
         // Six staged, two undone and one redone leave five. The deletion of readme.txt is still
         // undone, which is why another redo remains possible.
         EXPECT_EQ(l.Staged(), 5u);
         EXPECT_TRUE(l.CanRedo());
       },
       {{"readme.txt", "read me"},
        {"maps/a.map", "map a"},
        {"b.map", "zzz"},
        {"textures/new.txt", "new file"}},
       {{"b.map", "maps/b.map"}}},
  };
}

// Each case gets a folder, source files and an archive of its own, so nothing carries over from
// one case to the next.
TEST(ChangeList, EachChangeAloneAndCombinedIsSavedAsStaged) {
  for (const EditCase& c : EditCases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Put(dir.path() / "src/new.txt", "new file");
    Put(dir.path() / "src/deep/z.bin", "zzz");
    const std::string archive = dir / "Data.rwd";
    const std::string before = BuildArchive(Original());
    WriteFile(archive, before);
    // This is mode 0640. A file newly created under the common umask 022 would get 0644, so the
    // check after saving can tell a kept mode from a default one.
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(archive, mode);
    ChangeList list;
    ASSERT_EQ(list.Open(archive), "");
    c.stage(list, dir);
    // Staging must live in memory alone: until Save runs, the archive on disk has to stay the same
    // byte for byte.
    EXPECT_EQ(ReadFile(archive), before) << "staging touched the archive";
    Quiet host;
    const SaveSummary saved = list.Save({}, host);
    ASSERT_TRUE(saved.written) << host.errors;
    // A successful save empties the change list, as the changes are now part of the archive.
    EXPECT_EQ(list.Staged(), 0u);
#ifndef _WIN32
    EXPECT_EQ(fs::status(archive).permissions(), mode);
#endif
    ExpectArchive(archive, c.expected, dir);
    // Untouched and renamed entries keep every uninterpreted word; added ones hold zeros.
    const Layout old = LayoutOf(before);
    const Layout now = LayoutOf(ReadFile(archive));
    EXPECT_EQ(now.header, old.header);
    EXPECT_EQ(now.trailer, old.trailer);
    // Finds the name an entry had before the save, then that entry's old words. For b.map in the
    // combined case this leads to maps/b.map, so its words must survive both the rename and the
    // replacement. A name the old archive lacks, such as docs/new.txt, must have 16 zero bytes.
    for (const auto& [name, words] : now.words) {
      const auto from = c.renamed.find(name);
      const std::string original = from != c.renamed.end() ? from->second : name;
      const auto kept = old.words.find(original);
      EXPECT_EQ(words, kept != old.words.end() ? kept->second : std::string(16, '\0')) << name;
    }
  }
}

// Overlapping data is the hard part here: a save that laid the entries out afresh would give
// maps/b.map bytes of its own, and the copy would no longer match.
TEST(ChangeList, UntouchedArchiveSavesByteForByte) {
  TempDir dir;
  const std::string archive = dir / "Data.rwd";
  ArchivePlan plan = Original();
  plan.entries[2].bytes = "";
  plan.entries[2].dataOffset = 0;  // shares readme.txt's bytes
  // Four bytes from the start of the data cover "read" out of "read me".
  plan.entries[2].dataSize = 4;
  const std::string before = BuildArchive(plan);
  WriteFile(archive, before);
  ChangeList list;
  ASSERT_EQ(list.Open(archive), "");
  Quiet host;
  ASSERT_TRUE(list.Save({dir / "Copy.rwd", false}, host).written) << host.errors;
  EXPECT_EQ(ReadFile(dir / "Copy.rwd"), before);
}

// Each change must be turned down when it is staged, not later at the save, and must leave the
// list as it was.
TEST(ChangeList, RefusesAtStagingWithTheReason) {
  const std::string longName = std::string(250, 'n') + "/" + std::string(7, 'm');
  struct Refusal {
    const char* what;
    std::function<std::string(ChangeList&, const TempDir&)> stage;
    // Only a part of the message, so the rest of the wording may change without breaking the test.
    const char* reason;
  };
  std::vector<Refusal> cases = {
      {"a device name", [](ChangeList& l, const TempDir& d) { return l.Add(d / "f", "aux.txt"); },
       "device"},
      {"a level out of the folder",
       [](ChangeList& l, const TempDir& d) { return l.Add(d / "f", "../f"); }, "leads out"},
      {"another letter case",
       [](ChangeList& l, const TempDir& d) { return l.Add(d / "f", "MAPS/A.map"); },
       "only in letter case"},
      {"the same name",
       [](ChangeList& l, const TempDir& d) { return l.Add(d / "f", "readme.txt"); }, "exists"},
      {"below a file",
       [](ChangeList& l, const TempDir& d) { return l.Add(d / "f", "Readme.txt/f"); },
       "is a file, so it cannot be a folder"},
      {"over a folder", [](ChangeList& l, const TempDir& d) { return l.Add(d / "f", "maps"); },
       "a folder of that name holds entries"},
      {"258 units", [=](ChangeList& l, const TempDir& d) { return l.Add(d / "f", longName + "x"); },
       "longer than the 257"},
      {"a missing file", [](ChangeList& l, const TempDir& d) { return l.Add(d / "gone", "g"); },
       "no such file"},
      {"renamed onto another's name in another case",
       [](ChangeList& l, const TempDir&) { return l.Rename("maps/a.map", "Maps/B.MAP"); },
       "only in letter case"},
      {"a folder moved onto a file",
       [](ChangeList& l, const TempDir&) { return l.Rename("maps", "readme.txt"); },
       "is a file, so it cannot be a folder"},
      {"a folder that exists", [](ChangeList& l, const TempDir&) { return l.NewFolder("Sounds"); },
       "that folder exists"},
      {"deleting nothing", [](ChangeList& l, const TempDir&) { return l.Delete("nowhere"); },
       "no entry or folder"},
      {"replacing nothing",
       [](ChangeList& l, const TempDir& d) { return l.Replace("maps", d / "f"); },
       "no entry of that name"},
  };
#ifndef _WIN32
  // Two files of a folder that tells letter case apart.
  cases.push_back({"a folder that clashes with itself",
                   [](ChangeList& l, const TempDir& d) {
                     Put(d.path() / "clash/A.txt", "1");
                     Put(d.path() / "clash/a.txt", "2");
                     // One of the two files alone would fit, yet the checks below expect nothing
                     // staged: a folder goes in as a whole or not at all.
                     return l.AddFolder(d / "clash", "");
                   },
                   "only in letter case"});
#endif
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The source that the Add and Replace cases name. The missing-file case asks for "gone", which
    // is not created.
    Put(dir.path() / "f", "file");
    const std::string archive = dir / "Data.rwd";
    const std::string before = BuildArchive(Original());
    WriteFile(archive, before);
    ChangeList list;
    ASSERT_EQ(list.Open(archive), "");
    const std::vector<StagedEntry> entries = list.Entries();
    // A change that was accepted returns an empty string, which cannot contain the reason, so it
    // fails here as well.
    EXPECT_TRUE(Has(c.stage(list, dir), c.reason));
    EXPECT_EQ(list.Staged(), 0u);
    // Compares the number of entries, not their names or contents.
    EXPECT_EQ(list.Entries().size(), entries.size());
  }
}

#ifndef _WIN32
// Sparse files stand in for large ones.
TEST(ChangeList, RefusesWhatPassesTheFormats2GiB) {
  TempDir dir;
  const std::string archive = dir / "Data.rwd";
  WriteFile(archive, BuildArchive(Original()));
  for (const char* name : {"big1", "big2", "huge"}) {
    // Creates an empty file, because resize_file works only on one that exists.
    std::ofstream(dir.path() / name).close();
  }
  fs::resize_file(dir.path() / "big1", 1u << 30);
  fs::resize_file(dir.path() / "big2", 1u << 30);
  // Computed in 64 bits, since 1 shifted left by 31 does not fit a signed int. The result is one
  // byte more than 2 GiB, so this file is refused by itself.
  fs::resize_file(dir.path() / "huge", (std::uint64_t{1} << 31) + 1);
  ChangeList list;
  ASSERT_EQ(list.Open(archive), "");
  EXPECT_TRUE(Has(list.Add(dir / "huge", "huge"), "2 GiB"));
  EXPECT_EQ(list.Add(dir / "big1", "big1"), "");
  // Each file of 1 GiB fits alone. Together they make exactly 2 GiB, and the 23 bytes of the four
  // original entries take the sum past it.
  EXPECT_TRUE(Has(list.Add(dir / "big2", "big2"), "2 GiB"));
  // Replacing gives back only the 7 bytes of readme.txt, so the sum is still 16 bytes over 2 GiB.
  EXPECT_TRUE(Has(list.Replace("readme.txt", dir / "big2"), "2 GiB"));
  // Only big1 was accepted, and the refused changes around it did not disturb it.
  EXPECT_EQ(list.Staged(), 1u);
}
#endif

// Covers the time between staging and saving, in which the source file on disk can still change.
TEST(ChangeList, ASourceChangedBeforeSavingWritesNothing) {
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> changes = {
      {"longer", [](const fs::path& p) { Put(p, "new file, longer"); }},
      {"same size, newer",
       [](const fs::path& p) {
         // Also eight bytes long, so the size cannot give the change away. The time is moved on by
         // an hour because a rewrite this soon could otherwise carry the same timestamp as the
         // staged file.
         Put(p, "NEW FILE");
         fs::last_write_time(p, fs::last_write_time(p) + std::chrono::hours(1));
       }},
      {"gone", [](const fs::path& p) { fs::remove(p); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    TempDir dir;
    Put(dir.path() / "new.txt", "new file");
    const std::string archive = dir / "Data.rwd";
    const std::string before = BuildArchive(Original());
    WriteFile(archive, before);
    ChangeList list;
    ASSERT_EQ(list.Open(archive), "");
    ASSERT_EQ(list.Add(dir / "new.txt", "new.txt"), "");
    change(dir.path() / "new.txt");
    Quiet host;
    EXPECT_FALSE(list.Save({}, host).written);
    EXPECT_TRUE(Has(host.errors, "since it was staged")) << host.errors;
    EXPECT_EQ(ReadFile(archive), before);
    // The failed save keeps the change staged, so the list is not lost with it.
    EXPECT_EQ(list.Staged(), 1u);
  }
}

#ifndef _WIN32
// Data.rwd can be reached by three names here. The save is tried through the symbolic link first
// and then through the file itself, which has a second hard link, and each must be refused for its
// own reason.
TEST(ChangeList, ALinkedArchiveIsNotSavedInPlace) {
  TempDir dir;
  Put(dir.path() / "new.txt", "new file");
  const std::string archive = dir / "Data.rwd";
  const std::string before = BuildArchive(Original());
  WriteFile(archive, before);
  fs::create_symlink(archive, dir.path() / "Link.rwd");
  fs::create_hard_link(archive, dir.path() / "Other.rwd");
  for (const auto& [name, reason] :
       {std::pair{"Link.rwd", "a symbolic link"}, std::pair{"Data.rwd", "hard links"}}) {
    SCOPED_TRACE(name);
    ChangeList list;
    ASSERT_EQ(list.Open(dir / name), "");
    ASSERT_EQ(list.Delete("readme.txt"), "");
    Quiet host;
    EXPECT_FALSE(list.Save({}, host).written);
    EXPECT_TRUE(Has(host.errors, reason)) << host.errors;
    EXPECT_EQ(ReadFile(archive), before);
    // The link must still be a link, not a regular file put in its place.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "Link.rwd"));
    // The same list can still be saved under another name. In the second round Saved.rwd is
    // already there from the first, and with true in the options the save has to replace it.
    EXPECT_TRUE(list.Save({dir / "Saved.rwd", true}, host).written) << host.errors;
  }
}

// Killed at each point where the save asks whether to stop (between pieces of the copy, and
// just before the new archive takes the name), the archive is the old one or the new one, whole.
class KillAt : public RepackHost {
 public:
  explicit KillAt(int at) : at_(at) {}
  void Line(RepackLine, const std::string&) override {}
  bool Stop() override {
    // Counting starts at 1, so KillAt(0) never kills and only counts. SIGKILL cannot be caught, so
    // no destructor or cleanup gets to run after it.
    if (++asked == at_) ::kill(::getpid(), SIGKILL);
    return false;
  }
  // Public because the test reads it after the counting run to learn how many points there are.
  int asked = 0;

 private:
  int at_;
};

// Shared by the counting run and by each child, so that their saves have the same work to do and a
// finished child's archive can be compared with the expected one.
void StageForKill(ChangeList& list, const TempDir& dir) {
  ASSERT_EQ(list.Replace("middle.bin", dir / "new.bin"), "");
  ASSERT_EQ(list.Add(dir / "new.bin", "added.bin"), "");
  ASSERT_EQ(list.Rename("first.bin", "renamed.bin"), "");
}

// First saves once to another file, to get the expected bytes and the number of stopping points.
// Then it saves in place once for each point, in a child process that kills itself there, and once
// more without a kill.
TEST(ChangeList, AKilledSaveLeavesTheOldArchiveOrTheNew) {
  TempDir dir;
  ArchivePlan plan;
  // Entries of 3 MiB and 2 MiB, with a new file of 300 KiB below, make the copy long enough to be
  // done in several pieces and so to ask several times.
  plan.entries = {{U16("first.bin"), std::string(3 << 20, 'a')},
                  {U16("middle.bin"), "middle"},
                  {U16("last.bin"), std::string(2 << 20, 'c')}};
  plan.junk = true;
  const std::string before = BuildArchive(plan);
  Put(dir.path() / "new.bin", std::string(300 << 10, 'n'));
  const std::string archive = dir / "Data.rwd";
  WriteFile(archive, before);
  std::string after;
  int points = 0;
  {
    ChangeList list;
    ASSERT_EQ(list.Open(archive), "");
    StageForKill(list, dir);
    KillAt count(0);
    ASSERT_TRUE(list.Save({dir / "Expected.rwd", false}, count).written);
    after = ReadFile(dir / "Expected.rwd");
    points = count.asked;
  }
  // With fewer points the loop below would hardly test the middle of a copy.
  ASSERT_GE(points, 6);
  std::set<std::string> seen;
  // The last round, points + 1, is never reached by the counter, so that child finishes its save
  // and leaves the new archive.
  for (int at = 1; at <= points + 1; ++at) {
    SCOPED_TRACE(at);
    // Puts the old archive back, so that each child starts from the same state whatever the one
    // before left.
    WriteFile(archive, before);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path, which skips destructors and exit handlers, so
    // it does not run the parent's cleanup or go on with the other tests. Codes 3 and 4 mark a
    // failed open or save, and the parent accepts neither.
    if (child == 0) {
      ChangeList list;
      if (!list.Open(archive).empty()) ::_exit(3);
      StageForKill(list, dir);
      KillAt host(at);
      ::_exit(list.Save({}, host).written ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    const std::string now = ReadFile(archive);
    // Compared inside EXPECT_TRUE so that a failure prints the size rather than megabytes of
    // archive. This check has to stand beside the set below, which counts whatever is not old as
    // new.
    EXPECT_TRUE(now == before || now == after) << now.size();
    seen.insert(now == before ? "old" : "new");
    if (at <= points) {
      EXPECT_EQ(now, before);  // the name is taken only after the last point
    }
  }
  // Both outcomes must have occurred: old from the killed children, new from the one that
  // finished.
  EXPECT_EQ(seen, (std::set<std::string>{"old", "new"}));
}
#endif

// ---- the commands

struct CommandCase {
  const char* what;
  // A leading @ marks a path in the test's folder and is replaced before the command runs.
  std::vector<std::string> args;  // after the command; ARCHIVE and files relative to the folder
  int status;
  const char* out;  // a part of standard output or of standard error
  Tree expected;    // the archive afterwards; empty: as it was
};

TEST(EditCommands, AddDeleteRenameAndDryRun) {
  const Tree original = {{"readme.txt", "read me"},
                         {"maps/a.map", "map a"},
                         {"maps/b.map", "map b"},
                         {"sounds/x.wav", "RIFF x"}};
  const std::vector<CommandCase> cases = {
      {"add to a folder",
       {"add", "@Data.rwd", "@new.txt", "@tree", "--to", "docs"},
       0,
       "Wrote",
       {{"readme.txt", "read me"},
        {"maps/a.map", "map a"},
        {"maps/b.map", "map b"},
        {"sounds/x.wav", "RIFF x"},
        {"docs/new.txt", "new"},
        {"docs/tree/t.txt", "tree"}}},
      {"add one file as a name, which replaces",
       {"add", "@Data.rwd", "@new.txt", "--as", "maps/a.map"},
       0,
       "replaced: maps/a.map",
       {{"readme.txt", "read me"},
        {"maps/a.map", "new"},
        {"maps/b.map", "map b"},
        {"sounds/x.wav", "RIFF x"}}},
      {"add, refused",
       {"add", "@Data.rwd", "@new.txt", "--as", "README.txt"},
       1,
       "letter case",
       {}},
      {"delete by pattern",
       {"delete", "@Data.rwd", "maps/*.MAP", "readme.txt"},
       0,
       "deleted: maps/b.map",
       {{"sounds/x.wav", "RIFF x"}}},
      {"delete, a pattern that matches nothing",
       {"delete", "@Data.rwd", "maps", "nothing*"},
       1,
       "nothing*: no stored file matches",
       {}},
      {"rename pairs",
       {"rename", "@Data.rwd", "maps", "levels", "readme.txt", "levels/readme.txt"},
       0,
       "renamed: readme.txt -> levels/readme.txt",
       {{"levels/readme.txt", "read me"},
        {"levels/a.map", "map a"},
        {"levels/b.map", "map b"},
        {"sounds/x.wav", "RIFF x"}}},
      {"rename, odd arguments", {"rename", "@Data.rwd", "maps"}, 2, "pairs", {}},
      {"dry run", {"delete", "-n", "@Data.rwd", "maps"}, 0, "deleted: maps/a.map", {}},
      {"to a new archive", {"rename", "@Data.rwd", "-o", "@New.rwd", "maps", "m"}, 0, "Wrote", {}},
      {"to an existing archive",
       {"delete", "@Data.rwd", "-o", "@new.txt", "maps"},
       1,
       "--force",
       {}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Put(dir.path() / "new.txt", "new");
    Put(dir.path() / "tree/t.txt", "tree");
    const std::string archive = dir / "Data.rwd";
    const std::string before = BuildArchive(Original());
    WriteFile(archive, before);
    std::vector<std::string> args;
    // Turns "@new.txt" into the full path of new.txt in this case's folder, and passes other
    // arguments on unchanged.
    for (const std::string& a : c.args) args.push_back(a.starts_with('@') ? dir / a.substr(1) : a);
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Has(run.out + run.err, c.out)) << run.out << run.err;
    // An empty tree stands for an untouched archive, so this table cannot describe a command that
    // deletes the last entry. With -o the source is what gets compared here, not the new archive.
    if (c.expected.empty()) {
      EXPECT_EQ(ReadFile(archive), before);
    } else {
      ExpectArchive(archive, c.expected, dir);
    }
  }
}

// The order matters: the refused attempt must leave the file in the way intact, and the same
// command with --force then replaces it, although it is not an archive.
TEST(EditCommands, ANewArchiveIsReplacedOnlyWithForce) {
  TempDir dir;
  const std::string archive = dir / "Data.rwd";
  WriteFile(archive, BuildArchive(Original()));
  WriteFile(dir / "New.rwd", "in the way");
  EXPECT_EQ(Cli({"delete", archive, "-o", dir / "New.rwd", "maps"}).status, 1);
  EXPECT_EQ(ReadFile(dir / "New.rwd"), "in the way");
  const CliRun forced = Cli({"delete", archive, "-o", dir / "New.rwd", "--force", "maps"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  ExpectArchive(dir / "New.rwd", {{"readme.txt", "read me"}, {"sounds/x.wav", "RIFF x"}}, dir);
  // Writing to another archive must leave the source with all four entries.
  ExpectArchive(archive,
                {{"readme.txt", "read me"},
                 {"maps/a.map", "map a"},
                 {"maps/b.map", "map b"},
                 {"sounds/x.wav", "RIFF x"}},
                dir);
}

}  // namespace
}  // namespace tamwick::testing
