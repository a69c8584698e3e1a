// The entry-name splitter under both rule sets (archive/tgck/entry_name.h). A name it takes (kOk)
// must come apart into plain levels that stay inside the target folder however they are joined,
// split the same way again once joined, and, under the Windows rules, hold nothing Windows would
// read as a drive, a share, a stream, a device or a name it trims. The POSIX rules refuse only what
// leaves the folder or names no file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/tgck/entry_name.h"

namespace {

using tamwick::NameVerdict;

[[noreturn]] void Broken(const char* rules, const char* what, std::string_view name) {
  std::fprintf(stderr, "%s rules: %s: \"%.*s\"\n", rules, what, static_cast<int>(name.size()),
               name.data());
  std::abort();
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The names Windows keeps for devices, with any extension and trailing blanks.
bool NamesDevice(std::string_view level) {
  std::string base(level.substr(0, level.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(), Upper);
  static constexpr std::array<std::string_view, 6> kFixed{"CON", "PRN",    "AUX",
                                                          "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kFixed.begin(), kFixed.end(), base) != kFixed.end()) return true;
  if (!base.starts_with("COM") && !base.starts_with("LPT")) return false;
  const std::string_view digit = std::string_view(base).substr(3);
  static constexpr std::array<std::string_view, 12> kDigits{
      "1", "2", "3", "4", "5", "6", "7", "8", "9", "\u00B9", "\u00B2", "\u00B3"};
  return std::find(kDigits.begin(), kDigits.end(), digit) != kDigits.end();
}

bool WindowsMisreads(std::string_view name, const std::vector<std::string_view>& levels) {
  const bool separatorFirst = !name.empty() && (name[0] == '/' || name[0] == '\\');
  if (separatorFirst && name.size() >= 2 && (name[1] == '/' || name[1] == '\\')) return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  for (const std::string_view level : levels) {
    for (const char c : level) {
      if (static_cast<unsigned char>(c) < 32 ||
          std::string_view("<>\"|?*:").find(c) != level.npos) {
        return true;
      }
    }
    if (level.back() == '.' || level.back() == ' ' || NamesDevice(level)) return true;
  }
  return false;
}

void CheckSplit(std::string_view name, const tamwick::PathRules& rules, const char* which,
                std::vector<std::string_view>& levels) {
  const NameVerdict verdict = tamwick::SplitEntryName(name, levels, rules);
  // A folder entry is no refusal: it makes its folder.
  if (verdict != NameVerdict::kOk && verdict != NameVerdict::kFolder) {
    if (*tamwick::RefusalReason(verdict) == '\0') Broken(which, "a refusal without a reason", name);
    const bool windowsOnly = verdict >= NameVerdict::kDrive;
    if (windowsOnly && !rules.windows) Broken(which, "refused for Windows' sake", name);
    return;
  }
  if (levels.empty()) Broken(which, "taken without a level", name);
  std::string joined;
  for (const std::string_view level : levels) {
    if (level.data() < name.data() || level.data() + level.size() > name.data() + name.size()) {
      Broken(which, "a level that is not part of the name", name);
    }
    if (level.empty() || level == "." || level == ".." ||
        level.find_first_of(std::string_view("/\\\0", 3)) != level.npos) {
      Broken(which, "a level that is not one plain name", name);
    }
    joined += joined.empty() ? "" : "/";
    joined += level;
  }
  if (rules.windows && WindowsMisreads(name, levels)) {
    Broken(which, "taken though Windows would misread it", name);
  }
  std::vector<std::string_view> again;
  if (tamwick::SplitEntryName(joined, again, rules) != NameVerdict::kOk ||
      !std::equal(levels.begin(), levels.end(), again.begin(), again.end())) {
    Broken(which, "split otherwise once joined", name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));  // a stored name ends at its first zero
  std::vector<std::string_view> posix, windows;
  CheckSplit(name, tamwick::kPosixRules, "POSIX", posix);
  CheckSplit(name, tamwick::kWindowsRules, "Windows", windows);
  return 0;
}
