#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "browser/drag_folder_p.h"
#include "sysutils/file_handle.h"

namespace tamwick::browser::detail {
namespace fs = std::filesystem;

namespace {

// flock's lock belongs to the open file, so a second opening of the same file, in this process
// too, is refused while the first holds it.
class PosixFolderLock : public FolderLock {
 public:
  explicit PosixFolderLock(FileHandle file) : file_(std::move(file)) {}

 private:
  FileHandle file_;
};

}  // namespace

FolderLock::Outcome FolderLock::Take(const fs::path& folder, std::unique_ptr<FolderLock>& lock) {
  const fs::path file = folder / kLockName;
  FileHandle fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return Outcome::kFailed;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? Outcome::kHeld : Outcome::kFailed;
  }
  // Locked, but perhaps a file that a clean-up has removed meanwhile: only the one in the
  // folder counts.
  struct stat held {
  }, named{};
  if (::fstat(fd.get(), &held) != 0 || ::lstat(file.c_str(), &named) != 0 ||
      held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
    return Outcome::kFailed;
  }
  lock = std::make_unique<PosixFolderLock>(std::move(fd));
  return Outcome::kTaken;
}

bool MakePrivateFolder(const fs::path& folder) {
  return ::mkdir(folder.c_str(), 0700) == 0;
}

bool IsOwnFolder(const fs::path& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

fs::path DefaultParentFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime != nullptr && *runtime == '/' && fs::is_directory(runtime, error)) return runtime;
  return fs::temp_directory_path(error);
}

std::string Utf8Of(const fs::path& path) {
  return path.string();
}

fs::path PathOf(const std::string& utf8) {
  return fs::path(utf8);
}

}  // namespace tamwick::browser::detail
