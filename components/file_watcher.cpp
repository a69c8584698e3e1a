#include "components/file_watcher.h"

#include "components/application.h"
#include "components/file_watcher_p.h"

namespace tamwick {

TFileWatcher::TFileWatcher() : native_(native::MakeFolderWatch(*this)) {}

TFileWatcher::~TFileWatcher() = default;

void TFileWatcher::Watch(const std::string& file) {
  files_[file] = StampOf(file);
  native_->Watch(file);
}

void TFileWatcher::Forget(const std::string& file) {
  if (files_.erase(file) > 0) native_->Forget(file);
}

std::vector<std::string> TFileWatcher::Files() const {
  std::vector<std::string> files;
  for (const auto& [file, stamp] : files_) files.push_back(file);
  return files;
}

std::optional<TFileStamp> TFileWatcher::StampOf(const std::string& file) {
  return native::StampOf(file);
}

void TFileWatcher::Touched(const std::string& file) {
  const auto found = files_.find(file);
  if (found == files_.end()) return;
  const std::optional<TFileStamp> now = StampOf(file);
  if (!now || now == found->second) return;
  found->second = now;
  if (!OnChange) return;
  const auto handler = OnChange;
  HandleEvent([&handler, &file] { handler(file); });
}

}  // namespace tamwick
