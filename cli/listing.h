// tamwick-cli list: the stored files of one or more archives, as lines for scripts and people
// (size, a tab, the name), as columns with totals (-l), or as JSON (--json).
#pragma once

#include <cstdio>

#include "cli/command_line.h"

namespace tamwick::cli {

// True when every archive could be read whole and every include pattern matched.
bool List(const CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace tamwick::cli
