// A count with its noun, as a person reads it: "1 file", "3 files".
#pragma once

#include <cstdint>
#include <string>

namespace tamwick {

inline std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace tamwick
