/*
 * Tests of unpacking an archive, run against real files in a temporary folder. A test lays out an
 * archive in memory, writes it as Data.rwd, unpacks it into Data/ and then compares three records:
 * the tree on disk, the calls and failures the recording front end heard, and the returned
 * summary. Answers to overwrite questions, and limits on entries or pulses, are set on the
 * recorder before the run, since the engine consults it while it works. Reading faults come from a
 * disk that wraps the real one, write faults from a lowered file-size limit. Cases that rest on
 * POSIX links, permission bits or error texts are left out on Windows.
 */
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "archive/extract/extractor.h"
#include "sysutils/paths.h"
#include "tests/archive/host_recorder.h"
#include "tests/support/host_errors.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

// The recorder and the summary travel together because tests cross-check them: the summary gives
// the counts, the recorder the order and wording behind those counts.
struct Extraction {
  HostRecorder host;
  ExtractSummary summary;
};

// Writes the archive as <dir>/Data.rwd and unpacks it into <dir>/Data/.
Extraction Extract(const TempDir& dir, const ArchivePlan& layout,
                   std::deque<OverwriteAnswer> answers = {}) {
  // The archive lies beside Data/, not inside it, so a tree taken of Data holds only what was
  // there before or what the extraction made.
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  Extraction x;
  // The answers must be queued before the call below, as questions are asked in the middle of the
  // extraction and there is no later chance to supply them.
  x.host.answers = std::move(answers);
  x.summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", x.host);
  return x;
}

// Searches every level, because an unfinished file could lie in any subfolder, and matches on the
// start of the file name alone. The root must exist: the directory iterator throws on a missing
// one. An empty result is what tests want after a failed or abandoned write.
std::vector<fs::path> Leftovers(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename().string().rfind(".tamwick-", 0) == 0) found.push_back(e.path());
  }
  return found;
}

TEST(ExtractArchive, ReproducesTheStoredTree) {
  TempDir dir;
  ArchivePlan layout;
  // The length is spread over a folder of 200 letters and a file of 56, 200 + 1 + 56 = 257,
  // because common file systems allow at most 255 bytes in a single component. The same length in
  // one component would fail for the file system's reasons, not the archive's.
  const std::string long257 = std::string(200, 'd') + "/" + std::string(56, 'f');  // 257 units
  // Each entry pins one rule for names or contents. Both kinds of slash separate levels, even
  // mixed in one name; a leading slash is dropped; empty and "." parts vanish, so "a//./b" lands
  // at a/b. The binary content is built with an explicit length of 3, since its first zero byte
  // would otherwise end the string.
  layout.entries = {
      {U16("top.txt"), "top"},
      {U16("maps/a.txt"), "forward"},
      {U16("maps\\deep\\b.txt"), "backward"},
      {U16("mixed/x\\y.bin"), std::string("\0\xff\0", 3)},
      {U16("empty.dat"), ""},
      {U16(long257), "long"},
      {U16("données/名前.txt"), "unicode"},
      {U16("/lead/slash"), "lead"},
      {U16("a//./b"), "doubled"},
  };
  layout.junk = true;
  const auto x = Extract(dir, layout);
  // The message may index the first failure because gtest evaluates what is streamed only when the
  // expectation fails, and it fails only when the list has an element.
  EXPECT_TRUE(x.host.failures.empty()) << x.host.failures[0].LogLine();
  // An entry without any bytes still counts as written, so empty.dat is among the nine.
  EXPECT_EQ(x.summary.written, 9);
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"a/b", "doubled"},
                                               {long257, "long"},
                                               {"données/名前.txt", "unicode"},
                                               {"empty.dat", ""},
                                               {"lead/slash", "lead"},
                                               {"maps/a.txt", "forward"},
                                               {"maps/deep/b.txt", "backward"},
                                               {"mixed/x/y.bin", std::string("\0\xff\0", 3)},
                                               {"top.txt", "top"}}));
}

TEST(ExtractArchive, CallsTheFrontEndInOrder) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("a"), "1"}, {U16("b"), "2"}};
  const auto x = Extract(dir, layout);
  const std::string t = dir / "Data/";
  // The whole list is compared, so a missing, extra or swapped call fails the test. Neither file
  // exists beforehand, so no question may appear between an entry's start and its "done".
  EXPECT_EQ(x.host.calls,
            (std::vector<std::string>{"begin Extracting " + (dir / "Data.rwd") + " to " + t,
                                      "range 2", "entry Extracting " + t + "a ...", "done",
                                      "entry Extracting " + t + "b ...", "done", "end"}));
}

TEST(ExtractArchive, OverlappingAndDuplicateEntriesAreEachExtracted) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("whole"), "0123456789"}, {U16("dup"), "first"}, {U16("dup"), "second"}};
  layout.entries.push_back({U16("middle"), ""});
  // Offset 3 and size 4 pick the bytes 3 to 6 of "0123456789", which gives "3456". Entries may
  // therefore share stored bytes, and reading one must not use up or shift those of another.
  layout.entries.back().dataOffset = 3;  // inside "whole"
  layout.entries.back().dataSize = 4;
  // The second "dup" meets the file written by the first and raises an overwrite question, so a
  // consenting answer is needed for "second" to win.
  const auto x = Extract(dir, layout, {OverwriteAnswer::kYesToAll});
  EXPECT_EQ(TreeOf(dir.path() / "Data"),
            (Tree{{"dup", "second"}, {"middle", "3456"}, {"whole", "0123456789"}}));
}

// The later entry of a repeated name finds the file of the first and is ruled on as an existing
// file, but told as what it is: neither an existing file kept nor one that could not be written.
TEST(ExtractArchive, ALaterEntryOfARepeatedNameIsToldAsOne) {
  ArchivePlan layout;
  layout.entries = {{U16("dup.txt"), "first"},
                    {U16("a/b"), "x"},
                    {U16("dup.txt"), "second"},
                    {U16("a\\b"), "y"},
                    {U16("dup.txt"), "third"}};
  // Entries are numbered from 1 in these notes, and a repeat refers to the first entry of that
  // name, not the nearest: the fifth entry points at 1 although the third has the same name. The
  // name is quoted as stored, so "a\b" keeps its backslash even though it is matched with "a/b".
  const auto repeated = [](int entry, const char* name, int first, const char* ruling) {
    return "Duplicate name: entry " + std::to_string(entry) + " \"" + name + "\" repeats entry " +
           std::to_string(first) + "; " + ruling + ".";
  };
  const char* kept = "the first was kept";
  const char* replaced = "the later replaced it";
  struct Case {
    const char* what;
    std::optional<std::string> existing;  // Data/dup.txt before the run
    std::deque<OverwriteAnswer> answers;
    Tree tree;
    std::vector<std::string> notes;
    std::vector<std::string> outcome;
  };
  // In the last case entry 1 meets the old file and the answer is no to all, so "old" stays. Entry
  // 2 is new and is written despite that answer. Entries 3 and 5 leave "old" in place too, yet
  // count as repeats, which is why the outcome says one existing file kept and three repeats
  // rather than three or four kept.
  const Case cases[] = {
      {"no, each time",
       std::nullopt,
       {OverwriteAnswer::kNo, OverwriteAnswer::kNo, OverwriteAnswer::kNo},
       {{"a/b", "x"}, {"dup.txt", "first"}},
       {repeated(3, "dup.txt", 1, kept), repeated(4, "a\\b", 2, kept),
        repeated(5, "dup.txt", 1, kept)},
       {"3 entries repeat an earlier entry's name."}},
      {"yes to all",
       std::nullopt,
       {OverwriteAnswer::kYesToAll},
       {{"a/b", "y"}, {"dup.txt", "third"}},
       {repeated(3, "dup.txt", 1, replaced), repeated(4, "a\\b", 2, replaced),
        repeated(5, "dup.txt", 1, replaced)},
       {"3 entries repeat an earlier entry's name."}},
      {"an existing file, no to all",
       "old",
       {OverwriteAnswer::kNoToAll},
       {{"a/b", "x"}, {"dup.txt", "old"}},
       {repeated(3, "dup.txt", 1, kept), repeated(4, "a\\b", 2, kept),
        repeated(5, "dup.txt", 1, kept)},
       {"1 existing file kept.", "3 entries repeat an earlier entry's name."}},
  };
  for (const Case& c : cases) {
    // The same expectations hold for one job and for four: notes must come in archive order and
    // the later entry must win or lose by its place in the archive, not by which job finished
    // first.
    for (const int jobs : {1, 4}) {
      SCOPED_TRACE(std::string(c.what) + ", jobs " + std::to_string(jobs));
      TempDir dir;
      WriteFile(dir / "Data.rwd", BuildArchive(layout));
      if (c.existing) {
        fs::create_directories(dir.path() / "Data");
        WriteFile(dir / "Data/dup.txt", *c.existing);
      }
      HostRecorder host;
      // The answers are copied, not moved, because the same case is run again with the other job
      // count.
      host.answers = c.answers;
      const ExtractSummary summary =
          ExtractArchive(dir / "Data.rwd", dir / "Data/", host, HostDisk(), jobs);
      EXPECT_EQ(TreeOf(dir.path() / "Data"), c.tree);
      EXPECT_EQ(host.notes, c.notes);
      EXPECT_EQ(OutcomeLines(summary), c.outcome);
      EXPECT_TRUE(host.failures.empty()) << host.failures[0].LogLine();
    }
  }
}

// The target folder is made only when something needs it, so an archive with no entries leaves no
// trace on disk while the front end still gets its full frame of calls.
TEST(ExtractArchive, AnEmptyArchiveMakesNoFolder) {
  TempDir dir;
  const auto x = Extract(dir, ArchivePlan{});
  EXPECT_EQ(x.host.calls.size(), 3u);  // begin, range 0, end
  EXPECT_FALSE(fs::exists(dir.path() / "Data"));
}

TEST(ExtractArchive, ABadArchiveIsReportedAndNothingIsMade) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* call;
  };
  ArchivePlan lower;
  lower.magic = "tgck";
  lower.entries = {{U16("a"), "1"}};
  ArchivePlan negative;
  negative.entryCount = -1;
  // The magic is compared with case, so "tgck" is as wrong as any other. Three bytes cannot hold a
  // header and are reported as a bad magic too, not as a read error. A negative count passes the
  // magic check and is caught afterwards as malformed.
  const Case cases[] = {
      {"wrong magic", BuildArchive(lower), "bad bad-magic"},
      {"too short for a header", "TGC", "bad bad-magic"},
      {"negative count", BuildArchive(negative), "bad malformed: the entry count is negative"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "Data.rwd", c.bytes);
    HostRecorder host;
    const auto summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", host);
    EXPECT_EQ(summary.outcome, ArchiveOutcome::kBadArchive) << c.what;
    // Exactly begin, the complaint and end: a bad archive gets no range call, but its end must
    // still be told. This is an ASSERT because the lines below index the calls.
    ASSERT_EQ(host.calls.size(), 3u) << c.what;
    EXPECT_EQ(host.calls[1].rfind(c.call, 0), 0u) << c.what << ": " << host.calls[1];
    EXPECT_EQ(host.calls[2], "end");
    EXPECT_FALSE(fs::exists(dir.path() / "Data")) << c.what;
  }
  // An archive that cannot be opened takes the same path of calls. Only the start of the text is
  // compared, since what follows it may be the system's own wording.
  HostRecorder host;
  ExtractArchive("/nonexistent/Data.rwd", "/nonexistent/Data/", host);
  EXPECT_EQ(host.calls[1].rfind("bad cannot-open", 0), 0u);
}

TEST(ExtractArchive, ADirectoryThatBreaksOffKeepsWhatWasWritten) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("a"), "1"}, {U16("b"), "2"}, {U16("c"), "3"}};
  // The entries before the bad one are sound, so the first two files are written before the third
  // is reached. The outcome is then malformed, not bad, and the files already written stay.
  layout.entries[2].nameLength = -4;
  const auto x = Extract(dir, layout);
  EXPECT_EQ(x.summary.outcome, ArchiveOutcome::kMalformed);
  ASSERT_EQ(x.host.failures.size(), 1u);
  EXPECT_EQ(x.host.failures[0].LogLine(), "Malformed archive: " + (dir / "Data.rwd") +
                                              ": entry 3 has a negative name length (-4)");
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(OutcomeLines(x.summary),
            std::vector<std::string>{"2 of 3 files written before the directory broke off."});

  // Broken at the very first entry, nothing was visited: the archive as a whole is bad.
  TempDir dir2;
  layout.entries[0].nameLength = -1;
  const auto y = Extract(dir2, layout);
  EXPECT_EQ(y.summary.outcome, ArchiveOutcome::kBadArchive);
  EXPECT_FALSE(fs::exists(dir2.path() / "Data"));
}

TEST(ExtractArchive, StoredBytesBeyondTheArchiveAreNeverInvented) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {
      {U16("short"), "abc"}, {U16("outside"), ""}, {U16("before"), ""}, {U16("ok"), "fine"}};
  // The three broken entries differ in where they miss the archive: the first starts inside and
  // runs past the end, the second starts beyond it, and the third, with 0xFFFFFF00 read as a
  // signed 32-bit offset, starts at -256. Each must give only the bytes that exist, without
  // padding and without stopping the sound entry after them.
  layout.entries[0].dataSize = 1u << 30;      // claims far more than the file holds
  layout.entries[1].dataOffset = 0x40000000;  // starts past the end
  layout.entries[1].dataSize = 10;
  layout.entries[2].dataOffset = 0xFFFFFF00;  // a negative position
  layout.entries[2].dataSize = 10;
  const std::string image = BuildArchive(layout);
  const auto x = Extract(dir, layout);
  ASSERT_EQ(x.host.failures.size(), 3u);
  for (const auto& f : x.host.failures) {
    EXPECT_EQ(f.kind, ExtractFailure::Kind::kIncomplete) << f.LogLine();
  }
  EXPECT_EQ(x.host.failures[1].reason, "the archive holds 0 of its 10 bytes");
  // An incomplete file is on disk but is reported as a failure of its own kind, so the outcome has
  // a single line for the three and none saying they could not be written.
  EXPECT_EQ(x.summary.incomplete, 3);
  EXPECT_EQ(
      OutcomeLines(x.summary),
      std::vector<std::string>{"3 files written incomplete: the archive holds only part of them."});
  const auto tree = TreeOf(dir.path() / "Data");
  // The tree is ordered by name, not by entry: before, ok, outside, short. The indices below rely
  // on that, with tree[3] being the first entry of the archive.
  ASSERT_EQ(tree.size(), 4u);
  // "short" holds exactly what follows its start in the archive, up to the end of the file.
  const std::string tail = image.substr(image.find("abc"));
  EXPECT_EQ(tree[3], (std::pair<std::string, std::string>{"short", tail}));
  EXPECT_EQ(tree[0].second, "");
  EXPECT_EQ(tree[1].second, "fine");
  EXPECT_EQ(tree[2].second, "");
}

TEST(ExtractArchive, RefusesNamesThatLeadOutOfTheTargetFolder) {
  TempDir dir;
  ArchivePlan layout;
  // The names climb out in different ways: at once, after going down one level, and with
  // backslashes. "ok/.." ends at the target folder itself and so names no file in it. Each refusal
  // concerns one entry only, as the last entry shows by being written.
  layout.entries = {{U16("../escape.txt"), "x"},
                    {U16("a/../../escape2"), "x"},
                    {U16("..\\escape3"), "x"},
                    {U16("ok/.."), "x"},
                    {U16(""), "x"},
                    {U16("fine.txt"), "kept"}};
  const auto x = Extract(dir, layout);
  ASSERT_EQ(x.host.failures.size(), 5u);
  EXPECT_EQ(x.host.failures[0].LogLine(), "Refused: " + (dir / "Data/") +
                                              ToRuleSeparators("../escape.txt") +
                                              ": the name leads out of the target folder");
  EXPECT_EQ(x.host.failures[4].reason, "the name is empty");
  // Counting from the parent folder catches what a look into Data alone would miss: a file that
  // had escaped by one level would be a third one here.
  EXPECT_EQ(TreeOf(dir.path()).size(), 2u);  // the archive and fine.txt
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"fine.txt", "kept"}}));
}

// How archives carry empty folders: the folder is made, all its levels, and nothing else is
// said of it. It is neither a file written nor one that failed.
TEST(ExtractArchive, FolderEntriesMakeTheirFolderAndNothingElse) {
  TempDir dir;
  ArchivePlan layout;
  // A trailing separator of either kind marks a folder entry, and content stored with it is
  // dropped. A name that is only a separator has nothing left once the leading slash is removed,
  // so it is refused as empty rather than taken for the target folder.
  layout.entries = {{U16("maps/empty/"), "ignored"},
                    {U16("a\\b\\c\\"), ""},
                    {U16("maps/x.txt"), "x"},
                    {U16("/"), ""}};
  const auto x = Extract(dir, layout);
  ASSERT_EQ(x.host.failures.size(), 1u);
  EXPECT_EQ(x.host.failures[0].reason, "the name is empty");
  EXPECT_TRUE(fs::is_directory(dir.path() / "Data" / "maps" / "empty"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "Data" / "a" / "b" / "c"));
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"maps/x.txt", "x"}}));
  // The two folder entries show up in the visited count alone: 4 visited are 1 written, 1 failed
  // and 2 folders.
  EXPECT_EQ(x.summary.visited, 4);
  EXPECT_EQ(x.summary.written, 1);
  EXPECT_EQ(x.summary.failed, 1);
  EXPECT_EQ(x.summary.kept, 0);
  const std::string t = dir / "Data/";
  // The first two calls are begin and range, so positions 2 to 5 hold the entry and done calls of
  // the two folder entries. Folders are announced just like files, with their trailing separator
  // kept.
  const std::vector<std::string> firstCalls(x.host.calls.begin() + 2, x.host.calls.begin() + 6);
  EXPECT_EQ(firstCalls,
            (std::vector<std::string>{
                "entry Extracting " + t + ToRuleSeparators("maps/empty/") + " ...", "done",
                "entry Extracting " + t + ToRuleSeparators("a/b/c/") + " ...", "done"}));

  // A folder entry whose folder cannot be made is told as any folder that cannot be.
  TempDir blocked;
  fs::create_directories(blocked.path() / "Data");
  WriteFile(blocked / "Data/maps", "a file");
  layout.entries = {{U16("maps/empty/"), ""}, {U16("maps/empty/x"), "x"}, {U16("ok"), "o"}};
  const auto y = Extract(blocked, layout);
  ASSERT_EQ(y.host.failures.size(), 1u);
  EXPECT_EQ(y.host.failures[0].kind, ExtractFailure::Kind::kNotWritten);
  // The path told is the highest level that could not be made, Data/maps/, not the full folder the
  // entry asked for. The second entry fails for the same cause and is counted without being told
  // again, hence one failure in the list and two in the summary.
  EXPECT_EQ(y.host.failures[0].path, blocked / "Data/maps/");
  EXPECT_EQ(y.summary.failed, 2);
  EXPECT_EQ(y.summary.written, 1);
}

#ifndef _WIN32  // POSIX links, limits, permission bits and error texts
TEST(ExtractArchive, WritesNothingThroughASymbolicLink) {
  TempDir dir;
  TempDir outside;
  fs::create_directories(dir.path() / "Data");
  fs::create_directory_symlink(outside.path(), dir.path() / "Data" / "linked");
  WriteFile(outside / "victim", "precious");
  fs::create_symlink(outside.path() / "victim", dir.path() / "Data" / "file-link");
  ArchivePlan layout;
  layout.entries = {{U16("linked/new.txt"), "x"}, {U16("file-link"), "x"}, {U16("ok"), "y"}};
  // Yes to all takes consent out of the question: if the links stay untouched it is because they
  // were refused, not because an overwrite was declined. One link stands for a folder on the way
  // and the other for the file itself, and both must be caught.
  const auto x = Extract(dir, layout, {OverwriteAnswer::kYesToAll});
  ASSERT_EQ(x.host.failures.size(), 2u);
  for (const auto& f : x.host.failures) {
    EXPECT_EQ(f.kind, ExtractFailure::Kind::kRefusedName);
    EXPECT_NE(f.reason.find("symbolic link"), std::string::npos);
  }
  EXPECT_EQ(TreeOf(outside.path()), (Tree{{"victim", "precious"}}));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "Data" / "file-link"));
  EXPECT_EQ(ReadFile(dir / "Data/ok"), "y");
}

TEST(ExtractArchive, ReportsFilesThatCannotBeWrittenAndGoesOn) {
  TempDir dir;
  fs::create_directories(dir.path() / "Data" / "taken");
  WriteFile(dir / "Data/plain", "a file");
  ArchivePlan layout;
  // Three different obstacles: a folder where the file should go, a file where a folder should go,
  // and a single component of 300 letters, over the usual limit of 255 bytes. The last entry
  // proves that the run goes on after all of them.
  layout.entries = {{U16("taken"), "x"},
                    {U16("plain/inner.txt"), "x"},
                    {U16(std::string(300, 'n')), "x"},
                    {U16("last"), "z"}};
  const auto x = Extract(dir, layout);
  ASSERT_EQ(x.host.failures.size(), 3u);
  EXPECT_EQ(x.host.failures[0].LogLine(),
            "Not written: " + (dir / "Data/taken") + ": a folder of that name is in the way");
  EXPECT_NE(x.host.failures[1].reason.find("Not a directory"), std::string::npos);
  EXPECT_NE(x.host.failures[2].reason.find("File name too long"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "Data/last"), "z");
  EXPECT_EQ(ReadFile(dir / "Data/plain"), "a file");
}

// Writes past the file-size limit fail with EFBIG: a real write failure, even for root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The current limits are saved first, since the destructor restores them from here.
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process when a write crosses the limit. With the signal ignored
    // the write returns an error instead, which is what the engine has to handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(ExtractArchive, AFailedWriteKeepsTheOldFileAndLeavesNoPartialFile) {
  TempDir dir;
  const std::string big(3 << 20, 'B');
  ArchivePlan layout;
  layout.entries = {{U16("old.txt"), big}, {U16("new.txt"), big}, {U16("small"), "s"}};
  // The archive must be written before the limit is in force: it holds two entries of 3 MiB, and
  // the limit of 1 MiB would stop the test's own write as well. The inner block below lifts the
  // limit before the results are checked.
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  fs::create_directories(dir.path() / "Data");
  WriteFile(dir / "Data/old.txt", "old content");
  HostRecorder host;
  host.answers = {OverwriteAnswer::kYesToAll};
  {
    FileSizeLimit limit(1 << 20);
    ExtractArchive(dir / "Data.rwd", dir / "Data/", host);
  }
  ASSERT_EQ(host.failures.size(), 2u);
  EXPECT_EQ(host.failures[0].LogLine(),
            "Not written: " + (dir / "Data/old.txt") + ": File too large");
  // The old file survives although overwriting was agreed to, so the new content must not go into
  // it before the write has succeeded. The new file is absent altogether rather than cut off at 1
  // MiB.
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"old.txt", "old content"}, {"small", "s"}}));
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST(ExtractArchive, AReplacedFileKeepsItsPermissionsButNotItsSetIdBits) {
  TempDir dir;
  fs::create_directories(dir.path() / "Data");
  WriteFile(dir / "Data/tool", "old");
  // 04750 is the set-user-ID bit on top of 0750. The ordinary bits belong to the user's choice for
  // that file and are kept, but new content from an archive must not inherit the right to run as
  // the file's owner.
  fs::permissions(dir / "Data/tool", fs::perms(04750));
  ArchivePlan layout;
  layout.entries = {{U16("tool"), "new"}};
  Extract(dir, layout);
  EXPECT_EQ(ReadFile(dir / "Data/tool"), "new");
  EXPECT_EQ(fs::status(dir / "Data/tool").permissions(), fs::perms(0750));
}

#endif

TEST(ExtractArchive, OverwriteAnswersSteerTheRestOfTheArchiveOnly) {
  using A = OverwriteAnswer;
  struct Case {
    const char* what;
    std::deque<A> answers;
    int questions;
    Tree tree;
  };
  // Three existing files e1..e3 and one new file between them; each answer's reach shows in
  // which files change and how many questions were asked.
  const Case cases[] = {
      {"yes to each",
       {A::kYes, A::kYes, A::kYes},
       3,
       {{"e1", "new1"}, {"e2", "new2"}, {"e3", "new3"}, {"n", "newn"}}},
      {"yes to all",
       {A::kYesToAll},
       1,
       {{"e1", "new1"}, {"e2", "new2"}, {"e3", "new3"}, {"n", "newn"}}},
      {"no, then yes",
       {A::kNo, A::kYes, A::kNo},
       3,
       {{"e1", "old1"}, {"e2", "new2"}, {"e3", "old3"}, {"n", "newn"}}},
      {"no to all",
       {A::kNoToAll},
       1,
       {{"e1", "old1"}, {"e2", "old2"}, {"e3", "old3"}, {"n", "newn"}}},
      {"cancel at the second",
       {A::kYes, A::kCancel},
       2,
       {{"e1", "new1"}, {"e2", "old2"}, {"e3", "old3"}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directories(dir.path() / "Data");
    for (int i = 1; i <= 3; ++i)
      WriteFile(dir / ("Data/e" + std::to_string(i)), "old" + std::to_string(i));
    ArchivePlan layout;
    layout.entries = {
        {U16("e1"), "new1"}, {U16("e2"), "new2"}, {U16("n"), "newn"}, {U16("e3"), "new3"}};
    auto x = Extract(dir, layout, c.answers);
    int asked = 0;
    for (const auto& call : x.host.calls) asked += call.rfind("ask ", 0) == 0;
    EXPECT_EQ(asked, c.questions) << c.what;
    EXPECT_EQ(TreeOf(dir.path() / "Data"), c.tree) << c.what;

    // The next archive starts with the policy afresh: it asks again.
    HostRecorder again;
    // Four answers rather than three, because n exists after most first runs and is then asked
    // about too. Call 3 is the first question: begin, range and the first entry come before it.
    // Had "yes to all" or "no to all" carried over, no question would stand there.
    again.answers = {A::kNo, A::kNo, A::kNo, A::kNo};
    ExtractArchive(dir / "Data.rwd", dir / "Data/", again);
    EXPECT_EQ(again.calls[3], "ask " + (dir / "Data/e1")) << c.what;
  }
}

TEST(ExtractArchive, StopEndsTheArchiveAfterTheFileInHand) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("a"), "1"}, {U16("b"), "2"}, {U16("c"), "3"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  HostRecorder host;
  // The request comes once the first entry is over, so that file is complete and counted, and the
  // other two are not begun.
  host.stopAfterEntries = 1;
  const auto summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", host);
  EXPECT_EQ(summary.outcome, ArchiveOutcome::kStopped);
  EXPECT_EQ(summary.visited, 1);
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"a", "1"}}));
  EXPECT_EQ(host.calls.back(), "end");
}

TEST(ExtractArchive, TheSummaryTellsWhereAndHowTheArchiveEnded) {
  TempDir dir;
  fs::create_directories(dir.path() / "Data");
  WriteFile(dir / "Data/kept", "mine");
  WriteFile(dir / "Data/asked", "mine");
  ArchivePlan layout;
  layout.entries = {{U16("new"), "1"},
                    {U16("kept"), "2"},
                    {U16("../bad"), "3"},
                    {U16("asked"), "4"},
                    {U16("never"), "5"}};
  // No to the first question, then an answer the engine does not know: it writes nothing.
  const auto x = Extract(dir, layout, {OverwriteAnswer::kNo, static_cast<OverwriteAnswer>(42)});
  EXPECT_EQ(x.summary.outcome, ArchiveOutcome::kCancelled);
  EXPECT_EQ(x.summary.entries, 5);
  // The entry at which the run was cancelled counts as visited but falls under no other heading: 4
  // visited are 1 written, 1 kept, 1 failed and the one asked about. The fifth is not visited.
  EXPECT_EQ(x.summary.visited, 4);
  EXPECT_EQ(x.summary.written, 1);
  EXPECT_EQ(x.summary.kept, 1);
  EXPECT_EQ(x.summary.failed, 1);
  EXPECT_EQ(x.summary.endedAt, 4);
  EXPECT_EQ(x.summary.endedAtPath, dir / "Data/asked");
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"asked", "mine"}, {"kept", "mine"}, {"new", "1"}}));
}

#ifndef _WIN32  // the POSIX system's error text
TEST(ExtractArchive, AFolderThatCannotBeMadeIsToldOnceForAllItsFiles) {
  TempDir dir;
  fs::create_directories(dir.path() / "Data");
  WriteFile(dir / "Data/maps", "a file where a folder should be");
  ArchivePlan layout;
  // Blocked and writable entries alternate, so the engine has to remember a folder that failed
  // across entries that succeed. Remembering only the previous entry's folder would give up to 50
  // lines instead of one.
  for (int i = 0; i < 50; ++i) {
    layout.entries.push_back({U16("maps/deep/m" + std::to_string(i)), "m"});
    layout.entries.push_back({U16("ok" + std::to_string(i)), "o"});
  }
  const auto x = Extract(dir, layout);
  ASSERT_EQ(x.host.failures.size(), 1u);
  EXPECT_EQ(x.host.failures[0].LogLine(),
            "Not written: " + (dir / "Data/maps/") +
                ": the folder cannot be made, so nothing below it is written: Not a directory");
  EXPECT_EQ(x.summary.failed, 50);
  EXPECT_EQ(x.summary.written, 50);

  // A target that is itself a file: one line for the archive, and no file is tried.
  WriteFile(dir / "Blocked", "a file");
  HostRecorder host;
  const auto summary = ExtractArchive(dir / "Data.rwd", dir / "Blocked/", host);
  ASSERT_EQ(host.failures.size(), 1u);
  EXPECT_EQ(host.failures[0].LogLine(),
            "Not written: " + (dir / "Blocked/") +
                ": the target folder cannot be made, so no file of this archive is written: Not "
                "a directory");
  // With the target itself impossible, all 100 entries still count as visited and failed, so the
  // totals add up even though a single line is told.
  EXPECT_EQ(summary.failed, 100);
  EXPECT_EQ(summary.visited, 100);
}

#endif

// The desktop program lets messages run inside a long copy, the command line abandons it on a
// signal: both hear of a multi-megabyte entry between its pieces, not only at its end.
TEST(ExtractArchive, ALongCopyPulsesAndCanBeAbandonedLeavingNothingHalfDone) {
  const std::string big(6 << 20, 'b');
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "a replacement" : "a new file");
    TempDir dir;
    fs::create_directories(dir.path() / "Data");
    if (replacing) WriteFile(dir / "Data/big.bin", "old");
    ArchivePlan layout;
    layout.entries = {{U16("big.bin"), big}, {U16("after"), "x"}};
    WriteFile(dir / "Data.rwd", BuildArchive(layout));

    HostRecorder counting;
    counting.answers = {OverwriteAnswer::kYes};
    EXPECT_EQ(ExtractArchive(dir / "Data.rwd", dir / "Data/", counting).written, 2);
    EXPECT_GE(counting.pulses, 5);
    EXPECT_EQ(ReadFile(dir / "Data/big.bin"), big);

    // The first run has left a finished big.bin, so the starting state is put back before the
    // second: the old content when replacing, no file otherwise. The file "after" stays from the
    // first run, which is why it is in the expected tree although the abandoned run never reaches
    // it.
    if (replacing) WriteFile(dir / "Data/big.bin", "old");
    if (!replacing) fs::remove(dir.path() / "Data/big.bin");
    HostRecorder abandoning;
    abandoning.answers = {OverwriteAnswer::kYes};
    // The first run shows at least 5 pulses for this archive, so the second pulse falls inside the
    // long copy of entry 1 and the stop is heard there, not between entries.
    abandoning.abandonAfterPulses = 2;
    const auto summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", abandoning);
    EXPECT_EQ(summary.outcome, ArchiveOutcome::kStopped);
    EXPECT_EQ(summary.endedAt, 1);
    EXPECT_EQ(TreeOf(dir.path() / "Data"),
              (replacing ? Tree{{"after", "x"}, {"big.bin", "old"}} : Tree{{"after", "x"}}));
    EXPECT_TRUE(Leftovers(dir.path() / "Data").empty());
  }
}

TEST(ExtractArchive, AStopRequestIsHeardWhileExistingFilesAreSkipped) {
  TempDir dir;
  fs::create_directories(dir.path() / "Data");
  ArchivePlan layout;
  for (int i = 0; i < 100; ++i) {
    layout.entries.push_back({U16("f" + std::to_string(i)), "x"});
    WriteFile(dir / ("Data/f" + std::to_string(i)), "mine");
  }
  layout.entries.push_back({U16("new"), "x"});
  HostRecorder host;
  host.answers = {OverwriteAnswer::kNoToAll};
  // After the first answer the other files are skipped without a question or a write. A pulse for
  // each skipped entry is what lets the stop be heard: 10 pulses mean 10 visited and 10 kept, and
  // the new file at the end is not reached.
  host.abandonAfterPulses = 10;
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  const auto summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", host);
  EXPECT_EQ(summary.outcome, ArchiveOutcome::kStopped);
  EXPECT_EQ(summary.visited, 10);
  EXPECT_EQ(summary.kept, 10);
  EXPECT_FALSE(fs::exists(dir.path() / "Data/new"));
}

// Counts what the engine says of its progress: the range, where each entry starts, and every
// step, with the entry in hand when it came.
class ProgressRecorder : public HostRecorder {
 public:
  void SetRange(std::int32_t entryCount, std::uint64_t total) override {
    HostRecorder::SetRange(entryCount, total);
    range = total;
  }
  void EntryStarted(const EntryInHand& entry) override {
    HostRecorder::EntryStarted(entry);
    starts.push_back(entry.done);
  }
  // Steps go into their own list and not into the recorded calls, so they can be checked as a
  // sequence of numbers.
  void Progress(std::uint64_t done) override { steps.push_back(done); }

  std::uint64_t range = 0;
  std::vector<std::uint64_t> starts;
  std::vector<std::uint64_t> steps;
};

// The range counts the bytes the archive holds for each entry and a fixed cost per entry; an entry
// kept, refused or written moves the progress to its end, and a long copy moves it between its
// pieces, never past its end.
TEST(ExtractArchive, ProgressCountsStoredBytesAndAFixedCostPerEntry) {
  TempDir dir;
  fs::create_directories(dir.path() / "Data");
  WriteFile(dir / "Data/kept", "mine");
  const std::uint64_t big = 3 << 20;
  ArchivePlan layout;
  layout.entries = {{U16("empty"), ""},
                    {U16("kept"), "four"},
                    {U16("../refused"), "12345"},
                    {U16("big.bin"), std::string(big, 'b')},
                    {U16("last"), "abc"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  ProgressRecorder host;
  host.answers = {OverwriteAnswer::kNo};
  ExtractArchive(dir / "Data.rwd", dir / "Data/", host);

  EXPECT_EQ(host.range, 5 * kEntryUnits + 0 + 4 + 5 + big + 3);
  // An entry's start is the stored bytes of the entries before it plus one fixed cost for each
  // entry up to and including itself. The first thus starts at kEntryUnits, not 0, and the fourth
  // at 4 * kEntryUnits + 0 + 4 + 5.
  const std::vector<std::uint64_t> starts = {kEntryUnits, 2 * kEntryUnits, 3 * kEntryUnits + 4,
                                             4 * kEntryUnits + 9, 5 * kEntryUnits + 9 + big};
  EXPECT_EQ(host.starts, starts);
  // Five entries give at least one step each, and the 3 MiB copy must add two or more between its
  // pieces.
  ASSERT_GE(host.steps.size(), 5u + 2u) << "no step inside the long copy";
  EXPECT_TRUE(std::is_sorted(host.steps.begin(), host.steps.end()));
  EXPECT_EQ(host.steps.back(), host.range);
  // Both ends are left out, so the step that closes the big entry does not count as one made
  // during its copy.
  const auto inBig = std::count_if(host.steps.begin(), host.steps.end(), [&](std::uint64_t d) {
    return d > starts[3] && d < starts[3] + big;
  });
  EXPECT_GE(inBig, 2);
}

// The selection's range is its own entries'.
TEST(ExtractArchive, ASelectionsProgressRangeIsItsEntriesBytes) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("a.txt"), "12"}, {U16("b.bin"), "12345"}, {U16("c.txt"), "123"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  struct TxtOnly : EntrySelection {
    bool Selects(std::string_view name) override { return name.ends_with(".txt"); }
  } txt;
  ProgressRecorder host;
  ExtractArchive(dir / "Data.rwd", dir / "Data/", host, txt);
  // Only a.txt and c.txt are selected, with 2 and 3 bytes. The 5 bytes of b.bin and its fixed cost
  // must be left out, or the progress would end short of its range.
  EXPECT_EQ(host.range, 2 * kEntryUnits + 2 + 3);
  EXPECT_EQ(host.steps.back(), host.range);
}

// A disk whose archive cannot be read in [from, to), as on a failing drive.
class UnreadableArchiveDisk : public Disk {
 public:
  UnreadableArchiveDisk(std::int64_t from, std::int64_t to) : from_(from), to_(to) {}
  OpenedArchive OpenArchive(const std::string& path) override {
    OpenedArchive opened = HostDisk().OpenArchive(path);
    // A failed opening has no file and is passed on as it came, with its error intact. Otherwise
    // the wrapper takes ownership of the real file and stands in its place.
    if (opened.file) opened.file = std::make_unique<File>(std::move(opened.file), from_, to_);
    return opened;
  }
  std::unique_ptr<TargetFolder> OpenTarget(const std::string& dir) override {
    return HostDisk().OpenTarget(dir);
  }

 private:
  class File : public ArchiveFile {
   public:
    File(std::unique_ptr<ArchiveFile> real, std::int64_t from, std::int64_t to)
        : real_(std::move(real)), from_(from), to_(to) {}
    std::int64_t Size() const override { return real_->Size(); }
    ReadResult ReadAt(std::int64_t pos, void* dst, std::size_t size) override {
      // A read that touches the range at all fails whole, with 0 bytes, even if its first part
      // lies before the range. The buffer is left alone, so the caller has nothing it could
      // mistake for archive content.
      if (Unreadable(pos, size)) return {0, kReadFault};
      return real_->ReadAt(pos, dst, size);
    }
    CopyResult CopyTo(OutputFile& out, std::int64_t start, std::uint64_t size,
                      CopyWatch& watch) override {
      if (Unreadable(start, size)) return {0, kReadFault, false};
      return real_->CopyTo(out, start, size, watch);
    }

   private:
    bool Unreadable(std::int64_t pos, std::uint64_t size) const {
      // Tests two half-open ranges for overlap. With the range [12, 13), a read of 12 bytes at 0
      // ends at 12 and passes, while 1 byte at 12 fails, as 12 < 13 and 13 > 12.
      return pos < to_ && pos + static_cast<std::int64_t>(size) > from_;
    }
    std::unique_ptr<ArchiveFile> real_;
    std::int64_t from_, to_;
  };
  std::int64_t from_, to_;
};

TEST(ExtractArchive, WhatCannotBeReadIsNeverTakenForTheArchivesOwnValues) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("a"), "1"}};
  const std::string image = BuildArchive(layout);
  WriteFile(dir / "Data.rwd", image);

  const auto size = static_cast<std::int64_t>(image.size());
  // The last 288 bytes are unreadable, so the trailer's read fails. That has to be told as
  // unreadable, not judged by whatever values the buffer happened to hold.
  UnreadableArchiveDisk trailerLost(size - 288, size);
  HostRecorder host;
  const auto summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", host, trailerLost);
  EXPECT_EQ(summary.outcome, ArchiveOutcome::kBadArchive);
  EXPECT_EQ(host.calls[1], "bad malformed: the trailer cannot be read");

  // Only the byte at offset 12 is lost, which is the single stored byte of entry "a". The header
  // and directory still read well, so the archive opens and the fault surfaces in the copy, as a
  // file not written and none left behind.
  UnreadableArchiveDisk dataLost(12, 13);
  HostRecorder copying;
  ExtractArchive(dir / "Data.rwd", dir / "Data/", copying, dataLost);
  ASSERT_EQ(copying.failures.size(), 1u);
  EXPECT_EQ(copying.failures[0].LogLine(),
            "Not written: " + (dir / "Data/a") + ": " + SystemErrorText(kReadFault));
  EXPECT_FALSE(fs::exists(dir.path() / "Data/a"));
}

TEST(OutcomeLines, SayExactlyWhatBecameOfAnArchive) {
  const auto summary = [](ArchiveOutcome outcome, int entries, int visited, int kept, int failed) {
    ExtractSummary s;
    s.outcome = outcome;
    s.entries = entries;
    s.visited = visited;
    s.kept = kept;
    s.failed = failed;
    // Written is derived, so each summary in the table adds up: 6 visited with 1 kept and 2 failed
    // gives 3 written.
    s.written = visited - kept - failed;
    return s;
  };
  ExtractSummary cancelled = summary(ArchiveOutcome::kCancelled, 9, 4, 1, 0);
  // The line break in the path must come out as \x0A, so that a name from an archive cannot split
  // one outcome line into two.
  cancelled.endedAtPath = "/g/Data/maps/a\nb.map";
  ExtractSummary bad = summary(ArchiveOutcome::kBadArchive, 0, 0, 0, 0);
  bad.problem = "not a TGCK archive";
  ExtractSummary duplicated = summary(ArchiveOutcome::kCompleted, 5, 5, 1, 0);
  duplicated.duplicates = 2;
  ExtractSummary incomplete = summary(ArchiveOutcome::kCompleted, 5, 5, 0, 2);
  // Incomplete files are part of the failed count: 2 failed with 1 incomplete leaves 1 that could
  // not be written, and each kind gets its own line.
  incomplete.incomplete = 1;
  const std::pair<ExtractSummary, std::vector<std::string>> table[] = {
      {summary(ArchiveOutcome::kCompleted, 5, 5, 0, 0), {}},
      {summary(ArchiveOutcome::kStopped, 10, 3, 0, 0), {"Stopped after 3 of 10 files."}},
      {cancelled, {"Cancelled at /g/Data/maps/a\\x0Ab.map.", "1 existing file kept."}},
      {summary(ArchiveOutcome::kCompleted, 5, 5, 2, 0), {"2 existing files kept."}},
      {summary(ArchiveOutcome::kCompleted, 5, 5, 0, 3), {"3 files could not be written."}},
      {summary(ArchiveOutcome::kStopped, 8, 6, 1, 2),
       {"Stopped after 6 of 8 files.", "1 existing file kept.", "2 files could not be written."}},
      {summary(ArchiveOutcome::kStopped, 1, 0, 0, 0), {"Stopped after 0 of 1 file."}},
      {summary(ArchiveOutcome::kCompleted, 3, 3, 0, 1), {"1 file could not be written."}},
      {summary(ArchiveOutcome::kMalformed, 8, 2, 0, 0),
       {"2 of 8 files written before the directory broke off."}},
      {duplicated, {"1 existing file kept.", "2 entries repeat an earlier entry's name."}},
      {incomplete,
       {"1 file could not be written.",
        "1 file written incomplete: the archive "
        "holds only part of it."}},
      {bad, {"Not extracted: not a TGCK archive."}},
  };
  for (const auto& [s, lines] : table) EXPECT_EQ(OutcomeLines(s), lines);
}

TEST(ExtractArchive, AnExceptionFromTheFrontEndStillEndsTheArchive) {
  struct Throwing : HostRecorder {
    // Thrown after begin has been told and before any entry, from inside a call the engine makes.
    // The exception must reach the caller unchanged, and the end call must be made on its way out
    // so that the front end can close what begin opened.
    void SetRange(std::int32_t, std::uint64_t) override { throw std::runtime_error("range"); }
  };
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("a"), "1"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  Throwing host;
  EXPECT_THROW(ExtractArchive(dir / "Data.rwd", dir / "Data/", host), std::runtime_error);
  EXPECT_EQ(host.calls.back(), "end");
}

}  // namespace
}  // namespace tamwick::testing
