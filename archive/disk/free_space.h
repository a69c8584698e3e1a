// How many bytes a folder's file system still has room for, as the process may use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tamwick {

// Empty when the system would not say.
std::optional<std::uint64_t> FreeSpaceAt(const std::string& folder);

}  // namespace tamwick
