// tamwick-cli's command line (cli/command_line.h): the input's bytes, split at zero bytes, are
// the arguments. Whatever they are, the outcome is a command to run that holds together, help or
// the version, or a usage error of one line that shows no control character, never an exception.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "fuzz/text_check.h"

namespace {

using tamwick::cli::CommandLine;

// Aborting is what makes the fuzzer keep the input as a crash. Each argument is printed in
// brackets so that empty ones and blanks at the ends can be seen.
[[noreturn]] void Broken(const char* what, const std::vector<std::string>& args,
                         const std::string& text) {
  std::fprintf(stderr, "%s\n--- arguments:\n", what);
  for (const auto& a : args) std::fprintf(stderr, "[%s]\n", a.c_str());
  std::fprintf(stderr, "--- text:\n%s\n", text.c_str());
  std::abort();
}

// repack, create and the commands that change an archive name their archive and files apart;
// diff takes two sources; every other command takes archives.
void CheckFiles(const CommandLine& line, const std::vector<std::string>& args) {
  // Cases that break go on to the check after the switch, that archives stayed empty; diff and the
  // default case return before it, as they do use archives.
  switch (line.command) {
    case CommandLine::Command::kAdd:
    case CommandLine::Command::kDelete:
    case CommandLine::Command::kRename:
      if (line.original.empty() || line.editArgs.empty()) {
        Broken("a change without its archive or what to change", args, "");
      }
      // The names to change come in twos, so two or four pass and three fail; none at all was
      // caught just above.
      if (line.command == CommandLine::Command::kRename && line.editArgs.size() % 2 != 0) {
        Broken("a rename without pairs of names", args, "");
      }
      break;
    case CommandLine::Command::kDiff:
      if (line.archives.size() != 2) Broken("a diff without two sources", args, "");
      return;
    case CommandLine::Command::kRepack:
      // A repack in place needs no output name; any other must have one.
      if (line.original.empty() || line.folder.empty() ||
          (!line.inPlace && line.newArchive.empty())) {
        Broken("a repack without its archive, folder or output", args, "");
      }
      break;
    case CommandLine::Command::kCreate:
      if (line.newArchive.empty() || line.folder.empty()) {
        Broken("a create without its archive or folder", args, "");
      }
      break;
    default:
      if (line.archives.empty()) Broken("a command without an archive", args, "");
      return;
  }
  if (!line.archives.empty()) Broken("archives given to a command that names its own", args, "");
}

void CheckCommand(const CommandLine& line, const std::vector<std::string>& args) {
  CheckFiles(line, args);
  if (line.quiet && line.verbose) Broken("quiet and verbose at once", args, "");
  if (line.longListing && line.json) Broken("a long and a JSON listing at once", args, "");
  // An empty includes list fails too, so cat has to be told which entry it prints.
  if (line.command == CommandLine::Command::kCat &&
      (line.archives.size() != 1 || line.includes.empty())) {
    Broken("cat without one archive and a name", args, "");
  }
}

void CheckUsageError(const tamwick::cli::ParsedArgs& parsed, const std::vector<std::string>& args) {
  if (!parsed.toStderr) Broken("a usage error on stdout", args, parsed.text);
  const std::string head = "tamwick-cli: ", tail = "\nTry 'tamwick-cli --help'.\n";
  const std::string& t = parsed.text;
  // The first line break must be the one that opens the 27-byte tail. In a text of 50 bytes that
  // is offset 23; an earlier one means the message itself spans lines.
  if (!t.starts_with(head) || !t.ends_with(tail) || t.size() < head.size() + tail.size() ||
      t.find('\n') != t.size() - tail.size()) {
    Broken("a usage error that is not one line", args, t);
  }
  if (tamwick::fuzzing::UnsafeCharacterAt(t) != std::string::npos) {
    Broken("a usage error that shows a control character", args, t);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The loop runs once more when at equals the size, so a closing zero byte yields a last empty
  // argument: "a", zero gives "a" and "". Without a further zero, find returns npos and min turns
  // it into the size, which keeps end + 1 from wrapping to 0.
  for (std::size_t at = 0; at <= input.size();) {
    const std::size_t end = std::min(input.find('\0', at), input.size());
    args.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  // The loop makes one empty argument out of no input; clearing it lets the parser also meet a
  // call without arguments.
  if (size == 0) args.clear();

  const tamwick::cli::ParsedArgs parsed = tamwick::cli::ParseCommandLine(args);
  // What neither runs nor has status 2 must be help or the version: status 0, meant for stdout,
  // with some text.
  if (parsed.run) {
    CheckCommand(parsed.line, args);
  } else if (parsed.status == 2) {
    CheckUsageError(parsed, args);
  } else if (parsed.status != 0 || parsed.toStderr || parsed.text.empty()) {
    Broken("neither a command, help, nor a usage error", args, parsed.text);
  }
  return 0;
}
