#include "sysutils/filesystem.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace tamwick {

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

}  // namespace tamwick
