/*
 * Works out where an archive is unpacked, runs its extraction and words the result for a log. The
 * target functions share one check of the archive's name and return either a folder ending in the
 * separator or a problem, so a caller looks at the problem before extracting. Both ExtractArchive
 * overloads lead into RunExtraction, which bounds the worker count, lets ArchiveExtraction do the
 * work and closes the archive with the host. The ExtractSummary that comes back is what
 * OutcomeLines turns into sentences.
 */
#include "archive/extract/extractor.h"

#include <algorithm>
#include <filesystem>

#include "archive/extract/extraction_loop.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"
#include "sysutils/filesystem.h"
#include "sysutils/paths.h"
#include "sysutils/processors.h"

namespace tamwick {

// The switch has no default, so a kind added to the enum without a case here would be logged
// without a prefix.
std::string ExtractFailure::LogLine() const {
  const char* what = "";
  switch (kind) {
    case Kind::kRefusedName:
      what = "Refused: ";
      break;
    case Kind::kNotWritten:
      what = "Not written: ";
      break;
    case Kind::kIncomplete:
      what = "Incomplete: ";
      break;
    case Kind::kMalformed:
      what = "Malformed archive: ";
      break;
  }
  return what + DisplayText(path) + ": " + DisplayText(reason);
}

namespace {

// The archive's absolute path and its base name, or the problem that leaves it without a target.
bool BaseNameOf(const std::string& archivePath, std::string& absolute, std::string& base,
                ArchiveTarget& target) {
  std::error_code error;
  absolute = AbsoluteOf(archivePath, error);
  if (error) {
    target.problem = "its folder cannot be found: " + error.message();
    return false;
  }
  base = ChangeFileExt(ExtractFileName(absolute), "");
  // Only the last extension is cut, so "..rwd" leaves "." and "...rwd" leaves "..". As folder
  // names these would mean the archive's own folder or its parent rather than a new folder.
  if (base.empty() || base == "." || base == "..") {
    target.problem = "its name leaves no folder name to unpack it into";
    return false;
  }
  return true;
}

}  // namespace

ArchiveTarget TargetForArchive(const std::string& archivePath) {
  ArchiveTarget target;
  std::string absolute, base;
  // The base name serves only as a check here; the folder comes from the absolute path.
  if (BaseNameOf(archivePath, absolute, base, target)) target.folder = TargetFolderOf(absolute);
  return target;
}

ArchiveTarget TargetForArchiveIn(const std::string& archivePath, const std::string& folder) {
  ArchiveTarget target;
  std::string absolute, base;
  if (!BaseNameOf(archivePath, absolute, base, target)) return target;
  target.folder = folder;
  // The empty test must come first, since back() on an empty string is undefined. With Data.rwd,
  // both "/out" and "/out/" give "/out/Data/".
  if (target.folder.empty() || target.folder.back() != kHostRules.separator) {
    target.folder += kHostRules.separator;
  }
  target.folder += base;
  target.folder += kHostRules.separator;
  return target;
}

std::vector<std::string> OutcomeLines(const ExtractSummary& summary) {
  const auto count = [](std::int32_t n) { return static_cast<std::uint64_t>(n); };
  std::vector<std::string> lines;
  switch (summary.outcome) {
    case ArchiveOutcome::kBadArchive:
      lines.push_back(Fill(Tr("Not extracted: {1}."), {DisplayText(summary.problem)}));
      // Nothing was extracted, so the counts below have nothing to add.
      return lines;
    case ArchiveOutcome::kStopped:
      // The total picks singular or plural and fills {1}, while the visited count fills {2}: 3
      // visited of 10 entries reads "Stopped after 3 of 10 files."
      lines.push_back(Counted("Stopped after {2} of {1} file.", "Stopped after {2} of {1} files.",
                              count(summary.entries), {std::to_string(summary.visited)}));
      break;
    case ArchiveOutcome::kCancelled:
      lines.push_back(Fill(Tr("Cancelled at {1}."), {DisplayText(summary.endedAtPath)}));
      break;
    case ArchiveOutcome::kMalformed:
      lines.push_back(Counted("{2} of {1} file written before the directory broke off.",
                              "{2} of {1} files written before the directory broke off.",
                              count(summary.entries), {std::to_string(summary.written)}));
      break;
    case ArchiveOutcome::kCompleted:
      break;
  }
  if (summary.kept > 0) {
    lines.push_back(
        Counted("{1} existing file kept.", "{1} existing files kept.", count(summary.kept)));
  }
  if (summary.duplicates > 0) {
    lines.push_back(Counted("{1} entry repeats an earlier entry's name.",
                            "{1} entries repeat an earlier entry's name.",
                            count(summary.duplicates)));
  }
  // Incomplete files are counted in `failed` too, so they are taken out here and told on their own
  // line below: 5 failed with 2 incomplete gives 3 not written.
  if (const std::int32_t notWritten = summary.failed - summary.incomplete; notWritten > 0) {
    lines.push_back(Counted("{1} file could not be written.", "{1} files could not be written.",
                            count(notWritten)));
  }
  if (summary.incomplete > 0) {
    lines.push_back(Counted("{1} file written incomplete: the archive holds only part of it.",
                            "{1} files written incomplete: the archive holds only part of them.",
                            count(summary.incomplete)));
  }
  return lines;
}

std::string ArchiveStatusText(const std::string& archivePath, const std::string& targetDir) {
  return Fill(Tr("Extracting {1} to {2}"), {DisplayText(archivePath), DisplayText(targetDir)});
}

namespace {

ExtractSummary RunExtraction(const std::string& archivePath, const std::string& targetDir,
                             ExtractHost& host, Disk& disk, EntrySelection* selection, int jobs) {
  ExtractSummary summary;
  // Zero or a negative count becomes 1, and 100 becomes kMostJobs.
  jobs = std::clamp(jobs, 1, kMostJobs);
  try {
    // The extraction is a temporary, destroyed when this statement ends or unwinds, so it is gone
    // before EndArchive is called on either path.
    summary = ArchiveExtraction(archivePath, targetDir, host, disk, selection, jobs).Run();
  } catch (...) {
    host.EndArchive();
    throw;
  }
  // Kept outside the try block, so that an exception thrown by this call cannot lead to a second
  // EndArchive.
  host.EndArchive();
  return summary;
}

}  // namespace

// Measured with bench/run --cores on a machine of 15 processors: -j 8 on 8 cores beat -j 4 on 4
// on files grouped by folder and matched it on files in alternating folders; more were not
// measured.
constexpr int kMostDefaultJobs = 8;

int DefaultJobs() {
  // 4 usable processors give 4 jobs and 15 give 8; the lower bound keeps the result at 1 or more.
  return std::clamp(UsableProcessors(), 1, kMostDefaultJobs);
}

ExtractSummary ExtractArchive(const std::string& archivePath, const std::string& targetDir,
                              ExtractHost& host, Disk& disk, int jobs) {
  // A null selection stands for every entry.
  return RunExtraction(archivePath, targetDir, host, disk, nullptr, jobs);
}

ExtractSummary ExtractArchive(const std::string& archivePath, const std::string& targetDir,
                              ExtractHost& host, EntrySelection& selection, Disk& disk, int jobs) {
  return RunExtraction(archivePath, targetDir, host, disk, &selection, jobs);
}

}  // namespace tamwick
