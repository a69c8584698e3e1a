// Tells when files that other programs have open are saved. The folder of each file is watched
// as well as the file, so that a program that saves by writing a new file and renaming it over
// the old one is seen like one that writes in place. The events of one save come in bursts; a
// change is told once for each new state of the file (its size, last-write time and identity),
// however many events led to it, and never while the file is missing (the moment between a
// save's removal and its rename).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/types.h"

namespace tamwick {

namespace native {
class FolderWatch;
}

// What a file is now: two states that differ in any part are two versions of it.
struct TFileStamp {
  std::uint64_t size = 0;
  std::int64_t written = 0;  // last-write time, in the system's finest units
  std::uint64_t volume = 0, file = 0;
  bool operator==(const TFileStamp&) const = default;
};

class TFileWatcher : public TObject {
 public:
  TFileWatcher();
  ~TFileWatcher() override;
  TFileWatcher(const TFileWatcher&) = delete;
  TFileWatcher& operator=(const TFileWatcher&) = delete;

  // Watches `file`; a change is what makes it differ from how it is now.
  void Watch(const std::string& file);
  void Forget(const std::string& file);
  bool Watching(const std::string& file) const { return files_.contains(file); }
  std::vector<std::string> Files() const;

  // `file` was saved by another program: it differs from the state last told.
  // Runs on the GUI thread.
  std::function<void(const std::string& file)> OnChange;

  // For the backends: on the GUI thread, something happened to `file` or in its folder.
  void Touched(const std::string& file);
  // What the file is now, as the system tells; empty while it is missing.
  static std::optional<TFileStamp> StampOf(const std::string& file);

 private:
  std::map<std::string, std::optional<TFileStamp>> files_;  // by path, the state last told
  std::unique_ptr<native::FolderWatch> native_;
};

}  // namespace tamwick
