// A disk held in memory, for the engine's fuzzer and for tests: archives are byte strings, the
// target is a map of folders and files, and nothing reaches the system. It tells letter case
// apart, gives every file a number of its own as its identity, and writes in one piece.
//
// It also watches how it is used: a folder level or leaf that is not one plain name (empty, ".",
// "..", holding a '/' or a zero byte), a file call before the target was opened, or an output
// committed into another folder than it was made in is noted in `misuses`; those are the ways a
// name could leave the target on a real disk. A fault plan makes chosen calls fail as a full or
// read-only disk would.
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archive/disk/disk.h"

namespace tamwick::testing {

// Which calls fail, counted from 1 over the whole run (0: none), and with which error.
struct MemoryDiskFaults {
  int failFolder = 0;  // the n-th folder level made below the target
  int failCreate = 0;  // the n-th output asked for (new or replacement)
  int failWrite = 0;   // the n-th write to an output
  int failCommit = 0;  // the n-th commit
  int failRead = 0;    // the n-th read of an archive (ReadAt, or a piece of CopyTo)
  SystemError error = ENOSPC;
};

class MemoryDisk : public Disk {
 public:
  struct Node {
    enum class Kind { kFolder, kFile, kLink, kSpecial };
    Kind kind = Kind::kFile;
    std::string bytes;
    std::uint64_t identity = 0;
  };

  // The archive's bytes are not copied: they must outlast the disk.
  void AddArchive(const std::string& path, std::string_view bytes) { archives_[path] = bytes; }
  // Puts something below a target before a run; `path` is the full path, '/' between levels.
  void Put(const std::string& path, Node node);

  OpenedArchive OpenArchive(const std::string& path) override;
  std::unique_ptr<TargetFolder> OpenTarget(const std::string& targetDir) override;

  // Everything made or put, by full path ('/' between levels, no trailing separator).
  const std::map<std::string, Node>& nodes() const { return nodes_; }
  const std::vector<std::string>& misuses() const { return misuses_; }
  // Outputs made and neither committed nor destroyed yet.
  int openOutputs() const { return openOutputs_; }
  void SetFaults(const MemoryDiskFaults& faults) { faults_ = faults; }

 private:
  friend class MemoryTarget;
  friend class MemoryOutput;
  friend class MemoryArchive;

  // True when the call counted in `counter` is the one `failAt` picks.
  bool Fails(int& counter, int failAt) { return ++counter == failAt; }
  void Misuse(std::string what) { misuses_.push_back(std::move(what)); }

  std::map<std::string, std::string_view> archives_;
  std::map<std::string, Node> nodes_;
  std::vector<std::string> misuses_;
  int openOutputs_ = 0;
  std::uint64_t nextIdentity_ = 1;
  MemoryDiskFaults faults_;
  int folders_ = 0, creates_ = 0, writes_ = 0, commits_ = 0, reads_ = 0;
};

}  // namespace tamwick::testing
