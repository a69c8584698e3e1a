// Turns a stored entry name into the folder levels of a path inside the target folder.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sysutils/paths.h"

namespace tamwick {

enum class NameVerdict {
  kOk,
  kEmpty,        // nothing left once separators and "." levels are dropped
  kFolder,       // ends in a separator: the entry is a folder to make, not a file
  kParentLevel,  // holds a ".." level, which would lead out of the target folder
  kReserved,     // a name Tamwick gives its own unfinished files, which it never touches
  // Names that only Windows misreads; refused under the Windows rules alone.
  kDrive,              // starts with a drive ("C:x", "C:\x")
  kSharePrefix,        // starts with two separators: a share or a device path
  kStream,             // a ':' that would name an alternate data stream
  kDeviceName,         // a level that Windows takes for a device (CON, NUL, COM1, ...)
  kTrailingDot,        // a level that ends in a dot or a space, which Windows drops
  kForbiddenCharacter  // a character Windows refuses in names
};

// Both '/' and '\' separate levels; empty and "." levels are dropped. `levels` receives views
// into `name`. The Windows rules also refuse what Windows would read as something other than a
// plain name inside the target folder; the POSIX rules take those names as they are.
NameVerdict SplitEntryName(std::string_view name, std::vector<std::string_view>& levels,
                           const PathRules& rules = kHostRules);

// Why a name that is neither kOk nor kFolder is refused, for the log.
const char* RefusalReason(NameVerdict verdict);

// Folder levels below the target as one path, in the host's separators: the key by which an
// extraction remembers folders, and the part of a target path below the target.
void JoinHostLevels(std::span<const std::string_view> levels, std::string& out);

}  // namespace tamwick
