// Faults of a real file system: a disk that fills up, one that runs out of inodes, a read-only
// target, and symbolic links planted in the target before or during a run.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>

#include "archive/extract/extractor.h"
#include "tests/archive/host_recorder.h"
#include "tests/support/extraction_check.h"
#include "tests/support/seed_archives.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

// A small tmpfs mounted for one test. Mounting needs root; without it the tests that need a
// disk are skipped and say why.
class SmallDisk {
 public:
  explicit SmallDisk(std::string options) : options_(std::move(options)) {
    if (::mount("tamwick-test", dir_.path().c_str(), "tmpfs", 0, options_.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  std::string SkipReason() const {
    return "cannot mount a tmpfs (" + error_ + "); this fault needs root and is not tested";
  }
  bool MakeReadOnly() {
    return ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                   options_.c_str()) == 0;
  }
  const fs::path& path() const { return dir_.path(); }
  std::string operator/(const std::string& rel) const { return dir_ / rel; }

 private:
  TempDir dir_;
  std::string options_;
  bool mounted_ = false;
  std::string error_;
};

std::vector<std::string> LogLines(const HostRecorder& host) {
  std::vector<std::string> lines;
  for (const auto& f : host.failures) lines.push_back(f.LogLine());
  return lines;
}

TEST(FaultInjection, AFullDiskFailsTheEntryInHandAndTheRestGoesOn) {
  const std::string big(2 << 20, 'B');
  const std::string first(100 << 10, 'f');
  ArchivePlan layout;
  layout.entries = {{U16("first.txt"), first},
                    {U16("kept.dat"), big},
                    {U16("huge.bin"), big},
                    {U16("after/last.txt"), "last"}};
  const std::string image = BuildArchive(layout);

  // With the archive elsewhere the bytes go through a buffer; with the archive on the same disk
  // the kernel copies them. Both must notice the disk is full.
  for (const bool archiveOnDisk : {false, true}) {
    SCOPED_TRACE(archiveOnDisk ? "archive on the full disk" : "archive on another disk");
    TempDir elsewhere;
    SmallDisk disk("size=" + std::to_string((archiveOnDisk ? image.size() : 0) + (1 << 20)));
    if (!disk.mounted()) GTEST_SKIP() << disk.SkipReason();
    const std::string archive = (archiveOnDisk ? disk / "Data.rwd" : elsewhere / "Data.rwd");
    WriteFile(archive, image);
    fs::create_directory(disk.path() / "Data");
    WriteFile(disk / "Data/kept.dat", "old content");

    HostRecorder host;
    host.answers = {OverwriteAnswer::kYesToAll};
    const auto summary = ExtractArchive(archive, disk / "Data/", host);

    const std::string reason = ": " + std::string(std::strerror(ENOSPC));
    EXPECT_EQ(LogLines(host),
              (std::vector<std::string>{"Not written: " + (disk / "Data/kept.dat") + reason,
                                        "Not written: " + (disk / "Data/huge.bin") + reason}));
    EXPECT_EQ(summary.outcome, ArchiveOutcome::kCompleted);
    EXPECT_EQ(summary.written, 2);
    EXPECT_EQ(
        TreeOf(disk.path() / "Data"),
        (Tree{{"after/last.txt", "last"}, {"first.txt", first}, {"kept.dat", "old content"}}));
  }
}

TEST(FaultInjection, RunningOutOfInodesIsReportedForEveryFileItStops) {
  // The root, Data and Data/old take three inodes; two are left for new files.
  SmallDisk disk("size=1m,nr_inodes=5");
  if (!disk.mounted()) GTEST_SKIP() << disk.SkipReason();
  fs::create_directory(disk.path() / "Data");
  WriteFile(disk / "Data/old", "old");
  TempDir elsewhere;
  ArchivePlan layout;
  layout.entries = {{U16("one"), "1"},   {U16("two"), "2"},      {U16("three"), "3"},
                    {U16("old"), "new"}, {U16("sub/four"), "4"}, {U16("two"), "2 again"}};
  WriteFile(elsewhere / "Data.rwd", BuildArchive(layout));
  HostRecorder host;
  host.answers = {OverwriteAnswer::kYesToAll};
  ExtractArchive(elsewhere / "Data.rwd", disk / "Data/", host);

  const std::string full = std::strerror(ENOSPC);
  EXPECT_EQ(LogLines(host),
            (std::vector<std::string>{"Not written: " + (disk / "Data/three") + ": " + full,
                                      "Not written: " + (disk / "Data/old") + ": " + full,
                                      "Not written: " + (disk / "Data/sub/") +
                                          ": the folder cannot be made, so nothing below it is "
                                          "written: " +
                                          full,
                                      "Not written: " + (disk / "Data/two") + ": " + full}));
  EXPECT_EQ(TreeOf(disk.path() / "Data"), (Tree{{"old", "old"}, {"one", "1"}, {"two", "2"}}));
}

TEST(FaultInjection, AReadOnlyTargetRefusesEveryWriteAndKeepsWhatIsThere) {
  SmallDisk disk("size=1m");
  if (!disk.mounted()) GTEST_SKIP() << disk.SkipReason();
  fs::create_directories(disk.path() / "Data" / "sub");
  WriteFile(disk / "Data/old.txt", "old");
  ASSERT_TRUE(disk.MakeReadOnly()) << std::strerror(errno);
  TempDir elsewhere;
  ArchivePlan layout;
  layout.entries = {{U16("old.txt"), "new"},
                    {U16("new.txt"), "x"},
                    {U16("sub/new.txt"), "x"},
                    {U16("newdir/x"), "x"}};
  WriteFile(elsewhere / "Data.rwd", BuildArchive(layout));

  const std::string ro = std::strerror(EROFS);
  const std::vector<std::string> expected = {
      "Not written: " + (disk / "Data/old.txt") + ": " + ro,
      "Not written: " + (disk / "Data/new.txt") + ": " + ro,
      "Not written: " + (disk / "Data/sub/new.txt") + ": " + ro,
      "Not written: " + (disk / "Data/newdir/") +
          ": the folder cannot be made, so nothing below it is written: " + ro};
  HostRecorder host;
  host.answers = {OverwriteAnswer::kYesToAll};
  const auto summary = ExtractArchive(elsewhere / "Data.rwd", disk / "Data/", host);
  EXPECT_EQ(LogLines(host), expected);
  EXPECT_EQ(summary.visited, 4);
  EXPECT_EQ(TreeOf(disk.path() / "Data"), (Tree{{"old.txt", "old"}}));

  // A target folder that does not exist yet cannot be made there either: one line says why,
  // with the file system's own reason, and no file is tried.
  HostRecorder missing;
  const auto none = ExtractArchive(elsewhere / "Data.rwd", disk / "Missing/", missing);
  ASSERT_EQ(missing.failures.size(), 1u);
  EXPECT_EQ(missing.failures[0].LogLine(),
            "Not written: " + (disk / "Missing/") +
                ": the target folder cannot be made, so no file of this archive is written: " + ro);
  EXPECT_EQ(none.failed, 4);
  EXPECT_EQ(none.visited, 4);
}

// Writes that fail part way (the file-size limit stands in for a full disk), met by every kind of
// archive the fuzzer starts from: each failure is reported, and what is left is checked as for
// any input (tests/support/extraction_check.h): no partial file, an old file kept.
TEST(FaultInjection, WritesFailingPartWayMeetEveryKindOfArchive) {
  int notWritten = 0;
  for (const auto& [name, bytes] : SeedArchives()) {
    for (const std::uint64_t limit : {1, 5, 40, 300}) {
      const auto x = ExtractAndCheck(bytes, limit);
      EXPECT_TRUE(x.violations.empty()) << name << ", files limited to " << limit << " bytes:\n"
                                        << x.Describe();
      for (const auto& e : x.entries) {
        for (const auto& f : e.failures) notWritten += f.kind == ExtractFailure::Kind::kNotWritten;
      }
    }
  }
  EXPECT_GT(notWritten, 50);  // the limits did bite
}

// A front-end that meddles with the target while the engine is at work, as another process
// could.
class MeddlingHost : public HostRecorder {
 public:
  std::function<void(const std::string&)> onEntry;
  std::function<void(const std::string&)> onAsk;

  void EntryStarted(const EntryInHand& entry) override {
    HostRecorder::EntryStarted(entry);
    if (onEntry) onEntry(std::string(entry.status));
  }
  OverwriteAnswer AskOverwrite(const std::string& path, std::optional<FileTime> written) override {
    if (onAsk) onAsk(path);
    return HostRecorder::AskOverwrite(path, written);
  }
};

TEST(FaultInjection, LinksPlantedInTheTargetLeadNowhereOutside) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    // Sets the trap: `data` is the target folder, `outside` a folder beside it.
    std::function<void(const fs::path& data, const fs::path& outside, MeddlingHost&)> plant;
    Tree expected;  // the target afterwards
  };
  const Case cases[] = {
      {"a dangling link where the file goes",
       {"trap.txt", "ok"},
       [](const fs::path& data, const fs::path& outside, MeddlingHost&) {
         fs::create_symlink(outside / "created-through-link", data / "trap.txt");
       },
       {{"ok", "ok"}}},
      {"a link to a folder outside, deep in the entry's path",
       {"a/b/link/c/file", "ok"},
       [](const fs::path& data, const fs::path& outside, MeddlingHost&) {
         fs::create_directories(data / "a" / "b");
         fs::create_directory_symlink(outside, data / "a" / "b" / "link");
       },
       {{"ok", "ok"}}},
      {"the existing file swapped for a link while the question is open",
       {"victim", "ok"},
       [](const fs::path& data, const fs::path& outside, MeddlingHost& host) {
         WriteFile((data / "victim").string(), "old");
         host.onAsk = [data, outside](const std::string&) {
           fs::remove(data / "victim");
           fs::create_symlink(outside / "precious", data / "victim");
         };
       },
       // The link itself is replaced; what it pointed to is untouched.
       {{"ok", "ok"}, {"victim", "victim"}}},
      {"a folder already in use swapped for a link between two entries",
       {"sub/one", "sub/two", "ok"},
       [](const fs::path& data, const fs::path& outside, MeddlingHost& host) {
         host.onEntry = [data, outside](const std::string& status) {
           if (status.find("sub/two") == std::string::npos) return;
           fs::rename(data / "sub", data / "moved");
           fs::create_directory_symlink(outside, data / "sub");
         };
       },
       // The engine holds the folder it opened, so the file follows it, inside the target.
       {{"moved/one", "sub/one"}, {"moved/two", "sub/two"}, {"ok", "ok"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path data = dir.path() / "Data";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(data);
    fs::create_directories(outside);
    WriteFile((outside / "precious").string(), "precious");
    ArchivePlan layout;
    for (const auto& name : c.names) layout.entries.push_back({U16(name), name});
    WriteFile(dir / "Data.rwd", BuildArchive(layout));
    MeddlingHost host;
    c.plant(data, outside, host);
    ExtractArchive(dir / "Data.rwd", dir / "Data/", host);

    EXPECT_EQ(TreeOf(outside), (Tree{{"precious", "precious"}}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "created-through-link")));
    EXPECT_EQ(TreeOf(data), c.expected);
    for (const auto& f : host.failures) {
      EXPECT_EQ(f.kind, ExtractFailure::Kind::kRefusedName) << f.LogLine();
    }
  }
}

// Another program cuts the archive short while it is being unpacked. Bytes read before the cut
// may still come out, but what is gone must not come out as zeros, and a file that lost bytes
// is not reported as written. The big file is far larger than anything read ahead of it.
TEST(FaultInjection, AnArchiveCutShortWhileUnpackedInventsNoBytes) {
  ArchivePlan layout;
  layout.entries = {
      {U16("before"), "before"}, {U16("big"), std::string(24 << 20, 'x')}, {U16("after"), "after"}};
  layout.directoryOffset = 0;  // the directory comes first and survives the cut
  const std::string image = BuildArchive(layout);
  const std::size_t bigStart = image.find('x');
  // Cut inside a page and on a page boundary, a little way into the big file.
  for (const std::size_t cut : {bigStart + 5000, (bigStart / 4096 + 3) * 4096}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    TempDir dir;
    WriteFile(dir / "Data.rwd", image);
    MeddlingHost host;
    host.onEntry = [&](const std::string& status) {
      if (status.find("big") != std::string::npos) fs::resize_file(dir / "Data.rwd", cut);
    };
    ExtractArchive(dir / "Data.rwd", dir / "Data/", host);

    std::map<std::string, std::string> tree;
    for (auto& [name, bytes] : TreeOf(dir.path() / "Data")) tree[name] = std::move(bytes);
    for (const auto& e : layout.entries) {
      const std::string name(e.name.begin(), e.name.end());
      const std::string& bytes = tree[name];
      EXPECT_EQ(bytes, e.bytes.substr(0, bytes.size())) << name << ": bytes the archive never held";
      bool reported = false;
      for (const auto& f : host.failures) reported |= f.path == dir / ("Data/" + name);
      EXPECT_EQ(reported, bytes.size() < e.bytes.size()) << name;
    }
    EXPECT_LT(tree["big"].size(), layout.entries[1].bytes.size());
  }
}

// A named pipe where the archive should be, as a hostile download could leave one: opening it
// for reading would wait for a writer that never comes.
TEST(FaultInjection, AnArchiveThatIsNoFileIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir / "Data.rwd";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  HostRecorder host;
  auto extraction =
      std::async(std::launch::async, [&] { return ExtractArchive(fifo, dir / "Data/", host); });
  if (extraction.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the extraction still waits on the named pipe";
    ::close(::open(fifo.c_str(), O_WRONLY));  // lets it go on, so the test can end
  }
  EXPECT_EQ(extraction.get().outcome, ArchiveOutcome::kBadArchive);
  ASSERT_EQ(host.calls.size(), 3u);
  EXPECT_EQ(host.calls[1], "bad cannot-open: not a regular file");
  EXPECT_FALSE(fs::exists(dir.path() / "Data"));
}

}  // namespace
}  // namespace tamwick::testing
