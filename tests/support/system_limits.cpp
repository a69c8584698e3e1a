/*
 * Makes, reads, dates and removes files whose whole path may be too long for one ordinary call.
 * LevelsOf splits the relative path; on POSIX OpenHolder then walks the levels through folder
 * descriptors and the last call names just the leaf, while on Windows LongPathBelow joins the
 * levels into one long path. Small owning structs close the descriptors and handles at the end of
 * each scope. Writing and dating throw when they fail, reading gives an empty optional, and
 * removing ignores errors.
 */
#include "tests/support/system_limits.h"

#ifdef _WIN32
#include <windows.h>

#include "sysutils/wide_text.h"
#else
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include <climits>
#include <stdexcept>
#include <vector>

namespace tamwick::testing {
namespace {

#ifdef _WIN32
// Two levels already make over 400 characters, beyond a MAX_PATH of 260.
constexpr int kDeepLevels = 2;
#else
// With a PATH_MAX of 4096 this is 21 levels, and 21 * 201 = 4221 characters with the slashes.
constexpr int kDeepLevels = PATH_MAX / 200 + 1;
#endif

// "a/b/c" gives {"a", "b", "c"}. The part after the last slash is added even when empty, so the
// result has at least one element and callers may use back() and size() - 1 without a check.
std::vector<std::string> LevelsOf(const std::string& relative) {
  std::vector<std::string> levels;
  std::size_t start = 0;
  for (std::size_t slash; (slash = relative.find('/', start)) != std::string::npos;) {
    levels.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  levels.push_back(relative.substr(start));
  return levels;
}

#ifdef _WIN32
// FILETIME counts in steps of 100 ns from 1601, so Unix seconds are shifted by this much first.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

// Joins only the first `count` levels, so that callers can name each folder on the way as well as
// the leaf. Backslashes are required: Windows does not translate '/' in long-form paths.
std::wstring LongPathBelow(const std::filesystem::path& root,
                           const std::vector<std::string>& levels, std::size_t count) {
  std::wstring path = WideLongPath(root.string());
  for (std::size_t i = 0; i < count; ++i) path += L'\\' + WideFromUtf8(levels[i]);
  return path;
}

// Owns the handle. A copy would close it twice; Open returns it as a temporary, which C++17 builds
// directly in the caller's variable.
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// The backup flag lets CreateFileW open folders as well as files. A failure comes back as
// INVALID_HANDLE_VALUE, for the caller to check.
Handle Open(const std::filesystem::path& root, const std::string& relative, DWORD access,
            DWORD disposition) {
  const std::vector<std::string> levels = LevelsOf(relative);
  return Handle{CreateFileW(LongPathBelow(root, levels, levels.size()).c_str(), access,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            disposition, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
}
#else
// The folder holding the leaf of `levels`, entered level by level; -1 when one is missing.
int OpenHolder(const std::filesystem::path& root, const std::vector<std::string>& levels,
               std::size_t count, bool create) {
  // The caller owns the descriptor returned; with a count of 0 it is the root itself.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; i < count && fd >= 0; ++i) {
    // The result is ignored because the level may exist already; the openat below decides whether
    // it can be entered.
    if (create) ::mkdirat(fd, levels[i].c_str(), 0700);
    // Must come before the close, since the name is looked up relative to `fd`. Each call sees a
    // single level, so the length of the whole path does not matter.
    const int next = ::openat(fd, levels[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};
#endif

}  // namespace

std::string DeepName(const std::string& leaf) {
  std::string name;
  // A level is 199 equal letters and a "0", with the letter moving on each time:
  // "aaa...0/bbb...0/".
  for (int i = 0; i < kDeepLevels; ++i) name += std::string(199, char('a' + i % 26)) + "0/";
  return name + leaf;
}

#ifdef _WIN32
void WriteBelow(const std::filesystem::path& root, const std::string& relative,
                const std::string& bytes) {
  const std::vector<std::string> levels = LevelsOf(relative);
  // Stops before the last level, which is the file. Folders that exist already make the call fail
  // harmlessly; one that is really missing shows when the file is opened.
  for (std::size_t i = 1; i < levels.size(); ++i)
    CreateDirectoryW(LongPathBelow(root, levels, i).c_str(), nullptr);
  const Handle file = Open(root, relative, GENERIC_WRITE, CREATE_ALWAYS);
  DWORD written = 0;
  if (file.h == INVALID_HANDLE_VALUE ||
      !::WriteFile(file.h, bytes.data(), DWORD(bytes.size()), &written, nullptr))
    throw std::runtime_error("cannot write " + relative);
}

std::optional<std::string> ReadBelow(const std::filesystem::path& root,
                                     const std::string& relative) {
  const Handle file = Open(root, relative, GENERIC_READ, OPEN_EXISTING);
  if (file.h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(file.h, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

void SetLastWriteBelow(const std::filesystem::path& root, const std::string& relative,
                       std::int64_t secondsSince1970) {
  const Handle file = Open(root, relative, FILE_WRITE_ATTRIBUTES, OPEN_EXISTING);
  // 1970 itself becomes 116444736000000000 ticks, and second -1 becomes 10000000 fewer, so dates
  // before 1970 stay positive back to 1601.
  const auto ticks =
      static_cast<std::uint64_t>((secondsSince1970 + kSecondsFrom1601To1970) * 10000000);
  const FILETIME time{DWORD(ticks), DWORD(ticks >> 32)};
  if (file.h == INVALID_HANDLE_VALUE || !SetFileTime(file.h, nullptr, nullptr, &time))
    throw std::runtime_error("cannot date " + relative);
}

void RemoveBelow(const std::filesystem::path& root, const std::string& relative) {
  const std::vector<std::string> levels = LevelsOf(relative);
  DeleteFileW(LongPathBelow(root, levels, levels.size()).c_str());
  // Goes from the deepest folder up, as a folder must be empty to be removed. It ends at one
  // level, so the root stays.
  for (std::size_t i = levels.size() - 1; i > 0; --i)
    RemoveDirectoryW(LongPathBelow(root, levels, i).c_str());
}

// Wine shows the POSIX root as drive Z:.
std::optional<std::filesystem::path> AnyDateFolder() {
  const std::filesystem::path shm = "Z:\\dev\\shm";
  // With an error code, a missing drive gives false instead of an exception.
  std::error_code ec;
  if (std::filesystem::is_directory(shm, ec)) return shm;
  return std::nullopt;
}
#else
void WriteBelow(const std::filesystem::path& root, const std::string& relative,
                const std::string& bytes) {
  const std::vector<std::string> levels = LevelsOf(relative);
  const Fd holder{OpenHolder(root, levels, levels.size() - 1, true)};
  // If the holder is -1, openat fails too, so the one check below covers a missing folder as well.
  const Fd file{
      ::openat(holder.fd, levels.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
  if (file.fd < 0 || ::write(file.fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
    throw std::runtime_error("cannot write " + relative);
}

std::optional<std::string> ReadBelow(const std::filesystem::path& root,
                                     const std::string& relative) {
  const std::vector<std::string> levels = LevelsOf(relative);
  const Fd holder{OpenHolder(root, levels, levels.size() - 1, false)};
  const Fd file{::openat(holder.fd, levels.back().c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(file.fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

void SetLastWriteBelow(const std::filesystem::path& root, const std::string& relative,
                       std::int64_t secondsSince1970) {
  const std::vector<std::string> levels = LevelsOf(relative);
  const Fd holder{OpenHolder(root, levels, levels.size() - 1, false)};
  // The first element is the access time, left as it is; the second is the last write, whose
  // seconds may be negative for dates before 1970.
  const timespec times[2] = {{0, UTIME_OMIT}, {secondsSince1970, 0}};
  if (::utimensat(holder.fd, levels.back().c_str(), times, 0) != 0)
    throw std::runtime_error("cannot date " + relative);
}

void RemoveBelow(const std::filesystem::path& root, const std::string& relative) {
  const std::vector<std::string> levels = LevelsOf(relative);
  // For "a/b/f" this removes f from a/b, then b from a, then a from the root. The holder is opened
  // afresh each round, without creating anything.
  for (std::size_t i = levels.size(); i > 0; --i) {
    const Fd holder{OpenHolder(root, levels, i - 1, false)};
    ::unlinkat(holder.fd, levels[i - 1].c_str(), i == levels.size() ? 0 : AT_REMOVEDIR);
  }
}

std::optional<std::filesystem::path> AnyDateFolder() {
  // The word struct is needed because a function has the same name.
  struct statfs info {};
  if (::statfs("/dev/shm", &info) == 0 && info.f_type == TMPFS_MAGIC) return "/dev/shm";
  return std::nullopt;
}
#endif

}  // namespace tamwick::testing
