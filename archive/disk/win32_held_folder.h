// Windows only: the owned handle and the held folder that the disk (win32_disk.cpp) and the folder
// reader of repack (folder_source_win32.cpp) both stand on.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "archive/disk/disk.h"

namespace tamwick::win32 {

// The calling thread's last error, never 0 (that would read as success).
SystemError LastError();

// An owned Win32 handle.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.h_, INVALID_HANDLE_VALUE));
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  // Closes now and says whether the system took every byte.
  SystemError Close() {
    if (!valid()) return 0;
    return ::CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE)) ? 0 : ::GetLastError();
  }
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (valid()) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// A folder held open while it is used. It is opened without FILE_SHARE_DELETE, so that while it
// is held nobody can rename, remove or swap it, nor any folder above it: its path keeps naming
// this very folder, and names below it are safe to use.
struct HeldFolder {
  Handle handle;
  std::wstring path;  // long path with the final separator
};

// Whether `path` is a reparse point (a symbolic link, a junction), given the attributes of a
// handle opened on it. Wine opens what a Unix symbolic link points to even when asked for the link
// itself, and shows the link only in the attributes of its path; on Windows the handle tells.
bool IsReparsePoint(const std::wstring& path, DWORD handleAttributes);

// Opens a folder to hold it. With `refuseLinks` a reparse point is opened as itself, so that it
// can be refused (kLink) rather than followed.
FolderResult OpenHeld(const std::wstring& path, bool refuseLinks, HeldFolder& held);

}  // namespace tamwick::win32
