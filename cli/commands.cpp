#include "cli/commands.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "archive/archive_check.h"
#include "archive/entry_name.h"
#include "archive/entry_pattern.h"
#include "archive/extractor.h"
#include "archive/tgck_reader.h"
#include "cli/command_line.h"
#include "cli/diff.h"
#include "cli/edit.h"
#include "cli/grep.h"
#include "cli/listing.h"
#include "cli/platform.h"
#include "cli/repack.h"
#include "cli/reports.h"
#include "cli/terminal_host.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick::cli {
namespace {

// Checks one archive without writing; true when nothing is wrong with it. A name that unpacks
// elsewhere than it reads is told too, though it is no problem.
bool TestArchive(const std::string& path, bool caseInsensitive, std::FILE* out, std::FILE* err) {
  const ArchiveCheck check = CheckArchive(path, caseInsensitive);
  const std::string shown = DisplayText(path);
  if (!check.unusable.empty()) {
    Print(err, "%s: %s\n", shown.c_str(), check.unusable.c_str());
    return false;
  }
  for (const CheckFinding& finding : check.findings) {
    Print(finding.Problem() ? err : out, "%s: %s\n", shown.c_str(), finding.Text().c_str());
  }
  if (check.Whole()) {
    Print(out, "%s: OK, %d %s\n", shown.c_str(), check.entries,
          check.entries == 1 ? "entry" : "entries");
  }
  return check.Whole();
}

// Windows' folders do not tell letter case apart, so a test there always looks for clashes.
bool Test(const CommandLine& line, std::FILE* out, std::FILE* err) {
  const bool caseInsensitive = line.caseInsensitive || kHostRules.windows;
  bool ok = true;
  for (const auto& path : line.archives) ok = TestArchive(path, caseInsensitive, out, err) && ok;
  return ok;
}

// One line of `in` without its end, at most kLongestAnswer + 1 bytes of it kept: the rest of a
// longer line is read and dropped. False at the end of input before any byte.
bool ReadAnswerLine(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf& input = *in.rdbuf();
  bool any = false;
  for (int c = input.sbumpc(); c != std::char_traits<char>::eof(); c = input.sbumpc()) {
    if (c == '\n') return true;
    any = true;
    if (line.size() <= kLongestAnswer) line.push_back(static_cast<char>(c));
  }
  return any;
}

// The overwrite question on the terminal itself, so that it is seen, and answered, also when
// stderr goes to a log file. Answers from a pipe (an explicit --overwrite=ask without a terminal)
// come from stdin, the question on stderr. An empty line, and one longer than any answer, is
// no answer: " ", which asks again.
class Prompt {
 public:
  explicit Prompt(std::FILE* err) : err_(err), terminal_(OpenTerminal()) {}
  bool OnTerminal() const { return terminal_ != nullptr; }

  std::string Ask(const std::string& question) {
    std::string line;
    if (!terminal_) {
      PrintText(err_, question);
      std::fflush(err_);
      if (!ReadAnswerLine(std::cin, line)) return "";
    } else {
      terminal_->Write(question);
      // End of input, or a request to end: the question ends unanswered.
      if (!terminal_->ReadLine(line)) return "";
    }
    return line.empty() || line.size() > kLongestAnswer ? " " : line;
  }

 private:
  std::FILE* err_;
  std::unique_ptr<Terminal> terminal_;
};

// The folder given with -o, in the host's separators and ending in one. "out//x" is one folder
// below another; on Windows the two separators that start a share's path stay.
std::string OutputFolderOf(const std::string& given) {
  const std::string folder = ToRuleSeparators(given);
  const char separator = kHostRules.separator;
  const std::size_t kept = kHostRules.windows && folder.starts_with("\\\\") ? 2 : 0;
  std::string target = folder.substr(0, kept);
  for (std::size_t i = kept; i < folder.size(); ++i) {
    if (folder[i] != separator || target.size() <= kept || target.back() != separator) {
      target.push_back(folder[i]);
    }
  }
  if (target.empty() || target.back() != separator) target += separator;
  return target;
}

// The folder one archive goes into; empty after reporting why it has none.
std::string TargetOf(const std::string& archive, const CommandLine& line, std::FILE* err) {
  if (!line.outDir.empty()) return OutputFolderOf(line.outDir);
  const ArchiveTarget target = TargetForArchive(archive);
  if (target.folder.empty()) {
    Print(err, "Refused: %s: %s\n", DisplayText(archive).c_str(), target.problem.c_str());
  }
  return target.folder;
}

// Keeping an existing file is the user's choice and no failure; Cancel ends the archive with
// files unwritten, and a script has to know.
bool Succeeded(const ExtractSummary& summary) {
  return summary.failed == 0 && summary.outcome != ArchiveOutcome::kBadArchive &&
         summary.outcome != ArchiveOutcome::kMalformed &&
         summary.outcome != ArchiveOutcome::kCancelled;
}

int Extract(CommandLine& line, std::FILE* out, std::FILE* err) {
  // Lines of the log and of the errors reach a shared pipe in the order they were written. A
  // listing keeps full buffering: it is one stream, and a line a write would slow it tenfold.
  // Windows' C runtime refuses a buffer size of 0, and buffers such a stream fully anyway: the
  // log flushes its lines itself there (TerminalHost::Log).
  std::setvbuf(out, nullptr, _IOLBF, BUFSIZ);
  Prompt prompt(err);
  if (!line.overwriteGiven) {
    line.overwrite = prompt.OnTerminal() ? OverwriteMode::kAsk : OverwriteMode::kNone;
  }
  CatchEndRequests();

  TerminalHost::Options options;
  options.overwrite = line.overwrite;
  options.quiet = line.quiet;
  options.verbose = line.verbose;
  options.progress = line.progress.value_or(!line.quiet && err == stderr && IsTerminal(stderr));
  options.out = out;
  options.err = err;
  options.ask = [&prompt](const std::string& question) { return prompt.Ask(question); };
  options.stopRequested = [] { return EndRequest() != 0; };
  TerminalHost host(options);

  const int jobs = line.jobs > 0 ? line.jobs : DefaultJobs();
  // Without a pattern the engine takes its plain path, which asks nothing of any entry.
  PatternSelection selection(line.includes, line.excludes);
  const bool selecting = !line.includes.empty() || !line.excludes.empty();
  bool ok = true;
  for (std::size_t at = 0; at < line.archives.size(); ++at) {
    const std::string& archive = line.archives[at];
    // A request that came before this archive was begun (as the program started, or between two
    // archives) ends the run as one during it does, with nothing begun.
    if (EndRequest() != 0) {
      PrintText(err, "Interrupted.\n");
      return 128 + EndRequest();
    }
    const std::string target = TargetOf(archive, line, err);
    if (target.empty()) {
      ok = false;
      continue;
    }
    std::unique_ptr<EntrySelection> changed;
    if (!line.changedFrom.empty()) {
      changed = ChangedFrom(line, archive, err);
      if (!changed) {
        ok = false;
        continue;
      }
    }
    host.Log(ArchiveStatusText(archive, target));
    host.SetTarget(target);
    host.SetArchive(archive);
    const ExtractSummary summary =
        changed     ? ExtractArchive(archive, target, host, *changed, HostDisk(), jobs)
        : selecting ? ExtractArchive(archive, target, host, selection, HostDisk(), jobs)
                    : ExtractArchive(archive, target, host, HostDisk(), jobs);
    ok = Succeeded(summary) && ok;
    host.ReportOutcome(summary, EndRequest() != 0);
    if (EndRequest() != 0) return 128 + EndRequest();
    if (summary.outcome == ArchiveOutcome::kBadArchive) HintAtInclude(line.archives, at, err);
  }
  ok = ReportUnmatched(selection, err) && ok;
  host.Log("Done extracting files");
  return ok ? kExitOk : kExitProblem;
}

// Stored bytes straight to a stream's descriptor: standard output, as it is, whatever it is.
class RawOutput : public OutputFile {
 public:
  explicit RawOutput(std::FILE* stream) : stream_(stream) {}
  SystemError Write(const char* data, std::size_t size) override {
    const SystemError error = WriteRaw(stream_, data, size);
    if (error != 0) error_ = error;
    return error;
  }
  SystemError error() const { return error_; }

 private:
  std::FILE* stream_;
  SystemError error_ = 0;
};

class NeverAbandon : public CopyWatch {
 public:
  bool Abandon(std::uint64_t) override { return false; }
};

// Prints the stored files that the names pick, in directory order, and nothing else: a name
// that extraction would refuse is fine here, since nothing is written to disk.
int Cat(const CommandLine& line, std::FILE* out, std::FILE* err) {
  const std::string& path = line.archives.front();
  TgckReader reader;
  if (!OpenForReading(reader, path, err)) return kExitProblem;
  std::fflush(out);
  SetBinary(out);
  RawOutput output(out);
  NeverAbandon watch;
  PatternSelection selection(line.includes, {});
  bool ok = true;
  TgckEntry entry;
  std::string name;
  while (reader.NextSelected(entry, name, &selection)) {
    const HeldBytes bytes = HeldPart(entry, reader.fileSize());
    if (bytes.held > 0) {
      const CopyResult copy = reader.file().CopyTo(output, bytes.start, bytes.held, watch);
      if (output.error() != 0) {
        Print(err, "tamwick-cli: cannot write the output: %s\n", std::strerror(output.error()));
        return kExitProblem;
      }
      if (copy.error != 0) {
        ReportEntry(err, path, reader.index(), name,
                    "cannot be read: " + SystemErrorText(copy.error));
        ok = false;
        continue;
      }
    }
    if (const std::string missing = MissingBytes(bytes); !missing.empty()) {
      ReportEntry(err, path, reader.index(), name, missing);
      ok = false;
    }
  }
  if (!reader.problem().empty()) {
    Print(err, "%s: malformed archive: %s\n", DisplayText(path).c_str(), reader.problem().c_str());
    ok = false;
  }
  ok = ReportUnmatched(selection, err) && ok;
  return ok ? kExitOk : kExitProblem;
}

// Each archive argument in place of the files it names (on Windows, its wildcards expanded);
// false after naming a pattern that matches no file.
bool ExpandArchives(std::vector<std::string>& archives, std::FILE* err) {
  std::vector<std::string> files;
  for (const std::string& argument : archives) {
    const std::vector<std::string> named = FilesNamedBy(argument);
    if (named.empty()) {
      Print(err, "tamwick-cli: %s: no file matches\n", DisplayText(argument).c_str());
      return false;
    }
    files.insert(files.end(), named.begin(), named.end());
  }
  archives = std::move(files);
  return true;
}

// The commands that clean up what they were making before they end at a request; the others
// leave nothing to clean up and end at once, as the system ends any program.
bool EndsCleanly(const ParsedArgs& parsed) {
  using Command = CommandLine::Command;
  const Command c = parsed.line.command;
  return parsed.run && (c == Command::kExtract || c == Command::kRepack || c == Command::kCreate);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  ParsedArgs parsed = ParseCommandLine(args);
  if (EndsCleanly(parsed)) {
    CatchEndRequests();
  } else {
    StopCatchingEndRequests();
  }
  if (!parsed.run) {
    PrintText(parsed.toStderr ? err : out, parsed.text);
    if (parsed.toStderr) return parsed.status;
  }
  int status = parsed.status;
  if (parsed.run) {
    CommandLine& line = parsed.line;
    // cat's names and every pattern are stored names, never files of this system; diff's
    // sources may be folders.
    if (line.command != CommandLine::Command::kCat && line.command != CommandLine::Command::kDiff &&
        !ExpandArchives(line.archives, err)) {
      return kExitProblem;
    }
    switch (line.command) {
      case CommandLine::Command::kList:
        status = List(line, out, err) ? kExitOk : kExitProblem;
        break;
      case CommandLine::Command::kExtract:
        status = Extract(line, out, err);
        break;
      case CommandLine::Command::kTest:
        status = Test(line, out, err) ? kExitOk : kExitProblem;
        break;
      case CommandLine::Command::kCat:
        status = Cat(line, out, err);
        break;
      case CommandLine::Command::kRepack:
        status = Repack(line, out, err);
        break;
      case CommandLine::Command::kCreate:
        status = Create(line, out, err);
        break;
      case CommandLine::Command::kDiff:
        status = Diff(line, out, err);
        break;
      case CommandLine::Command::kGrep:
        status = Grep(line, out, err);
        break;
      case CommandLine::Command::kAdd:
      case CommandLine::Command::kDelete:
      case CommandLine::Command::kRename:
        status = Edit(line, out, err);
        break;
    }
  }
  // What a script reads must have arrived whole, or the status says it did not.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    Print(err, "tamwick-cli: cannot write the output: %s\n", std::strerror(errno));
    if (status == kExitOk) status = kExitProblem;
  }
  return status;
}

}  // namespace tamwick::cli
