// Names found taken: by a file this very run wrote under another spelling of the name, on a
// folder that does not tell letter case apart; by a file that appears between the look and the
// moment the new file takes its name; and by a file whose path is too long to be named at all.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/extract/extractor.h"
#ifdef _WIN32
#include "archive/disk/win32_disk.h"
#endif
#include "sysutils/paths.h"
#include "tests/archive/host_recorder.h"
#include "tests/support/tgck_builder.h"
#ifndef _WIN32
#include "tests/support/fuse_mount.h"
#endif

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

// A target folder that passes every call on to a real one, for doubles that change a few.
class PassingTarget : public TargetFolder {
 public:
  explicit PassingTarget(std::unique_ptr<TargetFolder> inner) : inner_(std::move(inner)) {}
  FolderResult OpenRoot() override { return inner_->OpenRoot(); }
  FolderResult EnterFolder(std::span<const std::string_view> levels) override {
    return inner_->EnterFolder(levels);
  }
  FileProbe Probe(std::string_view leaf) override { return inner_->Probe(leaf); }
  bool HoldsExactly(std::string_view leaf) override { return inner_->HoldsExactly(leaf); }
  OutputResult CreateNew(std::string_view leaf) override { return inner_->CreateNew(leaf); }
  OutputResult CreateReplacement(std::string_view leaf, const FileProbe& existing) override {
    return inner_->CreateReplacement(leaf, existing);
  }
  SystemError Commit(std::unique_ptr<OutputFile> output) override {
    return inner_->Commit(std::move(output));
  }

 protected:
  std::unique_ptr<TargetFolder> inner_;
};

// The host's disk with a target folder of `Target`'s making.
template <class Target>
class DiskWith : public Disk {
 public:
  explicit DiskWith(std::function<std::unique_ptr<Target>(std::unique_ptr<TargetFolder>)> make)
      : make_(std::move(make)) {}
  OpenedArchive OpenArchive(const std::string& path) override {
    return HostDisk().OpenArchive(path);
  }
  std::unique_ptr<TargetFolder> OpenTarget(const std::string& dir) override {
    return make_(HostDisk().OpenTarget(dir));
  }

 private:
  std::function<std::unique_ptr<Target>(std::unique_ptr<TargetFolder>)> make_;
};

// ---- letter case

// How a folder that does not tell letter case apart sees a name, for the names of these tests:
// ASCII letters and the Greek capital sigma.
std::string Folded(std::string_view name) {
  std::string folded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name.substr(i, 2) == "\u03A3") {
      folded += "\u03C3";
      ++i;
    } else {
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
  }
  return folded;
}

// Every name folded before a real, case-sensitive folder sees it: a folder that does not tell
// letter case apart, as FAT, NTFS or a case-folded ext4 folder, on any Linux machine. It lists a
// name as it was first spelled.
class FoldingTarget : public PassingTarget {
 public:
  using PassingTarget::PassingTarget;
  FolderResult EnterFolder(std::span<const std::string_view> levels) override {
    std::vector<std::string> folded;
    folder_.clear();
    for (std::string_view level : levels) {
      Spell(level);
      folded.push_back(Folded(level));
      folder_ += "/" + folded.back();
    }
    const std::vector<std::string_view> views(folded.begin(), folded.end());
    return inner_->EnterFolder(views);
  }
  FileProbe Probe(std::string_view leaf) override { return inner_->Probe(Folded(leaf)); }
  bool HoldsExactly(std::string_view leaf) override {
    const auto found = spellings_.find(folder_ + "/" + Folded(leaf));
    return found != spellings_.end() && found->second == leaf;
  }
  OutputResult CreateNew(std::string_view leaf) override {
    Spell(leaf);
    return inner_->CreateNew(Folded(leaf));
  }
  OutputResult CreateReplacement(std::string_view leaf, const FileProbe& existing) override {
    return inner_->CreateReplacement(Folded(leaf), existing);
  }

 private:
  void Spell(std::string_view name) { spellings_.try_emplace(folder_ + "/" + Folded(name), name); }

  std::string folder_;                            // the entered one, folded
  std::map<std::string, std::string> spellings_;  // by folded path
};

// A look at a name tells no file's identity, as where each spelling of a name is given one of
// its own (FAT through FUSE): only the folder's listing tells the spellings apart.
class UnidentifiedTarget : public PassingTarget {
 public:
  using PassingTarget::PassingTarget;
  FileProbe Probe(std::string_view leaf) override {
    FileProbe probe = inner_->Probe(leaf);
    probe.identity = {};
    return probe;
  }
};

std::string AsStored(std::string_view name) {
  return std::string(name);
}

// A place to unpack into, and what it does with letter case. Another kind of folder (a FAT
// image mounted for the test) is one more row.
struct CaseTarget {
  const char* what;
  std::function<Disk&()> disk;
  bool tellsCaseApart;
  std::string (*spelled)(std::string_view name);  // where a file of that name is found there
  std::filesystem::path folder;  // where the archive is unpacked; empty: beside the archive
  bool asciiOnly;                // names beyond ASCII are refused there (fusefat)
};

std::vector<CaseTarget> CaseTargets() {
  static DiskWith<FoldingTarget> folding([](std::unique_ptr<TargetFolder> inner) {
    return std::make_unique<FoldingTarget>(std::move(inner));
  });
  static DiskWith<UnidentifiedTarget> unidentified([](std::unique_ptr<TargetFolder> inner) {
#ifdef _WIN32
    return std::make_unique<UnidentifiedTarget>(std::move(inner));
#else
    return std::make_unique<UnidentifiedTarget>(std::make_unique<FoldingTarget>(std::move(inner)));
#endif
  });
#ifdef _WIN32
  // Windows and Wine find a name in any letter case.
  return {
      {"a folder of this system", []() -> Disk& { return HostDisk(); }, false, AsStored, {}, false},
      {"a folder of this system that tells no file's identity",
       []() -> Disk& { return unidentified; },
       false,
       AsStored,
       {},
       false}};
#else
  return {
      {"a folder of this system", []() -> Disk& { return HostDisk(); }, true, AsStored, {}, false},
      {"a folder that folds letter case",
       []() -> Disk& { return folding; },
       false,
       Folded,
       {},
       false},
      {"a folder that folds letter case and tells no file's identity",
       []() -> Disk& { return unidentified; },
       false,
       Folded,
       {},
       false}};
#endif
}

// The file at `path`, which is in UTF-8 here on every system.
std::string ReadUtf8(const std::string& path) {
  std::ifstream in(fs::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CaseCase {
  const char* what;
  std::string first, second;  // stored names, in this order
  bool clash;                 // the second lands on the first's file where case is not told
  bool sameName = false;      // the very same name twice
};

// The first entry's file is kept byte for byte and the second refused with its reason, whatever
// the policy says; folders of either spelling are one folder; where letter case is told apart
// every file is written. The very same name twice keeps the overwrite question.
TEST(TakenNames, LetterCaseClashesAreRefusedNeverMerged) {
  const std::string big((1 << 20) + 1, 'b');  // looked at before it is written
  const CaseCase cases[] = {
      {"file names", "A.txt", "a.txt", true},
      {"a folder's name, then a large file in it", "Dir/x", "DIR/x", true},
      {"beyond ASCII", "\u03A3", "\u03C3", true},
      {"folders only", "Maps/a", "maps/b", false},
      {"the same name twice", "dup", "dup", true, true},
  };
  std::vector<CaseTarget> targets = CaseTargets();
#ifndef _WIN32
  // FAT through FUSE: a real file system that finds a name in any letter case.
  const FuseMount fat(FuseMount::Kind::kFat);
  if (fat.mounted()) {
    targets.push_back({"FAT through fusefat", []() -> Disk& { return HostDisk(); }, false, AsStored,
                       fat.path(), true});
  } else {
    std::cout << "Not tried on FAT through fusefat: " << fat.whyNot() << "\n";
  }
#endif
  int run = 0;
  for (const CaseTarget& target : targets) {
    for (const CaseCase& c : cases) {
      if (target.asciiOnly && !std::ranges::all_of(c.first + c.second, [](char ch) {
            return static_cast<unsigned char>(ch) < 0x80;
          })) {
        continue;
      }
      SCOPED_TRACE(std::string(target.what) + ", " + c.what);
      TempDir dir;
      ArchivePlan layout;
      layout.entries = {{U16(c.first), "first"}, {U16(c.second), c.clash ? big : "second"}};
      WriteFile(dir / "Data.rwd", BuildArchive(layout));
      const fs::path into =
          target.folder.empty() ? dir.path() : target.folder / ("run" + std::to_string(++run));
      const std::string data = (into / "Data").string() + kHostRules.separator;
      HostRecorder host;
      host.answers = {OverwriteAnswer::kYesToAll};
      const ExtractSummary summary = ExtractArchive(dir / "Data.rwd", data, host, target.disk());
      int asked = 0;
      for (const std::string& call : host.calls) asked += call.starts_with("ask ");
      const Tree tree = TreeOf(into / "Data");
      const auto at = [&](const std::string& name) {
        return ReadUtf8(data + ToRuleSeparators(target.spelled(name)));
      };

      if (c.sameName) {
        EXPECT_TRUE(host.failures.empty());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(tree, (Tree{{"dup", big}}));
      } else if (!c.clash || target.tellsCaseApart) {
        EXPECT_TRUE(host.failures.empty()) << host.failures[0].LogLine();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(summary.written, 2);
        EXPECT_EQ(at(c.first), "first");
        EXPECT_EQ(at(c.second), c.clash ? big : "second");
        std::set<std::string> tops;
        for (const auto& [path, bytes] : tree) tops.insert(path.substr(0, path.find('/')));
        EXPECT_EQ(tops.size(), c.clash || target.tellsCaseApart ? 2u : 1u);
      } else {
        ASSERT_EQ(host.failures.size(), 1u);
        EXPECT_EQ(host.failures[0].LogLine(),
                  "Refused: " + data + ToRuleSeparators(c.second) + ": the same name as " + data +
                      ToRuleSeparators(c.first) +
                      " except for letter case, which this folder does not tell apart");
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(summary.written, 1);
        EXPECT_EQ(summary.failed, 1);
        EXPECT_EQ(tree.size(), 1u);
        EXPECT_EQ(at(c.first), "first");
      }
    }
  }
}

// ---- a name taken between the look and the link

// Runs `beforeCommit` and `beforeProbe` with the leaf in hand, as another process would act
// between the engine's steps.
class RacingTarget : public PassingTarget {
 public:
  RacingTarget(std::unique_ptr<TargetFolder> inner, std::function<void(std::string_view)> probe,
               std::function<void(std::string_view)> commit)
      : PassingTarget(std::move(inner)),
        beforeProbe_(std::move(probe)),
        beforeCommit_(std::move(commit)) {}
  FileProbe Probe(std::string_view leaf) override {
    if (beforeProbe_) beforeProbe_(leaf);
    return inner_->Probe(leaf);
  }
  OutputResult CreateNew(std::string_view leaf) override {
    leaf_ = leaf;
    return inner_->CreateNew(leaf);
  }
  OutputResult CreateReplacement(std::string_view leaf, const FileProbe& existing) override {
    leaf_ = leaf;
    return inner_->CreateReplacement(leaf, existing);
  }
  SystemError Commit(std::unique_ptr<OutputFile> output) override {
    if (beforeCommit_) beforeCommit_(leaf_);
    return inner_->Commit(std::move(output));
  }

 private:
  std::function<void(std::string_view)> beforeProbe_, beforeCommit_;
  std::string leaf_;
};

constexpr std::int64_t kTheirTime = 1000000000;  // 2001-09-09

void WriteTheirs(const std::string& path) {
  WriteFile(path, "theirs");
  fs::last_write_time(path, fs::file_time_type::clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(kTheirTime))));
}

// A file of another process's that takes the name after it was found free is ruled on as if it
// had been there all along: kept, asked about (with its own time), or replaced.
TEST(TakenNames, ANameTakenBetweenTheLookAndTheLinkFollowsThePolicy) {
  using A = OverwriteAnswer;
  struct Case {
    const char* what;
    std::deque<A> answers;  // the first for the existing file "e"
    int questions;
    bool replaced;
  };
  const Case cases[] = {
      {"no to all", {A::kNoToAll}, 1, false},
      {"asked, no", {A::kYes, A::kNo}, 2, false},
      {"asked, yes", {A::kYes, A::kYes}, 2, true},
      {"yes to all", {A::kYesToAll}, 1, true},
  };
  const std::string big((1 << 20) + 1, 'n');  // looked at before it is written
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directories(dir.path() / "Data");
    WriteFile(dir / "Data/e", "old");
    ArchivePlan layout;
    layout.entries = {{U16("e"), "new"}, {U16("big"), big}, {U16("after"), "a"}};
    WriteFile(dir / "Data.rwd", BuildArchive(layout));
    bool raced = false;
    DiskWith<RacingTarget> disk([&](std::unique_ptr<TargetFolder> inner) {
      return std::make_unique<RacingTarget>(std::move(inner), nullptr, [&](std::string_view leaf) {
        if (leaf == "big" && !std::exchange(raced, true)) WriteTheirs(dir / "Data/big");
      });
    });
    HostRecorder host;
    host.answers = c.answers;
    const ExtractSummary summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", host, disk);
    EXPECT_TRUE(raced);
    EXPECT_TRUE(host.failures.empty()) << host.failures[0].LogLine();
    ASSERT_EQ(host.askedTimes.size(), static_cast<std::size_t>(c.questions));
    if (c.questions == 2) {
      EXPECT_EQ(host.calls[6], "ask " + (dir / "Data/big"));
      EXPECT_EQ(host.askedTimes[1], FileTime{kTheirTime});
    }
    EXPECT_EQ(ReadFile(dir / "Data/big"), c.replaced ? big : "theirs");
    EXPECT_EQ(summary.kept, (c.answers[0] == A::kNoToAll ? 1 : 0) + (c.replaced ? 0 : 1));
    EXPECT_EQ(summary.failed, 0);
    EXPECT_EQ(ReadFile(dir / "Data/after"), "a");
  }
}

// A name that another process keeps making and removing is not chased for ever.
TEST(TakenNames, ANameThatKeepsBeingTakenIsReportedNotWritten) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("taken"), "x"}, {U16("after"), "a"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  const std::string path = dir / "Data/taken";
  int commits = 0;
  DiskWith<RacingTarget> disk([&](std::unique_ptr<TargetFolder> inner) {
    return std::make_unique<RacingTarget>(
        std::move(inner),
        [&](std::string_view leaf) {
          if (leaf == "taken") fs::remove(path);
        },
        [&](std::string_view leaf) {
          if (leaf == "taken") {
            ++commits;
            WriteTheirs(path);
          }
        });
  });
  HostRecorder host;
  const ExtractSummary summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", host, disk);
  ASSERT_EQ(host.failures.size(), 1u);
  EXPECT_EQ(host.failures[0].kind, ExtractFailure::Kind::kNotWritten);
  EXPECT_EQ(host.failures[0].path, path);
  EXPECT_GE(commits, 2);
  EXPECT_LE(commits, 5);
  EXPECT_TRUE(host.askedTimes.empty());
  EXPECT_EQ(summary.failed, 1);
  EXPECT_EQ(ReadFile(dir / "Data/after"), "a");
}

// ---- a path longer than the system can name

#ifdef _WIN32
// Longer than MAX_PATH; Wine takes no Unix path beyond PATH_MAX, so not much longer.
constexpr std::size_t kLongPath = MAX_PATH;

void SetTimeBelow(const std::string& root, const std::vector<std::string>& levels,
                  const std::string& leaf, std::int64_t seconds) {
  std::string path = root;
  for (const std::string& level : levels) path += "\\" + level;
  const HANDLE file = ::CreateFileW(LongPath(path + "\\" + leaf).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const auto ticks = static_cast<std::uint64_t>(seconds + 11644473600) * 10000000;
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &time));
  ::CloseHandle(file);
}
#else
constexpr std::size_t kLongPath = PATH_MAX;

// Sets the last-write time of `leaf` below `root` through folder handles, level by level.
void SetTimeBelow(const std::string& root, const std::vector<std::string>& levels,
                  const std::string& leaf, std::int64_t seconds) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& level : levels) {
    const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(fd, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  ::close(fd);
}
#endif

// The engine writes such a file through folder handles (Windows: long paths); unpacked again,
// it is found there and asked about, with its own time.
TEST(TakenNames, AFileBeyondTheUsualPathLengthIsAskedAboutWithItsTime) {
  TempDir dir;
  std::vector<std::string> levels;
  std::string name;
  for (char c = 'a'; (dir / "Data/").size() + name.size() <= kLongPath; ++c) {
    levels.push_back(std::string(250, c));
    name += levels.back() + "/";
  }
  name += "file.txt";
  ArchivePlan layout;
  layout.entries = {{U16(name), "v1"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  HostRecorder first;
  ASSERT_EQ(ExtractArchive(dir / "Data.rwd", dir / "Data/", first).written, 1);
  SetTimeBelow(dir / "Data", levels, "file.txt", 1234567890);

  HostRecorder second;
  second.answers = {OverwriteAnswer::kNo};
  const ExtractSummary summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", second);
  ASSERT_EQ(second.askedTimes.size(), 1u);
  EXPECT_EQ(second.calls[3], "ask " + (dir / "Data/") + ToRuleSeparators(name));
  EXPECT_EQ(second.askedTimes[0], FileTime{1234567890});
  EXPECT_EQ(summary.kept, 1);
}

}  // namespace
}  // namespace tamwick::testing
