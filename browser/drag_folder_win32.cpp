#include <windows.h>

#include "browser/drag_folder_p.h"
#include "sysutils/wide_text.h"

namespace tamwick::browser::detail {
namespace fs = std::filesystem;

namespace {

// The lock file open without delete sharing: while the handle lives, neither it nor its folder
// can be removed, and an opening that asks for the file alone is refused.
class Win32FolderLock : public FolderLock {
 public:
  explicit Win32FolderLock(HANDLE file) : file_(file) {}
  ~Win32FolderLock() override { ::CloseHandle(file_); }

 private:
  HANDLE file_;
};

}  // namespace

FolderLock::Outcome FolderLock::Take(const fs::path& folder, std::unique_ptr<FolderLock>& lock) {
  const fs::path file = folder / kLockName;
  const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? Outcome::kHeld : Outcome::kFailed;
  }
  lock = std::make_unique<Win32FolderLock>(handle);
  return Outcome::kTaken;
}

bool MakePrivateFolder(const fs::path& folder) {
  // The folder takes the user's temporary folder's permissions, which are the user's alone.
  return ::CreateDirectoryW(folder.c_str(), nullptr) != 0;
}

bool IsOwnFolder(const fs::path& folder) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

fs::path DefaultParentFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return fs::path(L".");
  return fs::path(std::wstring(buffer, length));
}

std::string Utf8Of(const fs::path& path) {
  return Utf8FromWide(path.native());
}

fs::path PathOf(const std::string& utf8) {
  return fs::path(WideFromUtf8(utf8));
}

}  // namespace tamwick::browser::detail
