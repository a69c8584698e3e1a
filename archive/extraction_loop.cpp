#include "archive/extraction_loop.h"

#include <algorithm>
#include <utility>

#include "archive/folder_source.h"
#include "archive/text.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick {
namespace {

// How often a name is looked at when it keeps being taken between the look and the moment the
// file would take it; then the file is reported as not written.
constexpr int kLookRounds = 3;

}  // namespace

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

// ---- the entry's file

std::span<const std::string_view> ArchiveExtraction::Folders() const {
  return std::span<const std::string_view>(levels_).first(levels_.size() - 1);
}

// `folders` below the target (those that hold the entry's file), entered on the target. False
// when it cannot be: the reason was told once for the first entry below it, and counts for every
// later one.
bool ArchiveExtraction::FolderReady(std::span<const std::string_view> folders) {
  if (root_ == Root::kUntried) {
    const FolderResult root = target_->OpenRoot();
    root_ = root.kind == FolderResult::Kind::kOk ? Root::kOpen : Root::kFailed;
    if (root_ == Root::kFailed) {
      Fail(ExtractFailure::Kind::kNotWritten, targetDir_, RootProblem(root.error));
      return false;
    }
  }
  if (root_ == Root::kFailed || failedFolders_.Under(folders)) {
    FailQuietly();
    return false;
  }
  const FolderResult entered = target_->EnterFolder(folders);
  if (entered.kind == FolderResult::Kind::kOk) {
    if (ahead_) ahead_->Entered(folders);
    return true;
  }
  const auto failed = folders.first(entered.level + 1);
  failedFolders_.Add(failed);
  JoinHostLevels(failed, below_);
  const std::string folder = targetDir_ + below_ + kHostRules.separator;
  if (entered.kind == FolderResult::Kind::kLink) {
    Fail(ExtractFailure::Kind::kRefusedName, folder,
         "a symbolic link inside the target folder is in the way; nothing below it is written");
  } else {
    Fail(ExtractFailure::Kind::kNotWritten, folder,
         "the folder cannot be made, so nothing below it is written: " +
             SystemErrorText(entered.error));
  }
  return false;
}

// Why the target folder cannot be made. Beside an archive whose name has no extension it would
// take the archive's own name, and the archive is in the way.
std::string ArchiveExtraction::RootProblem(SystemError error) const {
  const std::string name = ExtractFileName(archivePath_);
  const FileIdentity archive = IdentityOfPath(archivePath_);
  if (ChangeFileExt(name, "") == name && archive.known() &&
      IdentityOfPath(targetDir_.substr(0, targetDir_.size() - 1)) == archive) {
    return DisplayText(name) +
           " has no extension, so the folder to unpack it into would have its own name; use "
           "Extract to... or -o DIR to unpack it into another folder";
  }
  return "the target folder cannot be made, so no file of this archive is written: " +
         SystemErrorText(error);
}

// What is in the place of the entry's file; empty after reporting what stands in the way.
std::optional<FileProbe> ArchiveExtraction::LeafReady() {
  const FileProbe probe = target_->Probe(levels_.back());
  switch (probe.kind) {
    case FileProbe::Kind::kNothing:
    case FileProbe::Kind::kFile:
      return probe;
    case FileProbe::Kind::kLink:
      Fail(ExtractFailure::Kind::kRefusedName,
           "a symbolic link inside the target folder is in the way");
      return std::nullopt;
    case FileProbe::Kind::kFolder:
      Fail(ExtractFailure::Kind::kNotWritten, "a folder of that name is in the way");
      return std::nullopt;
    case FileProbe::Kind::kSpecial:
      Fail(ExtractFailure::Kind::kNotWritten, "something other than a file is in the way");
      return std::nullopt;
    case FileProbe::Kind::kFailed:
      break;
  }
  Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(probe.error));
  return std::nullopt;
}

// Most names an archive brings are free, so a small file is written as a new one straight away
// and its name is looked at only when it turns out to be taken: a system call less for every
// file. A larger file looks first, so that no long copy is made for a file the user then keeps,
// and so does every file after a name that was taken, as when an archive is unpacked again.
ArchiveExtraction::Step ArchiveExtraction::WriteEntry(const TgckEntry& entry) {
  if (!FolderReady(Folders())) return Finish();
  SystemError taken = 0;
  if (namesFree_ && HeldPart(entry, reader_.fileSize()).held < kLookFirstFrom) {
    const Attempt attempt = WriteIfFree(entry);
    if (attempt.step != Step::kLook) return attempt.step;
    taken = attempt.taken;
  }
  // A name taken between the look and the link is looked at again and ruled on as any other.
  for (int round = 0; round < kLookRounds; ++round) {
    const std::optional<FileProbe> probe = LeafReady();
    if (!probe) return Finish();
    namesFree_ = probe->kind == FileProbe::Kind::kNothing;
    if (RefuseCaseClash(*probe)) return Finish();
    const std::int32_t repeats = RepeatedEntry(*probe);
    switch (DecideOverwrite(*probe)) {
      case Decision::kSkip:
        return Skip(*probe, repeats);
      case Decision::kEnd:
        return Step::kEnd;
      case Decision::kWrite:
        break;
    }
    const Attempt attempt = Copy(entry, *probe, repeats);
    if (attempt.step != Step::kLook) return attempt.step;
    taken = attempt.taken;
  }
  Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(taken));
  return Finish();
}

// The entry as a new file without looking at its name first; kLook when the name is taken or
// the file cannot be made, which the careful way then looks into and tells.
ArchiveExtraction::Attempt ArchiveExtraction::WriteIfFree(const TgckEntry& entry) {
  OutputResult out = target_->CreateNew(levels_.back());
  if (!out.output) return {Step::kLook};
  return Deliver(entry, std::move(out.output), FileProbe{}, false, 0);
}

ArchiveExtraction::Attempt ArchiveExtraction::Copy(const TgckEntry& entry,
                                                   const FileProbe& existing,
                                                   std::int32_t repeats) {
  const std::string_view leaf = levels_.back();
  OutputResult out = existing.kind == FileProbe::Kind::kFile
                         ? target_->CreateReplacement(leaf, existing)
                         : target_->CreateNew(leaf);
  bool replacing = existing.kind == FileProbe::Kind::kFile;
  // Gone while the user was asked about it: it is written as a new file.
  if (!out.output && IsGone(out.error) && replacing) {
    out = target_->CreateNew(leaf);
    replacing = false;
  }
  if (!out.output) {
    Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(out.error));
    return {Finish()};
  }
  return Deliver(entry, std::move(out.output), existing, replacing, repeats);
}

// Copies the entry's bytes into `out` and puts it under its name, in place of `existing` when
// `replacing`. A name that turns out to be taken is not a failure but kLook: the output is
// dropped and the name looked at.
ArchiveExtraction::Attempt ArchiveExtraction::Deliver(const TgckEntry& entry,
                                                      std::unique_ptr<OutputFile> out,
                                                      const FileProbe& existing, bool replacing,
                                                      std::int32_t repeats) {
  const HeldBytes bytes = HeldPart(entry, reader_.fileSize());
  CopyResult copy;
  if (bytes.held > 0) copy = reader_.file().CopyTo(*out, bytes.start, bytes.held, *this);
  if (copy.abandoned) return {Step::kStop};  // the output is discarded with `out`
  if (copy.error != 0) {
    Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(copy.error));
    return {Finish()};
  }
  const FileIdentity identity = out->Identity();
  if (const SystemError err = target_->Commit(std::move(out)); err != 0) {
    if (IsTaken(err)) return {Step::kLook, err};
    Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(err));
    return {Finish()};
  }
  if (replacing) {
    clash_.Replaced(existing.identity);
    kept_.Remove(existing.identity);
  }
  clash_.Written(identity, clash_.FoldedPath(path_), entryPosition_);
  return {Written(bytes, replacing, repeats)};
}

// The entry in hand's file is in place: told, and an incomplete one told as such.
ArchiveExtraction::Step ArchiveExtraction::Written(const HeldBytes& bytes, bool replacing,
                                                   std::int32_t repeats) {
  host_.EntryWritten(inHand_, replacing);
  if (replacing && repeats > 0) {
    ++summary_.duplicates;
    TellRepeated(repeats, "the later replaced it");
  }
  if (bytes.Complete()) {
    ++summary_.written;
  } else {
    ++summary_.incomplete;
    Fail(ExtractFailure::Kind::kIncomplete, HeldText(bytes));
  }
  return Finish();
}

// The earlier entry whose file the entry in hand found under its very own path, written or kept
// by this run: the archive holds the name twice. Its directory index (the first entry of the
// path, when there are more), or 0. A path that another entry's spells in other letter case was
// ruled on before, as a clash, where the folder does not tell the two apart.
std::int32_t ArchiveExtraction::RepeatedEntry(const FileProbe& probe) {
  if (probe.kind != FileProbe::Kind::kFile) return 0;
  std::optional<std::int64_t> earlier = clash_.WrittenFor(probe.identity);
  if (!earlier) earlier = kept_.Find(probe.identity);
  if (!earlier) return 0;
  const std::optional<CaseClash::Earlier> at = clash_.EarlierAt(*earlier);
  if (!at || at->path != path_) return 0;
  const auto [first, added] = firstOfPath_.try_emplace(path_, 0);
  if (added) first->second = IndexAt(*earlier);
  return first->second;
}

// The directory index of the entry that begins at `entryPosition`, counted from 1 over all
// entries (a selection's too): from the positions of every entry, read the first time.
std::int32_t ArchiveExtraction::IndexAt(std::int64_t entryPosition) {
  if (entryPositions_.empty()) {
    TgckReader reader;
    TgckEntry entry;
    if (reader.Open(archivePath_, disk_) == OpenStatus::kOk) {
      while (reader.Next(entry)) {
        entryPositions_.push_back(static_cast<std::uint32_t>(reader.entryPosition()));
      }
    }
  }
  const auto at = std::lower_bound(entryPositions_.begin(), entryPositions_.end(),
                                   static_cast<std::uint32_t>(entryPosition));
  if (at == entryPositions_.end() || *at != entryPosition) return 0;
  return static_cast<std::int32_t>(at - entryPositions_.begin()) + 1;
}

void ArchiveExtraction::TellRepeated(std::int32_t repeats, const char* ruling) {
  std::string line = "Duplicate name: entry " + std::to_string(IndexAt(entryPosition_)) + " \"";
  AppendDisplayText(name_, line);
  line += "\" repeats entry " + std::to_string(repeats) + "; " + ruling + ".";
  host_.Note(line);
}

// True when the entry clashes with an earlier one in letter case, or its folder could not be
// entered again after the listing was read, and it was ruled on and reported.
bool ArchiveExtraction::RefuseCaseClash(const FileProbe& probe) {
  const CaseClash::Ruling ruling = clash_.Rule(probe, path_, levels_, *target_);
  if (ruling.foldersLeft && !FolderReady(Folders())) return true;
  if (!ruling.clash) return false;
  Fail(ExtractFailure::Kind::kRefusedName,
       "the same name as " + ruling.earlierPath +
           " except for letter case, which this folder does not tell apart");
  return true;
}

}  // namespace tamwick
