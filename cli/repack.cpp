/*
 * Turns a parsed command line into a request for the repacking engine, lets the engine report
 * through a printer, and turns its summary into an exit status. Each command builds its request
 * first, then refuses an output that already exists, and only then starts the engine, so a refusal
 * costs no work. CreatePatch makes the same engine call as Repack, with another original and two
 * flags set. A request to end reaches the engine through the printer's Stop, and Outcome reads the
 * same state again to choose the status.
 */
#include "cli/repack.h"

#include <string>

#include "archive/disk/folder_source.h"
#include "archive/repack/repacker.h"
#include "cli/commands.h"
#include "cli/platform.h"
#include "cli/reports.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"

namespace tamwick::cli {
namespace {

// Borrows both streams and closes neither, so they must outlive the printer.
class RepackPrinter : public RepackHost {
 public:
  RepackPrinter(bool verbose, std::FILE* out, std::FILE* err)
      : verbose_(verbose), out_(out), err_(err) {}

  void Line(RepackLine kind, const std::string& text) override {
    // Only entry lines depend on verbose_; every other kind is printed without it.
    if (kind == RepackLine::kEntry && !verbose_) return;
    Print(kind == RepackLine::kError ? err_ : out_, "%s\n", text.c_str());
  }
  bool Stop() override { return EndRequest() != 0; }

 private:
  bool verbose_;
  std::FILE* out_;
  std::FILE* err_;
};

// An existing NEW is replaced only with --force; ORIGINAL itself as NEW the engine refuses in its
// own words.
bool ExistingRefused(const CommandLine& line, const std::string& output, std::FILE* err) {
  // In place, the output is the original and must exist, so it counts as no conflict.
  if (line.force || line.inPlace || NothingAt(output)) return false;
  if (!line.original.empty()) {
    // Compares file identities, not spellings, so another path to the original also goes on to the
    // engine. known() comes first so that an original that could not be identified matches
    // nothing.
    const FileIdentity original = IdentityOfPath(line.original);
    if (original.known() && IdentityOfPath(output) == original) return false;
  }
  PrintText(err, ExistsLine(output));
  return true;
}

RepackRequest RequestOf(const CommandLine& line) {
  RepackRequest request;
  request.original = line.original;
  request.folder = line.folder;
  // In place, the original's path becomes the output path too, so later messages name the right
  // file.
  request.output = line.inPlace ? line.original : line.newArchive;
  request.inPlace = line.inPlace;
  request.add = line.add;
  request.replace = line.force;
  request.hardLinks = line.hardLinks;
  return request;
}

int Outcome(const RepackSummary& summary, const std::string& written, std::FILE* err) {
  // Success is tested first: an archive already written gives 0 even if a request to end came in
  // late.
  if (summary.written) return kExitOk;
  // This hint comes on top of the closing line; the status is still chosen below.
  if (summary.hardLinksRefused) {
    PrintText(err,
              std::string(
                  Tr("tamwick-cli: give --hard-links to read files that have more than one name")) +
                  "\n");
  }
  if (EndRequest() != 0) {
    Print(err, "%s\n", NothingWrittenLine(written, "Interrupted").c_str());
    // Signal 2, for example, gives 130.
    return 128 + EndRequest();
  }
  Print(err, "%s\n", NothingWrittenLine(written, "").c_str());
  return kExitProblem;
}

}  // namespace

int Repack(const CommandLine& line, std::FILE* out, std::FILE* err) {
  // Must come before the engine starts, so that Stop can see a request made during the work.
  CatchEndRequests();
  const RepackRequest request = RequestOf(line);
  if (ExistingRefused(line, request.output, err)) return kExitProblem;
  RepackPrinter printer(line.verbose, out, err);
  const RepackSummary summary = RepackArchive(request, printer);
  if (summary.written) {
    Print(out, "%s\n", RepackWrittenLine(summary, request.output).c_str());
  }
  return Outcome(summary, request.output, err);
}

// A patch archive is BASE repacked with only what the folder changes: the repacker's rules for
// what is changed and what BASE's records keep.
int CreatePatch(const CommandLine& line, std::FILE* out, std::FILE* err) {
  // Does not call CatchEndRequests itself: Create has done so before branching here.
  RepackRequest request = RequestOf(line);
  request.original = line.changedFrom;
  // Set whatever line.add says, so files found only in the folder go into the patch.
  request.add = true;
  request.patch = true;
  if (ExistingRefused(line, request.output, err)) return kExitProblem;
  RepackPrinter printer(line.verbose, out, err);
  const RepackSummary summary = RepackArchive(request, printer);
  if (summary.written) {
    // Counted fills {1} with the number that picks singular or plural, so the listed values start
    // at {2}, the path.
    PrintText(out, Counted("Wrote {2}: {1} entry ({3} changed, {4} added; {5} unchanged and {6} "
                           "removed left out)",
                           "Wrote {2}: {1} entries ({3} changed, {4} added; {5} unchanged and {6} "
                           "removed left out)",
                           static_cast<std::uint64_t>(summary.entries),
                           {DisplayText(request.output), std::to_string(summary.changed),
                            std::to_string(summary.added), std::to_string(summary.unchanged),
                            std::to_string(summary.removed)}) +
                       "\n");
  }
  return Outcome(summary, request.output, err);
}

int Create(const CommandLine& line, std::FILE* out, std::FILE* err) {
  CatchEndRequests();
  if (!line.changedFrom.empty()) return CreatePatch(line, out, err);
  RepackRequest request = RequestOf(line);
  // RequestOf copies line.original; clearing it leaves the folder as the only source.
  request.original.clear();
  if (ExistingRefused(line, request.output, err)) return kExitProblem;
  RepackPrinter printer(line.verbose, out, err);
  const RepackSummary summary = CreateArchive(request, printer);
  if (summary.written) {
    PrintText(out, WroteLine(line.newArchive, summary.entries));
  }
  return Outcome(summary, line.newArchive, err);
}

}  // namespace tamwick::cli
