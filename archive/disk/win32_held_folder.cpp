/*
 * Opens a folder and gives its handle to the caller only once the checks on that open handle have
 * passed, so a failed or refused open leaves `held` as it was.
 */
#include "archive/disk/win32_held_folder.h"

namespace tamwick::win32 {

SystemError LastError() {
  const DWORD error = ::GetLastError();
  return error != 0 ? static_cast<SystemError>(error) : ERROR_GEN_FAILURE;
}

bool IsReparsePoint(const std::wstring& path, DWORD handleAttributes) {
  if (handleAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  // A failed query returns INVALID_FILE_ATTRIBUTES, which has every bit set and would read as a
  // link without the first test.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

FolderResult OpenHeld(const std::wstring& path, bool refuseLinks, HeldFolder& held) {
  FolderResult result;
  // CreateFileW opens a folder only with this flag.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (refuseLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  Handle h(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                         nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h.valid() || !::GetFileInformationByHandle(h.get(), &info)) {
    result.error = LastError();
    result.kind = FolderResult::Kind::kFailed;
    return result;
  }
  // Tested before the folder check, since a link to a folder can carry the directory attribute
  // too.
  if (refuseLinks && IsReparsePoint(path, info.dwFileAttributes)) {
    result.kind = FolderResult::Kind::kLink;
    return result;
  }
  // The open also succeeds on a plain file, so the attributes have to decide.
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    result.kind = FolderResult::Kind::kNotFolder;
    result.error = ERROR_DIRECTORY;
    return result;
  }
  held.handle = std::move(h);
  held.path = path;
  if (held.path.empty() || held.path.back() != L'\\') held.path += L'\\';
  return result;
}

}  // namespace tamwick::win32
