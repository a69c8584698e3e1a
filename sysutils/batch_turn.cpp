/*
 * Serializes batches through one owned handle per BatchTurn: Wait and Try both go through Take,
 * which opens the mutex or lock file and acquires it, and Release gives it back. An object holding
 * kNone still counts as having the turn, with no lock behind it, so being refused shows only as
 * nullopt. Moving hands the handle over and leaves kNone behind, so each acquired handle is
 * released once.
 */
#include "sysutils/batch_turn.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#endif

#include <utility>

namespace tamwick {

namespace {

#ifdef _WIN32
// "Local\": one queue per logged-on session, as each session has its own Explorer.
constexpr wchar_t kMutexName[] = L"Local\\org.example.Tamwick.batch";
#else
std::string LockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/tamwick-batch.lock";
  return "/tmp/tamwick-batch-" + std::to_string(::getuid()) + ".lock";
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
  const int fd = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return BatchTurn(kNone);
  int result;
  do {
    result = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return BatchTurn(fd);
  // Read before close, which may overwrite errno.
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
