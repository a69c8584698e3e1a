/*
 * Opens files and lists names by full wide path: a name is appended to the path of a HeldFolder,
 * which therefore has to end in a separator. Open gets the parent from a FolderCache, which calls
 * OpenHeld for each level not open yet, then opens the file without following a link and judges it
 * by its handle. The walk recurses with HeldFolders of its own, one per level of depth, and opens
 * each plain file briefly for what a listing does not give. BY_HANDLE_FILE_INFORMATION is the
 * common source of size, identity and time.
 */
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/disk/folder_cache.h"
#include "archive/disk/folder_source.h"
#include "archive/disk/win32_held_folder.h"
#include "sysutils/wide_text.h"

namespace tamwick {
namespace {

// Applies to the folders below the root; entering a 65th drops the least recently used from the
// cache.
constexpr std::size_t kOpenFolders = 64;
// For opens that only ask about a file, so that they get in the way of nobody else's reading,
// writing, renaming or deleting.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

using win32::Handle;
using win32::HeldFolder;
using win32::IsReparsePoint;
using win32::LastError;
using win32::OpenHeld;

// Nothing is there: no file can have a name that the system refuses (too long, or holding a
// character its names cannot) either.
bool Gone(SystemError error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_DIRECTORY || error == ERROR_FILENAME_EXCED_RANGE ||
         error == ERROR_INVALID_NAME;
}

SourceStat StatOf(const BY_HANDLE_FILE_INFORMATION& info) {
  SourceStat stat;
  // Widened before the shift, as shifting a 32-bit DWORD by 32 is undefined. High 1 and low 5 give
  // 4294967301.
  stat.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  stat.identity = FileIdentity{info.dwVolumeSerialNumber,
                               std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
  // Ticks of 100 ns since 1601, not the nanoseconds of the POSIX side; these values are fit only
  // for comparing with others from this system.
  stat.modified =
      static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                info.ftLastWriteTime.dwLowDateTime);
  return stat;
}

class Win32SourceFile : public SourceFile {
 public:
  explicit Win32SourceFile(Handle file) : file_(std::move(file)) {}

  ArchiveFile::ReadResult Read(void* dst, std::size_t size) override {
    ArchiveFile::ReadResult result;
    auto* out = static_cast<char*>(dst);
    while (result.got < size) {
      // ReadFile counts in a DWORD, so a larger size is read in pieces of at most 1 GiB: 2.5 GiB
      // takes reads of 1, 1 and 0.5 GiB. Without the limit the cast would drop the high bits, and
      // 4 GiB would become a request for 0 bytes.
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - result.got, 1u << 30));
      DWORD got = 0;
      if (!::ReadFile(file_.get(), out + result.got, want, &got, nullptr)) {
        result.error = LastError();
        break;
      }
      // Success with no bytes is the end of the file, not an error.
      if (got == 0) break;
      result.got += got;
    }
    return result;
  }

  // `stat` is written only on success.
  bool Stat(SourceStat& stat) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file_.get(), &info)) return false;
    stat = StatOf(info);
    return true;
  }

 private:
  Handle file_;
};

class Win32SourceFolder : public SourceFolder {
 public:
  explicit Win32SourceFolder(std::shared_ptr<HeldFolder> root) { folders_.SetRoot(root); }

  SourceOpen Open(std::span<const std::string_view> levels) override;
  void Walk(const std::function<void(const SourceItem&)>& visit) override;

 private:
  void WalkFolder(const HeldFolder& folder, std::string& path,
                  const std::function<void(const SourceItem&)>& visit);

  FolderCache<HeldFolder> folders_{kOpenFolders};
};

// `levels` must hold at least the file's name: all but the last are entered as folders, and the
// last is opened in the folder then current.
SourceOpen Win32SourceFolder::Open(std::span<const std::string_view> levels) {
  SourceOpen result;
  const FolderResult entered = folders_.Enter(
      levels.first(levels.size() - 1), [](const HeldFolder& parent, std::string_view name,
                                          std::size_t level, std::shared_ptr<HeldFolder>& opened) {
        auto folder = std::make_shared<HeldFolder>();
        FolderResult r = OpenHeld(parent.path + WideFromUtf8(name), true, *folder);
        r.level = level;
        // Enter uses `opened` as the parent of the next level, so it is filled only when the
        // folder is really held.
        if (r.kind == FolderResult::Kind::kOk) opened = std::move(folder);
        return r;
      });
  if (!FoldersEntered(entered, Gone(entered.error), result)) return result;
  const std::wstring path = folders_.Current()->path + WideFromUtf8(levels.back());
  // Backup semantics let a folder be opened too, so that it can be recognised below; the reparse
  // flag opens a link itself and not its target. Delete sharing is left out, so others cannot
  // delete or rename the file while it is being read.
  Handle file(::CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
      nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) {
    result.error = LastError();
    if (!Gone(result.error)) result.kind = SourceOpen::Kind::kFailed;
    return result;
  }
  // Comes before the folder test, because a junction has the directory attribute as well and would
  // otherwise be answered as missing.
  if (IsReparsePoint(path, info.dwFileAttributes)) {
    result.kind = SourceOpen::Kind::kLink;
    return result;
  }
  // A folder where the file would be keeps the default kind, kMissing.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return result;
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    result.kind = SourceOpen::Kind::kSpecial;
    return result;
  }
  result.kind = SourceOpen::Kind::kFile;
  result.stat = StatOf(info);
  result.names = info.nNumberOfLinks;
  result.file = std::make_unique<Win32SourceFile>(std::move(file));
  return result;
}

void Win32SourceFolder::Walk(const std::function<void(const SourceItem&)>& visit) {
  std::string path;
  WalkFolder(*folders_.Current(), path, visit);
}

void Win32SourceFolder::WalkFolder(const HeldFolder& folder, std::string& path,
                                   const std::function<void(const SourceItem&)>& visit) {
  FolderWalk walk(path, visit);
  WIN32_FIND_DATAW found{};
  // The basic level leaves out the short 8.3 names, which are not used here.
  const HANDLE search = ::FindFirstFileExW((folder.path + L"*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return walk.Unlisted(LastError());
  // The first name came with the search itself, so the body runs before FindNextFileW. A
  // `continue` inside still reaches that call and moves on to the next name.
  do {
    const std::wstring name = found.cFileName;
    SourceItem* const item = walk.Name(Utf8FromWide(name));
    if (item == nullptr) continue;
    // Built from the wide name as listed, not from the UTF-8 told to the visitor, so the file
    // opened does not depend on the conversion back.
    const std::wstring full = folder.path + name;
    // Tested before the directory attribute, so that a junction is told as a link and never
    // entered.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      item->kind = SourceItem::Kind::kLink;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      HeldFolder sub;
      const FolderResult opened = OpenHeld(full, true, sub);
      if (opened.kind == FolderResult::Kind::kOk) {
        // The inner walk extends `path` from this name and tells the folder itself if it is empty,
        // so Tell is skipped.
        WalkFolder(sub, path, visit);
        continue;
      }
      item->kind = opened.kind == FolderResult::Kind::kLink ? SourceItem::Kind::kLink
                                                            : SourceItem::Kind::kFailed;
      item->error = opened.error;
    } else {
      // The listing has neither the file's index nor its link count, so a handle is needed; access
      // 0 is enough to ask for them and does not ask to read the contents.
      Handle file(::CreateFileW(full.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
      BY_HANDLE_FILE_INFORMATION info{};
      if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) {
        item->kind = SourceItem::Kind::kFailed;
        item->error = LastError();
      } else if (IsReparsePoint(full, info.dwFileAttributes)) {
        item->kind = SourceItem::Kind::kLink;
      } else {
        item->identity = StatOf(info).identity;
        item->size = StatOf(info).size;
        item->names = info.nNumberOfLinks;
      }
    }
    walk.Tell();
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace

OpenedSource OpenSourceFolder(const std::string& path) {
  OpenedSource opened;
  auto root = std::make_shared<HeldFolder>();
  // The root is opened with false where the levels below pass true.
  const FolderResult result = OpenHeld(WideLongPath(path), false, *root);
  if (result.kind != FolderResult::Kind::kOk) {
    opened.error = result.error;
    opened.notFolder = result.kind == FolderResult::Kind::kNotFolder;
    return opened;
  }
  opened.folder = std::make_unique<Win32SourceFolder>(std::move(root));
  return opened;
}

// Without the reparse flag CreateFileW goes through links to the target, and backup semantics let
// that target be a folder. A path that cannot be opened gives a default identity.
FileIdentity IdentityOfPath(const std::string& path) {
  Handle h(::CreateFileW(WideLongPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h.valid() || !::GetFileInformationByHandle(h.get(), &info)) return {};
  return StatOf(info).identity;
}

}  // namespace tamwick
