// The few file-system services the program needs by path: the folder walk, behind one seam so
// that it can be tested under either rule set on any host, and a file's last-write time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "sysutils/datetime.h"
#include "sysutils/paths.h"

namespace tamwick {

struct FolderOps {
  // True when `path` names an existing folder; a final separator is allowed.
  std::function<bool(const std::string&)> folderExists;
  // Creates one folder level whose parent exists; true on success.
  std::function<bool(const std::string&)> createFolder;
};

// The host's own folder services.
const FolderOps& HostFolderOps();

// Makes sure the folder that holds `filePath` exists, creating the missing levels from the
// outermost inward. True when that folder exists at the end. Where the walk reaches a folder
// whose parent is not shorter than the path in hand (a doubled separator), it stops there and
// answers false without creating anything below.
bool EnsureFileDir(std::string_view filePath, const PathRules& rules = kHostRules,
                   const FolderOps& ops = HostFolderOps());

// `path` made absolute against the working folder. Narrow paths of std::filesystem are in the
// ANSI code page on Windows; ours are UTF-8, and the wide path in between keeps every name whole.
std::string AbsoluteOf(const std::string& path, std::error_code& error);
// The same, or `path` as it is when it cannot be made absolute.
std::string AbsoluteOf(const std::string& path);

// What the overwrite question finds under a name.
struct FileLastWrite {
  // Nothing is under the name, or a folder is: there is no file to ask about.
  bool gone = false;
  // The file's last-write time; empty when the system would not give it (a path too long for the
  // call, no access to a folder on the way), though a file may well be there.
  std::optional<FileTime> written;
};

// Looks at `path` as a whole (on Windows in its long form, so that its length does not matter).
FileLastWrite ReadFileLastWrite(const std::string& path);

}  // namespace tamwick
