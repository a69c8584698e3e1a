/*
 * Opens files and lists names through descriptors: a file is opened with openat from its parent
 * folder's descriptor, and the parents come from a FolderCache that calls OpenLevel for each level
 * not open yet. Open then checks the descriptor it got with fstat and hands it to a
 * PosixSourceFile, which owns it from there on. The walk recurses instead, opening each subfolder
 * itself without adding it to the cache, while one FolderWalk per folder builds the path and tells
 * the empty ones.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "archive/disk/folder_cache.h"
#include "archive/disk/folder_source.h"
#include "sysutils/file_handle.h"

namespace tamwick {
namespace {

// Each cached folder holds one descriptor, besides the root's; entering a 65th closes the least
// recently used.
constexpr std::size_t kOpenFolders = 64;
// O_NOFOLLOW guards only the last component of a path, which is enough because each open is given
// a single name.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Without O_NONBLOCK a pipe that stands where a file should would wait for a writer; a regular
// file reads the same with it.
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

SourceStat StatOf(const struct stat& st) {
  SourceStat stat;
  stat.size = static_cast<std::uint64_t>(st.st_size);
  stat.identity =
      FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
  stat.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stat;
}

// Nothing is there: no file can have a name longer than the system takes either.
bool NoSuchName(int error) {
  return error == ENOENT || error == ENAMETOOLONG;
}

// May overwrite errno, so callers save theirs first.
bool IsLinkAt(int dir, const char* name) {
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

class PosixSourceFile : public SourceFile {
 public:
  explicit PosixSourceFile(FileHandle fd) : fd_(std::move(fd)) {}

  ArchiveFile::ReadResult Read(void* dst, std::size_t size) override {
    ArchiveFile::ReadResult result;
    auto* out = static_cast<char*>(dst);
    // read may return less than asked before the end, so it is repeated until `size` is reached. A
    // signal only restarts the call; an error keeps the bytes already got, and the end of the file
    // leaves `error` as it was.
    while (result.got < size) {
      const ssize_t n = ::read(fd_.get(), out + result.got, size - result.got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) result.error = errno;
      if (n <= 0) break;
      result.got += static_cast<std::size_t>(n);
    }
    return result;
  }

  bool Stat(SourceStat& stat) override {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return false;
    stat = StatOf(st);
    return true;
  }

 private:
  FileHandle fd_;
};

class PosixSourceFolder : public SourceFolder {
 public:
  explicit PosixSourceFolder(FileHandle root) {
    folders_.SetRoot(std::make_shared<FileHandle>(std::move(root)));
  }

  SourceOpen Open(std::span<const std::string_view> levels) override;
  void Walk(const std::function<void(const SourceItem&)>& visit) override;

 private:
  void WalkFolder(int dir, std::string& path, const std::function<void(const SourceItem&)>& visit);

  FolderCache<FileHandle> folders_{kOpenFolders};
};

// Opens one level for FolderCache::Enter; `opened` is set only on success. The link test comes
// before the error is judged, because a link refused by these flags can be reported as ENOTDIR,
// just as a plain file is.
FolderResult OpenLevel(int parent, std::string_view name, std::size_t level,
                       std::shared_ptr<FileHandle>& opened) {
  FolderResult result;
  result.level = level;
  const std::string leaf(name);
  FileHandle fd(::openat(parent, leaf.c_str(), kFolderFlags));
  if (fd.valid()) {
    opened = std::make_shared<FileHandle>(std::move(fd));
    return result;
  }
  result.error = errno;
  if (IsLinkAt(parent, leaf.c_str())) {
    result.kind = FolderResult::Kind::kLink;
  } else if (result.error == ENOTDIR) {
    result.kind = FolderResult::Kind::kNotFolder;
  } else {
    result.kind = FolderResult::Kind::kFailed;
  }
  return result;
}

// `levels` must hold at least the file's name. For {"a", "b", "c.txt"} the cache enters a/b, and
// c.txt is opened from that folder's descriptor.
SourceOpen PosixSourceFolder::Open(std::span<const std::string_view> levels) {
  SourceOpen result;
  const FolderResult entered = folders_.Enter(
      levels.first(levels.size() - 1), [](const FileHandle& parent, std::string_view name,
                                          std::size_t level, std::shared_ptr<FileHandle>& opened) {
        return OpenLevel(parent.get(), name, level, opened);
      });
  if (!FoldersEntered(entered, NoSuchName(entered.error), result)) return result;
  const int dir = folders_.Current()->get();
  const std::string leaf(levels.back());
  FileHandle fd(::openat(dir, leaf.c_str(), kFileFlags));
  if (!fd.valid()) {
    result.error = errno;
    if (IsLinkAt(dir, leaf.c_str())) {
      // ENOENT, ENAMETOOLONG and ENOTDIR fall through both tests and leave the kind at its
      // default, kMissing.
      result.kind = SourceOpen::Kind::kLink;
    } else if (!NoSuchName(result.error) && result.error != ENOTDIR) {
      result.kind = SourceOpen::Kind::kFailed;
    }
    return result;
  }
  struct stat st {};
  // Asked of the descriptor and not of the name, so the kind, stat and link count belong to the
  // very file that will be read, even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) {
    result.error = errno;
    result.kind = SourceOpen::Kind::kFailed;
    return result;
  }
  // A folder opens for reading without an error; it is answered as kMissing.
  if (S_ISDIR(st.st_mode)) return result;
  if (!S_ISREG(st.st_mode)) {
    result.kind = SourceOpen::Kind::kSpecial;
    return result;
  }
  result.kind = SourceOpen::Kind::kFile;
  result.stat = StatOf(st);
  result.names = st.st_nlink;
  result.file = std::make_unique<PosixSourceFile>(std::move(fd));
  return result;
}

void PosixSourceFolder::Walk(const std::function<void(const SourceItem&)>& visit) {
  std::string path;
  WalkFolder(folders_.Current()->get(), path, visit);
}

// `path` is the folder's own path below the root ("" for the root), and is restored on return.
void PosixSourceFolder::WalkFolder(int dir, std::string& path,
                                   const std::function<void(const SourceItem&)>& visit) {
  FolderWalk walk(path, visit);
  // The stream takes over the descriptor it is given and closes it, while `dir` belongs to the
  // caller and is still needed below; hence a second one for the same folder, with a read position
  // of its own.
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* const stream = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (stream == nullptr) {
    // Saved first, since close may change errno. fdopendir takes the descriptor only when it
    // succeeds, so after a failure it is closed here.
    const SystemError error = errno;
    if (listed >= 0) ::close(listed);
    return walk.Unlisted(error);
  }
  while (const dirent* entry = ::readdir(stream)) {
    SourceItem* const item = walk.Name(entry->d_name);
    if (item == nullptr) continue;
    struct stat st {};
    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      item->kind = SourceItem::Kind::kFailed;
      item->error = errno;
    } else if (S_ISLNK(st.st_mode)) {
      item->kind = SourceItem::Kind::kLink;
    } else if (S_ISREG(st.st_mode)) {
      item->identity = StatOf(st).identity;
      item->size = static_cast<std::uint64_t>(st.st_size);
      item->names = st.st_nlink;
    } else if (S_ISDIR(st.st_mode)) {
      FileHandle sub(::openat(dir, entry->d_name, kFolderFlags));
      if (sub.valid()) {
        // `path` already ends in this name, so the inner FolderWalk takes it as its base. That one
        // also tells the folder if it is empty, so nothing is told here. Each level of depth keeps
        // two descriptors open until it returns.
        WalkFolder(sub.get(), path, visit);
        continue;
      }
      item->kind = errno == ELOOP ? SourceItem::Kind::kLink : SourceItem::Kind::kFailed;
      item->error = errno;
    } else {
      item->kind = SourceItem::Kind::kSpecial;
    }
    // The item's path is a view of `path`, which the next name overwrites; a visitor that keeps it
    // must copy it.
    walk.Tell();
  }
  ::closedir(stream);
}

}  // namespace

OpenedSource OpenSourceFolder(const std::string& path) {
  OpenedSource opened;
  // No O_NOFOLLOW here: the folder the caller names may itself be a link.
  FileHandle fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    opened.error = errno;
    opened.notFolder = errno == ENOTDIR;
    return opened;
  }
  opened.folder = std::make_unique<PosixSourceFolder>(std::move(fd));
  return opened;
}

// Built by StatOf like the walk's identities, so the two can be compared.
FileIdentity IdentityOfPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return StatOf(st).identity;
}

}  // namespace tamwick
