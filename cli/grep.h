// tamwick-cli grep: the stored files that hold a text, as grep tells of files. Each hit goes to
// standard output as soon as it is found; what was not searched goes to standard error.
#pragma once

#include <cstdio>

#include "cli/command_line.h"

namespace CLI {
class App;
}

namespace tamwick::cli {

// The command and its options, read into `line.grep`, `line.includes` and `line.excludes`.
CLI::App* AddGrepCommand(CLI::App& app, CommandLine& line);

// 0 when a stored file holds the text, 1 when none does, 2 when an archive is unusable or
// malformed, 128 + the signal's number after a request to end.
int Grep(const CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace tamwick::cli
