#include "components/file_watcher.h"
#include "components/file_watcher_p.h"
#include "components/win32/native.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <utility>

namespace tamwick::win32 {
namespace {

constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;

std::string FolderOf(const std::string& file) {
  return Utf8FromWide(std::filesystem::path(WideFromUtf8(file)).parent_path().wstring());
}

// One folder's notifications, read on a thread of its own. The first read is asked for before
// the thread starts, so that nothing written after Watch returns goes unseen; each finished read
// is told to the GUI thread through `told`, and the next one asked for.
class FolderReader {
 public:
  FolderReader(const std::string& folder, std::function<void()> told)
      : told_(std::move(told)),
        folder_(CreateFileW(WideFromUtf8(folder).c_str(), FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                            nullptr)),
        done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    overlapped_.hEvent = done_;
    if (folder_ != INVALID_HANDLE_VALUE && Ask()) thread_ = std::thread([this] { Run(); });
  }
  ~FolderReader() {
    SetEvent(stop_);
    if (thread_.joinable()) thread_.join();
    if (folder_ != INVALID_HANDLE_VALUE) CloseHandle(folder_);
    CloseHandle(done_);
    CloseHandle(stop_);
  }
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

 private:
  bool Ask() {
    ResetEvent(done_);
    return ReadDirectoryChangesW(folder_, buffer_, sizeof buffer_, FALSE, kChanges, nullptr,
                                 &overlapped_, nullptr) != FALSE;
  }
  void Run() {
    for (;;) {
      HANDLE waits[] = {done_, stop_};
      DWORD bytes = 0;
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(folder_, &overlapped_);
        GetOverlappedResult(folder_, &overlapped_, &bytes, TRUE);
        return;
      }
      if (!GetOverlappedResult(folder_, &overlapped_, &bytes, FALSE)) return;
      // Which names changed is not read: the watcher looks at its files itself. A buffer that
      // overflowed (no bytes) says as much.
      told_();
      if (!Ask()) return;
    }
  }

  std::function<void()> told_;
  HANDLE folder_;
  HANDLE done_, stop_;
  OVERLAPPED overlapped_{};
  alignas(DWORD) char buffer_[16 * 1024];
  std::thread thread_;
};

// What a reader tells travels as a message to a hidden window of the GUI thread, as the
// background tasks' results do; the messages still queued when the watch goes are taken back.
class FolderWatch : public native::FolderWatch {
 public:
  explicit FolderWatch(TFileWatcher& watcher)
      : watcher_(watcher),
        window_((RegisterClasses(), CreateWindowExW(0, kPostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                    nullptr, GetModuleHandleW(nullptr), nullptr))) {
  }
  ~FolderWatch() override {
    folders_.clear();  // every reader's thread ends here
    MSG msg;
    while (PeekMessageW(&msg, window_, WM_APP, WM_APP, PM_REMOVE)) {
      std::unique_ptr<std::function<void()>> dropped(
          reinterpret_cast<std::function<void()>*>(msg.lParam));
    }
    DestroyWindow(window_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  void Watch(const std::string& file) override {
    const std::string folder = FolderOf(file);
    Folder& watched = folders_[folder];
    watched.files.insert(file);
    if (!watched.reader)
      watched.reader = std::make_unique<FolderReader>(folder, [this, folder] { Post(folder); });
  }
  void Forget(const std::string& file) override {
    const auto found = folders_.find(FolderOf(file));
    if (found == folders_.end() || found->second.files.erase(file) == 0) return;
    if (found->second.files.empty()) folders_.erase(found);
  }

 private:
  struct Folder {
    std::set<std::string> files;
    std::unique_ptr<FolderReader> reader;
  };

  // On a reader's thread.
  void Post(const std::string& folder) {
    auto held = std::make_unique<std::function<void()>>([this, folder] { Changed(folder); });
    if (PostMessageW(window_, WM_APP, 0, reinterpret_cast<LPARAM>(held.get()))) held.release();
  }
  void Changed(const std::string& folder) {
    const auto found = folders_.find(folder);
    if (found == folders_.end()) return;
    const std::set<std::string> files = found->second.files;  // a handler may forget one
    for (const std::string& file : files) watcher_.Touched(file);
  }

  TFileWatcher& watcher_;
  HWND window_;
  std::map<std::string, Folder> folders_;
};

}  // namespace
}  // namespace tamwick::win32

namespace tamwick::native {

std::unique_ptr<FolderWatch> MakeFolderWatch(TFileWatcher& watcher) {
  return std::make_unique<win32::FolderWatch>(watcher);
}

std::optional<TFileStamp> StampOf(const std::string& file) {
  HANDLE handle = CreateFileW(WideFromUtf8(file).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = GetFileInformationByHandle(handle, &info) != FALSE;
  CloseHandle(handle);
  if (!read || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  const auto join = [](DWORD high, DWORD low) { return (std::uint64_t(high) << 32) | low; };
  return TFileStamp{.size = join(info.nFileSizeHigh, info.nFileSizeLow),
                    .written = std::int64_t(join(info.ftLastWriteTime.dwHighDateTime,
                                                 info.ftLastWriteTime.dwLowDateTime)),
                    .volume = info.dwVolumeSerialNumber,
                    .file = join(info.nFileIndexHigh, info.nFileIndexLow)};
}

}  // namespace tamwick::native
