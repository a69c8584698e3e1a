// What a tamwick-cli command line asks for, read by CLI11. Every form that scripts have used
// stays valid: `--overwrite=MODE`, `-o DIR`, `-q`, `--`, several archives after one command.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tamwick::cli {

enum class OverwriteMode { kAsk, kAll, kNone };

// grep: what to find and how to tell of it.
struct GrepOptions {
  std::string text;
  bool ignoreCase = false;
  bool wholeWord = false;
  bool hex = false;
  bool namesOnly = false;  // -l
  bool count = false;      // -c
};

struct CommandLine {
  enum class Command {
    kList,
    kExtract,
    kTest,
    kCat,
    kRepack,
    kCreate,
    kDiff,
    kGrep,
    kAdd,
    kDelete,
    kRename
  };
  Command command = Command::kList;

  std::vector<std::string> archives;
  std::vector<std::string> includes;  // list, extract: -i; cat: the names after the archive
  std::vector<std::string> excludes;

  // extract
  OverwriteMode overwrite = OverwriteMode::kNone;
  bool overwriteGiven = false;
  bool quiet = false;
  bool verbose = false;
  // --progress or --no-progress, the last one given; unset: a progress line when stderr is a
  // terminal and not -q.
  std::optional<bool> progress;
  std::string outDir;
  int jobs = 0;  // -j: files made at once; 0 when not given

  // list
  bool longListing = false;
  bool json = false;

  // test: report names that one folder which ignores letter case would take for one file
  // (always on Windows)
  bool caseInsensitive = false;

  // repack, create (-v is `verbose`)
  std::string original;    // repack: the archive repacked
  std::string folder;      // the files that go into the new archive
  std::string newArchive;  // repack -o, create's first argument
  bool inPlace = false;    // repack: replace the original
  bool add = false;        // repack: append the files the original does not name
  bool force = false;      // an existing NEW is replaced
  bool hardLinks = false;  // files with more than one name (hard links) are read

  // extract, create: only what differs from this archive (or folder)
  std::string changedFrom;
  // diff: the two sources are `archives`; totals alone (`json` and `quiet` as above)
  bool stat = false;
  // add, delete, rename (ARCHIVE in `original`, -o in `newArchive`, --force in `force`)
  std::vector<std::string> editArgs;  // add: FILE...; delete: NAME...; rename: OLD NEW...
  std::string editTo;                 // add --to FOLDER
  std::string editAs;                 // add --as NAME
  bool dryRun = false;

  GrepOptions grep;  // grep (its --include and --exclude are `includes` and `excludes`)
};

// The outcome of reading the arguments: a command to run, or text to show and the status to
// end with (help and the version on stdout with 0; a usage error's one line on stderr with 2).
struct ParsedArgs {
  bool run = false;
  CommandLine line;
  std::string text;
  bool toStderr = false;
  int status = 0;
};

ParsedArgs ParseCommandLine(const std::vector<std::string>& args);

}  // namespace tamwick::cli
