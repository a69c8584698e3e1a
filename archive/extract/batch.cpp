/*
 * Works through the archives one at a time: each gets a target folder, may have its entries
 * narrowed by the host, is extracted, and has its summary folded into one result. The extraction
 * reports to a wrapper around the host's own interface, which notes the first failure on the way.
 * Between the steps the host steers: it can pass an archive over, end the batch early or abandon
 * it. A refused or passed-over archive makes the result not ok, yet the next one is still tried.
 */
#include "archive/extract/batch.h"

#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"

namespace tamwick {
namespace {

// The front-end's host, as it is, but that the batch keeps the first failure for its result. Every
// call of ExtractHost is passed on: one that the interface gains must be passed on here too.
class FailureWatch : public ExtractHost {
 public:
  // Both are references, so the host and the string must outlive the watch; in RunBatch the string
  // is the result's own field.
  FailureWatch(ExtractHost& host, std::string& first) : host_(host), first_(first) {}
  void BeginArchive(const std::string& status) override { host_.BeginArchive(status); }
  void BadArchive(BadArchiveKind kind, const std::string& archivePath,
                  const std::string& problem) override {
    host_.BadArchive(kind, archivePath, problem);
  }
  void SetRange(std::int32_t entryCount, std::uint64_t total) override {
    host_.SetRange(entryCount, total);
  }
  void EntryStarted(const EntryInHand& entry) override { host_.EntryStarted(entry); }
  OverwriteAnswer AskOverwrite(const std::string& path, std::optional<FileTime> written) override {
    return host_.AskOverwrite(path, written);
  }
  void Failure(const ExtractFailure& failure) override {
    // An empty string means no failure so far, so later ones are passed on but not kept.
    if (first_.empty()) first_ = failure.LogLine();
    host_.Failure(failure);
  }
  bool EntryDone() override { return host_.EntryDone(); }
  bool Pulse() override { return host_.Pulse(); }
  void Progress(std::uint64_t done) override { host_.Progress(done); }
  void EndArchive() override { host_.EndArchive(); }
  void EntryWritten(const EntryInHand& entry, bool replaced) override {
    host_.EntryWritten(entry, replaced);
  }
  void EntryKept(const EntryInHand& entry) override { host_.EntryKept(entry); }
  void Note(const std::string& line) override { host_.Note(line); }

 private:
  ExtractHost& host_;
  std::string& first_;
};

}  // namespace

AfterArchive BatchHost::ArchiveFinished(const std::string&, const BatchResult& sofar) {
  for (const std::string& line : OutcomeLines(sofar.last)) Log(line);
  return AfterArchive::kNext;
}

ArchiveTarget TargetOf(const std::string& archive, TargetRule rule, const std::string& folder) {
  switch (rule) {
    case TargetRule::kBesideArchive:
      return TargetForArchive(archive);
    case TargetRule::kNamedInFolder:
      return TargetForArchiveIn(archive, folder);
    case TargetRule::kIntoFolder:
      break;
  }
  return ArchiveTarget{.folder = folder, .problem = {}};
}

bool Succeeded(const ExtractSummary& summary) {
  return summary.failed == 0 && summary.outcome != ArchiveOutcome::kBadArchive &&
         summary.outcome != ArchiveOutcome::kMalformed &&
         summary.outcome != ArchiveOutcome::kCancelled;
}

BatchResult RunBatch(const BatchRequest& request, BatchHost& host) {
  BatchResult result;
  Disk& disk = request.disk != nullptr ? *request.disk : HostDisk();
  // One watch serves the whole batch; a new one per archive would still share the string, which is
  // never cleared between archives.
  FailureWatch watch(host.Extraction(), result.firstFailure);
  for (std::size_t at = 0; at < request.archives.size(); ++at) {
    const std::string& archive = request.archives[at];
    if (host.EndsBefore(archive)) {
      result.abandoned = true;
      return result;
    }
    const ArchiveTarget target = TargetOf(archive, request.rule, request.folder);
    if (target.folder.empty()) {
      host.Refused(Fill(Tr("Refused: {1}: {2}"), {DisplayText(archive), target.problem}));
      // `last` and `at` keep describing the archive extracted before this one.
      result.ok = false;
      continue;
    }
    // Copied afresh for each archive, so a selection the host puts in for one does not carry over
    // to the next.
    EntrySelection* selection = request.selection;
    if (!host.SelectEntries(archive, selection)) {
      result.ok = false;
      continue;
    }
    host.Log(ArchiveStatusText(archive, target.folder));
    host.ArchiveStarting(archive, target.folder);
    result.last = ExtractSummary{};
    result.at = at;
    result.last =
        selection != nullptr
            ? ExtractArchive(archive, target.folder, watch, *selection, disk, request.jobs)
            : ExtractArchive(archive, target.folder, watch, disk, request.jobs);
    // Once false it stays false: a later success cannot hide an earlier failure.
    result.ok = Succeeded(result.last) && result.ok;
    if (result.last.written > 0) {
      // With kNamedInFolder and the folder "/out/", "/g/Data.rwd" unpacks below "/out/" in a
      // folder of its own, but "/out/" is what gets reported. An archive that writes nothing
      // leaves the earlier value standing.
      result.writtenFolder =
          request.rule == TargetRule::kNamedInFolder ? request.folder : target.folder;
    }
    const AfterArchive turn = host.ArchiveFinished(archive, result);
    if (turn == AfterArchive::kAbandon) {
      result.abandoned = true;
      return result;
    }
    // Leaves the loop only, so BatchEnding and the closing line still follow, unlike the return
    // for kAbandon above.
    if (turn == AfterArchive::kLast) break;
  }
  host.BatchEnding();
  host.Log(Tr("Done extracting files"));
  return result;
}

}  // namespace tamwick
