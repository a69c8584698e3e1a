/*
 * Asks GetDiskFreeSpaceExW, taking an empty folder as the current one.
 */
#include <windows.h>

#include "archive/disk/free_space.h"
#include "sysutils/wide_text.h"

namespace tamwick {

std::optional<std::uint64_t> FreeSpaceAt(const std::string& folder) {
  ULARGE_INTEGER available{};
  const std::wstring path = WideLongPath(folder.empty() ? "." : folder);
  // This count honours per-user quotas; the volume's totals are not requested.
  if (!::GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

}  // namespace tamwick
