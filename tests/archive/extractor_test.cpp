/*
 * Builds small archives in a fresh temporary folder, unpacks them with the real ExtractArchive and
 * checks the effect from outside. Three sources are compared: the file tree left on disk, the
 * calls and failures that HostRecorder logged, and the returned summary. Most tests go through
 * Extract, which writes the archive next to its target folder. Tests that need a step between
 * writing and unpacking, or a special host, do both themselves. Trees are compared as vectors, so
 * expected entries must be listed in sorted path order.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/extractor.h"
#include "tests/archive/host_recorder.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

// Keeps the recorder together with the summary, so that a test can still read the logged calls and
// failures once the extraction is over.
struct Extraction {
  HostRecorder host;
  ExtractSummary summary;
};

// Writes the archive as <dir>/Data.rwd and unpacks it into <dir>/Data/.
Extraction Extract(const TempDir& dir, const ArchiveSpec& layout,
                   std::deque<OverwriteAnswer> answers = {}) {
  // The archive lies beside Data/, not in it: a tree taken of Data holds only extracted files,
  // while one taken of the whole temporary folder counts the archive too.
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  Extraction x;
  // The answers must be in place before the call, since the questions come up while the archive is
  // being unpacked.
  x.host.answers = std::move(answers);
  x.summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", x.host);
  return x;
}

// Collects entries at any depth whose name starts with ".tamwick-"; rfind with position 0 is a
// prefix test. The root must exist, or the directory iterator throws.
std::vector<fs::path> Leftovers(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename().string().rfind(".tamwick-", 0) == 0) found.push_back(e.path());
  }
  return found;
}

TEST(ExtractArchive, ReproducesTheStoredTree) {
  TempDir dir;
  ArchiveSpec layout;
  // 200 + 1 + 56 = 257. The path as a whole is long, but each part stays below the usual 255-byte
  // limit for a single file name, so the system accepts it.
  const std::string long257 = std::string(200, 'd') + "/" + std::string(56, 'f');  // 257 units
  // The names mix both separators, a leading slash, and empty and "." parts. The binary content is
  // given with its length, 3, because a plain literal would end at its first zero byte.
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
  // The message is evaluated only when the check fails, that is when failures[0] exists.
  EXPECT_TRUE(x.host.failures.empty()) << x.host.failures[0].LogLine();
  EXPECT_EQ(x.summary.written, 9);
  // Both separators become folder levels, the leading slash is dropped, and empty or "." parts
  // vanish, so "a//./b" lands at a/b. Nine entries give nine files.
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
  ArchiveSpec layout;
  layout.entries = {{U16("a"), "1"}, {U16("b"), "2"}};
  const auto x = Extract(dir, layout);
  const std::string t = dir / "Data/";
  // The range is the entry count, and each file has its entry call paired with a done. The target
  // ends in a slash and the name follows it directly. No question appears, as neither file existed
  // before.
  EXPECT_EQ(x.host.calls,
            (std::vector<std::string>{"begin Extracting " + (dir / "Data.rwd") + " to " + t,
                                      "range 2", "entry Extracting " + t + "a ...", "done",
                                      "entry Extracting " + t + "b ...", "done", "end"}));
}

TEST(ExtractArchive, OverlappingAndDuplicateEntriesAreEachExtracted) {
  TempDir dir;
  ArchiveSpec layout;
  // The second "dup" meets the file the first one has just written, which is why an overwrite
  // answer is supplied. The later entry wins.
  layout.entries = {{U16("whole"), "0123456789"}, {U16("dup"), "first"}, {U16("dup"), "second"}};
  layout.entries.push_back({U16("middle"), ""});
  // Offset 3 and size 4 pick bytes 3 to 6 of "0123456789", giving "3456". Stored ranges may
  // overlap, and "whole" must still come out complete.
  layout.entries.back().dataOffset = 3;  // inside "whole"
  layout.entries.back().dataSize = 4;
  const auto x = Extract(dir, layout, {OverwriteAnswer::kYesToAll});
  EXPECT_EQ(TreeOf(dir.path() / "Data"),
            (Tree{{"dup", "second"}, {"middle", "3456"}, {"whole", "0123456789"}}));
}

TEST(ExtractArchive, AnEmptyArchiveMakesNoFolder) {
  TempDir dir;
  const auto x = Extract(dir, ArchiveSpec{});
  EXPECT_EQ(x.host.calls.size(), 3u);  // begin, range 0, end
  EXPECT_FALSE(fs::exists(dir.path() / "Data"));
}

TEST(ExtractArchive, ABadArchiveIsReportedAndNothingIsMade) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* call;
  };
  ArchiveSpec lower;
  lower.magic = "tgck";
  lower.entries = {{U16("a"), "1"}};
  ArchiveSpec negative;
  negative.entryCount = -1;
  const Case cases[] = {
      {"wrong magic", BuildArchive(lower), "bad bad-magic"},
      {"too short for a header", "TGC", "bad bad-magic"},
      {"negative count", BuildArchive(negative), "bad malformed: the entry count is negative"},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that a Data folder made by one case cannot affect the check
    // of the next.
    TempDir dir;
    WriteFile(dir / "Data.rwd", c.bytes);
    HostRecorder host;
    const auto summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", host);
    EXPECT_EQ(summary.outcome, ArchiveOutcome::kBadArchive) << c.what;
    // Exactly begin, bad and end. This must hold before calls[1] and calls[2] are read, hence the
    // assertion.
    ASSERT_EQ(host.calls.size(), 3u) << c.what;
    // Only the start of the call is compared; the rest of the message is free to differ.
    EXPECT_EQ(host.calls[1].rfind(c.call, 0), 0u) << c.what << ": " << host.calls[1];
    EXPECT_EQ(host.calls[2], "end");
    EXPECT_FALSE(fs::exists(dir.path() / "Data")) << c.what;
  }
  HostRecorder host;
  // An archive that cannot be opened is reported in the same place, right after begin.
  ExtractArchive("/nonexistent/Data.rwd", "/nonexistent/Data/", host);
  EXPECT_EQ(host.calls[1].rfind("bad cannot-open", 0), 0u);
}

TEST(ExtractArchive, ADirectoryThatBreaksOffKeepsWhatWasWritten) {
  TempDir dir;
  ArchiveSpec layout;
  layout.entries = {{U16("a"), "1"}, {U16("b"), "2"}, {U16("c"), "3"}};
  // The length is broken only in the last record, so "a" and "b" are already on disk when the
  // reader meets it. The outcome is then kMalformed, not kBadArchive.
  layout.entries[2].nameLength = -4;
  const auto x = Extract(dir, layout);
  EXPECT_EQ(x.summary.outcome, ArchiveOutcome::kMalformed);
  ASSERT_EQ(x.host.failures.size(), 1u);
  // Messages count entries from 1, so index 2 is reported as entry 3.
  EXPECT_EQ(x.host.failures[0].LogLine(), "Malformed archive: " + (dir / "Data.rwd") +
                                              ": entry 3 has a negative name length (-4)");
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"a", "1"}, {"b", "2"}}));

  // Broken at the very first entry, nothing was visited: the archive as a whole is bad.
  TempDir dir2;
  layout.entries[0].nameLength = -1;
  const auto y = Extract(dir2, layout);
  EXPECT_EQ(y.summary.outcome, ArchiveOutcome::kBadArchive);
  EXPECT_FALSE(fs::exists(dir2.path() / "Data"));
}

TEST(ExtractArchive, StoredBytesBeyondTheArchiveAreNeverInvented) {
  TempDir dir;
  ArchiveSpec layout;
  layout.entries = {
      {U16("short"), "abc"}, {U16("outside"), ""}, {U16("before"), ""}, {U16("ok"), "fine"}};
  // Only the claimed size changes; the content is still the three bytes "abc".
  layout.entries[0].dataSize = 1u << 30;      // claims far more than the file holds
  layout.entries[1].dataOffset = 0x40000000;  // starts past the end
  layout.entries[1].dataSize = 10;
  // Read as a signed 32-bit number this is -256.
  layout.entries[2].dataOffset = 0xFFFFFF00;  // a negative position
  layout.entries[2].dataSize = 10;
  // Extract builds its own copy from the same layout, so this image has to match it byte for byte.
  const std::string image = BuildArchive(layout);
  const auto x = Extract(dir, layout);
  ASSERT_EQ(x.host.failures.size(), 3u);
  for (const auto& f : x.host.failures) {
    EXPECT_EQ(f.kind, ExtractFailure::Kind::kIncomplete) << f.LogLine();
  }
  // Failures come in archive order, so index 1 is "outside". It starts past the end, and none of
  // its 10 bytes can be read.
  EXPECT_EQ(x.host.failures[1].reason, "the archive holds 0 of its 10 bytes");
  const auto tree = TreeOf(dir.path() / "Data");
  // An incomplete entry still leaves a file with the bytes that were found, possibly none. Sorted,
  // the tree is before, ok, outside, short, which gives the indexes below.
  ASSERT_EQ(tree.size(), 4u);
  // "short" holds exactly what follows its start in the archive, up to the end of the file.
  const std::string tail = image.substr(image.find("abc"));
  // The tail runs on through whatever follows "abc" in the image, the bytes of "fine" included,
  // and stops at the end of the file, far short of the claimed 1073741824 bytes.
  EXPECT_EQ(tree[3], (std::pair<std::string, std::string>{"short", tail}));
  EXPECT_EQ(tree[0].second, "");
  EXPECT_EQ(tree[1].second, "fine");
  EXPECT_EQ(tree[2].second, "");
}

TEST(ExtractArchive, RefusesNamesThatLeadOutOfTheTargetFolder) {
  TempDir dir;
  ArchiveSpec layout;
  // "ok/.." would not leave the target, and "folder/" names no file, yet both are refused as well.
  // Only the last entry is acceptable.
  layout.entries = {{U16("../escape.txt"), "x"},
                    {U16("a/../../escape2"), "x"},
                    {U16("..\\escape3"), "x"},
                    {U16("ok/.."), "x"},
                    {U16(""), "x"},
                    {U16("folder/"), "x"},
                    {U16("fine.txt"), "kept"}};
  const auto x = Extract(dir, layout);
  ASSERT_EQ(x.host.failures.size(), 6u);
  EXPECT_EQ(x.host.failures[0].LogLine(), "Refused: " + (dir / "Data/") +
                                              "../escape.txt: the name leads out of the target "
                                              "folder");
  EXPECT_EQ(x.host.failures[4].reason, "the name is empty");
  // Counting from the parent folder catches an escape: "../escape.txt" or "a/../../escape2" would
  // land beside Data and raise the count to 3.
  EXPECT_EQ(TreeOf(dir.path()).size(), 2u);  // the archive and fine.txt
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"fine.txt", "kept"}}));
}

TEST(ExtractArchive, WritesNothingThroughASymbolicLink) {
  TempDir dir;
  TempDir outside;
  fs::create_directories(dir.path() / "Data");
  // Two positions of a link are covered: "linked" is a folder in the middle of a path, "file-link"
  // is the final name itself.
  fs::create_directory_symlink(outside.path(), dir.path() / "Data" / "linked");
  WriteFile(outside / "victim", "precious");
  fs::create_symlink(outside.path() / "victim", dir.path() / "Data" / "file-link");
  ArchiveSpec layout;
  layout.entries = {{U16("linked/new.txt"), "x"}, {U16("file-link"), "x"}, {U16("ok"), "y"}};
  // With yes to all, a refusal cannot be put down to the overwrite answer.
  const auto x = Extract(dir, layout, {OverwriteAnswer::kYesToAll});
  ASSERT_EQ(x.host.failures.size(), 2u);
  for (const auto& f : x.host.failures) {
    EXPECT_EQ(f.kind, ExtractFailure::Kind::kRefusedName);
    EXPECT_NE(f.reason.find("symbolic link"), std::string::npos);
  }
  // Neither a new file behind the folder link nor a change to the link's target is allowed. The
  // next check adds that the link itself was not replaced by a regular file.
  EXPECT_EQ(TreeOf(outside.path()), (Tree{{"victim", "precious"}}));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "Data" / "file-link"));
  EXPECT_EQ(ReadFile(dir / "Data/ok"), "y");
}

TEST(ExtractArchive, ReportsFilesThatCannotBeWrittenAndGoesOn) {
  TempDir dir;
  fs::create_directories(dir.path() / "Data" / "taken");
  WriteFile(dir / "Data/plain", "a file");
  ArchiveSpec layout;
  // Three different obstacles: a folder where the file should go, a file where a folder is needed,
  // and a 300-byte name, above the usual limit of 255. The last entry shows that extraction
  // carries on after them.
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
    // Read first, because the saved limits serve both as the base for the new ones and as what the
    // destructor puts back.
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, so even an unprivileged process may
    // raise the soft one again in the destructor.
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
  ArchiveSpec layout;
  layout.entries = {{U16("old.txt"), big}, {U16("new.txt"), big}, {U16("small"), "s"}};
  // Written before the limit applies: the archive holds two contents of 3 MiB each and would
  // itself exceed the 1 MiB allowed below.
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  fs::create_directories(dir.path() / "Data");
  WriteFile(dir / "Data/old.txt", "old content");
  HostRecorder host;
  host.answers = {OverwriteAnswer::kYesToAll};
  {
    // The limit covers the whole process, so its scope is kept to the extraction alone and ends
    // before the results are checked.
    FileSizeLimit limit(1 << 20);
    ExtractArchive(dir / "Data.rwd", dir / "Data/", host);
  }
  ASSERT_EQ(host.failures.size(), 2u);
  EXPECT_EQ(host.failures[0].LogLine(),
            "Not written: " + (dir / "Data/old.txt") + ": File too large");
  // "old.txt" keeps its former content, "new.txt" does not appear even in part, and "small" fits
  // under the limit and is still written after two failures.
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"old.txt", "old content"}, {"small", "s"}}));
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST(ExtractArchive, AReplacedFileKeepsItsPermissionsButNotItsSetIdBits) {
  TempDir dir;
  fs::create_directories(dir.path() / "Data");
  WriteFile(dir / "Data/tool", "old");
  fs::permissions(dir / "Data/tool", fs::perms(04750));
  ArchiveSpec layout;
  layout.entries = {{U16("tool"), "new"}};
  Extract(dir, layout);
  EXPECT_EQ(ReadFile(dir / "Data/tool"), "new");
  // The comparison is exact: 04750 loses only the set-user-ID bit 04000, and the remaining 0750
  // must survive the replacement rather than give way to default permissions.
  EXPECT_EQ(fs::status(dir / "Data/tool").permissions(), fs::perms(0750));
}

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
    ArchiveSpec layout;
    // "n" stands before "e3", so a cancel at "e2" shows in its absence from the tree, while "no to
    // all" must still write it because nothing is overwritten.
    layout.entries = {
        {U16("e1"), "new1"}, {U16("e2"), "new2"}, {U16("n"), "newn"}, {U16("e3"), "new3"}};
    auto x = Extract(dir, layout, c.answers);
    int asked = 0;
    for (const auto& call : x.host.calls) asked += call.rfind("ask ", 0) == 0;
    EXPECT_EQ(asked, c.questions) << c.what;
    EXPECT_EQ(TreeOf(dir.path() / "Data"), c.tree) << c.what;

    // The next archive starts with the policy afresh: it asks again.
    HostRecorder again;
    // Up to four files exist by now, "n" among them, so up to four questions can come.
    again.answers = {A::kNo, A::kNo, A::kNo, A::kNo};
    ExtractArchive(dir / "Data.rwd", dir / "Data/", again);
    // The calls before it are begin, range and the entry for "e1", so index 3 is the first
    // question. It must come even when the first run was answered with yes or no to all.
    EXPECT_EQ(again.calls[3], "ask " + (dir / "Data/e1")) << c.what;
  }
}

TEST(ExtractArchive, StopEndsTheArchiveAfterTheFileInHand) {
  TempDir dir;
  ArchiveSpec layout;
  layout.entries = {{U16("a"), "1"}, {U16("b"), "2"}, {U16("c"), "3"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  HostRecorder host;
  // The stop takes effect between files: "a" is finished and counted as visited, and "b" is not
  // started.
  host.stopAfterEntries = 1;
  const auto summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", host);
  EXPECT_EQ(summary.outcome, ArchiveOutcome::kStopped);
  EXPECT_EQ(summary.visited, 1);
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"a", "1"}}));
  EXPECT_EQ(host.calls.back(), "end");
}

TEST(ExtractArchive, AnExceptionFromTheFrontEndStillEndsTheArchive) {
  struct Throwing : HostRecorder {
    // Throws before the first entry is reached and without recording the range call.
    void SetRange(std::int32_t) override { throw std::runtime_error("range"); }
  };
  TempDir dir;
  ArchiveSpec layout;
  layout.entries = {{U16("a"), "1"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  Throwing host;
  // The exception must reach the caller, and the end call must still be made on the way out. The
  // host lives outside the call, so its log can be read afterwards.
  EXPECT_THROW(ExtractArchive(dir / "Data.rwd", dir / "Data/", host), std::runtime_error);
  EXPECT_EQ(host.calls.back(), "end");
}

}  // namespace
}  // namespace tamwick::testing
