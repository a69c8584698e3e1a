// A count with its noun and a size, as a person reads them: "1 file", "3 files", "112.5 KiB".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tamwick {

inline std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "512 bytes", "1.5 KiB", "3.0 MiB": one decimal, in the largest unit that keeps it below 1024
// once rounded.
inline std::string SizeText(std::uint64_t bytes) {
  if (bytes < 1024) return Plural(bytes, "byte", "bytes");
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1023.95 && unit < 5) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace tamwick
