#include "archive/extract/extractor.h"

#include <algorithm>
#include <filesystem>

#include "archive/extract/extraction_loop.h"
#include "sysutils/display_text.h"
#include "sysutils/filesystem.h"
#include "sysutils/paths.h"
#include "sysutils/processors.h"

namespace tamwick {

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
  if (BaseNameOf(archivePath, absolute, base, target)) target.folder = TargetFolderOf(absolute);
  return target;
}

ArchiveTarget TargetForArchiveIn(const std::string& archivePath, const std::string& folder) {
  ArchiveTarget target;
  std::string absolute, base;
  if (!BaseNameOf(archivePath, absolute, base, target)) return target;
  target.folder = folder;
  if (target.folder.empty() || target.folder.back() != kHostRules.separator) {
    target.folder += kHostRules.separator;
  }
  target.folder += base;
  target.folder += kHostRules.separator;
  return target;
}

std::vector<std::string> OutcomeLines(const ExtractSummary& summary) {
  const auto files = [](std::int32_t n) { return n == 1 ? " file" : " files"; };
  std::vector<std::string> lines;
  switch (summary.outcome) {
    case ArchiveOutcome::kBadArchive:
      lines.push_back("Not extracted: " + DisplayText(summary.problem) + ".");
      return lines;
    case ArchiveOutcome::kStopped:
      lines.push_back("Stopped after " + std::to_string(summary.visited) + " of " +
                      std::to_string(summary.entries) + files(summary.entries) + ".");
      break;
    case ArchiveOutcome::kCancelled:
      lines.push_back("Cancelled at " + DisplayText(summary.endedAtPath) + ".");
      break;
    case ArchiveOutcome::kMalformed:
      lines.push_back(std::to_string(summary.written) + " of " + std::to_string(summary.entries) +
                      files(summary.entries) + " written before the directory broke off.");
      break;
    case ArchiveOutcome::kCompleted:
      break;
  }
  if (summary.kept > 0) {
    lines.push_back(std::to_string(summary.kept) + " existing" + files(summary.kept) + " kept.");
  }
  if (summary.duplicates > 0) {
    lines.push_back(summary.duplicates == 1 ? "1 entry repeats an earlier entry's name."
                                            : std::to_string(summary.duplicates) +
                                                  " entries repeat an earlier entry's name.");
  }
  if (const std::int32_t notWritten = summary.failed - summary.incomplete; notWritten > 0) {
    lines.push_back(std::to_string(notWritten) + files(notWritten) + " could not be written.");
  }
  if (summary.incomplete > 0) {
    lines.push_back(std::to_string(summary.incomplete) + files(summary.incomplete) +
                    " written incomplete: the archive holds only part of " +
                    (summary.incomplete == 1 ? "it." : "them."));
  }
  return lines;
}

std::string ArchiveStatusText(const std::string& archivePath, const std::string& targetDir) {
  return "Extracting " + DisplayText(archivePath) + " to " + DisplayText(targetDir);
}

namespace {

ExtractSummary RunExtraction(const std::string& archivePath, const std::string& targetDir,
                             ExtractHost& host, Disk& disk, EntrySelection* selection, int jobs) {
  ExtractSummary summary;
  jobs = std::clamp(jobs, 1, kMostJobs);
  try {
    summary = ArchiveExtraction(archivePath, targetDir, host, disk, selection, jobs).Run();
  } catch (...) {
    host.EndArchive();
    throw;
  }
  host.EndArchive();
  return summary;
}

}  // namespace

int DefaultJobs() {
  return std::clamp(UsableProcessors(), 1, 4);
}

ExtractSummary ExtractArchive(const std::string& archivePath, const std::string& targetDir,
                              ExtractHost& host, Disk& disk, int jobs) {
  return RunExtraction(archivePath, targetDir, host, disk, nullptr, jobs);
}

ExtractSummary ExtractArchive(const std::string& archivePath, const std::string& targetDir,
                              ExtractHost& host, EntrySelection& selection, Disk& disk, int jobs) {
  return RunExtraction(archivePath, targetDir, host, disk, &selection, jobs);
}

}  // namespace tamwick
