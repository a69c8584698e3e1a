// tamwick-cli repack and create: a new archive from an old one and the folder it was unpacked
// into, or from a folder alone. What the engine tells goes to stdout (entries with -v, the kept
// and the left out always), errors to stderr, and one closing line says what was written.
#pragma once

#include <cstdio>

#include "cli/command_line.h"

namespace tamwick::cli {

// The exit status: 0 when the new archive was written, 1 when it was not, 128 + the signal's
// number after a request to end.
int Repack(const CommandLine& line, std::FILE* out, std::FILE* err);
int Create(const CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace tamwick::cli
