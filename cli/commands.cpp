#include "cli/commands.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "archive/entry_name.h"
#include "archive/extractor.h"
#include "archive/file_handle.h"
#include "archive/text.h"
#include "archive/tgck_reader.h"
#include "cli/terminal_host.h"
#include "sysutils/display_text.h"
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
    "Exit status: 0 all good, 1 a bad archive or a failed entry, 2 usage error,\n"
    "130 after Ctrl+C (128 + the signal's number after another request to end).\n";

// The signal that asked the extraction to end, or 0.
volatile sig_atomic_t gSignal = 0;
extern "C" void OnSignal(int signal) {
  gSignal = signal;
}

// Ctrl+C, the end of the terminal session and a polite kill all end the extraction after the
// file in hand is cleaned up, rather than in the middle of it.
void CatchEndRequests() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &sa, nullptr);
}

// Why an entry's stored bytes are not all in the archive; empty when they are.
std::string MissingBytes(const HeldBytes& bytes) {
  if (bytes.Complete()) return "";
  if (bytes.held == 0) {
    return "its " + std::to_string(bytes.size) + " bytes at " + std::to_string(bytes.start) +
           " lie outside the archive";
  }
  return "the archive holds " + std::to_string(bytes.held) + " of its " +
         std::to_string(bytes.size) + " bytes";
}

void ReportEntry(std::FILE* err, const std::string& path, std::int32_t index,
                 const std::string& name, const std::string& problem) {
  std::fprintf(err, "%s: entry %d \"%s\": %s\n", DisplayText(path).c_str(), index,
               DisplayText(name).c_str(), problem.c_str());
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
    std::fprintf(err, "%s: %s\n", DisplayText(path).c_str(), what);
  } else {
    std::fprintf(err, "%s: %s: %s\n", DisplayText(path).c_str(), what, reader.problem().c_str());
  }
  return false;
}

int List(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() != 1) return Usage(err, "list takes one archive");
  TgckReader reader;
  if (!OpenForReading(reader, args[0], err)) return kExitProblem;
  TgckEntry entry;
  std::string name;
  bool whole = true;
  while (reader.Next(entry)) {
    name.clear();
    AppendUtf8(entry.name, name);
    std::fprintf(out, "%u\t%s\n", entry.dataSize, DisplayText(name).c_str());
    const std::string missing = MissingBytes(HeldPart(entry, reader.fileSize()));
    if (!missing.empty()) {
      ReportEntry(err, args[0], reader.index(), name, missing);
      whole = false;
    }
  }
  if (!reader.problem().empty()) {
    std::fprintf(err, "%s: malformed archive: %s\n", DisplayText(args[0]).c_str(),
                 reader.problem().c_str());
    return kExitProblem;
  }
  return whole ? kExitOk : kExitProblem;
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
      ReportEntry(err, path, reader.index(), name,
                  std::string("unsafe name: ") + RefusalReason(verdict));
      ++problems;
    }
    const std::string missing = MissingBytes(HeldPart(entry, reader.fileSize()));
    if (!missing.empty()) {
      ReportEntry(err, path, reader.index(), name, missing);
      ++problems;
    }
  }
  if (!reader.problem().empty()) {
    std::fprintf(err, "%s: malformed archive: %s\n", DisplayText(path).c_str(),
                 reader.problem().c_str());
    ++problems;
  }
  if (problems == 0) {
    std::fprintf(out, "%s: OK, %d entries\n", DisplayText(path).c_str(), reader.entryCount());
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

// The overwrite question on the terminal itself, so that it is seen, and answered, also when
// stderr goes to a log file. Answers from a pipe (an explicit --overwrite=ask without a terminal)
// come from stdin, the question on stderr.
class Prompt {
 public:
  explicit Prompt(std::FILE* err) : err_(err) {
    if (isatty(STDIN_FILENO)) tty_.Reset(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  }
  bool OnTerminal() const { return tty_.valid(); }

  std::string Ask(const std::string& question) {
    if (!tty_.valid()) {
      std::fputs(question.c_str(), err_);
      std::fflush(err_);
      std::string line;
      if (!std::getline(std::cin, line)) return "";
      return line.empty() ? " " : line;
    }
    (void)!::write(tty_.get(), question.data(), question.size());
    std::string line;
    char c;
    for (;;) {
      const ssize_t n = ::read(tty_.get(), &c, 1);
      if (n <= 0) return "";  // end of input, or a signal: the question ends unanswered
      if (c == '\n') return line.empty() ? " " : line;
      line.push_back(c);
    }
  }

 private:
  std::FILE* err_;
  FileHandle tty_;
};

// The folder one archive goes into; empty after reporting why it has none.
std::string TargetOf(const std::string& archive, const ExtractArgs& parsed, std::FILE* err) {
  if (!parsed.outDir.empty()) {
    std::string target;
    for (char c : parsed.outDir) {  // "out//x" is one folder below another
      if (c != '/' || target.empty() || target.back() != '/') target.push_back(c);
    }
    if (target.back() != kHostRules.separator) target += kHostRules.separator;
    return target;
  }
  const ArchiveTarget target = TargetForArchive(archive);
  if (target.folder.empty()) {
    std::fprintf(err, "Refused: %s: %s\n", DisplayText(archive).c_str(), target.problem.c_str());
  }
  return target.folder;
}

bool Succeeded(const ExtractSummary& summary) {
  return summary.failed == 0 && summary.outcome != ArchiveOutcome::kBadArchive &&
         summary.outcome != ArchiveOutcome::kMalformed;
}

int Extract(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  ExtractArgs parsed;
  const std::string problem = ParseExtract(args, parsed);
  if (!problem.empty()) return Usage(err, problem);

  Prompt prompt(err);
  if (!parsed.overwriteGiven) {
    parsed.overwrite = prompt.OnTerminal() ? OverwriteMode::kAsk : OverwriteMode::kNone;
  }
  CatchEndRequests();

  TerminalHost::Options options;
  options.overwrite = parsed.overwrite;
  options.quiet = parsed.quiet;
  options.progress = err == stderr && isatty(STDERR_FILENO);
  options.out = out;
  options.err = err;
  options.ask = [&prompt](const std::string& question) { return prompt.Ask(question); };
  options.stopRequested = [] { return gSignal != 0; };
  TerminalHost host(options);

  bool ok = true;
  for (const auto& archive : parsed.archives) {
    const std::string target = TargetOf(archive, parsed, err);
    if (target.empty()) {
      ok = false;
      continue;
    }
    host.Log(ArchiveStatusText(archive, target));
    ok = Succeeded(ExtractArchive(archive, target, host)) && ok;
    if (gSignal != 0) {
      std::fputs("Interrupted\n", err);
      return 128 + gSignal;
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
  int status = kExitUsage;
  if (command == "list") {
    status = List(rest, out, err);
  } else if (command == "extract") {
    status = Extract(rest, out, err);
  } else if (command == "test") {
    status = Test(rest, out, err);
  } else {
    return Usage(err, "unknown command: " + command);
  }
  // What a script reads must have arrived whole, or the status says it did not.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "tamwick-cli: cannot write the output: %s\n", std::strerror(errno));
    if (status == kExitOk) status = kExitProblem;
  }
  return status;
}

}  // namespace tamwick::cli
