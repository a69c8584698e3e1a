#include <QFileSystemWatcher>
#include <QString>
#include <filesystem>
#include <map>
#include <set>

#include <sys/stat.h>

#include "components/file_watcher.h"
#include "components/file_watcher_p.h"

namespace tamwick::qt {
namespace {

std::string FolderOf(const std::string& file) {
  return std::filesystem::path(file).parent_path().string();
}

// Qt watches a folder for names that come and go, and a file for its writes; a file renamed
// over is a new file, which has to be watched again.
class FolderWatch : public native::FolderWatch {
 public:
  explicit FolderWatch(TFileWatcher& watcher) : watcher_(watcher) {
    QObject::connect(&watch_, &QFileSystemWatcher::fileChanged, &watch_,
                     [this](const QString& file) { FileChanged(file.toStdString()); });
    QObject::connect(&watch_, &QFileSystemWatcher::directoryChanged, &watch_,
                     [this](const QString& folder) { FolderChanged(folder.toStdString()); });
  }

  void Watch(const std::string& file) override {
    const std::string folder = FolderOf(file);
    if (folders_[folder].insert(file).second && folders_[folder].size() == 1)
      watch_.addPath(QString::fromStdString(folder));
    watch_.addPath(QString::fromStdString(file));
  }
  void Forget(const std::string& file) override {
    const std::string folder = FolderOf(file);
    watch_.removePath(QString::fromStdString(file));
    const auto found = folders_.find(folder);
    if (found == folders_.end() || found->second.erase(file) == 0 || !found->second.empty()) return;
    folders_.erase(found);
    watch_.removePath(QString::fromStdString(folder));
  }

 private:
  void WatchAgain(const std::string& file) {
    const QString path = QString::fromStdString(file);
    if (!watch_.files().contains(path)) watch_.addPath(path);
  }
  // Qt tells its events in an order of its own: a write to one file of a folder has each of
  // them looked at, so that none is told after a file saved later.
  void FileChanged(const std::string& file) { FolderChanged(FolderOf(file)); }
  void FolderChanged(const std::string& folder) {
    const auto found = folders_.find(folder);
    if (found == folders_.end()) return;
    const std::set<std::string> files = found->second;  // a handler may forget one
    for (const std::string& file : files) {
      WatchAgain(file);
      watcher_.Touched(file);
    }
  }

  TFileWatcher& watcher_;
  QFileSystemWatcher watch_;
  std::map<std::string, std::set<std::string>> folders_;
};

}  // namespace
}  // namespace tamwick::qt

namespace tamwick::native {

std::unique_ptr<FolderWatch> MakeFolderWatch(TFileWatcher& watcher) {
  return std::make_unique<qt::FolderWatch>(watcher);
}

std::optional<TFileStamp> StampOf(const std::string& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return TFileStamp{
      .size = std::uint64_t(status.st_size),
      .written = std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
      .volume = std::uint64_t(status.st_dev),
      .file = std::uint64_t(status.st_ino)};
}

}  // namespace tamwick::native
