#include "archive/extract/extraction_loop.h"

#include <algorithm>
#include <utility>

#include "archive/tgck/text.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick {
ArchiveExtraction::ArchiveExtraction(const std::string& archivePath, const std::string& targetDir,
                                     ExtractHost& host, Disk& disk, EntrySelection* selection,
                                     int jobs)
    : archivePath_(archivePath),
      targetDir_(targetDir),
      host_(host),
      disk_(disk),
      selection_(selection),
      jobs_(jobs),
      clash_(targetDir, reader_) {}

void ArchiveExtraction::Fail(ExtractFailure::Kind kind, const std::string& path,
                             std::string reason) {
  ++summary_.failed;
  ++summary_.failures;
  host_.Failure(ExtractFailure{kind, path, std::move(reason)});
}

void ArchiveExtraction::Fail(ExtractFailure::Kind kind, std::string reason) {
  Fail(kind, path_, std::move(reason));
}

bool ArchiveExtraction::OpenArchive() {
  const OpenStatus status = reader_.Open(archivePath_, disk_);
  if (status == OpenStatus::kOk) return true;
  static constexpr std::pair<OpenStatus, BadArchiveKind> kKinds[] = {
      {OpenStatus::kCannotOpen, BadArchiveKind::kCannotOpen},
      {OpenStatus::kBadMagic, BadArchiveKind::kBadMagic},
      {OpenStatus::kMalformed, BadArchiveKind::kMalformed},
  };
  for (const auto& [open, bad] : kKinds) {
    if (open == status) host_.BadArchive(bad, archivePath_, reader_.problem());
  }
  summary_.outcome = ArchiveOutcome::kBadArchive;
  summary_.problem = reader_.problem();
  return false;
}

ExtractSummary ArchiveExtraction::Run() {
  host_.BeginArchive(ArchiveStatusText(archivePath_, targetDir_));
  if (!OpenArchive()) return summary_;
  if (selection_ != nullptr) reader_.file().SetReadAhead(false);
  const Measure measure = MeasureEntries();
  summary_.entries = selection_ == nullptr ? reader_.entryCount() : measure.entries;
  host_.SetRange(summary_.entries, measure.units);
  target_ = disk_.OpenTarget(targetDir_);

  if (jobs_ > 1)
    ahead_ = std::make_unique<RunAhead>(targetDir_, reader_, *target_, selection_, jobs_);
  if (ahead_ && !ahead_->Working()) ahead_.reset();
  if (ahead_) {
    if (!RunWithWorkers()) return summary_;
  } else {
    TgckEntry entry;
    while (reader_.NextSelected(entry, name_, selection_)) {
      ++summary_.visited;
      entryPosition_ = reader_.entryPosition();
      const Step step = VisitEntry(entry);
      if (step != Step::kNext) return Ended(step);
    }
  }
  if (reader_.index() < reader_.entryCount()) DirectoryBroke();
  return summary_;
}

ExtractSummary ArchiveExtraction::Ended(Step step) {
  summary_.outcome = step == Step::kStop ? ArchiveOutcome::kStopped : ArchiveOutcome::kCancelled;
  summary_.endedAt = summary_.visited;
  summary_.endedAtPath = path_;
  TakeBack(false);
  return summary_;
}

// The directory cannot be read on: before its first entry the archive is unusable, later the
// entries read so far stand.
void ArchiveExtraction::DirectoryBroke() {
  summary_.problem = reader_.problem();
  if (reader_.index() == 0) {
    host_.BadArchive(BadArchiveKind::kMalformed, archivePath_, reader_.problem());
    summary_.outcome = ArchiveOutcome::kBadArchive;
  } else {
    ++summary_.failures;
    host_.Failure(
        ExtractFailure{ExtractFailure::Kind::kMalformed, archivePath_, reader_.problem()});
    summary_.outcome = ArchiveOutcome::kMalformed;
  }
}

// The entries to be visited and their progress units, from a reader of the archive's own, before
// any is visited, so that the progress range is theirs. A directory that breaks off counts what it
// holds before the break; the visiting pass reports the break.
ArchiveExtraction::Measure ArchiveExtraction::MeasureEntries() {
  Measure measure;
  TgckReader counter;
  if (counter.Open(archivePath_, disk_) != OpenStatus::kOk) return measure;
  TgckEntry entry;
  while (counter.NextSelected(entry, name_, selection_)) {
    ++measure.entries;
    measure.units += kEntryUnits + HeldPart(entry, counter.fileSize()).held;
  }
  return measure;
}

// ---- with workers

// Reads and decides ahead of the files the workers make, and tells the host what became of each
// entry in directory order. False when the archive ended early (Stop or Cancel).
bool ArchiveExtraction::RunWithWorkers() {
  try {
    return DecideAll();
  } catch (...) {
    // A host that throws ends the archive where one thread would have ended it.
    TakeBack(false);
    throw;
  }
}

bool ArchiveExtraction::DecideAll() {
  for (;;) {
    std::unique_ptr<EntryAhead> ahead = ahead_->Next();
    const bool read = ahead != nullptr;
    const Step step = read ? Decide(std::move(ahead)) : Collect(true);
    if (step != Step::kNext) {
      Ended(step);
      return false;
    }
    if (!read && ahead_->Waiting() == 0) return true;
  }
}

// A small new file goes to a worker; any other entry waits for those before it to be over and is
// then handled here, as with one thread.
ArchiveExtraction::Step ArchiveExtraction::Decide(std::unique_ptr<EntryAhead> ahead) {
  if (!HandOut(*ahead)) return DecideHere(std::move(ahead));
  ahead_->Queue(std::move(ahead));
  return Collect(false);
}

// Whether nothing about the entry needs a look or a question before its file is made; then the
// scheduler hands it to a worker. A path that this run wrote, or hands out, in any letter case is
// the one thread's to rule on, after the entries before it: on a folder that does not tell letter
// case apart the two are one name, and which entry gets it must not be left to the workers' race.
bool ArchiveExtraction::HandOut(EntryAhead& ahead) {
  const HeldBytes bytes = HeldPart(ahead.entry, reader_.fileSize());
  if (!namesFree_ || !ahead_->Lends() || bytes.held >= kLookFirstFrom || root_ != Root::kOpen) {
    return false;
  }
  if (SplitEntryName(ahead.name, aheadLevels_) != NameVerdict::kOk) return false;
  JoinHostLevels(aheadLevels_, below_);
  ahead.foldedPath = clash_.FoldedBelow(below_);
  // A candidate only, as other paths may share the hash: then the entry is merely not handed out.
  if (clash_.MayHaveWritten(ahead.foldedPath) || ahead_->FoldsAhead(ahead.foldedPath)) {
    return false;
  }
  return ahead_->HandOut(ahead, aheadLevels_, failedFolders_);
}

ArchiveExtraction::Step ArchiveExtraction::DecideHere(std::unique_ptr<EntryAhead> ahead) {
  const std::size_t waiting = ahead_->Waiting();
  if (const Step step = Collect(true); step != Step::kNext) return step;
  // Entries before it were taken back, to be decided again: it follows them.
  if (const std::size_t taken = ahead_->Waiting() - waiting; taken > 0) {
    ahead_->Requeue(std::move(ahead), taken);
    return Step::kNext;
  }
  if (MakeFolderOf(*ahead) && HandOut(*ahead)) {
    ahead_->Queue(std::move(ahead));
    return Collect(false);
  }
  Load(*ahead);
  return Handle(ahead->entry, Prepare(ahead->entry));
}

// With nothing ahead, the folder of a small file is made now, as one thread makes it at this
// entry, so that the file can go to a worker. False when anything about it is for the one-thread
// way to tell (which tries again what failed here, and reports it).
bool ArchiveExtraction::MakeFolderOf(const EntryAhead& ahead) {
  if (!namesFree_ || HeldPart(ahead.entry, reader_.fileSize()).held >= kLookFirstFrom) return false;
  if (SplitEntryName(ahead.name, aheadLevels_) != NameVerdict::kOk) return false;
  if (root_ == Root::kUntried && target_->OpenRoot().kind == FolderResult::Kind::kOk) {
    root_ = Root::kOpen;
  }
  const auto folders =
      std::span<const std::string_view>(aheadLevels_).first(aheadLevels_.size() - 1);
  if (root_ != Root::kOpen || failedFolders_.Under(folders)) return false;
  if (target_->EnterFolder(folders).kind != FolderResult::Kind::kOk) return false;
  ahead_->Entered(folders);
  return true;
}

// Tells what became of the entries at the head of those ahead, in directory order: of all of
// them, or of those whose files are done, waiting only while too many are ahead.
ArchiveExtraction::Step ArchiveExtraction::Collect(bool all) {
  while (std::unique_ptr<EntryAhead> ahead = ahead_->Over(all)) {
    if (const Step step = Retire(std::move(ahead)); step != Step::kNext) return step;
  }
  return Step::kNext;
}

// A worker's file, told as one thread tells it. A file handed back is made here the one-thread
// way, once the entries after it are taken back: they are decided again after it.
ArchiveExtraction::Step ArchiveExtraction::Retire(std::unique_ptr<EntryAhead> ahead) {
  Load(*ahead);
  Prepare(ahead->entry);
  FileJob& job = ahead->job;
  const bool handedBack =
      job.result != FileJob::Result::kCommitted && job.result != FileJob::Result::kFailed;
  ahead_->Pace(handedBack && IsOutOfHandles(job.error));
  if (handedBack) TakeBack(true);
  try {
    host_.EntryStarted(inHand_);
  } catch (...) {
    // One thread would not have made the file, nor its folder, yet.
    TakeBack(false);
    Tell(ahead_->Undo(*ahead));
    throw;
  }
  if (handedBack) return WriteEntry(ahead->entry);
  if (job.result == FileJob::Result::kFailed) {
    Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(job.error));
    return Finish();
  }
  clash_.Written(job.identity, ahead->foldedPath, entryPosition_);
  return Written(HeldPart(ahead->entry, reader_.fileSize()), false, 0);
}

// The entry decided ahead, as the entry in hand.
void ArchiveExtraction::Load(const EntryAhead& ahead) {
  name_ = ahead.name;
  entryPosition_ = ahead.position;
  summary_.visited = ahead.index;
  entryStart_ = ahead.start;
  entryEnd_ = ahead.end;
}

// The entries ahead of the one in hand are taken back, so that the target is as one thread
// leaves it at this entry. With `again` they are to be decided again, after it.
void ArchiveExtraction::TakeBack(bool again) {
  if (ahead_) Tell(ahead_->TakeBack(again, summary_.visited, entryEnd_));
}

void ArchiveExtraction::Tell(const std::vector<LeftBehind>& left) {
  for (const LeftBehind& file : left) {
    ++summary_.failures;
    host_.Failure(ExtractFailure{
        ExtractFailure::Kind::kNotWritten, file.path,
        "taken back, but another program's file had taken the name meanwhile and the name "
        "could not be given back to it, so that file is left as " +
            file.under});
  }
}

// ---- every entry

ArchiveExtraction::Step ArchiveExtraction::VisitEntry(const TgckEntry& entry) {
  entryStart_ = entryEnd_ + kEntryUnits;
  entryEnd_ = entryStart_ + HeldPart(entry, reader_.fileSize()).held;
  return Handle(entry, Prepare(entry));
}

// The entry in hand's target path and status, from its name.
NameVerdict ArchiveExtraction::Prepare(const TgckEntry& entry) {
  const NameVerdict verdict = SplitEntryName(name_, levels_);

  const bool folderEntry = verdict == NameVerdict::kFolder;
  path_ = targetDir_;
  if (verdict == NameVerdict::kOk || folderEntry) {
    JoinHostLevels(levels_, below_);
    path_ += below_;
    if (folderEntry) path_ += kHostRules.separator;
  } else {
    // Shown as given, but in the host's separators, like every other path of the log.
    path_ += ToRuleSeparators(name_);
  }
  status_.assign("Extracting ");
  AppendDisplayText(path_, status_);
  status_ += " ...";
  inHand_ = EntryInHand{status_, path_, name_, summary_.visited, entry.dataSize, entryStart_};
  return verdict;
}

ArchiveExtraction::Step ArchiveExtraction::Handle(const TgckEntry& entry, NameVerdict verdict) {
  host_.EntryStarted(inHand_);
  // A folder entry makes its folder, and counts neither as written nor as failed.
  if (verdict == NameVerdict::kFolder) {
    FolderReady(levels_);
    return Finish();
  }
  if (verdict != NameVerdict::kOk) {
    Fail(ExtractFailure::Kind::kRefusedName, RefusalReason(verdict));
    return Finish();
  }
  return WriteEntry(entry);
}

// After an entry that went to be written, whether it was or not: pending messages run and the
// stop flag is read.
ArchiveExtraction::Step ArchiveExtraction::Finish() {
  host_.Progress(entryEnd_);
  return host_.EntryDone() ? Step::kStop : Step::kNext;
}

// A skipped entry lets no messages run, but a front-end that was asked to stop is heard.
ArchiveExtraction::Step ArchiveExtraction::Skip(const FileProbe& probe, std::int32_t repeats) {
  if (repeats > 0) {
    ++summary_.duplicates;
    TellRepeated(repeats, "the first was kept");
  } else {
    ++summary_.kept;
    kept_.Add(probe.identity, 0, entryPosition_);  // looked up by identity alone
  }
  host_.EntryKept(inHand_);
  host_.Progress(entryEnd_);
  return host_.Pulse() ? Step::kStop : Step::kNext;
}

// The answers are a table; whatever else a front-end answers ends the archive unwritten.
ArchiveExtraction::Decision ArchiveExtraction::DecideOverwrite(const FileProbe& probe) {
  if (!confirmReplace_ || probe.kind != FileProbe::Kind::kFile) return Decision::kWrite;
  if (skipExisting_) return Decision::kSkip;
  switch (host_.AskOverwrite(path_, probe.written)) {
    case OverwriteAnswer::kYes:
      return Decision::kWrite;
    case OverwriteAnswer::kYesToAll:
      confirmReplace_ = false;
      return Decision::kWrite;
    case OverwriteAnswer::kNo:
      return Decision::kSkip;
    case OverwriteAnswer::kNoToAll:
      skipExisting_ = true;
      return Decision::kSkip;
    case OverwriteAnswer::kCancel:
    default:
      return Decision::kEnd;
  }
}

}  // namespace tamwick
