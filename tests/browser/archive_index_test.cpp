/*
 * Builds small archives, opens an ArchiveIndex on them and checks what a browser would show and
 * do: the folder tree, escaped names, entry states, sorting, filtering and totals. Folders and
 * entries are reached by ids, which the helpers look up by path or stored name. The later tests
 * turn picked rows into a selection and hand it to the extraction engine together with the
 * archive's path. The engine opens that path itself, so the index and the engine must agree on
 * which entries the rows mean.
 */
#include "browser/archive_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "archive/extract/extractor.h"
#include "sysutils/case_fold.h"
#include "sysutils/paths.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::browser {
namespace {

using testing::ArchivePlan;
using testing::BuildArchive;
using testing::TempDir;
using testing::U16;
using testing::WriteFile;

// Writes the archive into `dir` and opens an index on it.
std::string Write(const TempDir& dir, const ArchivePlan& layout) {
  const std::string path = dir / "Data.rwd";
  WriteFile(path, BuildArchive(layout));
  return path;
}

// The rows a folder shows, as "name" for files and "name/" for folders.
std::vector<std::string> Shown(const ArchiveIndex& index, const std::vector<Row>& rows) {
  // An entry the engine would refuse is listed in the top folder under its whole name, so a slash
  // inside a shown name does not mean a folder.
  std::vector<std::string> shown;
  for (const Row row : rows) shown.push_back(index.ShownName(row) + (row.folder() ? "/" : ""));
  return shown;
}

// The folder reached from the top by the levels of `path` ("a/b"); fails the test when absent.
FolderId FolderAt(const ArchiveIndex& index, const std::string& path) {
  // Goes down one level per round. For "maps/deep" the first round takes "maps" and continues at
  // 5, then find returns npos and min cuts it to the length, 9. An empty path skips the loop and
  // gives the top folder.
  FolderId folder = kTopFolder;
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string level = path.substr(start, end - start);
    const auto subs = index.Subfolders(folder);
    const auto found = std::find_if(subs.begin(), subs.end(),
                                    [&](FolderId id) { return index.FolderName(id) == level; });
    // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
    // value. The return below then ends the walk before the end iterator is read.
    EXPECT_NE(found, subs.end()) << path;
    if (found == subs.end()) return kTopFolder;
    folder = *found;
    start = end + 1;
  }
  return folder;
}

// Gives the first entry when several share a name, so a later duplicate has to be reached by its
// id. A missing name fails the test and returns 0, which is a usable id only if the archive has
// entries.
EntryId EntryNamed(const ArchiveIndex& index, const std::string& stored) {
  for (EntryId id = 0; id < index.entryCount(); ++id) {
    if (index.StoredName(id) == stored) return id;
  }
  ADD_FAILURE() << stored;
  return 0;
}

// One archive with the awkward cases side by side: both separators leading into one folder, a
// folder entry for an empty folder and one for a folder already implied by a file, a name that
// climbs out, and empty and dot levels that fall away. cut.bin must stay last here, because its
// size is changed through back().
ArchivePlan MixedArchive() {
  ArchivePlan layout;
  layout.entries = {
      {U16("maps/deep/b.txt"), "bb"}, {U16("maps\\a.TXT"), "a"},
      {U16("top.txt"), "top"},        {U16("empty/"), ""},
      {U16("maps/deep/"), ""},        {U16("../evil.txt"), "evil"},
      {U16("x//./y.dat"), "y"},       {U16("cut.bin"), "cut"},
  };
  layout.entries.back().dataSize = 100000;  // the archive ends long before
  return layout;
}

TEST(ArchiveIndex, BuildsTheTreeTheEngineWouldWrite) {
  TempDir dir;
  ArchiveIndex index;
  ASSERT_EQ(index.Open(Write(dir, MixedArchive())), OpenStatus::kOk);
  EXPECT_EQ(index.problem(), "");
  EXPECT_EQ(index.entryCount(), 8u);
  // The sum takes the sizes the directory declares, so cut.bin counts with 100000 although the
  // archive holds less.
  EXPECT_EQ(index.totalSize(), 2u + 1 + 3 + 0 + 0 + 4 + 1 + 100000);

  // Folders come before files, and within both the order is that of first appearance in the
  // archive. "empty/" and "maps/deep/" add no file row; they stand for the folders themselves.
  const struct {
    std::string folder;
    std::vector<std::string> rows;
  } kFolders[] = {
      {"", {"maps/", "empty/", "x/", "top.txt", "../evil.txt", "cut.bin"}},
      {"maps", {"deep/", "a.TXT"}},
      {"maps/deep", {"b.txt"}},
      {"empty", {}},
      {"x", {"y.dat"}},
  };
  for (const auto& folder : kFolders) {
    EXPECT_EQ(Shown(index, index.Children(FolderAt(index, folder.folder))), folder.rows)
        << folder.folder;
  }
  EXPECT_EQ(index.FolderPath(FolderAt(index, "maps/deep")), "maps/deep");
  EXPECT_TRUE(index.HasFolderEntry(FolderAt(index, "empty")));
  EXPECT_TRUE(index.HasFolderEntry(FolderAt(index, "maps/deep")));
  // "maps" exists only because names lead through it, while the other two have entries of their
  // own.
  EXPECT_FALSE(index.HasFolderEntry(FolderAt(index, "maps")));
}

TEST(ArchiveIndex, MarksWhatTheEngineWouldNotExtractWhole) {
  TempDir dir;
  ArchiveIndex index;
  ASSERT_EQ(index.Open(Write(dir, MixedArchive())), OpenStatus::kOk);
  const struct {
    std::string stored;
    EntryStatus status;
    std::string reason;
  } kEntries[] = {
      {"top.txt", EntryStatus::kWhole, ""},
      {"empty/", EntryStatus::kFolder, ""},
      {"../evil.txt", EntryStatus::kRefused, "the name leads out of the target folder"},
      {"cut.bin", EntryStatus::kCutShort, ""},
  };
  const EntryId cut = EntryNamed(index, "cut.bin");
  // Everything from the entry's start to the end of the file counts as held. That takes in the
  // directory and trailer behind the three stored bytes, so the number is worked out here rather
  // than written down.
  const auto held = static_cast<std::uint64_t>(index.archiveSize() - index.Offset(cut));
  for (const auto& entry : kEntries) {
    const EntryId id = EntryNamed(index, entry.stored);
    EXPECT_EQ(index.Status(id), entry.status) << entry.stored;
    // The reason for a cut entry contains the computed number of bytes and is checked after the
    // loop.
    if (entry.status != EntryStatus::kCutShort) {
      EXPECT_EQ(index.Reason(id), entry.reason) << entry.stored;
    }
  }
  EXPECT_EQ(index.Reason(cut),
            "the archive holds " + std::to_string(held) + " of its 100000 bytes");
  // Never past the end of what the archive holds, however much is asked.
  EXPECT_EQ(index.ReadBytes(cut, 0, 3), "cut");
  EXPECT_EQ(index.ReadBytes(cut, 1, 1), "u");
  // Two bytes before the end, a request for 4096 is shortened to 2 instead of failing.
  EXPECT_EQ(index.ReadBytes(cut, held - 2, 4096).size(), 2u);
  EXPECT_EQ(index.ReadBytes(cut, held, 4096), "");
}

TEST(ArchiveIndex, ShowsNamesEscapedAndTellsTypes) {
  TempDir dir;
  ArchivePlan layout;
  // The literal with the umlaut is split before the "e", because a hex escape takes in as many hex
  // digits as follow and would swallow that letter.
  layout.entries = {
      {U16("fold\nme/line\nbreak.txt"), ""},
      {U16("gr\xc3\xbc\xc3\x9f"
           "e.Tar.GZ"),
       ""},
      {u"half\xD800.bin", ""},
      {U16("\xe2\x80\xaegnp.exe"), ""},
      {U16("Makefile"), ""},
      {U16(".hidden"), ""},
  };
  ArchiveIndex index;
  ASSERT_EQ(index.Open(Write(dir, layout)), OpenStatus::kOk);
  // Windows refuses control characters in names: such an entry stands in the top folder under
  // its whole name there.
  const std::string brokenLines = "fold\\x0Ame/line\\x0Abreak.txt";
  // Line breaks and the right-to-left mark U+202E are shown as escapes, so a name can neither
  // break a row nor display in another order than it is stored. The type is what follows the last
  // dot, with its case kept; a name without a dot, or with just a leading one, has none.
  const struct {
    std::string shown;
    std::string path;
    std::string type;
  } kShown[] = {
      {kHostRules.windows ? brokenLines : "line\\x0Abreak.txt", brokenLines, "txt"},
      {"gr\xc3\xbc\xc3\x9f"
       "e.Tar.GZ",
       "gr\xc3\xbc\xc3\x9f"
       "e.Tar.GZ",
       "GZ"},
      {"half\xef\xbf\xbd.bin", "half\xef\xbf\xbd.bin", "bin"},
      {"\\u202Egnp.exe", "\\u202Egnp.exe", "exe"},
      {"Makefile", "Makefile", ""},
      {".hidden", ".hidden", ""},
  };
  // The table is read by entry id, so its rows must stay in the order of layout.entries.
  for (EntryId id = 0; id < index.entryCount(); ++id) {
    EXPECT_EQ(index.ShownName(id), kShown[id].shown);
    EXPECT_EQ(index.ShownPath(id), kShown[id].path);
    EXPECT_EQ(index.Type(id), kShown[id].type);
  }
  // Entry 0 lies in the folder "fold\nme" except on Windows, where it is refused and belongs to
  // the nameless top folder.
  EXPECT_EQ(index.FolderName(index.FolderOf(0)), kHostRules.windows ? "" : "fold\\x0Ame");
}

TEST(ArchiveIndex, KeepsWhatADirectoryThatBreaksOffHolds) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("a.txt"), "a"}, {U16("b/c.txt"), "c"}};
  // The trailer's 288 bytes read as 11 more entries of empty names, and then the file ends.
  layout.entryCount = 50;
  ArchiveIndex index;
  ASSERT_EQ(index.Open(Write(dir, layout)), OpenStatus::kOk);
  EXPECT_EQ(index.entryCount(), 13u);
  EXPECT_EQ(index.problem(), "the directory ends after 13 of 50 entries");
  const std::vector<Row> rows = index.Children(kTopFolder);
  // The 13 rows are not the 13 entries one for one: c.txt lies inside "b", so the top shows that
  // folder, a.txt and the 11 nameless entries.
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(Shown(index, {rows[0], rows[1], rows[2]}),
            (std::vector<std::string>{"b/", "a.txt", ""}));
  EXPECT_EQ(index.Reason(rows[2].id()), "the name is empty");

  layout.magic = "TGCX";
  // Uses a second file because the index still holds the first one open, which Windows would not
  // let be replaced.
  const std::string other = dir / "Other.rwd";
  WriteFile(other, BuildArchive(layout));
  // A failed Open on an index already in use must drop the earlier archive's entries, not leave
  // them on show.
  EXPECT_EQ(index.Open(other), OpenStatus::kBadMagic);
  EXPECT_EQ(index.entryCount(), 0u);
  EXPECT_EQ(index.problem(), "not a TGCK archive");
}

// A folder of rows whose keys tie in places, to see that ties keep the order they came in.
ArchivePlan SortingArchive() {
  ArchivePlan layout;
  // b.TXT and B.txt tie by folded name, by size and by type. The empty c.txt takes no room, so the
  // png behind it starts at the same offset.
  layout.entries = {
      {U16("b.TXT"), "12"},
      {U16("a.bin"), "1"},
      {U16("B.txt"), "12"},
      {U16("c.txt"), ""},
      {U16("Zed/x"), ""},
      {U16("alpha/x"), ""},
      {U16("\xc3\x89t\xc3\xa9.png"), "123"},
  };
  return layout;
}

TEST(ArchiveIndex, SortsByEveryKeyKeepingTies) {
  TempDir dir;
  ArchiveIndex index;
  ASSERT_EQ(index.Open(Write(dir, SortingArchive())), OpenStatus::kOk);
  const std::string ete = "\xc3\x89t\xc3\xa9.png";
  // Folders stay ahead of files in both directions, and just the name key turns their order round.
  // Names compare folded first and then as stored, so B.txt precedes b.TXT. The other keys keep
  // ties as they came even when descending: by size, b.TXT stays before B.txt both ways.
  const struct {
    SortKey key;
    bool descending;
    std::vector<std::string> rows;
  } kSorts[] = {
      {SortKey::kName, false, {"alpha/", "Zed/", "a.bin", "B.txt", "b.TXT", "c.txt", ete}},
      {SortKey::kName, true, {"Zed/", "alpha/", ete, "c.txt", "b.TXT", "B.txt", "a.bin"}},
      {SortKey::kSize, false, {"alpha/", "Zed/", "c.txt", "a.bin", "b.TXT", "B.txt", ete}},
      {SortKey::kSize, true, {"alpha/", "Zed/", ete, "b.TXT", "B.txt", "a.bin", "c.txt"}},
      {SortKey::kType, false, {"alpha/", "Zed/", "a.bin", ete, "b.TXT", "B.txt", "c.txt"}},
      {SortKey::kOffset, true, {"alpha/", "Zed/", "c.txt", ete, "B.txt", "a.bin", "b.TXT"}},
  };
  for (const auto& sort : kSorts) {
    // Takes fresh rows in archive order for each case, since a stable sort would otherwise carry
    // the previous order into the ties.
    std::vector<Row> rows = index.Children(kTopFolder);
    index.Sort(rows, sort.key, sort.descending);
    EXPECT_EQ(Shown(index, rows), sort.rows) << static_cast<int>(sort.key) << sort.descending;
  }
  // Sorting by size after sorting by name orders each size by name.
  std::vector<Row> rows = index.Children(kTopFolder);
  index.Sort(rows, SortKey::kName, false);
  // The name sort has put B.txt before b.TXT, the reverse of their order in the archive, and the
  // size sort must leave that pair alone.
  index.Sort(rows, SortKey::kSize, false);
  EXPECT_EQ(Shown(index, rows),
            (std::vector<std::string>{"alpha/", "Zed/", "c.txt", "a.bin", "B.txt", "b.TXT", ete}));
}

// Many names in one folder, their directory well beyond the name cache, names crossing its
// block boundaries: the order is the one the names themselves give.
TEST(ArchiveIndex, SortsALargeFolderAsItsNamesSay) {
  TempDir dir;
  ArchivePlan layout;
  std::uint32_t seed = 7;
  for (int i = 0; i < 20000; ++i) {
    // The unsigned product wraps at 32 bits, which is well defined, so each run gets the same
    // names. The first seed becomes 3429651764, which gives 51764, six x's and a small q:
    // "f51764xxxxxxq.dat".
    seed = seed * 1103515245u + 12345u;
    const std::string name = "f" + std::to_string(seed % 100000) + std::string(seed % 13, 'x') +
                             (seed % 3 == 0 ? "Q" : "q") + ".dat";
    layout.entries.emplace_back(U16("big/" + name), "");
  }
  ArchiveIndex index;
  ASSERT_EQ(index.Open(Write(dir, layout)), OpenStatus::kOk);
  std::vector<Row> rows = index.Children(FolderAt(index, "big"));
  ASSERT_EQ(rows.size(), 20000u);
  index.Sort(rows, SortKey::kName, false);
  std::vector<std::pair<std::string, std::string>> expected;  // folded, then as stored
  for (const auto& entry : layout.entries) {
    // Drops the four units of "big/". Copying the units to chars loses nothing, because the names
    // are plain ASCII.
    const std::string stored(entry.name.begin() + 4, entry.name.end());
    std::string folded;
    AppendCaseFolded(stored, folded);
    expected.emplace_back(folded, stored);
  }
  // Pairs compare by the folded name and then by the stored one, the same two steps the index's
  // name sort takes.
  std::stable_sort(expected.begin(), expected.end());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // ASSERT stops at the first wrong row, as one misplaced name could shift thousands behind it.
    ASSERT_EQ(index.ShownName(rows[i]), expected[i].second) << i;
  }
}

TEST(ArchiveIndex, FiltersTheWholeArchiveAsTheCommandLineDoes) {
  TempDir dir;
  ArchiveIndex index;
  ASSERT_EQ(index.Open(Write(dir, MixedArchive())), OpenStatus::kOk);
  // Text without wildcards is found anywhere in the name, whatever its case. A pattern must fit
  // the whole path: "[tc]*" finds top.txt and cut.bin but nothing below maps, while "*" also runs
  // across separators. Stored backslashes match a slash, and folder entries are left out, so
  // "empty" finds nothing.
  const struct {
    std::string text;
    std::vector<std::string> found;
  } kFilters[] = {
      {"TXT", {"maps/deep/b.txt", "maps\\a.TXT", "top.txt", "../evil.txt"}},
      {"deep", {"maps/deep/b.txt"}},
      {"*.txt", {"maps/deep/b.txt", "maps\\a.TXT", "top.txt", "../evil.txt"}},
      {"maps/*", {"maps/deep/b.txt", "maps\\a.TXT"}},
      {"[tc]*", {"top.txt", "cut.bin"}},
      {"empty", {}},
      {"nothing", {}},
  };
  for (const auto& filter : kFilters) {
    std::vector<std::string> found;
    for (const EntryId id : index.Filter(filter.text)) found.push_back(index.StoredName(id));
    EXPECT_EQ(found, filter.found) << filter.text;
  }
}

TEST(ArchiveIndex, TotalsCountEachFileOnce) {
  TempDir dir;
  ArchiveIndex index;
  ASSERT_EQ(index.Open(Write(dir, MixedArchive())), OpenStatus::kOk);
  const FolderId maps = FolderAt(index, "maps");
  // b.txt is picked twice, by itself and through its folder, but counts once: b.txt, a.TXT and
  // top.txt make three files of 2 + 1 + 3 bytes. The empty folder adds nothing.
  const std::vector<Row> rows{Row::Folder(maps), Row::Entry(EntryNamed(index, "maps/deep/b.txt")),
                              Row::Entry(EntryNamed(index, "top.txt")),
                              Row::Folder(FolderAt(index, "empty"))};
  const Totals totals = index.TotalsOf(rows);
  EXPECT_EQ(totals.entries, 3u);
  EXPECT_EQ(totals.bytes, 2u + 1 + 3);
}

// Counts nothing; tells what the engine reports.
class QuietHost : public ExtractHost {
 public:
  void BeginArchive(const std::string&) override {}
  // Trouble with the whole archive goes into the same list as failures of single entries, so an
  // empty list rules out both.
  void BadArchive(BadArchiveKind, const std::string&, const std::string& problem) override {
    failures.push_back(problem);
  }
  void SetRange(std::int32_t, std::uint64_t) override {}
  void EntryStarted(const EntryInHand&) override {}
  OverwriteAnswer AskOverwrite(const std::string&, std::optional<FileTime>) override {
    return OverwriteAnswer::kYes;
  }
  void Failure(const ExtractFailure& failure) override { failures.push_back(failure.LogLine()); }
  // Returning false here and from Pulse lets the extraction run on to its end.
  bool EntryDone() override { return false; }
  bool Pulse() override { return false; }
  void EndArchive() override {}
  std::vector<std::string> failures;
};

using Tree = std::vector<std::pair<std::string, std::string>>;

// The bytes the process has had read for it so far (rchar of /proc/self/io); -1 where the
// system does not tell.
std::int64_t BytesReadByProcess() {
  // The file consists of lines with a key and a number, which the loop reads in pairs. If it
  // cannot be opened, the first read fails and -1 is returned.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = -1;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

TEST(ArchiveIndex, SelectionExtractsExactlyTheRowsWithTheirStoredPaths) {
  TempDir dir;
  ArchivePlan layout = MixedArchive();
  layout.entries.emplace_back(U16("maps/deep/sub/"), "");
  layout.entries.emplace_back(U16("top.txt"), "second top");
  ArchiveIndex index;
  const std::string archive = Write(dir, layout);
  ASSERT_EQ(index.Open(archive), OpenStatus::kOk);
  // The index holds two entries named top.txt and EntryNamed would return the first, so the
  // appended one is taken by its position at the end.
  const EntryId secondTop = index.entryCount() - 1;

  // `tree` lists the files expected with their contents. Folders without files do not appear in
  // it, so they are named separately and looked for on disk.
  const struct {
    std::string what;
    std::vector<Row> rows;
    Tree tree;
    std::vector<std::string> folders;  // empty folders made
  } kSelections[] = {
      {"a folder and everything below it",
       {Row::Folder(FolderAt(index, "maps"))},
       {{"maps/a.TXT", "a"}, {"maps/deep/b.txt", "bb"}},
       {"maps/deep/sub"}},
      {"one file of a folder",
       {Row::Entry(EntryNamed(index, "maps/deep/b.txt"))},
       {{"maps/deep/b.txt", "bb"}},
       {}},
      {"the second of two entries of one name",
       {Row::Entry(secondTop)},
       {{"top.txt", "second top"}},
       {}},
      {"an empty folder", {Row::Folder(FolderAt(index, "empty"))}, {}, {"empty"}},
  };
  for (const auto& selection : kSelections) {
    // A new target for each selection keeps files from an earlier one out of the comparison.
    TempDir target;
    QuietHost host;
    const auto picked = index.Selection(selection.rows);
    const ExtractSummary summary = ExtractArchive(archive, target / "", host, *picked);
    EXPECT_EQ(summary.outcome, ArchiveOutcome::kCompleted) << selection.what;
    // ../evil.txt and cut.bin would each give trouble if they were tried, so an empty list also
    // shows that entries outside the selection were left alone.
    EXPECT_EQ(host.failures, std::vector<std::string>{}) << selection.what;
    EXPECT_EQ(testing::TreeOf(target.path()), selection.tree) << selection.what;
    for (const std::string& folder : selection.folders) {
      EXPECT_TRUE(fs::is_directory(target.path() / folder)) << selection.what << ": " << folder;
    }
  }
}

#ifndef _WIN32
// Windows lets no archive be replaced while the index holds it open.
TEST(ArchiveIndex, SelectionTakesNothingWhenTheArchiveChangedUnderIt) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("a.txt"), "a"}, {U16("b.txt"), "b"}};
  ArchiveIndex index;
  const std::string archive = Write(dir, layout);
  ASSERT_EQ(index.Open(archive), OpenStatus::kOk);
  // Entry 1 is b.txt at this point; after the swap below the same id means a.txt.
  const auto picked = index.Selection(std::vector<Row>{Row::Entry(1)});

  // Another archive in its place, by a new file under the same name.
  std::swap(layout.entries[0], layout.entries[1]);
  WriteFile(dir / "new.rwd", BuildArchive(layout));
  fs::rename(dir / "new.rwd", archive);
  TempDir target;
  QuietHost host;
  ExtractArchive(archive, target / "", host, *picked);
  EXPECT_EQ(testing::TreeOf(target.path()), Tree{});
}
#endif

// The host's disk, with every byte the archive gives out noted by where it lies.
class CountingDisk : public Disk {
 public:
  // `size` is the number of bytes delivered, which may be less than was asked for.
  struct Range {
    std::int64_t start;
    std::uint64_t size;
  };

  OpenedArchive OpenArchive(const std::string& path) override {
    OpenedArchive opened = HostDisk().OpenArchive(path);
    // An archive that could not be opened is passed on as it is, without a wrapper around a null
    // file.
    if (opened.file) opened.file = std::make_unique<Counted>(std::move(opened.file), ranges);
    return opened;
  }
  std::unique_ptr<TargetFolder> OpenTarget(const std::string& targetDir) override {
    return HostDisk().OpenTarget(targetDir);
  }

  // Every opened file keeps a reference to this list, so the disk must outlive the files it hands
  // out.
  std::vector<Range> ranges;

 private:
  class Counted : public ArchiveFile {
   public:
    Counted(std::unique_ptr<ArchiveFile> file, std::vector<Range>& ranges)
        : file_(std::move(file)), ranges_(ranges) {}
    std::int64_t Size() const override { return file_->Size(); }
    ReadResult ReadAt(std::int64_t pos, void* dst, std::size_t size) override {
      const ReadResult got = file_->ReadAt(pos, dst, size);
      ranges_.push_back({pos, got.got});
      return got;
    }
    // Copying straight to an output does not go through this class's ReadAt, so it has to note its
    // range itself or the entry's bytes would be missed.
    CopyResult CopyTo(OutputFile& out, std::int64_t start, std::uint64_t size,
                      CopyWatch& watch) override {
      const CopyResult copied = file_->CopyTo(out, start, size, watch);
      ranges_.push_back({start, copied.copied});
      return copied;
    }
    void SetReadAhead(bool on) override { file_->SetReadAhead(on); }

   private:
    std::unique_ptr<ArchiveFile> file_;
    std::vector<Range>& ranges_;
  };
};

TEST(ArchiveIndex, ExtractingOneEntryReadsTheDirectoryAndThatEntryOnly) {
  TempDir dir;
  ArchivePlan layout;
  for (int i = 0; i < 1000; ++i) {
    layout.entries.emplace_back(U16("data/file" + std::to_string(i) + ".bin"),
                                std::string(16 * 1024, static_cast<char>('a' + i % 26)));
  }
  // The wanted entry gets a size and a letter of its own, so bytes taken from a neighbour would
  // show in the extracted file.
  layout.entries[500].bytes = std::string(1024, 'X');
  const std::string archive = Write(dir, layout);
  ArchiveIndex index;
  ASSERT_EQ(index.Open(archive), OpenStatus::kOk);
  // Where the stored files end, the directory begins (the builder's layout): header and data
  // area before, directory and trailer after.
  std::int64_t directoryStart = 0;
  for (EntryId id = 0; id < index.entryCount(); ++id) {
    // The furthest end of any entry, not the last one's, so the result does not depend on the
    // order in which the files are stored.
    directoryStart = std::max<std::int64_t>(directoryStart, index.Offset(id) + index.Size(id));
  }
  const std::int64_t wanted = index.Offset(500);

  CountingDisk disk;
  TempDir target;
  QuietHost host;
  const auto picked = index.Selection(std::vector<Row>{Row::Entry(500)});
  // Taken right before the extraction, so what building and indexing the archive read is not
  // counted.
  const std::int64_t readBefore = BytesReadByProcess();
  const ExtractSummary summary = ExtractArchive(archive, target / "", host, *picked, disk);
  const std::int64_t readByExtraction = BytesReadByProcess() - readBefore;
  EXPECT_EQ(summary.written, 1);
  EXPECT_EQ(testing::TreeOf(target.path()), (Tree{{"data/file500.bin", std::string(1024, 'X')}}));
  std::uint64_t entryBytes = 0;
  for (const CountingDisk::Range& range : disk.ranges) {
    const std::int64_t end = range.start + static_cast<std::int64_t>(range.size);
    // What is left after this must lie wholly inside the wanted entry; a read that starts in the
    // file data and runs on into the directory is not skipped and would fail.
    if (range.start >= directoryStart || end <= 12) continue;  // directory, trailer, header
    EXPECT_GE(range.start, wanted) << "read at " << range.start << " of " << range.size;
    EXPECT_LE(end, wanted + 1024) << "read at " << range.start << " of " << range.size;
    entryBytes += range.size;
  }
  // An exact sum shows that the entry was read once: a second pass would stay inside the allowed
  // range but give 2048.
  EXPECT_EQ(entryBytes, 1024u);

  // What the system read for the process, read-ahead below the disk seam included: the
  // directory twice (measured, then visited), the header and trailer twice, the entry, the
  // block of the directory the selection reads the entry's name from again, and the reading of
  // the count itself.
  if (readBefore >= 0) {
    // This stretch covers the directory and the trailer behind it. The stored files come to 999 *
    // 16384 + 1024 = 16368640 bytes, so a run that read through them would go far beyond the limit
    // below.
    const std::int64_t directory = index.archiveSize() - directoryStart;
    EXPECT_LE(readByExtraction, 2 * (directory + 12 + 8) + 1024 + 65536 + 4096);
  }
}

}  // namespace
}  // namespace tamwick::browser
