// What DragFolder needs of the system, one implementation per system.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tamwick::browser::detail {

// Folders of ours are named this, then a random part.
inline constexpr std::string_view kFolderPrefix = "tamwick-drag-";
// The file inside a folder of ours that is locked while a program holds it.
inline constexpr std::string_view kLockName = ".lock";

// A lock on a folder of ours, through its lock file: held until destroyed. Another lock on the
// same folder, in this process or another, is refused while this one lives.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
  enum class Outcome { kTaken, kHeld, kFailed };
  // Takes the lock of `folder`, making its lock file when there is none.
  static Outcome Take(const std::filesystem::path& folder, std::unique_ptr<FolderLock>& lock);
};

// Makes `folder` readable and writable by this user alone; false when it exists or cannot be
// made.
bool MakePrivateFolder(const std::filesystem::path& folder);

// Whether `folder` is a folder of this user's, not a link to one.
bool IsOwnFolder(const std::filesystem::path& folder);

std::filesystem::path DefaultParentFolder();

// A path as the program's UTF-8 text, and back.
std::string Utf8Of(const std::filesystem::path& path);
std::filesystem::path PathOf(const std::string& utf8);

}  // namespace tamwick::browser::detail
