/*
 * Asks statvfs for the free space, taking an empty folder as the current one.
 */
#include <sys/statvfs.h>

#include "archive/disk/free_space.h"

namespace tamwick {

std::optional<std::uint64_t> FreeSpaceAt(const std::string& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return std::nullopt;
  // Widened before multiplying, as 32-bit fields could overflow.
  return std::uint64_t{fs.f_bavail} * fs.f_frsize;
}

}  // namespace tamwick
