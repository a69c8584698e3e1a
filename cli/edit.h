// tamwick-cli add, delete and rename: one change set on an archive per run, saved in place as
// safely as repack writes (or with -o into a new archive), or only told with --dry-run.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "cli/command_line.h"

namespace CLI {
class App;
}

namespace tamwick::cli {

struct EditCommands {
  CLI::App* add = nullptr;
  CLI::App* remove = nullptr;
  CLI::App* rename = nullptr;
};

// The three commands on `app`, their arguments read into `line`, their usage lines in `usages`.
EditCommands AddEditCommands(CLI::App& app, CommandLine& line,
                             std::map<const CLI::App*, std::string>& usages);
// Which of them was given, in `line.command`; a usage problem to tell, or empty.
std::string FinishEditLine(const EditCommands& commands, CommandLine& line);
// What a missing argument of `command` means; empty for another command.
std::string EditArgumentsMissing(const std::string& command);

// The exit status: 0 when the archive was written (or, with --dry-run, would be), 1 when a change
// is refused or nothing was written, 128 + the signal's number after a request to end.
int Edit(const CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace tamwick::cli
