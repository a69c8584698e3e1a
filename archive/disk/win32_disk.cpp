#include "archive/disk/win32_disk.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "archive/disk/copy_window.h"
#include "archive/disk/folder_cache.h"
#include "archive/disk/win32_held_folder.h"
#include "sysutils/datetime.h"
#include "sysutils/filesystem.h"
#include "sysutils/wide_text.h"

namespace tamwick {
namespace {

// Folders kept open, so that an archive whose entries jump between folders does not open
// their chains again for every file.
constexpr std::size_t kOpenFolders = 64;

using win32::Handle;
using win32::HeldFolder;
using win32::IsReparsePoint;
using win32::LastError;
using win32::OpenHeld;

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// ---- the archive

class Win32OutputFile : public OutputFile {
 public:
  Win32OutputFile(Handle file, std::wstring folder, std::wstring leaf, std::wstring tempName,
                  bool replacing)
      : file_(std::move(file)),
        folder_(std::move(folder)),
        leaf_(std::move(leaf)),
        tempName_(std::move(tempName)),
        replacing_(replacing) {}

  // Not committed: the bytes go with the temporary name they were written under.
  ~Win32OutputFile() override {
    file_.Reset();
    if (!tempName_.empty()) ::DeleteFileW((folder_ + tempName_).c_str());
  }

  SystemError Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      DWORD wrote = 0;
      if (!::WriteFile(file_.get(), data, want, &wrote, nullptr)) return LastError();
      if (wrote == 0) return ERROR_DISK_FULL;
      data += wrote;
      size -= wrote;
    }
    return 0;
  }

  // Once closed, what it was before.
  FileIdentity Identity() override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (file_.valid() && ::GetFileInformationByHandle(file_.get(), &info)) {
      identity_ = IdentityOf(info);
    }
    return identity_;
  }

 private:
  friend SystemError CommitOutput(Win32OutputFile& out);

  Handle file_;
  std::wstring folder_;  // the folder's long path, with its final separator
  std::wstring leaf_;
  std::wstring tempName_;
  bool replacing_;
  FileIdentity identity_;
};

class Win32ArchiveFile : public ArchiveFile {
 public:
  Win32ArchiveFile(Handle file, std::int64_t size)
      : file_(std::move(file)), size_(size), window_(ERROR_HANDLE_EOF) {}

  std::int64_t Size() const override { return size_; }

  ReadResult ReadAt(std::int64_t pos, void* dst, std::size_t size) override {
    ReadResult result;
    auto* out = static_cast<char*>(dst);
    while (result.got < size) {
      const std::uint64_t at = static_cast<std::uint64_t>(pos) + result.got;
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>(at);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - result.got, 1u << 30));
      DWORD got = 0;
      if (!::ReadFile(file_.get(), out + result.got, want, &got, &where)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_HANDLE_EOF) result.error = static_cast<SystemError>(error);
        break;
      }
      if (got == 0) break;
      result.got += got;
    }
    return result;
  }

  CopyResult CopyTo(OutputFile& out, std::int64_t start, std::uint64_t size,
                    CopyWatch& watch) override {
    CopyResult result;
    window_.Copy(*this, out, start, start + static_cast<std::int64_t>(size), watch, result);
    return result;
  }

  void SetReadAhead(bool on) override { window_.SetReadAhead(on); }

 private:
  Handle file_;
  std::int64_t size_;
  CopyWindow window_;
};

// ---- the target folder

FileTime FileTimeOf(const FILETIME& time) {
  return FileTimeOfTicks(std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
}

// Which file `path` leads to, from a handle that asks for no access at all, so that it opens
// whatever sharing the file is held under, and that opens a reparse point as itself.
FileIdentity IdentityAt(const std::wstring& path) {
  Handle h(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h.valid() || !::GetFileInformationByHandle(h.get(), &info)) return {};
  return IdentityOf(info);
}

FileProbe ProbePath(const std::wstring& path) {
  FileProbe probe;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    probe.error = LastError();
    probe.kind = IsGone(probe.error) ? FileProbe::Kind::kNothing : FileProbe::Kind::kFailed;
    return probe;
  }
  const DWORD attributes = data.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    probe.kind = FileProbe::Kind::kLink;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    probe.kind = FileProbe::Kind::kFolder;
  } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
    probe.kind = FileProbe::Kind::kSpecial;
  } else {
    probe.kind = FileProbe::Kind::kFile;
    probe.mode = attributes;
    probe.written = FileTimeOf(data.ftLastWriteTime);
    probe.identity = IdentityAt(path);
  }
  return probe;
}

// A new file under a fresh temporary name in `folder`; `counter` numbers the temporary names of
// one target, on whichever thread.
OutputResult CreateOutputIn(const HeldFolder& folder, std::string_view leaf, bool replacing,
                            DWORD attributes, std::atomic<int>& counter) {
  OutputResult result;
  Handle file;
  std::wstring tempName;
  for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
    tempName =
        WideFromUtf8(std::string(kTemporaryPrefix) + std::to_string(::GetCurrentProcessId()) + "-" +
                     std::to_string(++counter) + ".part");
    file.Reset(::CreateFileW((folder.path + tempName).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                             0, nullptr, CREATE_NEW, attributes, nullptr));
    if (!file.valid() && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (!file.valid()) {
    result.error = LastError();
    return result;
  }
  result.output = std::make_unique<Win32OutputFile>(
      std::move(file), folder.path, WideFromUtf8(leaf), std::move(tempName), replacing);
  return result;
}

// Closing the handle is where a scanner looks at the file, which may take milliseconds: a lent
// folder's files are closed on the thread that made them.
SystemError CommitOutput(Win32OutputFile& out) {
  if (const SystemError err = out.file_.Close(); err != 0) return err;
  // A new file never replaces one that took its name meanwhile: the move fails instead. A
  // replacement takes the old file's place in one step, so a failure leaves the old file.
  const DWORD flags = out.replacing_ ? MOVEFILE_REPLACE_EXISTING : 0;
  if (!::MoveFileExW((out.folder_ + out.tempName_).c_str(), (out.folder_ + out.leaf_).c_str(),
                     flags)) {
    return LastError();
  }
  out.tempName_.clear();
  return 0;
}

class Win32FolderWriter : public FolderWriter {
 public:
  Win32FolderWriter(std::shared_ptr<HeldFolder> folder, std::shared_ptr<std::atomic<int>> counter)
      : folder_(std::move(folder)), counter_(std::move(counter)) {}

  OutputResult CreateNew(std::string_view leaf) override {
    return CreateOutputIn(*folder_, leaf, false, FILE_ATTRIBUTE_NORMAL, *counter_);
  }
  SystemError Commit(OutputFile& output) override {
    auto& out = static_cast<Win32OutputFile&>(output);
    out.Identity();  // kept for Withdraw
    return CommitOutput(out);
  }
  // The file is looked at and removed through one handle, so what is removed is what was looked
  // at; and a file's identity (its file reference, which holds a sequence number that changes
  // whenever the record is used again) is never another's. Another's file stays under its name.
  std::string Withdraw(std::string_view leaf, OutputFile& committed) override {
    const FileIdentity ours = committed.Identity();
    if (!ours.known()) return {};
    const std::wstring path = folder_->path + WideFromUtf8(leaf);
    Handle h(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valid() || !::GetFileInformationByHandle(h.get(), &info) || IdentityOf(info) != ours) {
      return {};
    }
    FILE_DISPOSITION_INFO dispose{TRUE};
    ::SetFileInformationByHandle(h.get(), FileDispositionInfo, &dispose, sizeof dispose);
    return {};
  }

  const std::shared_ptr<HeldFolder>& folder() const { return folder_; }

 private:
  std::shared_ptr<HeldFolder> folder_;
  std::shared_ptr<std::atomic<int>> counter_;
};

class Win32TargetFolder : public TargetFolder {
 public:
  explicit Win32TargetFolder(std::string targetDir) : targetDir_(std::move(targetDir)) {}

  FolderResult OpenRoot() override;
  FolderResult EnterFolder(std::span<const std::string_view> levels) override;
  FileProbe Probe(std::string_view leaf) override;
  bool HoldsExactly(std::string_view leaf) override;
  void RemoveMadeFolder(std::span<const std::string_view> levels) override;
  OutputResult CreateNew(std::string_view leaf) override;
  OutputResult CreateReplacement(std::string_view leaf, const FileProbe& existing) override;
  SystemError Commit(std::unique_ptr<OutputFile> output) override;
  std::shared_ptr<FolderWriter> LendEntered() override;

 private:
  FolderResult OpenLevel(const HeldFolder& parent, std::string_view name, std::size_t level,
                         std::shared_ptr<HeldFolder>& opened);

  std::string targetDir_;
  std::shared_ptr<std::atomic<int>> tempCounter_ = std::make_shared<std::atomic<int>>(0);
  // The entered folder, and the most recently used folders below the target.
  FolderCache<HeldFolder> folders_{kOpenFolders};
  const std::shared_ptr<HeldFolder>& current() const { return folders_.Current(); }
  std::shared_ptr<Win32FolderWriter> lent_;  // the writer last lent, while its folder is entered
};

FolderResult Win32TargetFolder::OpenRoot() {
  const std::wstring path = LongPath(targetDir_);
  auto root = std::make_shared<HeldFolder>();
  FolderResult result = OpenHeld(path, false, *root);
  if (result.kind == FolderResult::Kind::kFailed && IsGone(result.error)) {
    // The folders the target needs are made from the outermost inward, and the first refusal
    // is the reason the user gets.
    SystemError madeError = 0;
    const FolderOps ops{
        [](const std::string& folder) {
          const DWORD attributes = ::GetFileAttributesW(LongPath(folder).c_str());
          return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        },
        [&madeError](const std::string& folder) {
          if (::CreateDirectoryW(LongPath(folder).c_str(), nullptr) ||
              ::GetLastError() == ERROR_ALREADY_EXISTS) {
            return true;
          }
          if (madeError == 0) madeError = LastError();
          return false;
        },
    };
    EnsureFileDir(targetDir_, kHostRules, ops);
    result = OpenHeld(path, false, *root);
    if (result.kind == FolderResult::Kind::kFailed && madeError != 0) result.error = madeError;
  }
  if (result.kind != FolderResult::Kind::kOk) return result;
  folders_.SetRoot(std::move(root));
  return result;
}

FolderResult Win32TargetFolder::OpenLevel(const HeldFolder& parent, std::string_view name,
                                          std::size_t level, std::shared_ptr<HeldFolder>& opened) {
  const std::wstring path = parent.path + WideFromUtf8(name);
  const bool made = ::CreateDirectoryW(path.c_str(), nullptr);
  if (!made && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    FolderResult result;
    result.level = level;
    result.error = LastError();
    result.kind = FolderResult::Kind::kFailed;
    return result;
  }
  auto folder = std::make_shared<HeldFolder>();
  FolderResult result = OpenHeld(path, true, *folder);
  result.level = level;
  if (made) result.made = 1;
  if (result.kind == FolderResult::Kind::kOk) opened = std::move(folder);
  return result;
}

FolderResult Win32TargetFolder::EnterFolder(std::span<const std::string_view> levels) {
  return folders_.Enter(levels, [this](const HeldFolder& parent, std::string_view name,
                                       std::size_t level, std::shared_ptr<HeldFolder>& opened) {
    return OpenLevel(parent, name, level, opened);
  });
}

FileProbe Win32TargetFolder::Probe(std::string_view leaf) {
  return ProbePath(current()->path + WideFromUtf8(leaf));
}

// The name itself is the pattern (it holds no wildcard, which a file name cannot): the search
// finds it in any letter case, and by its short name, and tells each match's own spelling.
bool Win32TargetFolder::HoldsExactly(std::string_view leaf) {
  const std::wstring wide = WideFromUtf8(leaf);
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW((current()->path + wide).c_str(), FindExInfoBasic,
                                           &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() != ERROR_FILE_NOT_FOUND;
  bool holds = false;
  do {
    holds = wide == found.cFileName;
  } while (!holds && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return holds;
}

// Our own handles on it are let go first, as they share no delete; its parent stays held, so
// nothing above can be swapped meanwhile. Only an empty folder goes (a link put in its place
// would go as itself, never what it leads to).
void Win32TargetFolder::RemoveMadeFolder(std::span<const std::string_view> levels) {
  if (levels.empty()) return;
  folders_.Forget(levels);
  lent_.reset();
  if (EnterFolder(levels.first(levels.size() - 1)).kind != FolderResult::Kind::kOk) return;
  ::RemoveDirectoryW((current()->path + WideFromUtf8(levels.back())).c_str());
  EnterFolder({});
}

OutputResult Win32TargetFolder::CreateNew(std::string_view leaf) {
  return CreateOutputIn(*current(), leaf, false, FILE_ATTRIBUTE_NORMAL, *tempCounter_);
}

OutputResult Win32TargetFolder::CreateReplacement(std::string_view leaf,
                                                  const FileProbe& existing) {
  // A file we could not have opened for writing is not ours to replace.
  const FileProbe now = ProbePath(current()->path + WideFromUtf8(leaf));
  if (now.kind == FileProbe::Kind::kNothing) return OutputResult{nullptr, now.error};
  if (now.mode & FILE_ATTRIBUTE_READONLY) return OutputResult{nullptr, ERROR_ACCESS_DENIED};
  // The replacement keeps what the old file's attributes said of it (hidden, system, not
  // indexed); the rest is the file system's own bookkeeping.
  constexpr DWORD kKept =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = existing.mode & kKept;
  return CreateOutputIn(*current(), leaf, true,
                        attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, *tempCounter_);
}

SystemError Win32TargetFolder::Commit(std::unique_ptr<OutputFile> output) {
  return CommitOutput(static_cast<Win32OutputFile&>(*output));
}

std::shared_ptr<FolderWriter> Win32TargetFolder::LendEntered() {
  if (!lent_ || lent_->folder() != current()) {
    lent_ = std::make_shared<Win32FolderWriter>(current(), tempCounter_);
  }
  return lent_;
}

// ---- the disk

class Win32Disk : public Disk {
 public:
  OpenedArchive OpenArchive(const std::string& path) override {
    OpenedArchive opened;
    // Folders open too (FILE_FLAG_BACKUP_SEMANTICS), so that they are told apart from files
    // that cannot be opened.
    Handle file(::CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
      opened.error = LastError();
      return opened;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
        (::GetFileInformationByHandle(file.get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
      opened.notRegular = true;
      return opened;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) {
      opened.error = LastError();
      return opened;
    }
    opened.file = std::make_unique<Win32ArchiveFile>(std::move(file), size.QuadPart);
    return opened;
  }

  std::unique_ptr<TargetFolder> OpenTarget(const std::string& targetDir) override {
    return std::make_unique<Win32TargetFolder>(targetDir);
  }
};

}  // namespace

std::wstring LongPath(const std::string& path) {
  return WideLongPath(path);
}

std::string SystemErrorText(SystemError error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", n);
  if (text != nullptr) ::LocalFree(text);
  // One line without the final full stop, as the log puts it after a colon.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "Windows error " + std::to_string(static_cast<DWORD>(error));
  return Utf8FromWide(message);
}

bool IsGone(SystemError error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsTaken(SystemError error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

bool IsOutOfHandles(SystemError error) {
  return error == ERROR_TOO_MANY_OPEN_FILES;
}

Disk& HostDisk() {
  static Win32Disk disk;
  return disk;
}

}  // namespace tamwick
