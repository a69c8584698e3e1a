#include "archive/tgck/entry_name.h"

#include <algorithm>
#include <array>

#include "archive/disk/disk.h"

namespace tamwick {
namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualsIgnoringCase(text.substr(0, start.size()), start);
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         EqualsIgnoringCase(text.substr(text.size() - end.size()), end);
}

// Windows opens the device, not a file, for these names in any folder, whatever extension
// follows and whatever case they are in. The superscript digits (UTF-8 here) count as digits.
bool IsDeviceName(std::string_view level) {
  std::string_view base = level.substr(0, level.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kDevices{"CON", "PRN",    "AUX",
                                                            "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kDevices) {
    if (EqualsIgnoringCase(base, device)) return true;
  }
  if (!StartsWithIgnoringCase(base, "COM") && !StartsWithIgnoringCase(base, "LPT")) return false;
  const std::string_view number = base.substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  return number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
}

bool IsForbiddenCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || std::string_view("<>\"|?*").find(c) != std::string_view::npos;
}

// The first reason Windows has to misread one level of a name.
NameVerdict WindowsLevelVerdict(std::string_view level) {
  if (level.find(':') != std::string_view::npos) return NameVerdict::kStream;
  if (std::any_of(level.begin(), level.end(), IsForbiddenCharacter)) {
    return NameVerdict::kForbiddenCharacter;
  }
  if (level.back() == '.' || level.back() == ' ') return NameVerdict::kTrailingDot;
  if (IsDeviceName(level)) return NameVerdict::kDeviceName;
  return NameVerdict::kOk;
}

// What Windows would take for a path of its own rather than for a name inside the target
// folder, looked at before the name is split, since the split drops what tells.
NameVerdict WindowsStartVerdict(std::string_view name) {
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
    return NameVerdict::kSharePrefix;
  }
  const bool letter = !name.empty() && Upper(name[0]) >= 'A' && Upper(name[0]) <= 'Z';
  if (letter && name.size() >= 2 && name[1] == ':') return NameVerdict::kDrive;
  return NameVerdict::kOk;
}

// A folder that does not tell letter case apart finds an unfinished file of ours under any
// spelling of its name, and one on the way to a file would stand where ours are made: every
// level is looked at, in either case, under both rule sets.
bool IsTemporaryName(std::string_view level) {
  return StartsWithIgnoringCase(level, kTemporaryPrefix) && EndsWithIgnoringCase(level, ".part");
}

}  // namespace

NameVerdict SplitEntryName(std::string_view name, std::vector<std::string_view>& levels,
                           const PathRules& rules) {
  levels.clear();
  bool parentLevel = false;
  bool lastDropped = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    const std::string_view level = name.substr(start, i - start);
    start = i + 1;
    lastDropped = level.empty() || level == ".";
    if (lastDropped) continue;
    if (level == "..") parentLevel = true;
    levels.push_back(level);
  }
  if (parentLevel) return NameVerdict::kParentLevel;
  if (levels.empty()) return NameVerdict::kEmpty;
  if (rules.windows) {
    if (const NameVerdict start = WindowsStartVerdict(name); start != NameVerdict::kOk) {
      return start;
    }
  }
  if (rules.windows) {
    for (std::string_view level : levels) {
      if (const NameVerdict verdict = WindowsLevelVerdict(level); verdict != NameVerdict::kOk) {
        return verdict;
      }
    }
  }
  if (std::any_of(levels.begin(), levels.end(), IsTemporaryName)) return NameVerdict::kReserved;
  return lastDropped ? NameVerdict::kFolder : NameVerdict::kOk;
}

const char* RefusalReason(NameVerdict verdict) {
  switch (verdict) {
    case NameVerdict::kOk:
      return "";
    case NameVerdict::kEmpty:
      return "the name is empty";
    case NameVerdict::kFolder:
      return "";
    case NameVerdict::kParentLevel:
      return "the name leads out of the target folder";
    case NameVerdict::kReserved:
      return "Tamwick gives such names to its unfinished files and leaves them alone";
    case NameVerdict::kDrive:
      return "the name starts with a drive, which leads out of the target folder";
    case NameVerdict::kSharePrefix:
      return "the name starts like a network share or a device path, which leads out of the "
             "target folder";
    case NameVerdict::kStream:
      return "the name holds a ':', which would write a hidden stream of another file";
    case NameVerdict::kDeviceName:
      return "a level of the name is one that Windows keeps for a device (such as CON, NUL, COM1 "
             "or LPT1), whatever its extension";
    case NameVerdict::kTrailingDot:
      return "a level of the name ends in a dot or a space, which Windows drops";
    case NameVerdict::kForbiddenCharacter:
      return "the name holds a character that Windows forbids in names (< > \" | ? * or a "
             "control character)";
  }
  return "";
}

void JoinHostLevels(std::span<const std::string_view> levels, std::string& out) {
  JoinLevels(levels, kHostRules.separator, out);
}

}  // namespace tamwick
