// The engine's disk: the archive it reads and the target folder it writes into. Every file-system
// call of an extraction goes through here, so the extract loop only decides and reports, a
// platform brings its own implementation (posix_disk.cpp, win32_disk.cpp), and tests can stand a
// failure in for a real one.
//
// Nothing here reports anything: each step returns what happened and the system's error number,
// and the caller decides what to tell the user. Handles stay inside the implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sysutils/datetime.h"

namespace tamwick {

// The system's error number for a failed step (errno on POSIX); 0 when the step went well.
using SystemError = int;

// The system's own words for an error number ("Read-only file system").
std::string SystemErrorText(SystemError error);

// True when a step failed because the name it acted on does not exist (any more).
bool IsGone(SystemError error);

// True when a new file could not take its name because something already has it.
bool IsTaken(SystemError error);

// True when a step failed for want of a free handle (too many files open).
bool IsOutOfHandles(SystemError error);

// Which file a name leads to; all zero when the system did not say.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;

  bool known() const { return volume != 0 || file != 0; }
  bool operator==(const FileIdentity&) const = default;
};

// Where the bytes of one entry go until they are complete: nothing of it can be seen under its
// final name before Commit, so a run that fails or is killed part way never leaves a cut-short
// file looking like a finished one. Destroying an output that was not committed discards it.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all of `data`; the error of the first write that fails, else 0.
  virtual SystemError Write(const char* data, std::size_t size) = 0;
  // Which file it is, as the file system tells, read before Commit: a file system that keeps a
  // file's identity through a rename shows the same under the final name. Unknown where the
  // system does not say.
  virtual FileIdentity Identity() { return {}; }
};

// Asked between pieces of a long copy, with the bytes copied so far: true abandons the copy.
class CopyWatch {
 public:
  virtual ~CopyWatch() = default;
  virtual bool Abandon(std::uint64_t copied) = 0;
};

// For a copy with no moment to stop at: a small file in one piece, bytes to a stream.
class NeverAbandon : public CopyWatch {
 public:
  bool Abandon(std::uint64_t) override { return false; }
};

struct CopyResult {
  std::uint64_t copied = 0;  // bytes written to the output
  SystemError error = 0;     // a failed read or write
  bool abandoned = false;    // the watch asked to stop before the end
};

// One archive, open for reading. Its buffers are allocated when it is opened, before any file is
// made, so running out of memory never leaves a file behind.
class ArchiveFile {
 public:
  virtual ~ArchiveFile() = default;
  virtual std::int64_t Size() const = 0;

  struct ReadResult {
    std::size_t got = 0;  // fewer than asked only at the end of the file or on an error
    SystemError error = 0;
  };
  // Reads at `pos`, touching no state of the file's own: several threads may read at once (an
  // extraction's workers read the bytes of the files they make).
  virtual ReadResult ReadAt(std::int64_t pos, void* dst, std::size_t size) = 0;

  // Copies the `size` bytes at `start`, which lie inside the archive, to `out`. The watch is
  // asked between pieces of about a megabyte.
  virtual CopyResult CopyTo(OutputFile& out, std::int64_t start, std::uint64_t size,
                            CopyWatch& watch) = 0;

  // Small files are copied out of a window read ahead of them, which pays while most of the
  // archive is copied in order. An extraction of chosen entries turns it off, so that each
  // entry costs the reading of its own bytes and no more.
  virtual void SetReadAhead(bool /*on*/) {}

  // Large copies are left to the file system itself (copy_file_range) where the system has
  // it, which copies without the bytes passing through a pipe and may share the blocks instead:
  // what a save that writes an archive anew from its own bytes turns on.
  virtual void SetKernelCopy(bool /*on*/) {}
};

// What a name inside a folder of the target is, before anything is written to it.
struct FileProbe {
  enum class Kind {
    kNothing,  // free: a new file goes here
    kFile,     // a regular file, which the overwrite policy rules on
    kLink,     // a symbolic link: never written through or replaced
    kFolder,
    kSpecial,  // a device, a pipe, a socket
    kFailed,   // the name could not be looked at; `error` says why
  };
  Kind kind = Kind::kNothing;
  SystemError error = 0;
  // For a file: what a replacement keeps of it.
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  // For a file: its last-write time, read through the folder's handle, so that it is there
  // whatever the length of the path; empty when the system would not give it.
  std::optional<FileTime> written;
  // For a file: which file the name leads to, as the file system tells (device and inode, or
  // volume and file index). Two names with the same identity are one file, as two spellings of
  // a name are on a folder that does not tell letter case apart.
  FileIdentity identity;
};

struct FolderResult {
  enum class Kind {
    kOk,
    kLink,       // a symbolic link stands where a folder level should be
    kNotFolder,  // a file or something else that is not a folder is in the way
    kFailed,     // the folder could not be made or opened; `error` says why
  };
  Kind kind = Kind::kOk;
  SystemError error = 0;
  // The level (0 for the first below the target) at which it failed.
  std::size_t level = 0;
  // How many levels this call made: the deepest ones of those it entered (before `level`, when
  // it failed). Disks that cannot tell say 0.
  std::size_t made = 0;
};

struct OutputResult {
  std::unique_ptr<OutputFile> output;  // null on failure
  SystemError error = 0;
};

// New files in one folder of the target, made on any thread, several at once: the folder stays
// held for as long as this lives, whatever the target folder enters meanwhile. The target folder
// itself is used by one thread only; this is what it lends to others.
class FolderWriter {
 public:
  virtual ~FolderWriter() = default;
  // As TargetFolder's CreateNew, in this folder.
  virtual OutputResult CreateNew(std::string_view leaf) = 0;
  // As TargetFolder's Commit, but the output lives on: it keeps hold of the file it named, so
  // that no other file can be taken for it, until it is let go or withdrawn.
  virtual SystemError Commit(OutputFile& output) = 0;
  // Takes a committed new file's name away again, and the file with it, only when what is
  // under the name is provably that very file. Another's file found there stays: under its
  // name, or, when the name cannot be given back to it (taken again meanwhile), under the name
  // returned, in the same folder, for the caller to report. Empty when nothing is left so.
  virtual std::string Withdraw(std::string_view leaf, OutputFile& committed) = 0;
};

// The folder one archive is unpacked into. Folders below it are opened level by level from
// handles of their parents, never following a symbolic link, so nothing written through it can
// land outside it.
class TargetFolder {
 public:
  virtual ~TargetFolder() = default;

  // Opens the target folder itself, making it and any missing folders above it.
  virtual FolderResult OpenRoot() = 0;

  // Makes `levels` (folder names below the target, outermost first; may be empty) the folder
  // that the file calls below act in, opening each level and making the missing ones.
  virtual FolderResult EnterFolder(std::span<const std::string_view> levels) = 0;

  // What `leaf` is in the entered folder, without following a link.
  virtual FileProbe Probe(std::string_view leaf) = 0;

  // Whether the entered folder lists an entry spelled exactly `leaf`, byte for byte: a folder
  // that finds a name in any letter case lists it as it was first written. True when the folder
  // cannot be listed, as nothing then shows the name to be another's.
  virtual bool HoldsExactly(std::string_view leaf) = 0;

  // Takes away the folder `levels` names (not the target itself), which this run made, when it
  // is empty, and lets go of any handle held on it or below it. Whatever is in it stays, and so
  // does the folder then. The folder entered afterwards is the target, until another is.
  virtual void RemoveMadeFolder(std::span<const std::string_view> /*levels*/) {}

  // An output for a new file named `leaf` in the entered folder.
  virtual OutputResult CreateNew(std::string_view leaf) = 0;

  // An output that will replace the file `existing` describes; it takes the old file's
  // permissions (without set-id bits) and, where the process may set them, its owner and group.
  // Refused with EACCES when the process could not write the old file itself.
  virtual OutputResult CreateReplacement(std::string_view leaf, const FileProbe& existing) = 0;

  // Puts a complete output under its final name. A new file fails with EEXIST when something
  // took the name meanwhile, rather than replacing it. On failure the output is discarded.
  virtual SystemError Commit(std::unique_ptr<OutputFile> output) = 0;

  // The entered folder, lent for new files made on other threads; null where this disk makes
  // every file on the calling thread.
  virtual std::shared_ptr<FolderWriter> LendEntered() { return nullptr; }
};

// The platform's file system.
class Disk {
 public:
  virtual ~Disk() = default;

  struct OpenedArchive {
    std::unique_ptr<ArchiveFile> file;  // null when it cannot be opened
    SystemError error = 0;
    bool notRegular = false;  // a folder, device or pipe: no archive, and never waited on
  };
  virtual OpenedArchive OpenArchive(const std::string& path) = 0;

  // `targetDir` ends with the host separator. Nothing is made before OpenRoot.
  virtual std::unique_ptr<TargetFolder> OpenTarget(const std::string& targetDir) = 0;
};

// The host's own file system.
Disk& HostDisk();

// Names Tamwick gives its unfinished files: no entry may be named so, and a later run removes
// such a file only when it proves it left by a process that has ended (posix_leftovers.h).
inline constexpr std::string_view kTemporaryPrefix = ".tamwick-";

}  // namespace tamwick
