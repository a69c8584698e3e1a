#include "cli/commands.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "archive/entry_name.h"
#include "archive/extractor.h"
#include "archive/text.h"
#include "archive/tgck_reader.h"
#include "cli/terminal_host.h"
#include "sysutils/paths.h"

namespace tamwick::cli {
namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  tamwick-cli list ARCHIVE\n"
    "      One line per stored file: its size in bytes, a tab, its stored name.\n"
    "  tamwick-cli extract [--overwrite=ask|all|none] [-o DIR] [-q] ARCHIVE...\n"
    "      Unpacks each archive into the folder named after it beside the archive\n"
    "      (Data.rwd into Data/), or with -o straight into DIR (made if missing).\n"
    "      --overwrite: ask on the terminal, replace all, or keep all existing files\n"
    "      (default: ask when input is a terminal, else none). -q: print errors only.\n"
    "  tamwick-cli test ARCHIVE...\n"
    "      Reads every entry without writing and reports structural problems,\n"
    "      unsafe names and stored files outside the archive.\n"
    "Exit status: 0 all good, 1 a bad archive or a failed entry, 2 usage error.\n";

volatile sig_atomic_t gInterrupted = 0;
extern "C" void OnInterrupt(int) {
  gInterrupted = 1;
}

int Usage(std::FILE* err, const std::string& problem) {
  if (!problem.empty()) std::fprintf(err, "tamwick-cli: %s\n", problem.c_str());
  std::fputs(kUsage, err);
  return kExitUsage;
}

// Opens an archive for listing or testing; reports and answers false when it is not usable.
bool OpenForReading(TgckReader& reader, const std::string& path, std::FILE* err) {
  const OpenStatus status = reader.Open(path);
  if (status == OpenStatus::kOk) return true;
  const char* what = status == OpenStatus::kCannotOpen ? "cannot open"
                     : status == OpenStatus::kBadMagic ? "not a TGCK archive"
                                                       : "malformed archive";
  if (status == OpenStatus::kBadMagic) {
    std::fprintf(err, "%s: %s\n", Printable(path).c_str(), what);
  } else {
    std::fprintf(err, "%s: %s: %s\n", Printable(path).c_str(), what, reader.problem().c_str());
  }
  return false;
}

int List(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() != 1) return Usage(err, "list takes one archive");
  TgckReader reader;
  if (!OpenForReading(reader, args[0], err)) return kExitProblem;
  TgckEntry entry;
  std::string name;
  while (reader.Next(entry)) {
    name.clear();
    AppendUtf8(entry.name, name);
    std::fprintf(out, "%u\t%s\n", entry.dataSize, Printable(name).c_str());
  }
  if (!reader.problem().empty()) {
    std::fprintf(err, "%s: malformed archive: %s\n", Printable(args[0]).c_str(),
                 reader.problem().c_str());
    return kExitProblem;
  }
  return kExitOk;
}

// Checks one archive without writing; true when nothing is wrong with it.
bool TestArchive(const std::string& path, std::FILE* out, std::FILE* err) {
  TgckReader reader;
  if (!OpenForReading(reader, path, err)) return false;
  TgckEntry entry;
  std::string name;
  std::vector<std::string_view> levels;
  int problems = 0;
  while (reader.Next(entry)) {
    name.clear();
    AppendUtf8(entry.name, name);
    const NameVerdict verdict = SplitEntryName(name, levels);
    if (verdict != NameVerdict::kOk) {
      std::fprintf(err, "%s: entry %d \"%s\": unsafe name: %s\n", Printable(path).c_str(),
                   reader.index(), Printable(name).c_str(), RefusalReason(verdict));
      ++problems;
    }
    const std::int64_t end = std::int64_t{entry.dataStart} + entry.dataSize;
    if (entry.dataStart < 0 || end > reader.fileSize()) {
      std::fprintf(err, "%s: entry %d \"%s\": its %u bytes at %d lie outside the archive\n",
                   Printable(path).c_str(), reader.index(), Printable(name).c_str(), entry.dataSize,
                   entry.dataStart);
      ++problems;
    }
  }
  if (!reader.problem().empty()) {
    std::fprintf(err, "%s: malformed archive: %s\n", Printable(path).c_str(),
                 reader.problem().c_str());
    ++problems;
  }
  if (problems == 0) {
    std::fprintf(out, "%s: OK, %d entries\n", Printable(path).c_str(), reader.entryCount());
  }
  return problems == 0;
}

int Test(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.empty()) return Usage(err, "test takes one or more archives");
  bool ok = true;
  for (const auto& path : args) ok = TestArchive(path, out, err) && ok;
  return ok ? kExitOk : kExitProblem;
}

struct ExtractArgs {
  OverwriteMode overwrite = OverwriteMode::kNone;
  bool overwriteGiven = false;
  bool quiet = false;
  std::string outDir;
  std::vector<std::string> archives;
};

// Empty result on success, else the usage problem.
std::string ParseExtract(const std::vector<std::string>& args, ExtractArgs& parsed) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--overwrite=", 0) == 0) {
      const std::string mode = a.substr(12);
      if (mode == "ask")
        parsed.overwrite = OverwriteMode::kAsk;
      else if (mode == "all")
        parsed.overwrite = OverwriteMode::kAll;
      else if (mode == "none")
        parsed.overwrite = OverwriteMode::kNone;
      else
        return "unknown --overwrite mode: " + mode;
      parsed.overwriteGiven = true;
    } else if (a == "-o") {
      if (++i == args.size()) return "-o needs a folder";
      parsed.outDir = args[i];
    } else if (a == "-q") {
      parsed.quiet = true;
    } else if (a == "--") {
      parsed.archives.insert(parsed.archives.end(), args.begin() + static_cast<long>(i) + 1,
                             args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option: " + a;
    } else {
      parsed.archives.push_back(a);
    }
  }
  if (parsed.archives.empty()) return "extract takes one or more archives";
  if (parsed.outDir.empty() && std::any_of(parsed.archives.begin(), parsed.archives.end(),
                                           [](const std::string& s) { return s.empty(); })) {
    return "an empty archive name";
  }
  return "";
}

std::string ReadAnswerLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return "";
  return line.empty() ? " " : line;
}

int Extract(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  ExtractArgs parsed;
  parsed.overwrite = isatty(STDIN_FILENO) ? OverwriteMode::kAsk : OverwriteMode::kNone;
  const std::string problem = ParseExtract(args, parsed);
  if (!problem.empty()) return Usage(err, problem);

  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigaction(SIGINT, &sa, nullptr);

  TerminalHost::Options options;
  options.overwrite = parsed.overwrite;
  options.quiet = parsed.quiet;
  options.progress = err == stderr && isatty(STDERR_FILENO);
  options.out = out;
  options.err = err;
  options.readAnswer = ReadAnswerLine;
  options.stopRequested = [] { return gInterrupted != 0; };
  TerminalHost host(options);

  bool ok = true;
  for (const auto& archive : parsed.archives) {
    std::string target = parsed.outDir.empty() ? TargetFolderOf(archive) : parsed.outDir;
    if (target.back() != kHostRules.separator) target += kHostRules.separator;
    host.Log(ArchiveStatusText(archive, target));
    const ExtractSummary summary = ExtractArchive(archive, target, host);
    ok = ok && summary.failures == 0 && summary.outcome != ArchiveOutcome::kBadArchive &&
         summary.outcome != ArchiveOutcome::kMalformed;
    if (gInterrupted) {
      std::fputs("Interrupted\n", err);
      return 130;
    }
  }
  host.Log("Done extracting files");
  return ok ? kExitOk : kExitProblem;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.empty()) return Usage(err, "no command given");
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, out);
    return kExitOk;
  }
  if (command == "list") return List(rest, out, err);
  if (command == "extract") return Extract(rest, out, err);
  if (command == "test") return Test(rest, out, err);
  return Usage(err, "unknown command: " + command);
}

}  // namespace tamwick::cli
