// The folder a repack reads its files from. Everything below it is reached through handles of
// the folders above, one level at a time, and a link is never followed: a symbolic link or a
// junction below the folder is shown for what it is, so that nothing outside the folder is read.
// One implementation per system: folder_source_posix.cpp, folder_source_win32.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "archive/disk/disk.h"

namespace tamwick {

// What a file is at one moment: enough to tell that it is still the same file with the same
// bytes when it is read again.
struct SourceStat {
  std::uint64_t size = 0;
  FileIdentity identity;
  std::int64_t modified = 0;  // in the system's own units

  bool operator==(const SourceStat&) const = default;
};

// One file below the folder, open for reading from its start.
class SourceFile {
 public:
  virtual ~SourceFile() = default;
  // Up to `size` bytes from where the last read ended; fewer only at the end or on an error.
  virtual ArchiveFile::ReadResult Read(void* dst, std::size_t size) = 0;
  // The file as the system describes it now; false when it would not say.
  virtual bool Stat(SourceStat& stat) = 0;
};

struct SourceOpen {
  enum class Kind {
    kFile,
    kMissing,  // nothing there, a folder where the file would be, or a name the system refuses
    kLink,     // a symbolic link or a junction on the way or at the end
    kSpecial,  // a device, a pipe, a socket
    kFailed,   // `error` says why
  };
  Kind kind = Kind::kMissing;
  std::unique_ptr<SourceFile> file;  // for kFile
  SourceStat stat;                   // for kFile, as it was opened
  std::uint64_t names = 1;           // for kFile: its names (hard links) on its volume
  SystemError error = 0;
};

// One name below the folder, as a walk finds it. `path` is the levels from the folder down,
// joined by '/', as the system spells them (UTF-8).
struct SourceItem {
  enum class Kind { kFile, kEmptyFolder, kLink, kSpecial, kFailed };
  Kind kind = Kind::kFile;
  std::string_view path;
  FileIdentity identity;    // for kFile
  std::uint64_t size = 0;   // for kFile
  std::uint64_t names = 1;  // for kFile: its names (hard links) on its volume
  SystemError error = 0;    // for kFailed: the folder or name could not be read
};

class SourceFolder {
 public:
  virtual ~SourceFolder() = default;
  // The file that `levels` (outermost first, the file's own name last) lead to.
  virtual SourceOpen Open(std::span<const std::string_view> levels) = 0;
  // Every name below the folder, folders entered but never through a link. Files and what stands
  // in the way of reading are told; folders only when they are empty.
  virtual void Walk(const std::function<void(const SourceItem&)>& visit) = 0;
};

struct OpenedSource {
  std::unique_ptr<SourceFolder> folder;  // null when it cannot be opened
  SystemError error = 0;
  bool notFolder = false;
};

// What reaching the folders above a file came to, as a file's opening tells it: true when they were
// entered, and the file itself is to be opened. A link on the way is a link; a file where a folder
// would be leaves the file missing, as does a folder that is `gone` (the system's error for a name
// that is not there).
inline bool FoldersEntered(const FolderResult& entered, bool gone, SourceOpen& result) {
  switch (entered.kind) {
    case FolderResult::Kind::kOk:
      return true;
    case FolderResult::Kind::kLink:
      result.kind = SourceOpen::Kind::kLink;
      return false;
    case FolderResult::Kind::kNotFolder:
      return false;
    case FolderResult::Kind::kFailed:
      result.error = entered.error;
      if (!gone) result.kind = SourceOpen::Kind::kFailed;
      return false;
  }
  return false;
}

// One folder's part of a walk, as both systems take it: "." and ".." are passed over, a name's
// path is the folder's own path, '/', the name (the root's path is ""), and a folder below the
// root with no names is told as empty once it is done. `path` is restored at the end.
class FolderWalk {
 public:
  using Visit = std::function<void(const SourceItem&)>;
  FolderWalk(std::string& path, const Visit& visit) : path_(path), visit_(visit) {}
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;
  ~FolderWalk() {
    path_.resize(base_);
    if (!empty_ || base_ == 0) return;
    item_ = SourceItem{};
    item_.kind = SourceItem::Kind::kEmptyFolder;
    item_.path = path_;
    visit_(item_);
  }

  // The folder cannot be listed: told as failed, and nothing else of it.
  void Unlisted(SystemError error) {
    empty_ = false;
    item_ = SourceItem{};
    item_.kind = SourceItem::Kind::kFailed;
    item_.path = path_;
    item_.error = error;
    visit_(item_);
  }
  // The item of the name listed next, its path set; null for "." and "..".
  SourceItem* Name(std::string_view name) {
    if (name == "." || name == "..") return nullptr;
    empty_ = false;
    path_.resize(base_);
    if (base_ > 0) path_ += '/';
    path_ += name;
    item_ = SourceItem{};
    item_.path = path_;
    return &item_;
  }
  void Tell() { visit_(item_); }

 private:
  std::string& path_;
  const Visit& visit_;
  const std::size_t base_ = path_.size();
  bool empty_ = true;
  SourceItem item_;
};

// The folder at `path`; the path itself may pass through links, what is below it may not.
OpenedSource OpenSourceFolder(const std::string& path);

// Which file `path` leads to, links followed; unknown when nothing is there.
FileIdentity IdentityOfPath(const std::string& path);

}  // namespace tamwick
