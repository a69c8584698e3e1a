// The few file-system services the extractor needs by path, behind one seam so the path walk can
// be tested under either rule set on any host.
#pragma once

#include <functional>
#include <string>
#include <string_view>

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

}  // namespace tamwick
