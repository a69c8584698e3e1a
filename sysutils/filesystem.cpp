#include "sysutils/filesystem.h"

#ifdef _WIN32
#include <windows.h>

#include "sysutils/wide_text.h"
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include <cerrno>
#include <cstdint>
#include <filesystem>

namespace tamwick {

#ifdef _WIN32
const FolderOps& HostFolderOps() {
  static const FolderOps ops{
      [](const std::string& path) {
        const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
      },
      [](const std::string& path) {
        return ::CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr) != 0;
      },
  };
  return ops;
}
#else
const FolderOps& HostFolderOps() {
  static const FolderOps ops{
      [](const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      },
      [](const std::string& path) { return mkdir(path.c_str(), 0777) == 0; },
  };
  return ops;
}
#endif

bool EnsureFileDir(std::string_view filePath, const PathRules& rules, const FolderOps& ops) {
  const std::string path = ToRuleSeparators(filePath, rules);
  const std::string folder = ExtractFilePath(path, rules);
  // A bare name lives in the working folder, which exists.
  if (folder.empty()) return true;
  if (folder == ExtractFileDrive(folder, rules) + rules.separator) return true;
  const std::string parent = ParentFolder(folder, rules);
  // A doubled separator leaves the parent as long as the path: going on would never end.
  if (parent.size() >= path.size()) return false;
  if (!EnsureFileDir(parent, rules, ops)) return false;
  if (ops.folderExists(folder)) return true;
  return ops.createFolder(folder);
}

#ifdef _WIN32
namespace {

// The errors that say nothing is under the name (or that a level on the way is no folder).
bool NameIsGone(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
}

}  // namespace

FileLastWrite ReadFileLastWrite(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(WideLongPath(path).c_str(), GetFileExInfoStandard, &data)) {
    return FileLastWrite{.gone = NameIsGone(::GetLastError()), .written = {}};
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return FileLastWrite{.gone = true, .written = {}};
  const std::uint64_t ticks =
      std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
  return FileLastWrite{.gone = false, .written = FileTimeOfTicks(ticks)};
}
#else
// A path longer than PATH_MAX, or a folder on the way that may not be searched, hides the file
// but does not make it gone.
FileLastWrite ReadFileLastWrite(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return FileLastWrite{.gone = errno == ENOENT || errno == ENOTDIR, .written = {}};
  }
  if (S_ISDIR(info.st_mode)) return FileLastWrite{.gone = true, .written = {}};
  return FileLastWrite{.gone = false,
                       .written = FileTime{static_cast<std::int64_t>(info.st_mtim.tv_sec)}};
}
#endif

std::string AbsoluteOf(const std::string& path) {
  std::error_code error;
  const std::string absolute = AbsoluteOf(path, error);
  return error ? path : absolute;
}

std::string AbsoluteOf(const std::string& path, std::error_code& error) {
#ifdef _WIN32
  const std::u8string absolute =
      std::filesystem::absolute(std::u8string(path.begin(), path.end()), error).u8string();
  return std::string(absolute.begin(), absolute.end());
#else
  return std::filesystem::absolute(path, error).string();
#endif
}

}  // namespace tamwick
