// tamwick-cli diff, and the selection of what differs that extract --changed-from unpacks.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "archive/tgck/entry_selection.h"
#include "cli/command_line.h"

namespace tamwick::cli {

// The exit status: 0 the same, 1 different, 2 a source or a file that cannot be read.
int Diff(const CommandLine& line, std::FILE* out, std::FILE* err);

// The entries of `archive` that differ from --changed-from's BASE (added, changed, moved to
// it), the patterns of the line applied; null after telling on `err` why there are none to
// pick.
std::unique_ptr<EntrySelection> ChangedFrom(const CommandLine& line, const std::string& archive,
                                            std::FILE* err);

}  // namespace tamwick::cli
