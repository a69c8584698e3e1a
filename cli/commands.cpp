#include "cli/commands.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "archive/check/archive_check.h"
#include "archive/extract/batch.h"
#include "archive/extract/extractor.h"
#include "archive/tgck/entry_name.h"
#include "archive/tgck/entry_pattern.h"
#include "archive/tgck/tgck_reader.h"
#include "cli/command_line.h"
#include "cli/diff.h"
#include "cli/edit.h"
#include "cli/grep.h"
#include "cli/listing.h"
#include "cli/platform.h"
#include "cli/repack.h"
#include "cli/reports.h"
#include "cli/terminal_host.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick::cli {
namespace {

std::string CannotWriteLine(int error) {
  return Fill(Tr("tamwick-cli: cannot write the output: {1}"), {std::strerror(error)}) + "\n";
}

// Checks one archive without writing; true when nothing is wrong with it. A name that unpacks
// elsewhere than it reads is told too, though it is no problem.
bool TestArchive(const std::string& path, bool caseInsensitive, std::FILE* out, std::FILE* err) {
  const ArchiveCheck check = CheckArchive(path, caseInsensitive);
  const std::string shown = DisplayText(path);
  for (const CheckLine& line : CheckReport(check)) {
    Print(line.problem ? err : out, "%s: %s\n", shown.c_str(), line.text.c_str());
  }
  if (check.Whole()) Print(out, "%s: %s\n", shown.c_str(), CheckVerdict(check).c_str());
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

// The command line's side of a batch: the log and the outcome on the terminal, a refused archive
// on stderr; an end request ends the batch with the archive in hand.
class TerminalBatch : public BatchHost {
 public:
  TerminalBatch(TerminalHost& host, const CommandLine& line, const PatternSelection& selection,
                std::FILE* err)
      : host_(host), line_(line), selection_(selection), err_(err) {}
  ExtractHost& Extraction() override { return host_; }
  void Log(const std::string& line) override { host_.Log(line); }
  void Refused(const std::string& line) override { Print(err_, "%s\n", line.c_str()); }
  // A request that came before an archive was begun (as the program started, or between two
  // archives) ends the run as one during it does, with nothing begun.
  bool EndsBefore(const std::string&) override {
    if (EndRequest() == 0) return false;
    PrintText(err_, std::string(Tr("Interrupted.")) + "\n");
    return true;
  }
  // With --changed-from, each archive's own entries: those that differ from the older archive's.
  bool SelectEntries(const std::string& archive, EntrySelection*& selection) override {
    if (line_.changedFrom.empty()) return true;
    changed_ = ChangedFrom(line_, archive, err_);
    selection = changed_.get();
    return changed_ != nullptr;
  }
  void ArchiveStarting(const std::string& archive, const std::string& target) override {
    host_.SetTarget(target);
    host_.SetArchive(archive);
  }
  AfterArchive ArchiveFinished(const std::string&, const BatchResult& sofar) override {
    host_.ReportOutcome(sofar.last, EndRequest() != 0);
    if (EndRequest() != 0) return AfterArchive::kAbandon;
    if (sofar.last.outcome == ArchiveOutcome::kBadArchive) {
      HintAtInclude(line_.archives, sofar.at, err_);
    }
    return AfterArchive::kNext;
  }
  void BatchEnding() override { unmatched_ = !ReportUnmatched(selection_, err_); }
  bool unmatched() const { return unmatched_; }

 private:
  TerminalHost& host_;
  const CommandLine& line_;
  const PatternSelection& selection_;
  std::FILE* err_;
  std::unique_ptr<EntrySelection> changed_;
  bool unmatched_ = false;
};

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

  // Without a pattern the engine takes its plain path, which asks nothing of any entry.
  PatternSelection selection(line.includes, line.excludes);
  BatchRequest request;
  request.archives = line.archives;
  if (!line.outDir.empty()) {
    request.rule = TargetRule::kIntoFolder;
    request.folder = OutputFolderOf(line.outDir);
  }
  if (!line.includes.empty() || !line.excludes.empty()) request.selection = &selection;
  if (line.jobs > 0) request.jobs = line.jobs;
  TerminalBatch batch(host, line, selection, err);
  const BatchResult result = RunBatch(request, batch);
  if (result.abandoned) return 128 + EndRequest();
  return result.ok && !batch.unmatched() ? kExitOk : kExitProblem;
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
        PrintText(err, CannotWriteLine(output.error()));
        return kExitProblem;
      }
      if (copy.error != 0) {
        ReportEntry(err, path, reader.index(), name,
                    Fill(Tr("cannot be read: {1}"), {SystemErrorText(copy.error)}));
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
    PrintText(
        err, Fill(Tr("{1}: malformed archive: {2}"), {DisplayText(path), reader.problem()}) + "\n");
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
      PrintText(err, Fill(Tr("tamwick-cli: {1}: no file matches"), {DisplayText(argument)}) + "\n");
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

// The language --lang asks for, anywhere before "--", taken out of the arguments so that it
// applies to everything the parse says too; the language in force before is back at the end.
class LanguageOption {
 public:
  LanguageOption(std::vector<std::string>& args, std::FILE* err) : before_(SelectedLanguage()) {
    std::optional<std::string> code;
    for (std::size_t i = 0; i < args.size() && args[i] != "--";) {
      if (args[i].rfind("--lang=", 0) == 0) {
        code = args[i].substr(7);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (args[i] == "--lang" && i + 1 < args.size()) {
        code = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      } else {
        ++i;
      }
    }
    if (code && !SelectLanguage(*code))
      PrintText(err, Fill(Tr("tamwick-cli: no messages in \"{1}\"; they stay in English"),
                          {DisplayText(*code)}) +
                         "\n");
  }
  ~LanguageOption() { SelectLanguage(before_.empty() ? "C" : before_); }

 private:
  std::string before_;
};

}  // namespace

int RunCli(std::vector<std::string> args, std::FILE* out, std::FILE* err) {
  const LanguageOption language(args, err);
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
    PrintText(err, CannotWriteLine(errno));
    if (status == kExitOk) status = kExitProblem;
  }
  return status;
}

}  // namespace tamwick::cli
