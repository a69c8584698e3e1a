// Turns a stored entry name into the folder levels of a path inside the target folder.
#pragma once

#include <string_view>
#include <vector>

namespace tamwick {

enum class NameVerdict {
  kOk,
  kEmpty,        // nothing left once separators and "." levels are dropped
  kFolder,       // ends in a separator: the name is a folder, not a file
  kParentLevel,  // holds a ".." level, which would lead out of the target folder
  kReserved,     // a name Tamwick gives its own unfinished files, which it never touches
};

// Both '/' and '\' separate levels; empty and "." levels are dropped. `levels` receives views
// into `name`.
NameVerdict SplitEntryName(std::string_view name, std::vector<std::string_view>& levels);

// Why a name that is not kOk is refused, for the log.
const char* RefusalReason(NameVerdict verdict);

}  // namespace tamwick
