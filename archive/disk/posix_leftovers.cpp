#include "archive/disk/posix_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>

#include "archive/disk/disk.h"

namespace tamwick {
namespace {

constexpr std::string_view kPartSuffix = ".part";
constexpr std::size_t kBootIdDigits = 32;

std::string ReadSmallFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The boot's id as 32 hex digits, without the dashes /proc gives it with.
std::string BootId() {
  std::string id;
  for (char c : ReadSmallFile("/proc/sys/kernel/random/boot_id")) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) id += c;
  }
  return id.size() == kBootIdDigits ? id : std::string();
}

// The number of "pid:[4026531836]".
std::string PidNamespace() {
  char link[64];
  const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link);
  if (n <= 0) return {};
  std::string digits;
  for (char c : std::string_view(link, static_cast<std::size_t>(n))) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// A process's start, in clock ticks after boot: field 22 of /proc/PID/stat, counted after the
// command's name, which may hold spaces and parentheses itself.
std::optional<std::uint64_t> StartTime(const std::string& pid) {
  const std::string stat = ReadSmallFile(("/proc/" + pid + "/stat").c_str());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::size_t at = close + 1;
  for (int field = 3; field < 22; ++field) {
    at = stat.find(' ', at + 1);
    if (at == std::string::npos) return std::nullopt;
  }
  std::uint64_t start = 0;
  const char* begin = stat.data() + at + 1;
  if (std::from_chars(begin, stat.data() + stat.size(), start).ec != std::errc()) {
    return std::nullopt;
  }
  return start;
}

struct Mark {
  std::string boot, pidNamespace, pid, start;
};

// This process's own; empty fields where /proc does not tell.
const Mark& OwnMark() {
  static const Mark mark = [] {
    Mark m{BootId(), PidNamespace(), std::to_string(::getpid()), {}};
    if (const std::optional<std::uint64_t> start = StartTime("self")) {
      m.start = std::to_string(*start);
    }
    return m;
  }();
  return mark;
}

bool Known(const Mark& mark) {
  return !mark.boot.empty() && !mark.pidNamespace.empty() && !mark.start.empty();
}

bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The next field of `rest` up to a '-', taken off it.
std::string_view TakeField(std::string_view& rest) {
  const std::size_t dash = rest.find('-');
  const std::string_view field = rest.substr(0, dash);
  rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
  return field;
}

// The mark a temporary name spelled in full carries; nothing for any other name.
std::optional<Mark> MarkOf(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kPartSuffix)) return std::nullopt;
  std::string_view rest = name.substr(kTemporaryPrefix.size(),
                                      name.size() - kTemporaryPrefix.size() - kPartSuffix.size());
  Mark mark;
  mark.boot = TakeField(rest);
  if (mark.boot.size() != kBootIdDigits) return std::nullopt;
  for (char c : mark.boot) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  mark.pidNamespace = TakeField(rest);
  mark.pid = TakeField(rest);
  mark.start = TakeField(rest);
  const std::string_view number = TakeField(rest);
  if (!rest.empty() || !AllDigits(mark.pidNamespace) || !AllDigits(mark.pid) ||
      !AllDigits(mark.start) || !AllDigits(number)) {
    return std::nullopt;
  }
  return mark;
}

// A process that runs has its PID and the start time it had; a PID given to a later process
// starts at another time.
bool Ended(const Mark& mark) {
  if (const std::optional<std::uint64_t> start = StartTime(mark.pid)) {
    return std::to_string(*start) != mark.start;
  }
  int pid = 0;
  std::from_chars(mark.pid.data(), mark.pid.data() + mark.pid.size(), pid);
  return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

const std::string& TemporaryNameStart() {
  static const std::string start = [] {
    const Mark& own = OwnMark();
    std::string name(kTemporaryPrefix);
    if (Known(own)) name += own.boot + "-" + own.pidNamespace + "-";
    name += own.pid + "-";
    if (Known(own)) name += own.start + "-";
    return name;
  }();
  return start;
}

bool LeftByEndedProcess(std::string_view name) {
  const Mark& own = OwnMark();
  if (!Known(own)) return false;
  const std::optional<Mark> mark = MarkOf(name);
  if (!mark || mark->boot != own.boot || mark->pidNamespace != own.pidNamespace) return false;
  if (mark->pid == own.pid) return mark->start != own.start;
  return Ended(*mark);
}

void RemoveLeftovers(int dirFd) {
  if (!Known(OwnMark())) return;
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* const dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (!LeftByEndedProcess(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid()) {
      ::unlinkat(dirFd, entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

}  // namespace tamwick
