// Files made ahead by the workers and then taken back (a Stop), while another program removes
// them and makes its own files under their names, on this machine's own file system (where ext4
// gives a freed file's number straight to the next new file): the take-back removes nothing of
// the other program's.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/disk/posix_disk.h"
#include "archive/extract/extractor.h"
#include "tests/archive/host_recorder.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

constexpr int kFiles = 300;
constexpr int kAheadAtStop = 60;  // files the workers have committed when the run is stopped

std::string Their(const std::string& path) {
  return "theirs " + path;
}

// The other program, on a thread of its own: told a path, it removes the file there and makes
// its own under the name; `again` then makes one more once the name is free again.
class Racer {
 public:
  Racer() : thread_([this] { Run(); }) {}
  ~Racer() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Returns once the other program has acted.
  void Replace(const std::string& path) { Ask(path, false); }
  void MakeIfFree(const std::string& path) { Ask(path, true); }
  std::vector<std::string> made;  // read while no request is pending

 private:
  void Ask(const std::string& path, bool ifFree) {
    std::unique_lock lock(mutex_);
    request_ = path;
    ifFree_ = ifFree;
    wake_.notify_all();
    wake_.wait(lock, [&] { return !request_; });
  }
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return ending_ || request_; });
      if (!request_) return;
      if (!ifFree_) ::unlink(request_->c_str());
      const int fd = ::open(request_->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        const std::string bytes = Their(*request_);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        made.push_back(*request_);
      }
      request_.reset();
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::string> request_;
  bool ifFree_ = false;
  bool ending_ = false;
  std::thread thread_;
};

// The seams: what the workers' folders do, in order. The first entry's file waits until the
// others have committed kAheadAtStop files, so that many are ahead when the host stops; before
// each file is taken back, the other program acts.
struct Seams {
  std::string folder;  // the target folder's path, with its final separator
  Racer* racer = nullptr;
  std::mutex mutex;
  std::condition_variable committed;
  int commits = 0;
  bool first = true;
  int takenBack = 0;
};

class SeamWriter : public FolderWriter {
 public:
  SeamWriter(std::shared_ptr<FolderWriter> inner, Seams& seams, std::string folder)
      : inner_(std::move(inner)), seams_(seams), folder_(std::move(folder)) {}
  OutputResult CreateNew(std::string_view leaf) override {
    std::unique_lock lock(seams_.mutex);
    if (leaf == "f0" && std::exchange(seams_.first, false)) {
      seams_.committed.wait(lock, [&] { return seams_.commits >= kAheadAtStop; });
    }
    lock.unlock();
    return inner_->CreateNew(leaf);
  }
  SystemError Commit(OutputFile& output) override {
    const SystemError err = inner_->Commit(output);
    {
      std::lock_guard lock(seams_.mutex);
      ++seams_.commits;
    }
    seams_.committed.notify_all();
    return err;
  }
  std::string Withdraw(std::string_view leaf, OutputFile& committed) override {
    ++seams_.takenBack;
    seams_.racer->Replace(folder_ + std::string(leaf));
    return inner_->Withdraw(leaf, committed);
  }

 private:
  std::shared_ptr<FolderWriter> inner_;
  Seams& seams_;
  std::string folder_;
};

// A target folder of the disk `inner` that lends SeamWriters, each knowing its folder's path.
class SeamTarget : public TargetFolder {
 public:
  SeamTarget(std::unique_ptr<TargetFolder> inner, Seams& seams)
      : inner_(std::move(inner)), seams_(seams) {}
  FolderResult OpenRoot() override { return inner_->OpenRoot(); }
  FolderResult EnterFolder(std::span<const std::string_view> levels) override {
    entered_ = seams_.folder;
    for (std::string_view level : levels) entered_ += std::string(level) + "/";
    return inner_->EnterFolder(levels);
  }
  FileProbe Probe(std::string_view leaf) override { return inner_->Probe(leaf); }
  bool HoldsExactly(std::string_view leaf) override { return inner_->HoldsExactly(leaf); }
  void RemoveMadeFolder(std::span<const std::string_view> levels) override {
    entered_ = seams_.folder;
    inner_->RemoveMadeFolder(levels);
  }
  OutputResult CreateNew(std::string_view leaf) override { return inner_->CreateNew(leaf); }
  OutputResult CreateReplacement(std::string_view leaf, const FileProbe& existing) override {
    return inner_->CreateReplacement(leaf, existing);
  }
  SystemError Commit(std::unique_ptr<OutputFile> output) override {
    return inner_->Commit(std::move(output));
  }
  std::shared_ptr<FolderWriter> LendEntered() override {
    std::shared_ptr<FolderWriter> lent = inner_->LendEntered();
    if (!lent) return nullptr;
    return std::make_shared<SeamWriter>(std::move(lent), seams_, entered_);
  }

 private:
  std::unique_ptr<TargetFolder> inner_;
  Seams& seams_;
  std::string entered_;
};

class SeamDisk : public Disk {
 public:
  SeamDisk(Disk& inner, Seams& seams) : inner_(inner), seams_(seams) {}
  OpenedArchive OpenArchive(const std::string& path) override { return inner_.OpenArchive(path); }
  std::unique_ptr<TargetFolder> OpenTarget(const std::string& dir) override {
    return std::make_unique<SeamTarget>(inner_.OpenTarget(dir), seams_);
  }

 private:
  Disk& inner_;
  Seams& seams_;
};

int Rounds() {
  const char* rounds = std::getenv("TAMWICK_TAKE_BACK_ROUNDS");
  return rounds != nullptr ? std::atoi(rounds) : 50;
}

void WriteArchive(const fs::path& archive) {
  ArchivePlan layout;
  for (int i = 0; i < kFiles; ++i) {
    layout.entries.push_back(
        {U16("d" + std::to_string(i % 3) + "/f" + std::to_string(i)), std::string(100 + i, 'a')});
  }
  WriteFile(archive.string(), BuildArchive(layout));
}

// Every file the other program made is there with its bytes; how many are not.
int TheirsLost(const std::vector<std::string>& made) {
  int lost = 0;
  for (const std::string& path : made) {
    if (!fs::exists(path) || ReadFile(path) != Their(path)) ++lost;
  }
  return lost;
}

int RefuseFlags(int, const char*, int, const char*, unsigned) {
  errno = EINVAL;
  return -1;
}

int RefuseLinks(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

// As FAT through FUSE: no rename that refuses to replace, no second names (unnamed files stay).
const PosixCalls& CallsWithoutNoReplace() {
  static const PosixCalls calls = [] {
    PosixCalls c = RealPosixCalls();
    c.renameat2 = RefuseFlags;
    c.linkat = RefuseLinks;
    return c;
  }();
  return calls;
}

// On a file system without a rename that refuses to replace, another's file cannot be given its
// name back safely: it stays where the take-back moved it, and the log says where.
TEST(TakeBack, AStopRemovesNoFileAnotherProgramMadeUnderTheNameOfOneAhead) {
  TempDir dir;
  WriteArchive(dir.path() / "Data.rwd");
  const std::unique_ptr<Disk> plain = MakePosixDisk(CallsWithoutNoReplace());
  const int rounds = Rounds();
  int takenBack = 0, theirs = 0, lost = 0, leftAside = 0;
  for (int round = 0; round < rounds; ++round) {
    const bool noReplace = round % 5 != 4;
    SCOPED_TRACE("round " + std::to_string(round) + (noReplace ? "" : ", plain renames only"));
    fs::remove_all(dir.path() / "Data");
    Racer racer;
    Seams seams;
    seams.folder = dir / "Data/";
    seams.racer = &racer;
    SeamDisk disk(noReplace ? HostDisk() : *plain, seams);
    HostRecorder host;
    host.stopAfterEntries = 1;
    const ExtractSummary summary = ExtractArchive(dir / "Data.rwd", dir / "Data/", host, disk, 4);
    EXPECT_EQ(summary.outcome, ArchiveOutcome::kStopped);
    std::vector<std::string> where = racer.made;
    if (noReplace) {
      EXPECT_TRUE(host.failures.empty()) << host.failures[0].LogLine();
    } else {
      EXPECT_EQ(host.failures.size(), racer.made.size());
      for (std::size_t i = 0; i < host.failures.size() && i < where.size(); ++i) {
        // In the order taken back, as the other program made them.
        EXPECT_EQ(host.failures[i].path, where[i]);
        const std::string& reason = host.failures[i].reason;
        where[i] = reason.substr(reason.rfind(' ') + 1);
      }
      leftAside += static_cast<int>(host.failures.size());
    }
    // Theirs are all that is left besides the first file, and their folders.
    EXPECT_EQ(TreeOf(dir.path() / "Data").size(), racer.made.size() + 1);
    takenBack += seams.takenBack;
    theirs += static_cast<int>(racer.made.size());
    int lostHere = 0;
    for (std::size_t i = 0; i < where.size(); ++i) {
      if (!fs::exists(where[i]) || ReadFile(where[i]) != Their(racer.made[i])) ++lostHere;
    }
    EXPECT_EQ(lostHere, 0);
    lost += lostHere;
  }
  EXPECT_GE(takenBack, rounds * (kAheadAtStop - 1));
  std::printf(
      "%d rounds: %d files taken back, %d of another program's under their names, %d of them "
      "left aside (plain renames only), %d lost\n",
      rounds, takenBack, theirs, leftAside, lost);
}

// ---- a name taken again while the file found there is being given it back

Racer* gRacer = nullptr;

// The take-back's first move of a name aside is followed at once by another file of the other
// program's under that name.
int RenameThenTakeAgain(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  const int result = RealPosixCalls().renameat2(fromDir, from, toDir, to, flags);
  if (result == 0 && gRacer != nullptr && std::string_view(to).starts_with(kTemporaryPrefix) &&
      !std::string_view(from).starts_with(kTemporaryPrefix)) {
    char folder[64];
    std::snprintf(folder, sizeof folder, "/proc/self/fd/%d", fromDir);
    gRacer->MakeIfFree(fs::read_symlink(folder) / from);
    gRacer = nullptr;
  }
  return result;
}

// The file found under the name stays under the temporary name it was moved to, and the log
// says where.
TEST(TakeBack, AFileThatCannotBeGivenItsNameBackIsLeftWhereTheLogSays) {
  TempDir dir;
  WriteArchive(dir.path() / "Data.rwd");
  Racer racer;
  gRacer = &racer;
  PosixCalls calls = RealPosixCalls();
  calls.renameat2 = RenameThenTakeAgain;
  const std::unique_ptr<Disk> posix = MakePosixDisk(calls);
  Seams seams;
  seams.folder = dir / "Data/";
  seams.racer = &racer;
  SeamDisk disk(*posix, seams);
  HostRecorder host;
  host.stopAfterEntries = 1;
  ExtractArchive(dir / "Data.rwd", dir / "Data/", host, disk, 4);
  gRacer = nullptr;

  EXPECT_EQ(TheirsLost(racer.made), 0);
  ASSERT_GE(racer.made.size(), 2u);
  // The first file raced: removed and made again by the other program, moved aside, then made
  // once more under its name.
  const std::string& path = racer.made[1];
  ASSERT_EQ(host.failures.size(), 1u);
  const ExtractFailure& failure = host.failures[0];
  EXPECT_EQ(failure.path, path);
  const std::string left = failure.reason.substr(failure.reason.rfind(' ') + 1);
  EXPECT_EQ(fs::path(left).parent_path(), fs::path(path).parent_path());
  EXPECT_TRUE(fs::path(left).filename().string().starts_with(kTemporaryPrefix)) << left;
  EXPECT_EQ(ReadFile(left), Their(path));
}

// ---- leftovers of ended runs

std::string Digits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  }
  return digits;
}

std::string BootId() {
  std::string id;
  for (char c : ReadFile("/proc/sys/kernel/random/boot_id")) {
    if (std::isxdigit(static_cast<unsigned char>(c))) id += c;
  }
  return id;
}

// Field 22 of /proc/PID/stat.
std::string StartOf(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::string rest = stat.substr(stat.rfind(')') + 2);
  for (int field = 3; field < 22; ++field) rest = rest.substr(rest.find(' ') + 1);
  return rest.substr(0, rest.find(' '));
}

std::string TemporaryName(const std::string& boot, pid_t pid, const std::string& start) {
  return std::string(kTemporaryPrefix) + boot + "-" +
         Digits(fs::read_symlink("/proc/self/ns/pid").string()) + "-" + std::to_string(pid) + "-" +
         start + "-7.part";
}

// A run that writes into a folder removes from it the temporary files of this user's that a
// process of this boot left which runs no longer; nothing else: not a running process's, not
// one from another boot or of another user, no name but the full pattern, nothing in a folder
// the run does not write to.
TEST(TakeBack, ARunRemovesOnlyTheLeftoversOfEndedProcessesInTheFoldersItWrites) {
  TempDir dir;
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string boot = BootId();
  ASSERT_EQ(boot.size(), 32u);
  const std::string otherBoot = std::string(31, '0') + (boot.back() == '1' ? "2" : "1");
  const std::string dead = TemporaryName(boot, ended, "12345");
  const std::string running = TemporaryName(boot, ::getpid(), StartOf(::getpid()));
  const std::string reused = TemporaryName(boot, ::getpid(), "1");  // this PID, an earlier start
  const std::vector<std::string> kept = {
      running,
      TemporaryName(otherBoot, ended, "12345"),
      dead + ".bak",
      "x" + dead,
      std::string(kTemporaryPrefix) + std::to_string(ended) + "-3.part",
  };
  const std::string others = dead.substr(0, dead.size() - 7) + "-8.part";  // another user's
  ArchivePlan layout;
  layout.entries = {{U16("a/new.txt"), "new"}, {U16("b/new.txt"), "new"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  for (const char* folder : {"a", "c"}) {
    fs::create_directories(dir.path() / "Data" / folder);
    for (const std::string& name : kept) WriteFile(dir / "Data/" + folder + "/" + name, "x");
    for (const std::string& name : {dead, reused, others}) {
      WriteFile(dir / "Data/" + folder + "/" + name, "x");
    }
    ASSERT_EQ(::chown((dir / "Data/" + folder + "/" + others).c_str(), 65534, 65534), 0);
  }
  for (const int jobs : {1, 4}) {
    HostRecorder host;
    EXPECT_EQ(ExtractArchive(dir / "Data.rwd", dir / "Data/", host, HostDisk(), jobs).written, 2);
    std::vector<std::string> inA, inC;
    for (const auto& e : fs::directory_iterator(dir.path() / "Data/a"))
      inA.push_back(e.path().filename());
    for (const auto& e : fs::directory_iterator(dir.path() / "Data/c"))
      inC.push_back(e.path().filename());
    std::vector<std::string> expectA = kept;
    expectA.push_back(others);
    expectA.push_back("new.txt");
    std::vector<std::string> expectC = kept;
    for (const std::string& name : {dead, reused, others}) expectC.push_back(name);
    std::sort(inA.begin(), inA.end());
    std::sort(inC.begin(), inC.end());
    std::sort(expectA.begin(), expectA.end());
    std::sort(expectC.begin(), expectC.end());
    EXPECT_EQ(inA, expectA);
    EXPECT_EQ(inC, expectC);
    fs::remove_all(dir.path() / "Data/b");
    fs::remove(dir.path() / "Data/a/new.txt");
  }
}

}  // namespace
}  // namespace tamwick::testing
