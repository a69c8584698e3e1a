#include "sysutils/batch_turn.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>
#endif

#include <utility>

namespace tamwick {

namespace {

#ifdef _WIN32
// "Local\": one queue per logged-on session, as each session has its own Explorer.
constexpr wchar_t kMutexName[] = L"Local\\org.example.Tamwick.batch";
#else
std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The user's runtime folder is the user's alone; a name in the shared temporary folder may have
// been made by anyone, so the file found there counts only if it is this user's, a plain file that
// no one else may write. Else the user's cache folder holds the turn.
std::vector<std::string> LockPaths() {
  const std::string runtime = FromEnvironment("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return {runtime + "/tamwick-batch.lock"};
  std::string temporary = FromEnvironment("TMPDIR");
  if (temporary.empty()) temporary = "/tmp";
  std::string cache = FromEnvironment("XDG_CACHE_HOME");
  if (cache.empty() && !FromEnvironment("HOME").empty())
    cache = FromEnvironment("HOME") + "/.cache";
  std::vector<std::string> paths = {temporary + "/tamwick-batch-" + std::to_string(::getuid()) +
                                    ".lock"};
  if (!cache.empty()) paths.push_back(cache + "/tamwick-batch.lock");
  return paths;
}

bool OursAlone(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid() &&
         (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The first lock file that is ours alone, open; -1 when there is none.
int OpenLockFile() {
  for (const std::string& path : LockPaths()) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;
    if (OursAlone(fd)) return fd;
    ::close(fd);
  }
  return -1;
}
#endif

}  // namespace

BatchTurn::BatchTurn(BatchTurn&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

BatchTurn& BatchTurn::operator=(BatchTurn&& other) noexcept {
  if (this != &other) {
    // A turn already held is given up before the other one is taken over.
    Release();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

BatchTurn BatchTurn::Wait() {
  // Dereferencing is sound only because a blocking Take has no nullopt path: an infinite wait
  // cannot time out, and flock without LOCK_NB does not report EWOULDBLOCK.
  return std::move(*Take(true));
}

std::optional<BatchTurn> BatchTurn::Try() {
  return Take(false);
}

#ifdef _WIN32

std::optional<BatchTurn> BatchTurn::Take(bool wait) {
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kMutexName);
  if (mutex == nullptr) return BatchTurn(kNone);
  // WAIT_ABANDONED: its holder ended without giving it up; the turn is ours all the same.
  const DWORD result = ::WaitForSingleObject(mutex, wait ? INFINITE : 0);
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return BatchTurn(mutex);
  ::CloseHandle(mutex);
  if (result == WAIT_TIMEOUT) return std::nullopt;
  return BatchTurn(kNone);
}

void BatchTurn::Release() {
  if (handle_ == kNone) return;
  ::ReleaseMutex(handle_);
  ::CloseHandle(handle_);
  handle_ = kNone;
}

#else

std::optional<BatchTurn> BatchTurn::Take(bool wait) {
  const int fd = OpenLockFile();
  if (fd < 0) return BatchTurn(kNone);
  int result;
  do {
    result = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return BatchTurn(fd);
  const bool held = errno == EWOULDBLOCK;
  ::close(fd);
  if (held) return std::nullopt;
  return BatchTurn(kNone);
}

void BatchTurn::Release() {
  if (handle_ == kNone) return;
  ::close(handle_);
  handle_ = kNone;
}

#endif

}  // namespace tamwick
