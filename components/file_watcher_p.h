// The native side of TFileWatcher: the system's notifications for a file and its folder.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tamwick {
class TFileWatcher;
struct TFileStamp;
}  // namespace tamwick

namespace tamwick::native {

// Made on the GUI thread; has TFileWatcher::Touched called on the GUI thread, from the event
// loop, for a file watched when it or anything in its folder changes (a few times for one save,
// or for a change of another file of the folder: the watcher looks for itself).
class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
  virtual void Watch(const std::string& file) = 0;
  virtual void Forget(const std::string& file) = 0;
};

std::unique_ptr<FolderWatch> MakeFolderWatch(TFileWatcher& watcher);
std::optional<TFileStamp> StampOf(const std::string& file);

}  // namespace tamwick::native
