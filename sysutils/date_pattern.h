// What both readers of a system's date and time formats share (posix_formats.cpp reads a POSIX
// locale's, windows_formats.cpp Windows' patterns): a short date form as fields and literals,
// and the settings made from it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sysutils/datetime.h"

namespace tamwick::date_pattern {

bool IsAsciiPunct(char c);

struct DateToken {
  bool field;
  std::string text;  // pattern letters of a field, raw bytes of a literal
};

void AppendLiteral(std::vector<DateToken>& tokens, std::string_view text);

// Makes the tokens the short date pattern of `settings`, with the date separator they use; false,
// and `settings` as they were, when they hold no field.
bool TakeDatePattern(const std::vector<DateToken>& tokens, RegionalSettings& settings);

// The names the system gives; a missing one keeps what `to` holds.
template <std::size_t N>
void TakeNames(const std::array<std::string, N>& from, std::array<std::string, N>& to) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!from[i].empty()) to[i] = from[i];
  }
}

}  // namespace tamwick::date_pattern
