// tamwick-cli as a process: signals sent from the test, limits set on it, a terminal of its own,
// outputs that fail. What a user's shell would do to it.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "tests/support/system_limits.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

// Data.rwd, holding file.txt ("new"), beside the Data/file.txt ("old") of an earlier run: an
// extraction that asks.
void WriteArchiveOverAnOldFile(const TempDir& dir) {
  ArchivePlan layout;
  layout.entries = {{U16("file.txt"), "new"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  fs::create_directories(dir.path() / "Data");
  WriteFile(dir / "Data/file.txt", "old");
}

struct Outcome {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string out;
  std::string err;
};

struct Child {
  pid_t pid = -1;
  std::string outPath;
  std::string errPath;
};

// How the child is set up before tamwick-cli starts in it.
struct ChildSetup {
  std::string cwd;
  std::function<void()> inChild;  // limits and the like
  bool errToOut = false;          // one file for both, in the order written
  std::string stdoutPath;         // instead of a file of the test's own
  std::string stdinPath = "/dev/null";
};

// Outputs go to files, not pipes: a child that blocks on a full pipe would hang the test.
Child Start(const TempDir& dir, const std::vector<std::string>& args,
            const ChildSetup& setup = {}) {
  Child child;
  static int n = 0;
  child.outPath = setup.stdoutPath.empty() ? dir / ("out" + std::to_string(++n)) : setup.stdoutPath;
  child.errPath = setup.errToOut ? child.outPath : dir / ("err" + std::to_string(n));
  child.pid = ::fork();
  if (child.pid == 0) {
    const int out = ::open(child.outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int err =
        setup.errToOut ? out : ::open(child.errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int in = ::open(setup.stdinPath.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!setup.cwd.empty() && ::chdir(setup.cwd.c_str()) != 0) ::_exit(99);
    if (setup.inChild) setup.inChild();
    std::vector<char*> argv{const_cast<char*>(TAMWICK_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TAMWICK_CLI, argv.data());
    ::_exit(98);
  }
  return child;
}

Outcome Finish(const Child& child) {
  Outcome o;
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  if (fs::exists(child.outPath) && child.outPath.rfind("/dev/", 0) != 0) {
    o.out = ReadFile(child.outPath);
  }
  if (child.errPath != child.outPath && fs::exists(child.errPath)) o.err = ReadFile(child.errPath);
  return o;
}

Outcome RunCli(const TempDir& dir, const std::vector<std::string>& args,
               const ChildSetup& setup = {}) {
  return Finish(Start(dir, args, setup));
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// An archive with one stored file of `size` zero bytes, written with a hole where they lie, so
// that a gigabyte costs the disk nothing until it is unpacked.
void WriteSparseArchive(const std::string& path, std::uint64_t size) {
  constexpr std::uint32_t kDataAt = 4096;
  ArchivePlan layout;
  layout.entries = {{U16("big.bin"), ""}};
  layout.entries[0].dataOffset = kDataAt;
  layout.entries[0].dataSize = static_cast<std::uint32_t>(size);
  layout.directoryOffset = 0;
  const std::string image = BuildArchive(layout);
  const std::string head = image.substr(0, image.size() - 288);
  const std::string trailer = image.substr(image.size() - 288);
  ASSERT_LE(head.size(), 12u + kDataAt);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  const off_t trailerAt = static_cast<off_t>(12 + kDataAt + size);
  ASSERT_EQ(::pwrite(fd, trailer.data(), trailer.size(), trailerAt), 288);
  ::close(fd);
}

// True once the child has an output file open: an unnamed one ("<folder>/#<inode> (deleted)"),
// or one under a temporary name. A sanitizer's runtime keeps deleted files of its own open.
bool Writing(pid_t pid) {
  std::error_code ec;
  const std::string proc = "/proc/" + std::to_string(pid);
  for (const auto& e : fs::directory_iterator(proc + "/fd", ec)) {
    const std::string target = fs::read_symlink(e.path(), ec).string();
    if ((target.find("/#") != std::string::npos && target.ends_with("(deleted)")) ||
        target.ends_with(".part")) {
      return true;
    }
  }
  return false;
}

// Holds the child still at a moment it has an output file open, and tells whether it has one. A
// look at a child that runs on may be old news when a signal sent after it arrives: on a busy
// machine the child may have finished the file meanwhile. The caller lets it go on (SIGCONT).
bool HeldWhileWriting(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    ::kill(pid, SIGSTOP);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT);
    if (info.si_code != CLD_STOPPED) return false;  // it ended first
    if (Writing(pid)) return true;
    ::kill(pid, SIGCONT);
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CliProcess, ARequestToEndCleansUpTheFileInHandAndEndsWithItsStatus) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer holds a signal back until the program next calls the C library "
                  "through it, which a copy made in the kernel does not";
#endif
  TempDir dir;
  WriteSparseArchive(dir / "Data.rwd", std::uint64_t{1} << 30);
  struct Case {
    int signal;
    int exitCode;  // -1: the signal itself ends the process
  };
  const Case cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGKILL, -1}};
  for (const Case& c : cases) {
    for (const bool replacing : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(c.signal)) + (replacing ? ", replacing" : ", new"));
      fs::remove_all(dir.path() / "Data");
      fs::create_directories(dir.path() / "Data");
      if (replacing) WriteFile(dir / "Data/big.bin", "old");
      const Child child = Start(dir, {"extract", "--overwrite=all", dir / "Data.rwd"});
      EXPECT_TRUE(HeldWhileWriting(child.pid));
      ::kill(child.pid, c.signal);
      ::kill(child.pid, SIGCONT);
      const Outcome o = Finish(child);
      if (c.exitCode >= 0) {
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_NE(o.err.find("Interrupted at " + (dir / "Data/big.bin") + ".\n"), std::string::npos)
            << o.err;
      } else {
        EXPECT_EQ(o.signal, c.signal);
      }
      // Nothing cut short under the final name, the old file as it was, no temporary left.
      EXPECT_EQ(TreeOf(dir.path() / "Data"), (replacing ? Tree{{"big.bin", "old"}} : Tree{}));
      EXPECT_EQ(NamesIn(dir.path() / "Data"),
                (replacing ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{}));
    }
  }
  // What a killed run leaves (here: nothing) is no reason for the next one to stop short.
  const Outcome again = RunCli(dir, {"extract", "--overwrite=none", "-q", dir / "Data.rwd"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(fs::file_size(dir.path() / "Data/big.bin"), std::uint64_t{1} << 30);
}

// A request to end that is there as the program starts ends it as one that comes later does: the
// signal is sent before tamwick-cli runs, held back by a mask that the program inherits, so
// that it arrives at the program's first moment of taking signals. A command with nothing to
// clean up ends by the signal itself, as it does at any other moment.
TEST(CliProcess, ARequestAsTheProgramStartsEndsItAsOneDuringTheRun) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("file.txt"), "new"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  fs::create_directories(dir.path() / "Files");
  WriteFile(dir / "Files/file.txt", "changed");
  const std::string unchanged = " is as it was.\n";
  struct Case {
    std::vector<std::string> args;
    int signal;
    int exitCode;  // -1: the signal itself ends the process
    std::string err;
  };
  const Case cases[] = {
      {{"extract", dir / "Data.rwd"}, SIGINT, 130, "Interrupted.\n"},
      {{"extract", "-j", "4", dir / "Data.rwd", dir / "Data.rwd"}, SIGTERM, 143, "Interrupted.\n"},
      {{"extract", dir / "Data.rwd"}, SIGHUP, 129, "Interrupted.\n"},
      {{"create", dir / "New.rwd", dir / "Files"},
       SIGINT,
       130,
       "Interrupted: nothing written, " + (dir / "New.rwd") + unchanged},
      {{"repack", dir / "Data.rwd", dir / "Files", "--in-place"},
       SIGTERM,
       143,
       "Interrupted: nothing written, " + (dir / "Data.rwd") + unchanged},
      {{"list", dir / "Data.rwd"}, SIGINT, -1, ""},
      {{"--help"}, SIGTERM, -1, ""},
  };
  const std::string archive = ReadFile(dir / "Data.rwd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + ", " + strsignal(c.signal));
    ChildSetup setup;
    setup.inChild = [signal = c.signal] {
      sigset_t held;
      sigemptyset(&held);
      sigaddset(&held, signal);
      sigprocmask(SIG_BLOCK, &held, nullptr);
      ::kill(::getpid(), signal);
    };
    const Outcome o = RunCli(dir, c.args, setup);
    if (c.exitCode >= 0) {
      EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    } else {
      EXPECT_EQ(o.signal, c.signal) << o.exitCode;
    }
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
    EXPECT_FALSE(fs::exists(dir.path() / "Data"));
    EXPECT_FALSE(fs::exists(dir.path() / "New.rwd"));
    EXPECT_EQ(ReadFile(dir / "Data.rwd"), archive);
  }
}

// A signal that whatever started the program ignores (nohup, a background job of a shell without
// job control) is not a request to end.
TEST(CliProcess, AnEndSignalTheParentIgnoresLeavesTheRunWhole) {
  TempDir dir;
  WriteSparseArchive(dir / "Data.rwd", std::uint64_t{1} << 28);
  ChildSetup setup;
  setup.inChild = [] { ::signal(SIGHUP, SIG_IGN); };
  const Child child = Start(dir, {"extract", "-q", dir / "Data.rwd"}, setup);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Writing(child.pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child.pid, SIGHUP);
  const Outcome o = Finish(child);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(fs::file_size(dir.path() / "Data/big.bin"), std::uint64_t{1} << 28);
}

// Files counted below `folder`, as many as there are so far.
int FilesBelow(const fs::path& folder) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    n += it->is_regular_file(ec) ? 1 : 0;
  }
  return n;
}

// With several jobs, a run ended at any moment leaves each file under its name whole, and nothing
// else; one ended by a request ends, as with one job, after the file it names, and every file
// before it in the archive is there, none after it.
TEST(CliProcess, SeveralJobsEndedAtAnyMomentLeaveWholeFilesInDirectoryOrder) {
  TempDir dir;
  ArchivePlan layout;
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "d" + std::to_string(i % 37) + "/f" + std::to_string(i) + ".bin";
    layout.entries.emplace_back(U16(name), std::string(static_cast<std::size_t>(i * 7919 % 8192),
                                                       static_cast<char>('a' + i % 26)));
  }
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  struct Case {
    int signal;
    int exitCode;    // -1: the signal itself ends the process
    int filesFirst;  // files in place before the signal is sent
  };
  const Case cases[] = {{SIGINT, 130, 1},
                        {SIGINT, 130, 3000},
                        {SIGTERM, 143, 200},
                        {SIGKILL, -1, 1},
                        {SIGKILL, -1, 3000}};
  int interrupted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " after " + std::to_string(c.filesFirst));
    fs::remove_all(dir.path() / "Data");
    const Child child = Start(dir, {"extract", "-q", "-j", "16", dir / "Data.rwd"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FilesBelow(dir.path() / "Data") < c.filesFirst &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child.pid, c.signal);
    const Outcome o = Finish(child);
    if (o.exitCode == 0) continue;  // done before the signal came
    ++interrupted;
    // Under each name the stored file, whole; no other name.
    std::map<std::string, std::string> stored;
    for (const BuilderEntry& e : layout.entries)
      stored[std::string(e.name.begin(), e.name.end())] = e.bytes;
    const Tree tree = TreeOf(dir.path() / "Data");
    for (const auto& [name, bytes] : tree) {
      ASSERT_TRUE(stored.contains(name)) << name;
      EXPECT_EQ(bytes.size(), stored[name].size()) << name;
      EXPECT_TRUE(bytes == stored[name]) << name;
    }
    if (c.exitCode < 0) {
      EXPECT_EQ(o.signal, c.signal);
      continue;
    }
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    const std::string prefix = "Interrupted at " + (dir / "Data/");
    const std::size_t at = o.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << o.err;
    const std::size_t end = o.err.find(".\n", at);
    const std::string last = o.err.substr(at + prefix.size(), end - at - prefix.size());
    Tree expected;
    for (const BuilderEntry& e : layout.entries) {
      expected.emplace_back(std::string(e.name.begin(), e.name.end()), e.bytes);
      if (expected.back().first == last) break;
    }
    ASSERT_EQ(expected.back().first, last);
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(tree == expected) << tree.size() << " files, " << expected.size()
                                  << " expected up to " << last;
  }
  EXPECT_GT(interrupted, 0) << "every run was over before its signal";
}

// Whether `name` is a temporary name of the process `pid`, spelled in full as on Linux:
// ".tamwick-<boot>-<pid namespace>-<pid>-<start>-<n>.part".
bool TemporaryOf(const std::string& name, pid_t pid) {
  const std::string p = std::to_string(pid);
  static const std::regex full(R"(\.tamwick-[0-9a-f]{32}-[0-9]+-([0-9]+)-[0-9]+-[0-9]+\.part)");
  std::smatch m;
  return std::regex_match(name, m, full) && m[1] == p;
}

// Killed while replacing files (-j 1 and several jobs), a run leaves every file under its name
// whole, old or new, and besides them at most temporary files of its own (README); the next run
// that writes into those folders removes them.
TEST(CliProcess, KillsWhileReplacingLeaveOnlyOwnTemporariesThatTheNextRunRemoves) {
  TempDir dir;
  constexpr int kFiles = 3000;
  ArchivePlan layout;
  const auto name = [](int i) { return "d" + std::to_string(i % 4) + "/f" + std::to_string(i); };
  const auto bytes = [](int i, const char* what) {
    return std::string(what) + std::to_string(i) +
           std::string(static_cast<std::size_t>(i % 700), 'x');
  };
  for (int i = 0; i < kFiles; ++i) layout.entries.emplace_back(U16(name(i)), bytes(i, "new "));
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  int leftovers = 0;
  for (int round = 0; round < 6; ++round) {
    const std::string jobs = round % 2 == 0 ? "1" : "16";
    const int waitFor = 50 + round * 400;  // the entry that must be replaced before the kill
    SCOPED_TRACE("round " + std::to_string(round) + ", -j " + jobs);
    fs::remove_all(dir.path() / "Data");
    for (int i = 0; i < kFiles; ++i) {
      fs::create_directories((dir.path() / "Data" / name(i)).parent_path());
      WriteFile(dir / "Data/" + name(i), bytes(i, "old "));
    }
    const Child child =
        Start(dir, {"extract", "--overwrite=all", "-q", "-j", jobs, dir / "Data.rwd"});
    const std::string watched = dir / "Data/" + name(waitFor);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFile(watched).starts_with("old") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child.pid, SIGKILL);
    Finish(child);
    for (int i = 0; i < kFiles; ++i) {
      const std::string now = ReadFile(dir / "Data/" + name(i));
      EXPECT_TRUE(now == bytes(i, "old ") || now == bytes(i, "new ")) << name(i);
    }
    for (const auto& e : fs::recursive_directory_iterator(dir.path() / "Data")) {
      if (!e.is_regular_file()) continue;
      const std::string leaf = e.path().filename();
      if (leaf.starts_with("f")) continue;
      EXPECT_TRUE(TemporaryOf(leaf, child.pid)) << e.path();
      ++leftovers;
    }
    // The next run writes into every folder and takes away what the killed one left there.
    const Outcome again = RunCli(dir, {"extract", "--overwrite=all", "-q", dir / "Data.rwd"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(FilesBelow(dir.path() / "Data"), kFiles);
  }
  std::printf("6 kills while replacing: %d temporary files left\n", leftovers);
}

TEST(CliProcess, AFileSizeLimitFailsTheFileNotTheProgram) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("big.bin"), std::string(2 << 20, 'b')}, {U16("small.txt"), "s"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  ChildSetup setup;
  setup.inChild = [] {
    const rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  const Outcome o = RunCli(dir, {"extract", dir / "Data.rwd"}, setup);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("Not written: " + (dir / "Data/big.bin") + ": " + std::strerror(EFBIG)),
            std::string::npos)
      << o.err;
  EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"small.txt", "s"}}));
}

// Too little for the C++ runtime to make the program's static objects before main: it aborts
// with these words, as the exception that would tell cannot be made either. Only below the
// first limit at which the program ran its own code is that no crash of ours.
bool StartedTooSmall(const Outcome& o, bool started) {
  return !started && o.signal == SIGABRT && o.out.empty() &&
         o.err == "terminate called without an active exception\n";
}

TEST(CliProcess, RunningOutOfMemoryIsReportedAndLeavesNoFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "A sanitizer reserves more address space than any limit here allows";
#endif
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("file.txt"), "content"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  // From a limit too small to start at all up to one that is enough: every run either unpacks
  // the file whole or says it ran out of memory and leaves nothing, and never crashes.
  int outOfMemory = 0;
  int unpacked = 0;
  for (rlim_t mib = 2; mib <= 64 && unpacked == 0; ++mib) {
    for (rlim_t quarter = 0; quarter < 4; ++quarter) {
      const rlim_t bytes = (mib << 20) + quarter * (256 << 10);
      fs::remove_all(dir.path() / "Data");
      ChildSetup setup;
      setup.inChild = [bytes] {
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
      };
      const Outcome o = RunCli(dir, {"extract", "-q", dir / "Data.rwd"}, setup);
      SCOPED_TRACE("address space " + std::to_string(bytes) + ": " + o.err);
      if (StartedTooSmall(o, outOfMemory + unpacked > 0)) continue;
      EXPECT_EQ(o.signal, 0);
      if (o.exitCode == 0) {
        ++unpacked;
        EXPECT_EQ(TreeOf(dir.path() / "Data"), (Tree{{"file.txt", "content"}}));
      } else if (o.err.find("tamwick-cli: out of memory") != std::string::npos) {
        ++outOfMemory;
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_FALSE(fs::exists(dir.path() / "Data/file.txt"));
      } else {
        // Too little to load the program: the loader says so, before any of ours runs.
        EXPECT_FALSE(fs::exists(dir.path() / "Data"));
      }
    }
  }
  EXPECT_GT(unpacked, 0);
  EXPECT_GT(outOfMemory, 0) << "no limit met the program's own allocations";
}

TEST(CliProcess, ATargetThatCannotBeMadeIsOneLineWithItsTrueReason) {
  TempDir dir;
  ArchivePlan layout;
  for (int i = 0; i < 20000; ++i) {
    layout.entries.push_back({U16("d" + std::to_string(i % 7) + "/f" + std::to_string(i)), "x"});
  }
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  WriteFile(dir / "file", "a file, not a folder");

  struct Case {
    std::string target;
    std::string reason;
  };
  std::vector<Case> cases = {{dir / "file", std::strerror(ENOTDIR)}};
  const fs::path ro = dir.path() / "ro";
  fs::create_directories(ro);
  const bool mounted = ::mount("tamwick-test", ro.c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0;
  if (mounted) cases.push_back({(ro / "Data").string(), std::strerror(EROFS)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Outcome o = RunCli(dir, {"extract", "-o", c.target, dir / "Data.rwd"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(Lines(o.err), 1) << o.err;
    EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
  }
  if (mounted) {
    ::umount2(ro.c_str(), MNT_DETACH);
  } else {
    std::cout << "[  NOTE    ] a read-only target needs a tmpfs mount, which needs root; only the "
                 "target that is a file was tried\n";
  }
}

TEST(CliProcess, AnArchiveWhoseNameLeavesNoFolderIsRefusedAndTheBatchGoesOn) {
  TempDir dir;
  fs::create_directories(dir.path() / "games");
  ArchivePlan layout;
  layout.entries = {{U16("top.txt"), "t"}, {U16("sub/inner.txt"), "i"}};
  for (const char* name : {".rwd", "..rwd", "...rwd", "Data.rwd"}) {
    WriteFile(dir / ("games/" + std::string(name)), BuildArchive(layout));
  }
  ChildSetup setup;
  setup.cwd = dir / "games";
  const Outcome o = RunCli(dir, {"extract", ".rwd", "..rwd", "...rwd", "Data.rwd"}, setup);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(Lines(o.err), 3) << o.err;
  EXPECT_NE(o.err.find("Refused: .rwd: its name leaves no folder name"), std::string::npos);
  EXPECT_NE(o.err.find("Refused: ...rwd:"), std::string::npos);
  // Only Data/ was made, and nothing beside the games' folder or above it.
  EXPECT_EQ(NamesIn(dir.path() / "games"),
            (std::vector<std::string>{"...rwd", "..rwd", ".rwd", "Data", "Data.rwd"}));
  for (const std::string& name : NamesIn(dir.path())) {
    EXPECT_TRUE(name == "games" || name.starts_with("out") || name.starts_with("err")) << name;
  }
}

TEST(CliProcess, LogAndErrorsArriveInTheOrderWrittenAndAFailedOutputIsAFailure) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("../up.txt"), "x"}, {U16("fine.txt"), "f"}};
  WriteFile(dir / "A.rwd", "not an archive");
  WriteFile(dir / "B.rwd", BuildArchive(layout));
  ChildSetup merged;
  merged.errToOut = true;
  const Outcome o =
      RunCli(dir, {"extract", "-o", dir / "out", dir / "A.rwd", dir / "B.rwd"}, merged);
  std::vector<std::string> starts;
  for (std::size_t at = 0; at < o.out.size();) {
    const std::size_t end = o.out.find('\n', at);
    starts.push_back(o.out.substr(at, 10));
    at = end == std::string::npos ? o.out.size() : end + 1;
  }
  EXPECT_EQ(starts,
            (std::vector<std::string>{"Extracting", dir.str().substr(0, 10), "Not extrac",
                                      "Extracting", "Refused: /", "1 file cou", "Done extra"}))
      << o.out;

  ChildSetup full;
  full.stdoutPath = "/dev/full";
  const Outcome listed = RunCli(dir, {"list", dir / "B.rwd"}, full);
  EXPECT_EQ(listed.exitCode, 1);
  EXPECT_NE(listed.err.find("cannot write the output: " + std::string(std::strerror(ENOSPC))),
            std::string::npos)
      << listed.err;
}

// Answers from a pipe or a file, as a script gives them: Cancel, and the end of input, which
// answers Cancel, leave the file and make the run a failure; keeping a file is none.
TEST(CliProcess, CancelAtTheQuestionEndsTheArchiveAndTheRunFails) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("file.txt"), "new"}, {U16("later.txt"), "later"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  struct Case {
    std::string answers;
    int exitCode;
    std::string file;
    bool later;        // the entry after the question was unpacked
    std::string told;  // the outcome line
  };
  const std::string cancelled = "Cancelled at " + (dir / "Data/file.txt") + ".\n";
  const Case cases[] = {
      {"", 1, "old", false, cancelled},
      {"c\n", 1, "old", false, cancelled},
      {"C\n", 1, "old", false, cancelled},
      {"n\n", 0, "old", true, "1 existing file kept.\n"},
      {"N\n", 0, "old", true, "1 existing file kept.\n"},
      {"y\n", 0, "new", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answers: " + c.answers);
    fs::remove_all(dir.path() / "Data");
    fs::create_directories(dir.path() / "Data");
    WriteFile(dir / "Data/file.txt", "old");
    WriteFile(dir / "answers", c.answers);
    ChildSetup setup;
    setup.stdinPath = dir / "answers";
    const Outcome o = RunCli(dir, {"extract", "--overwrite=ask", dir / "Data.rwd"}, setup);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_NE(o.err.find("already exists. Replace it?"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "Extracting " + (dir / "Data.rwd") + " to " + (dir / "Data/") + "\n" + c.told +
                         "Done extracting files\n");
    EXPECT_EQ(ReadFile(dir / "Data/file.txt"), c.file);
    EXPECT_EQ(fs::exists(dir.path() / "Data/later.txt"), c.later);
  }
}

// A file below a path longer than PATH_MAX is there all the same: the second run asks about it.
TEST(CliProcess, AFileBelowAPathLongerThanPathMaxIsAskedAbout) {
  TempDir dir;
  const std::string name = DeepName("file.txt");
  ArchivePlan layout;
  layout.entries = {{U16(name), "old"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  const Outcome first = RunCli(dir, {"extract", "--overwrite=ask", dir / "Data.rwd"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(ReadBelow(dir.path() / "Data", name), "old");

  layout.entries = {{U16(name), "new"}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  WriteFile(dir / "answers", "n\n");
  ChildSetup setup;
  setup.stdinPath = dir / "answers";
  const Outcome second = RunCli(dir, {"extract", "--overwrite=ask", dir / "Data.rwd"}, setup);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.err.find((dir / "Data/") + name + " already exists. Replace it?"),
            std::string::npos)
      << second.err.substr(0, 300);
  EXPECT_EQ(ReadBelow(dir.path() / "Data", name), "old");
  RemoveBelow(dir.path() / "Data", name);
}

// Stored bytes reach a real standard output exactly, however it is buffered, and a full one
// is a failure.
TEST(CliProcess, CatWritesExactBytesToStandardOutput) {
  TempDir dir;
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
  ArchivePlan layout;
  layout.entries = {{U16("lines.txt"), "one\ntwo\r\n"}, {U16("big.bin"), big}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  const Outcome o = RunCli(dir, {"cat", dir / "Data.rwd", "*"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(o.out == "one\ntwo\r\n" + big) << o.out.size();

  ChildSetup full;
  full.stdoutPath = "/dev/full";
  const Outcome failed = RunCli(dir, {"cat", dir / "Data.rwd", "big.bin"}, full);
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find("cannot write the output: " + std::string(std::strerror(ENOSPC))),
            std::string::npos)
      << failed.err;
}

// The question goes to the terminal, not into a log that stderr is sent to, and its answer comes
// from the terminal.
TEST(CliProcess, TheQuestionIsAskedOnTheTerminal) {
  TempDir dir;
  WriteArchiveOverAnOldFile(dir);

  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int log = ::open((dir / "err.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int out = ::open((dir / "out.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(log, 2);
    ::execl(TAMWICK_CLI, TAMWICK_CLI, "extract", (dir / "Data.rwd").c_str(), nullptr);
    ::_exit(98);
  }
  std::string seen;
  char buf[512];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.find("Replace it?") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    const ssize_t n = ::read(terminal, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_NE(seen.find((dir / "Data/file.txt") + " already exists"), std::string::npos) << seen;
  ASSERT_EQ(::write(terminal, "y\n", 2), 2);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(dir / "Data/file.txt"), "new");
  EXPECT_EQ(ReadFile(dir / "err.log").find("Replace it?"), std::string::npos);
}

// Runs the program on a pseudo-terminal (stdout to a file), answering the first overwrite
// question once more than a tenth of a second has passed; returns what the terminal showed.
std::string OnTerminal(const TempDir& dir, const std::vector<std::string>& args) {
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const int out = ::open((dir / "out.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    std::vector<const char*> argv{TAMWICK_CLI};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    ::execv(TAMWICK_CLI, const_cast<char* const*>(argv.data()));
    ::_exit(98);
  }
  std::string seen;
  bool answered = false;
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(terminal, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has ended
    seen.append(buf, static_cast<std::size_t>(n));
    if (!answered && seen.find("Replace it?") != std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      answered = ::write(terminal, "y\n", 2) == 2;
    }
  }
  ::waitpid(pid, nullptr, 0);
  ::close(terminal);
  return seen;
}

// The progress line on a terminal names the archive and moves with its bytes; it makes way for
// the question and is cleared at the end. --no-progress stops it, and a pipe never gets it.
TEST(CliProcess, AProgressLineOnTheTerminalOnly) {
  TempDir dir;
  ArchivePlan layout;
  layout.entries = {{U16("a.bin"), std::string(1 << 20, 'a')},
                    {U16("asked.txt"), "new"},
                    {U16("b.bin"), std::string(3 << 20, 'b')}};
  WriteFile(dir / "Data.rwd", BuildArchive(layout));
  const auto reset = [&] {
    fs::remove_all(dir.path() / "Data");
    fs::create_directories(dir.path() / "Data");
    WriteFile(dir / "Data/asked.txt", "old");
  };

  reset();
  const std::string seen = OnTerminal(dir, {"extract", "--overwrite=ask", dir / "Data.rwd"});
  const std::size_t first = seen.find("\rData.rwd  0%  0 B of 4.0 MiB");
  ASSERT_NE(first, std::string::npos) << seen;
  const std::size_t question = seen.find("Replace it?");
  ASSERT_NE(question, std::string::npos) << seen;
  EXPECT_LT(first, question);
  const std::size_t moved = seen.find("\rData.rwd  ", question);
  ASSERT_NE(moved, std::string::npos) << "no line after the answer: " << seen;
  EXPECT_EQ(seen.find("\rData.rwd  0%", question), std::string::npos) << seen;
  EXPECT_NE(seen.find("MiB of 4.0 MiB", moved), std::string::npos) << seen;
  // The last thing the line leaves is its clearing: a return, blanks, a return.
  const std::size_t cleared = seen.find_last_of('\r');
  ASSERT_NE(cleared, std::string::npos);
  const std::size_t blanks = seen.find_last_of('\r', cleared - 1);
  EXPECT_GT(blanks, moved);
  EXPECT_EQ(seen.substr(blanks + 1, cleared - blanks - 1).find_first_not_of(' '),
            std::string::npos);
  EXPECT_EQ(seen.find("%", cleared), std::string::npos) << seen;
  EXPECT_EQ(ReadFile(dir / "Data/asked.txt"), "new");

  reset();
  const std::string stopped =
      OnTerminal(dir, {"extract", "--overwrite=ask", "--no-progress", dir / "Data.rwd"});
  EXPECT_NE(stopped.find("Replace it?"), std::string::npos) << stopped;
  EXPECT_EQ(stopped.find("MiB"), std::string::npos) << stopped;

  reset();
  const Outcome piped = RunCli(dir, {"extract", "--overwrite=all", dir / "Data.rwd"});
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, "");
  reset();
  const Outcome asked = RunCli(dir, {"extract", "--overwrite=all", "--progress", dir / "Data.rwd"});
  EXPECT_NE(asked.err.find("\rData.rwd  0%  0 B of 4.0 MiB"), std::string::npos) << asked.err;
}

// The stored names of the block that WriteManyEntryArchive repeats: some that JSON escapes.
std::string BlockName(std::size_t i) {
  static const std::string kOdd[] = {"say \"hi\"", "back\\slash", "ctl\x01\x1f", "données/名前"};
  return "dir/" + std::to_string(100000 + i) + (i < 4 ? kOdd[i] : "") + ".dat";
}
constexpr std::size_t kBlock = 1000;

// An archive of `count` empty entries, written block by block: the directory of as many entries
// as any archive has, without building it in memory. The builder lays out one block; the
// directory follows the header with its count, and the trailer after it does not change with it.
void WriteManyEntryArchive(const std::string& path, std::uint32_t count) {
  ArchivePlan layout;
  for (std::size_t i = 0; i < kBlock; ++i) layout.entries.push_back({U16(BlockName(i)), ""});
  const std::string image = BuildArchive(layout);
  constexpr std::size_t kHeader = 12, kCount = 4, kTrailer = 288;
  const std::string records =
      image.substr(kHeader + kCount, image.size() - kHeader - kCount - kTrailer);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(image.data(), kHeader);
  for (int i = 0; i < 4; ++i) out.put(static_cast<char>((count >> (8 * i)) & 0xFF));
  for (std::uint32_t written = 0; written < count; written += kBlock) {
    out.write(records.data(), static_cast<std::streamsize>(records.size()));
  }
  out.write(image.data() + image.size() - kTrailer, kTrailer);
  ASSERT_TRUE(out.good());
  ASSERT_EQ(count % kBlock, 0u);
}

// Reads a JSON listing as it arrives, keeping nothing but counts: checks that it is JSON, one
// array of archives, with the entries of WriteManyEntryArchive in order.
class ListingCheck : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::uint64_t entries = 0;
  std::uint64_t problems = 0;
  std::string wrong;

  bool null() override { return Value("null"); }
  bool boolean(bool) override { return Value("a boolean"); }
  bool number_integer(number_integer_t n) override { return Number(static_cast<std::uint64_t>(n)); }
  bool number_unsigned(number_unsigned_t n) override { return Number(n); }
  bool number_float(number_float_t, const string_t&) override { return Value("a float"); }
  bool binary(binary_t&) override { return Value("binary"); }
  bool string(string_t& s) override {
    if (key_ == "name" && s != BlockName((entries - 1) % kBlock)) return Wrong("name " + s);
    return true;
  }
  bool start_object(std::size_t) override {
    ++depth_;
    if (depth_ == 2 && array_ == "entries") ++entries;
    if (depth_ == 2 && array_ == "problems") ++problems;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    array_ = key_;
    return depth_ == 0 || depth_ == 1 || Wrong("an array at depth " + std::to_string(depth_));
  }
  bool end_array() override { return true; }
  bool key(string_t& k) override {
    key_ = k;
    return true;
  }
  bool parse_error(std::size_t at, const std::string&,
                   const nlohmann::detail::exception& e) override {
    return Wrong("not JSON at byte " + std::to_string(at) + ": " + e.what());
  }

 private:
  bool Value(const char* what) { return Wrong(std::string(what) + " for " + key_); }
  bool Number(std::uint64_t n) {
    if (key_ == "index" && array_ == "entries" && n != entries)
      return Wrong("index " + std::to_string(n));
    return true;
  }
  bool Wrong(std::string what) {
    if (wrong.empty()) wrong = std::move(what);
    return false;
  }
  int depth_ = 0;
  std::string key_;
  std::string array_;
};

void LimitAddressSpace(rlim_t bytes) {
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &limit);
}

// However many entries an archive holds, its JSON listing takes the same few MiB: two million
// entries, which held whole took 752 MB, under a limit of 24 MiB of address space.
TEST(CliProcess, AJsonListingOfTwoMillionEntriesFitsInAFewMiB) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "A sanitizer reserves more address space than this limit allows";
#endif
  TempDir dir;
  constexpr std::uint32_t kEntries = 2'000'000;
  WriteManyEntryArchive(dir / "Many.rwd", kEntries);
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  ChildSetup setup;
  setup.stdoutPath = "/dev/fd/" + std::to_string(pipe[1]);
  setup.inChild = [] { LimitAddressSpace(24 << 20); };
  const Child child = Start(dir, {"list", "--json", dir / "Many.rwd"}, setup);
  ::close(pipe[1]);
  std::FILE* listing = ::fdopen(pipe[0], "rb");
  ListingCheck check;
  const bool parsed = nlohmann::json::sax_parse(listing, &check);
  std::fclose(listing);
  const Outcome o = Finish(child);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(parsed) << check.wrong;
  EXPECT_EQ(check.entries, kEntries);
  EXPECT_EQ(check.problems, 0u);
}

// Whatever a command runs out of memory in, it says so and ends with 1, never with a crash.
TEST(CliProcess, RunningOutOfMemoryInAnyCommandIsReported) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "A sanitizer reserves more address space than any limit here allows";
#endif
  TempDir dir;
  WriteManyEntryArchive(dir / "Many.rwd", 20 * kBlock);
  ArchivePlan cut;
  cut.entries = {{U16("whole.txt"), "w"}, {U16("cut.bin"), "c"}, {U16("Whole.TXT"), "W"}};
  cut.entries[1].dataSize = 100000;
  WriteFile(dir / "Cut.rwd", BuildArchive(cut));
  const std::vector<std::string> commands[] = {
      {"list", "--json", dir / "Many.rwd", dir / "Cut.rwd"},
      {"list", "-l", dir / "Many.rwd", dir / "Cut.rwd"},
      {"test", "--case-insensitive", dir / "Many.rwd", dir / "Cut.rwd"},
      {"cat", dir / "Cut.rwd", "*"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(::testing::PrintToString(args));
    int outOfMemory = 0;
    int finished = 0;
    for (rlim_t quarter = 8; quarter <= 4 * 64 && finished == 0; ++quarter) {
      const rlim_t bytes = quarter << 18;
      ChildSetup setup;
      setup.inChild = [bytes] { LimitAddressSpace(bytes); };
      const Outcome o = RunCli(dir, args, setup);
      SCOPED_TRACE("address space " + std::to_string(bytes) + ": " + o.err.substr(0, 300));
      if (StartedTooSmall(o, outOfMemory + finished > 0)) continue;
      EXPECT_EQ(o.signal, 0);
      if (o.err.find("tamwick-cli: out of memory") != std::string::npos) {
        ++outOfMemory;
        EXPECT_EQ(o.exitCode, 1);
      } else if (o.exitCode == 1 && o.err.find("Cut.rwd") != std::string::npos) {
        ++finished;  // Cut.rwd's problems told: the command ran to its end
        if (args[1] == "--json") {
          EXPECT_TRUE(nlohmann::json::accept(o.out));
        }
      }
    }
    EXPECT_GT(finished, 0);
    EXPECT_GT(outOfMemory, 0) << "no limit met the program's own allocations";
  }
}

// An answer is a few letters: a longer line, however long, is read to its end and asked again,
// in the same little memory.
TEST(CliProcess, AnOverlongAnswerIsAskedAgainInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "A sanitizer reserves more address space than this limit allows";
#endif
  TempDir dir;
  WriteArchiveOverAnOldFile(dir);
  // A line that starts with "y", an answer were it not 64 MiB long (zeros, in a hole that
  // costs the disk nothing), then "n".
  constexpr off_t kLong = off_t{64} << 20;
  {
    const int fd = ::open((dir / "answers").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "y", 1, 0), 1);
    ASSERT_EQ(::pwrite(fd, "\nn\n", 3, kLong), 3);
    ::close(fd);
  }
  ChildSetup setup;
  setup.stdinPath = dir / "answers";
  setup.inChild = [] { LimitAddressSpace(32 << 20); };
  const Outcome o = RunCli(dir, {"extract", "--overwrite=ask", dir / "Data.rwd"}, setup);
  EXPECT_EQ(o.exitCode, 0) << o.err.substr(0, 300);
  std::size_t asked = 0;
  for (std::size_t at = 0; (at = o.err.find("Replace it?", at)) != std::string::npos; ++at) ++asked;
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(ReadFile(dir / "Data/file.txt"), "old");
}

// Reads what the terminal shows until `text` has been shown `times` in all.
std::string ReadUntilShown(int terminal, const std::string& text, int times) {
  std::string seen;
  char buf[512];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto shown = [&] {
    int n = 0;
    for (std::size_t at = 0; (at = seen.find(text, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  while (shown() < times && std::chrono::steady_clock::now() < deadline) {
    const ssize_t n = ::read(terminal, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return seen;
}

// At the terminal too, a line longer than any answer is none, whatever letter it starts with.
TEST(CliProcess, AnOverlongAnswerAtTheTerminalIsAskedAgain) {
  TempDir dir;
  WriteArchiveOverAnOldFile(dir);

  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(TAMWICK_CLI, TAMWICK_CLI, "extract", "-q", (dir / "Data.rwd").c_str(), nullptr);
    ::_exit(98);
  }
  std::string seen = ReadUntilShown(terminal, "Replace it?", 1);
  const std::string overlong = std::string(1000, 'y') + "\n";
  ASSERT_EQ(::write(terminal, overlong.data(), overlong.size()),
            static_cast<ssize_t>(overlong.size()));
  seen = ReadUntilShown(terminal, "Replace it?", 1);
  EXPECT_NE(seen.find("Replace it?"), std::string::npos) << seen.substr(seen.size() - 200);
  ASSERT_EQ(::write(terminal, "n\n", 2), 2);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(dir / "Data/file.txt"), "old");
}

// A repack ended while it writes a large new archive: under the new archive's name there is the
// previous one or nothing, and nothing else is left beside it.
TEST(CliProcess, ARepackEndedWhileWritingLeavesThePreviousArchiveOrNone) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer holds a signal back until the program next calls the C library "
                  "through it, which a copy made in the kernel does not";
#endif
  TempDir dir;
  WriteSparseArchive(dir / "Data.rwd", std::uint64_t{1} << 30);
  fs::create_directories(dir.path() / "Data");  // big.bin missing: kept from the archive
  fs::create_directories(dir.path() / "out");
  struct Case {
    int signal;
    int exitCode;  // -1: the signal itself ends the process
  };
  const Case cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGKILL, -1}};
  for (const Case& c : cases) {
    for (const bool previous : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(c.signal)) + (previous ? ", over a previous one" : ""));
      fs::remove_all(dir.path() / "out");
      fs::create_directories(dir.path() / "out");
      if (previous) WriteFile(dir / "out/New.rwd", "previous");
      const Child child = Start(
          dir, {"repack", "--force", dir / "Data.rwd", dir / "Data", "-o", dir / "out/New.rwd"});
      EXPECT_TRUE(HeldWhileWriting(child.pid));
      ::kill(child.pid, c.signal);
      ::kill(child.pid, SIGCONT);
      const Outcome o = Finish(child);
      if (c.exitCode >= 0) {
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_NE(o.err.find("Interrupted: nothing written, " + (dir / "out/New.rwd") +
                             " is as it was.\n"),
                  std::string::npos)
            << o.err;
      } else {
        EXPECT_EQ(o.signal, c.signal);
      }
      EXPECT_EQ(TreeOf(dir.path() / "out"), (previous ? Tree{{"New.rwd", "previous"}} : Tree{}));
      EXPECT_EQ(NamesIn(dir.path() / "out"),
                (previous ? std::vector<std::string>{"New.rwd"} : std::vector<std::string>{}));
    }
  }
}

}  // namespace
}  // namespace tamwick::testing
