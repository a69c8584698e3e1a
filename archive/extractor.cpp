#include "archive/extractor.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/entry_name.h"
#include "archive/folder_source.h"
#include "archive/text.h"
#include "archive/tgck_reader.h"
#include "archive/write_pool.h"
#include "archive/written_files.h"
#include "sysutils/case_fold.h"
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

// Folder levels below the target as one path: the key by which failed folders are remembered.
void JoinLevels(std::span<const std::string_view> levels, std::string& out) {
  tamwick::JoinLevels(levels, kHostRules.separator, out);
}

// Files from this size on have their names looked at before their bytes are written.
constexpr std::uint64_t kLookFirstFrom = 1 << 20;
// How often a name is looked at when it keeps being taken between the look and the moment the
// file would take it; then the file is reported as not written.
constexpr int kLookRounds = 3;
// How far the deciding thread may run ahead of the files it has handed to the workers: entries,
// and bytes held in memory for them.
constexpr std::size_t kMostAhead = 128;
constexpr std::uint64_t kMostAheadBytes = 4 << 20;

// An entry's bytes gathered in memory, for a worker to write.
class BufferOutput : public OutputFile {
 public:
  explicit BufferOutput(std::vector<char>& bytes) : bytes_(bytes) {}
  SystemError Write(const char* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
    return 0;
  }

 private:
  std::vector<char>& bytes_;
};

// An entry read from the directory and not yet over: with workers, the deciding thread reads and
// decides ahead, and the entries are over (their outcome told to the host) in directory order.
struct EntryAhead {
  TgckEntry entry;
  std::string name;
  std::int64_t position = 0;  // where the entry begins in the archive
  std::int32_t index = 0;     // counted from 1 over the entries visited
  std::uint64_t start = 0;    // progress units, as entryStart_ and entryEnd_
  std::uint64_t end = 0;
  std::size_t madeFolders = 0;   // the deepest levels of its folder, made for it ahead
  std::uint64_t foldedPath = 0;  // the hash of its path below the target, letter case folded
  FileJob job;
};

class ArchiveExtraction : public CopyWatch {
 public:
  ArchiveExtraction(const std::string& archivePath, const std::string& targetDir, ExtractHost& host,
                    Disk& disk, EntrySelection* selection, int jobs)
      : archivePath_(archivePath),
        targetDir_(targetDir),
        host_(host),
        disk_(disk),
        selection_(selection),
        jobs_(jobs) {}

  ExtractSummary Run();
  bool Abandon(std::uint64_t copied) override {
    host_.Progress(entryStart_ + copied);
    return host_.Pulse();
  }

 private:
  enum class Decision { kWrite, kSkip, kEnd };
  // kLook: the file's name was taken before the file could take it; nothing is reported yet,
  // and the name is to be looked at again.
  enum class Step { kNext, kStop, kEnd, kLook };

  bool OpenArchive();
  struct Measure {
    std::int32_t entries = 0;
    std::uint64_t units = 0;
  };
  Measure MeasureEntries();
  void DirectoryBroke();
  ExtractSummary Ended(Step step);
  Step VisitEntry(const TgckEntry& entry);
  NameVerdict Prepare(const TgckEntry& entry);
  Step Handle(const TgckEntry& entry, NameVerdict verdict);

  // With workers.
  bool RunAhead();
  bool DecideAll();
  std::unique_ptr<EntryAhead> ReadAhead();
  Step Decide(std::unique_ptr<EntryAhead> ahead);
  bool HandOut(EntryAhead& ahead);
  bool FoldsLikeEarlier(std::uint64_t foldedPath) const;
  bool EnterAhead(EntryAhead& ahead, std::span<const std::string_view> folders);
  void RemoveFolders(std::span<const std::string_view> folders, std::size_t made);
  void RemoveFoldersOf(EntryAhead& ahead);
  void Undo(EntryAhead& ahead);
  Step DecideHere(std::unique_ptr<EntryAhead> ahead);
  bool MakeFolderOf(const EntryAhead& ahead);
  Step Collect(bool all);
  Step Retire(std::unique_ptr<EntryAhead> ahead);
  void PaceAhead(bool outOfHandles);
  void Load(const EntryAhead& ahead);
  void TakeBack(bool again);
  void TellLeftBehind();
  Step WriteEntry(const TgckEntry& entry);
  Step WriteIfFree(const TgckEntry& entry);
  Step Copy(const TgckEntry& entry, const FileProbe& existing);
  Step Deliver(const TgckEntry& entry, std::unique_ptr<OutputFile> out, const FileProbe& existing,
               bool replacing);
  Step Written(const HeldBytes& bytes, bool replacing);
  Step Finish();
  Step Skip(const FileProbe& probe);
  std::int32_t RepeatedEntry(const FileProbe& probe);
  std::int32_t IndexAt(std::int64_t entryPosition);
  void TellRepeated(const char* ruling);
  Decision DecideOverwrite(const FileProbe& probe);
  bool FolderReady(std::span<const std::string_view> folders);
  std::string RootProblem(SystemError error) const;
  bool UnderFailedFolder(std::span<const std::string_view> folders);
  bool LeafReady(FileProbe& probe);
  bool RefuseCaseClash(const FileProbe& probe);
  bool FoldedLikeEarlier();
  bool OwnSpellingListed();
  bool EarlierPath(std::int64_t entryPosition);
  std::uint64_t FoldedPath(std::string_view path, std::string& folded) const;
  static std::uint64_t FoldedBelow(std::string_view below, std::string& folded);
  void Fail(ExtractFailure::Kind kind, std::string reason);
  void Fail(ExtractFailure::Kind kind, const std::string& path, std::string reason);
  void FailQuietly() { ++summary_.failed; }

  const std::string& archivePath_;
  const std::string& targetDir_;
  ExtractHost& host_;
  Disk& disk_;
  EntrySelection* const selection_;  // null: every entry
  const int jobs_;
  ExtractSummary summary_;
  TgckReader reader_;
  std::unique_ptr<TargetFolder> target_;

  // Overwrite policy state; it lasts for this archive only.
  bool confirmReplace_ = true;
  bool skipExisting_ = false;
  // Whether the last name looked at was free: while names are, small files are written
  // without looking first.
  bool namesFree_ = true;

  // Folders that could not be made: the entries below them are not tried again, and the one
  // line that told why stands for all of them.
  enum class Root { kUntried, kOpen, kFailed };
  Root root_ = Root::kUntried;
  std::unordered_set<std::string> failedFolders_;

  // The files this run put in place, so that a name found taken by one of them is known for
  // what it is.
  WrittenFiles written_;
  SystemError takenError_ = 0;  // why the name in hand could not be taken, the last time
  // The existing files the policy kept, so that a later entry of the same name is known as one.
  WrittenFiles kept_;
  // The earlier entry (its directory index) whose name the entry in hand repeats, or 0; the first
  // entry of each repeated path; where each entry begins, read once an archive repeats a name.
  std::int32_t repeats_ = 0;
  std::unordered_map<std::string, std::int32_t> firstOfPath_;
  std::vector<std::uint32_t> entryPositions_;

  // Reused for every entry, so a run of small files costs no allocation per entry.
  std::string name_;
  std::vector<std::string_view> levels_;
  std::string path_;
  std::string status_;
  std::string folderKey_;
  std::u16string earlierName16_;
  std::string earlierName_;
  std::vector<std::string_view> earlierLevels_;
  std::string earlierPath_;
  std::string folded_;
  std::string earlierFolded_;
  EntryInHand inHand_;  // as EntryStarted announced it, for the calls that tell its outcome

  // Progress units done: when the entry in hand was started, and once it is over.
  std::uint64_t entryStart_ = 0;
  std::uint64_t entryEnd_ = 0;
  std::int64_t entryPosition_ = 0;  // where the entry in hand begins in the archive

  // With workers: the entries decided and not yet over, in directory order; those taken back
  // from them, to be decided again before the directory is read on; the folders this run has
  // entered, where a worker's file makes no folder; the reader's end.
  std::deque<std::unique_ptr<EntryAhead>> ahead_;
  std::deque<std::unique_ptr<EntryAhead>> again_;
  std::uint64_t aheadBytes_ = 0;
  std::size_t mostAhead_ = kMostAhead;
  std::size_t retiredSince_ = 0;  // files retired since mostAhead_ last changed
  std::int32_t decided_ = 0;
  std::uint64_t decidedEnd_ = 0;
  std::unordered_set<std::string> enteredFolders_;
  bool lends_ = true;  // whether the target lends its folders to workers
  std::vector<std::string_view> aheadLevels_;
  std::vector<std::string_view> undoLevels_;
  std::string aheadFolder_;  // the folder of the file being handed out, below the target
  std::string aheadPath_;    // its path below the target
  // Files taken back that turned out to be another's, each left under a temporary name: its
  // path, and the name it is left under.
  std::vector<std::pair<std::string, std::string>> leftBehind_;
  bool directoryRead_ = false;
  // Last, so that its workers are done before anything they use goes.
  std::unique_ptr<WritePool> pool_;
};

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

  if (jobs_ > 1) pool_ = std::make_unique<WritePool>(jobs_);
  if (pool_ && pool_->workers() == 0) pool_.reset();
  if (pool_) {
    if (!RunAhead()) return summary_;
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

// ---- with workers

// Reads and decides ahead of the files the workers make, and tells the host what became of each
// entry in directory order. False when the archive ended early (Stop or Cancel).
bool ArchiveExtraction::RunAhead() {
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
    std::unique_ptr<EntryAhead> ahead = ReadAhead();
    const bool read = ahead != nullptr;
    const Step step = read ? Decide(std::move(ahead)) : Collect(true);
    if (step != Step::kNext) {
      Ended(step);
      return false;
    }
    if (!read && again_.empty()) return true;
  }
}

// The next entry to decide: one taken back, or the directory's next.
std::unique_ptr<EntryAhead> ArchiveExtraction::ReadAhead() {
  std::unique_ptr<EntryAhead> ahead;
  if (!again_.empty()) {
    ahead = std::move(again_.front());
    again_.pop_front();
  } else {
    if (directoryRead_) return nullptr;
    ahead = std::make_unique<EntryAhead>();
    if (!reader_.NextSelected(ahead->entry, ahead->name, selection_)) {
      directoryRead_ = true;
      return nullptr;
    }
    ahead->position = reader_.entryPosition();
  }
  ahead->index = ++decided_;
  ahead->start = decidedEnd_ + kEntryUnits;
  ahead->end = ahead->start + HeldPart(ahead->entry, reader_.fileSize()).held;
  decidedEnd_ = ahead->end;
  return ahead;
}

// A small new file goes to a worker; any other entry waits for those before it to be over and is
// then handled here, as with one thread.
ArchiveExtraction::Step ArchiveExtraction::Decide(std::unique_ptr<EntryAhead> ahead) {
  if (!HandOut(*ahead)) return DecideHere(std::move(ahead));
  aheadBytes_ += ahead->job.bytes.size();
  ahead_.push_back(std::move(ahead));
  return Collect(false);
}

// Whether nothing about the entry needs a look or a question before its file is made; then its
// bytes are read into memory, its folder entered (or made), and its file handed to a worker.
bool ArchiveExtraction::HandOut(EntryAhead& ahead) {
  const HeldBytes bytes = HeldPart(ahead.entry, reader_.fileSize());
  if (!namesFree_ || !lends_ || bytes.held >= kLookFirstFrom || root_ != Root::kOpen) {
    return false;
  }
  if (SplitEntryName(ahead.name, aheadLevels_) != NameVerdict::kOk) return false;
  // A path that this run wrote, or hands out, in any letter case is the one thread's to rule on,
  // after the entries before it: on a folder that does not tell letter case apart the two are one
  // name, and which entry gets it must not be left to the workers' race.
  JoinLevels(aheadLevels_, aheadPath_);
  ahead.foldedPath = FoldedBelow(aheadPath_, folded_);
  if (FoldsLikeEarlier(ahead.foldedPath)) return false;
  FileJob& job = ahead.job;
  job.bytes.clear();
  job.bytes.reserve(bytes.held);
  BufferOutput out(job.bytes);
  NeverAbandon watch;
  CopyResult copy;
  if (bytes.held > 0) copy = reader_.file().CopyTo(out, bytes.start, bytes.held, watch);
  if (copy.error != 0 || copy.copied != bytes.held) return false;
  const auto folders =
      std::span<const std::string_view>(aheadLevels_).first(aheadLevels_.size() - 1);
  if (!EnterAhead(ahead, folders)) return false;
  std::shared_ptr<FolderWriter> folder = target_->LendEntered();
  if (!folder) {
    lends_ = false;
    RemoveFoldersOf(ahead);
    return false;
  }
  job.folder = std::move(folder);
  job.leaf.assign(aheadLevels_.back());
  pool_->Submit(job);
  return true;
}

// A candidate only, as other paths may share the hash: then the entry is merely not handed out.
bool ArchiveExtraction::FoldsLikeEarlier(std::uint64_t foldedPath) const {
  if (written_.FindFolded(foldedPath)) return true;
  return std::ranges::any_of(ahead_, [&](const std::unique_ptr<EntryAhead>& earlier) {
    return earlier->foldedPath == foldedPath;
  });
}

// Enters the folder of a file to be handed out. One that no entry before has entered is made
// now, as one thread would make it on coming to the entry, and taken away again with the files
// ahead should they be taken back (a Stop, or a file ahead that finds its name taken by one of
// the folder's levels). Where one thread would have something to tell of it (a folder that
// failed before, one that cannot be made), the entry waits for those before it instead.
bool ArchiveExtraction::EnterAhead(EntryAhead& ahead, std::span<const std::string_view> folders) {
  JoinLevels(folders, aheadFolder_);
  if (enteredFolders_.contains(aheadFolder_)) {
    return target_->EnterFolder(folders).kind == FolderResult::Kind::kOk;
  }
  if (UnderFailedFolder(folders)) return false;
  const FolderResult entered = target_->EnterFolder(folders);
  if (entered.kind != FolderResult::Kind::kOk) {
    RemoveFolders(folders.first(entered.level), entered.made);
    return false;
  }
  ahead.madeFolders = entered.made;
  enteredFolders_.insert(aheadFolder_);
  return true;
}

// Takes away the `made` deepest levels of `folders`, the deepest first.
void ArchiveExtraction::RemoveFolders(std::span<const std::string_view> folders, std::size_t made) {
  for (std::size_t depth = folders.size(); made > 0 && depth > 0; --depth, --made) {
    target_->RemoveMadeFolder(folders.first(depth));
    JoinLevels(folders.first(depth), folderKey_);
    enteredFolders_.erase(folderKey_);
  }
}

void ArchiveExtraction::RemoveFoldersOf(EntryAhead& ahead) {
  if (ahead.madeFolders == 0) return;
  if (SplitEntryName(ahead.name, undoLevels_) == NameVerdict::kOk) {
    RemoveFolders(std::span<const std::string_view>(undoLevels_).first(undoLevels_.size() - 1),
                  ahead.madeFolders);
  }
  ahead.madeFolders = 0;
}

ArchiveExtraction::Step ArchiveExtraction::DecideHere(std::unique_ptr<EntryAhead> ahead) {
  const std::size_t waiting = again_.size();
  if (const Step step = Collect(true); step != Step::kNext) return step;
  // Entries before it were taken back, to be decided again: it follows them.
  if (const std::size_t taken = again_.size() - waiting; taken > 0) {
    again_.insert(again_.begin() + static_cast<std::ptrdiff_t>(taken), std::move(ahead));
    return Step::kNext;
  }
  if (MakeFolderOf(*ahead) && HandOut(*ahead)) {
    aheadBytes_ += ahead->job.bytes.size();
    ahead_.push_back(std::move(ahead));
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
  if (root_ != Root::kOpen || UnderFailedFolder(folders)) return false;
  if (target_->EnterFolder(folders).kind != FolderResult::Kind::kOk) return false;
  JoinLevels(folders, folderKey_);
  enteredFolders_.insert(folderKey_);
  return true;
}

// Tells what became of the entries at the head of those ahead, in directory order: of all of
// them, or of those whose files are done, waiting only while too many are ahead.
ArchiveExtraction::Step ArchiveExtraction::Collect(bool all) {
  while (!ahead_.empty()) {
    const FileJob& head = ahead_.front()->job;
    if (!pool_->Done(head)) {
      const bool tooFar = ahead_.size() >= mostAhead_ || aheadBytes_ > kMostAheadBytes;
      if (!all && !tooFar) break;
      // Asleep until half of those ahead are done (or all, when all are to be told), so that
      // this thread is woken once for many files rather than once a file.
      pool_->Wait(ahead_[all ? ahead_.size() - 1 : ahead_.size() / 2]->job);
      pool_->Wait(head);
    }
    std::unique_ptr<EntryAhead> ahead = std::move(ahead_.front());
    ahead_.pop_front();
    aheadBytes_ -= ahead->job.bytes.size();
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
  PaceAhead(handedBack && IsOutOfHandles(job.error));
  if (handedBack) TakeBack(true);
  try {
    host_.EntryStarted(inHand_);
  } catch (...) {
    // One thread would not have made the file, nor its folder, yet.
    TakeBack(false);
    Undo(*ahead);
    TellLeftBehind();
    throw;
  }
  if (handedBack) return WriteEntry(ahead->entry);
  if (job.result == FileJob::Result::kFailed) {
    Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(job.error));
    return Finish();
  }
  written_.Add(job.identity, ahead->foldedPath, entryPosition_);
  return Written(HeldPart(ahead->entry, reader_.fileSize()), false);
}

// Each file ahead holds a handle until it is over: a file that could not be made or held for
// want of one halves how many may be ahead, and twice as many over without one double it again.
void ArchiveExtraction::PaceAhead(bool outOfHandles) {
  if (outOfHandles) {
    mostAhead_ = std::max<std::size_t>(1, ahead_.size() / 2);
    retiredSince_ = 0;
  } else if (mostAhead_ < kMostAhead && ++retiredSince_ >= 2 * mostAhead_) {
    mostAhead_ = std::min(kMostAhead, 2 * mostAhead_);
    retiredSince_ = 0;
  }
}

// The entry decided ahead, as the entry in hand.
void ArchiveExtraction::Load(const EntryAhead& ahead) {
  name_ = ahead.name;
  entryPosition_ = ahead.position;
  summary_.visited = ahead.index;
  entryStart_ = ahead.start;
  entryEnd_ = ahead.end;
}

// The entries ahead of the one in hand are taken back: those not started are dropped, the files
// in hand finished, and each file put in place is taken away again, so that the target is as one
// thread leaves it at this entry. With `again` they are to be decided again, after it.
void ArchiveExtraction::TakeBack(bool again) {
  if (!pool_ || ahead_.empty()) return;
  pool_->DropQueued();
  for (auto it = ahead_.rbegin(); it != ahead_.rend(); ++it) {
    pool_->Wait((*it)->job);
    Undo(**it);
    if (again) again_.push_front(std::move(*it));
  }
  ahead_.clear();
  aheadBytes_ = 0;
  decided_ = summary_.visited;
  decidedEnd_ = entryEnd_;
  TellLeftBehind();
}

void ArchiveExtraction::TellLeftBehind() {
  for (auto& [path, under] : leftBehind_) {
    ++summary_.failures;
    host_.Failure(ExtractFailure{
        ExtractFailure::Kind::kNotWritten, path,
        "taken back, but another program's file had taken the name meanwhile and the name "
        "could not be given back to it, so that file is left as " +
            under});
  }
  leftBehind_.clear();
}

// A worker's file is taken away again (when it was put in place), its bytes let go, and then the
// folders made for it.
void ArchiveExtraction::Undo(EntryAhead& ahead) {
  FileJob& job = ahead.job;
  if (job.result == FileJob::Result::kCommitted && job.output) {
    std::string left = job.folder->Withdraw(job.leaf, *job.output);
    if (!left.empty() && SplitEntryName(ahead.name, undoLevels_) == NameVerdict::kOk) {
      std::string path = targetDir_;
      JoinLevels(undoLevels_, folderKey_);
      path += folderKey_;
      std::string under = path.substr(0, path.size() - undoLevels_.back().size()) + left;
      leftBehind_.emplace_back(std::move(path), std::move(under));
    }
  }
  job.output.reset();
  job.folder.reset();
  job.bytes = {};
  RemoveFoldersOf(ahead);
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
    JoinLevels(levels_, folderKey_);
    path_ += folderKey_;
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
ArchiveExtraction::Step ArchiveExtraction::Skip(const FileProbe& probe) {
  if (repeats_ > 0) {
    ++summary_.duplicates;
    TellRepeated("the first was kept");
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
  if (root_ == Root::kFailed) {
    FailQuietly();
    return false;
  }
  if (UnderFailedFolder(folders)) {
    FailQuietly();
    return false;
  }
  const FolderResult entered = target_->EnterFolder(folders);
  if (entered.kind == FolderResult::Kind::kOk) {
    if (pool_) {
      JoinLevels(folders, folderKey_);
      enteredFolders_.insert(folderKey_);
    }
    return true;
  }

  JoinLevels(folders.first(entered.level + 1), folderKey_);
  failedFolders_.insert(folderKey_);
  const std::string folder = targetDir_ + folderKey_ + kHostRules.separator;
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

bool ArchiveExtraction::UnderFailedFolder(std::span<const std::string_view> folders) {
  for (std::size_t depth = 1; depth <= folders.size() && !failedFolders_.empty(); ++depth) {
    JoinLevels(folders.first(depth), folderKey_);
    if (failedFolders_.contains(folderKey_)) return true;
  }
  return false;
}

// What is in the place of the entry's file; false after reporting what stands in the way.
bool ArchiveExtraction::LeafReady(FileProbe& probe) {
  probe = target_->Probe(levels_.back());
  switch (probe.kind) {
    case FileProbe::Kind::kNothing:
    case FileProbe::Kind::kFile:
      return true;
    case FileProbe::Kind::kLink:
      Fail(ExtractFailure::Kind::kRefusedName,
           "a symbolic link inside the target folder is in the way");
      return false;
    case FileProbe::Kind::kFolder:
      Fail(ExtractFailure::Kind::kNotWritten, "a folder of that name is in the way");
      return false;
    case FileProbe::Kind::kSpecial:
      Fail(ExtractFailure::Kind::kNotWritten, "something other than a file is in the way");
      return false;
    case FileProbe::Kind::kFailed:
      break;
  }
  Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(probe.error));
  return false;
}

// Most names an archive brings are free, so a small file is written as a new one straight away
// and its name is looked at only when it turns out to be taken: a system call less for every
// file. A larger file looks first, so that no long copy is made for a file the user then keeps,
// and so does every file after a name that was taken, as when an archive is unpacked again.
ArchiveExtraction::Step ArchiveExtraction::WriteEntry(const TgckEntry& entry) {
  repeats_ = 0;
  if (!FolderReady(std::span<const std::string_view>(levels_).first(levels_.size() - 1))) {
    return Finish();
  }
  if (namesFree_ && HeldPart(entry, reader_.fileSize()).held < kLookFirstFrom) {
    if (const Step step = WriteIfFree(entry); step != Step::kLook) return step;
  }
  // A name taken between the look and the link is looked at again and ruled on as any other.
  for (int round = 0; round < kLookRounds; ++round) {
    FileProbe probe;
    if (!LeafReady(probe)) return Finish();
    namesFree_ = probe.kind == FileProbe::Kind::kNothing;
    if (RefuseCaseClash(probe)) return Finish();
    repeats_ = RepeatedEntry(probe);
    switch (DecideOverwrite(probe)) {
      case Decision::kSkip:
        return Skip(probe);
      case Decision::kEnd:
        return Step::kEnd;
      case Decision::kWrite:
        break;
    }
    if (const Step step = Copy(entry, probe); step != Step::kLook) return step;
  }
  Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(takenError_));
  return Finish();
}

// The entry as a new file without looking at its name first; kLook when the name is taken or
// the file cannot be made, which the careful way then looks into and tells.
ArchiveExtraction::Step ArchiveExtraction::WriteIfFree(const TgckEntry& entry) {
  OutputResult out = target_->CreateNew(levels_.back());
  if (!out.output) return Step::kLook;
  return Deliver(entry, std::move(out.output), FileProbe{}, false);
}

ArchiveExtraction::Step ArchiveExtraction::Copy(const TgckEntry& entry, const FileProbe& existing) {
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
    return Finish();
  }
  return Deliver(entry, std::move(out.output), existing, replacing);
}

// Copies the entry's bytes into `out` and puts it under its name, in place of `existing` when
// `replacing`. A name that turns out to be taken is not a failure but kLook: the output is
// dropped and the name looked at.
ArchiveExtraction::Step ArchiveExtraction::Deliver(const TgckEntry& entry,
                                                   std::unique_ptr<OutputFile> out,
                                                   const FileProbe& existing, bool replacing) {
  const HeldBytes bytes = HeldPart(entry, reader_.fileSize());
  CopyResult copy;
  if (bytes.held > 0) copy = reader_.file().CopyTo(*out, bytes.start, bytes.held, *this);
  if (copy.abandoned) return Step::kStop;  // the output is discarded with `out`
  if (copy.error != 0) {
    Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(copy.error));
    return Finish();
  }
  const FileIdentity identity = out->Identity();
  if (const SystemError err = target_->Commit(std::move(out)); err != 0) {
    if (IsTaken(err)) {
      takenError_ = err;
      return Step::kLook;
    }
    Fail(ExtractFailure::Kind::kNotWritten, SystemErrorText(err));
    return Finish();
  }
  if (replacing) {
    written_.Remove(existing.identity);
    kept_.Remove(existing.identity);
  }
  written_.Add(identity, FoldedPath(path_, folded_), entryPosition_);
  return Written(bytes, replacing);
}

// The entry in hand's file is in place: told, and an incomplete one told as such.
ArchiveExtraction::Step ArchiveExtraction::Written(const HeldBytes& bytes, bool replacing) {
  host_.EntryWritten(inHand_, replacing);
  if (replacing && repeats_ > 0) {
    ++summary_.duplicates;
    TellRepeated("the later replaced it");
  }
  if (bytes.Complete()) {
    ++summary_.written;
  } else {
    ++summary_.incomplete;
    Fail(ExtractFailure::Kind::kIncomplete, "the archive holds " + std::to_string(bytes.held) +
                                                " of its " + std::to_string(bytes.size) + " bytes");
  }
  return Finish();
}

// The earlier entry whose file the entry in hand found under its very own path, written or kept
// by this run: the archive holds the name twice. Its directory index (the first entry of the
// path, when there are more), or 0. A path that another entry's spells in other letter case was
// ruled on before, as a clash, where the folder does not tell the two apart.
std::int32_t ArchiveExtraction::RepeatedEntry(const FileProbe& probe) {
  if (probe.kind != FileProbe::Kind::kFile) return 0;
  std::optional<std::int64_t> earlier = written_.Find(probe.identity);
  if (!earlier) earlier = kept_.Find(probe.identity);
  if (!earlier || !EarlierPath(*earlier) || earlierPath_ != path_) return 0;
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

void ArchiveExtraction::TellRepeated(const char* ruling) {
  std::string line = "Duplicate name: entry " + std::to_string(IndexAt(entryPosition_)) + " \"";
  AppendDisplayText(name_, line);
  line += "\" repeats entry " + std::to_string(repeats_) + "; " + ruling + ".";
  host_.Note(line);
}

// A name found taken by a file that this run wrote for an earlier entry under another spelling:
// the folder does not tell the two apart, and writing would merge the two entries into one file.
// Found by what the file system says the name leads to, so that a folder that tells letter case
// apart never refuses. The very same name again is the overwrite question's, as for any file.
// True when the entry was ruled on and reported.
bool ArchiveExtraction::RefuseCaseClash(const FileProbe& probe) {
  if (probe.kind != FileProbe::Kind::kFile) return false;
  if (const std::optional<std::int64_t> earlier = written_.Find(probe.identity)) {
    if (!EarlierPath(*earlier) || earlierPath_ == path_) return false;
  } else {
    // A file system may give each spelling of a name an identity of its own (FAT through FUSE
    // does); then the folder's listing tells which file the spelling found.
    if (!FoldedLikeEarlier()) return false;
    const bool own = OwnSpellingListed();
    if (!FolderReady(std::span<const std::string_view>(levels_).first(levels_.size() - 1))) {
      return true;
    }
    if (own) return false;
  }
  Fail(ExtractFailure::Kind::kRefusedName,
       "the same name as " + earlierPath_ +
           " except for letter case, which this folder does not tell apart");
  return true;
}

// Whether this run wrote a file for an earlier entry whose path differs from the entry's in
// letter case only; its path is then in earlierPath_ and its levels in earlierLevels_. Costs no
// system call, and finds nothing on a run that writes each path once, as most do.
bool ArchiveExtraction::FoldedLikeEarlier() {
  const std::optional<std::int64_t> earlier = written_.FindFolded(FoldedPath(path_, folded_));
  if (!earlier || !EarlierPath(*earlier) || earlierPath_ == path_) return false;
  FoldedPath(earlierPath_, earlierFolded_);
  return earlierFolded_ == folded_ && earlierLevels_.size() == levels_.size();
}

// Whether, at a level where the entry and the earlier one are spelled differently, the folder
// lists the entry's own spelling: then that is a name of its own, not the earlier one found in
// another letter case. Leaves another folder entered.
bool ArchiveExtraction::OwnSpellingListed() {
  const std::size_t leaf = levels_.size() - 1;
  if (levels_[leaf] != earlierLevels_[leaf] && target_->HoldsExactly(levels_[leaf])) return true;
  const std::span<const std::string_view> levels(levels_);
  for (std::size_t i = 0; i < leaf; ++i) {
    if (levels_[i] == earlierLevels_[i]) continue;
    if (target_->EnterFolder(levels.first(i)).kind != FolderResult::Kind::kOk ||
        target_->HoldsExactly(levels_[i])) {
      return true;
    }
  }
  return false;
}

// A hash of `path` (a target path) below the target with letter case folded, which is left in
// `folded`.
std::uint64_t ArchiveExtraction::FoldedPath(std::string_view path, std::string& folded) const {
  return FoldedBelow(path.substr(targetDir_.size()), folded);
}

std::uint64_t ArchiveExtraction::FoldedBelow(std::string_view below, std::string& folded) {
  folded.clear();
  AppendCaseFolded(below, folded);
  return std::hash<std::string_view>{}(folded);
}

// The target path of the entry that begins at `entryPosition`, in earlierPath_.
bool ArchiveExtraction::EarlierPath(std::int64_t entryPosition) {
  if (!reader_.NameAt(entryPosition, earlierName16_)) return false;
  earlierName_.clear();
  AppendUtf8(earlierName16_, earlierName_);
  if (SplitEntryName(earlierName_, earlierLevels_) != NameVerdict::kOk) return false;
  JoinLevels(earlierLevels_, earlierPath_);
  earlierPath_.insert(0, targetDir_);
  return true;
}

}  // namespace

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
