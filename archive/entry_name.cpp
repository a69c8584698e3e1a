/*
 * Cuts a stored name into levels in one pass, then settles on a single verdict by a fixed order of
 * tests; a refused name can be given its reason for the log.
 */
#include "archive/entry_name.h"

#include "archive/target_folder.h"

namespace tamwick {

NameVerdict SplitEntryName(std::string_view name, std::vector<std::string_view>& levels) {
  levels.clear();
  bool parentLevel = false;
  bool lastDropped = false;
  std::size_t start = 0;
  // Runs one step past the end, so that the last level is closed as if a separator followed.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
    const std::string_view level = name.substr(start, i - start);
    start = i + 1;
    // Still true after the loop when the name ends in a separator or ".": "maps/" closes with an
    // empty level.
    lastDropped = level.empty() || level == ".";
    if (lastDropped) continue;
    if (level == "..") parentLevel = true;
    levels.push_back(level);
  }
  if (parentLevel) return NameVerdict::kParentLevel;
  // Must come before back(), which needs a level; "/" is therefore empty, not a folder.
  if (levels.empty()) return NameVerdict::kEmpty;
  if (lastDropped) return NameVerdict::kFolder;
  const std::string_view leaf = levels.back();
  if (leaf.starts_with(kTemporaryPrefix) && leaf.ends_with(".part")) return NameVerdict::kReserved;
  return NameVerdict::kOk;
}

const char* RefusalReason(NameVerdict verdict) {
  switch (verdict) {
    case NameVerdict::kOk:
      return "";
    case NameVerdict::kEmpty:
      return "the name is empty";
    case NameVerdict::kFolder:
      return "the name ends in a folder separator, so it names no file";
    case NameVerdict::kParentLevel:
      return "the name leads out of the target folder";
    case NameVerdict::kReserved:
      return "Tamwick gives such names to its unfinished files and leaves them alone";
  }
  return "";
}

}  // namespace tamwick
