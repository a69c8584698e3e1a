#include "archive/extract/run_ahead.h"

#include <algorithm>
#include <functional>

#include "archive/extract/extractor.h"
#include "archive/tgck/entry_name.h"
#include "sysutils/open_files.h"

namespace tamwick {
namespace {

// How far the deciding thread may run ahead of the files it has handed to the workers, in
// entries (a worker reads a file's bytes from the archive as it makes it). Workers keep out of each
// other's folders only while the files ahead span a folder for each, and an archive's folders hold
// hundreds of files, so while the files ahead run through fewer folders than twice the workers the
// window grows, up to kAheadPerWorker entries a worker; files in many folders need no more than
// kLeastAhead, which keeps their bytes in the processor's caches. Each file ahead holds a handle
// until it is over, so they stay well within the process's limit of open files, beside the folders
// the target keeps open.
constexpr std::size_t kLeastAhead = 128;
constexpr std::size_t kAheadPerWorker = 512;
constexpr std::size_t kMostAhead = 4096;
constexpr int kHandlesKeptAside = 384;

std::size_t WindowFor(int jobs) {
  const std::size_t wanted = std::clamp(
      static_cast<std::size_t>(std::max(jobs, 1)) * kAheadPerWorker, kLeastAhead, kMostAhead);
  const int handles = OpenFileLimit() - kHandlesKeptAside - 2 * jobs;
  return std::clamp(std::min(wanted, static_cast<std::size_t>(std::max(handles, 0)) / 2),
                    std::size_t{1}, wanted);
}

}  // namespace

void FailedFolders::Add(std::span<const std::string_view> levels) {
  JoinHostLevels(levels, key_);
  folders_.insert(key_);
}

bool FailedFolders::Under(std::span<const std::string_view> folders) const {
  for (std::size_t depth = 1; depth <= folders.size() && !folders_.empty(); ++depth) {
    JoinHostLevels(folders.first(depth), key_);
    if (folders_.contains(key_)) return true;
  }
  return false;
}

RunAhead::RunAhead(const std::string& targetDir, TgckReader& reader, TargetFolder& target,
                   EntrySelection* selection, int jobs)
    : targetDir_(targetDir),
      reader_(reader),
      target_(target),
      selection_(selection),
      window_(WindowFor(jobs)),
      mostAhead_(window_),
      runsWanted_(2 * static_cast<std::size_t>(std::max(jobs, 1))),
      pool_(jobs) {}

std::unique_ptr<EntryAhead> RunAhead::Next() {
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

bool RunAhead::HandOut(EntryAhead& ahead, std::span<const std::string_view> levels,
                       const FailedFolders& failed) {
  const HeldBytes bytes = HeldPart(ahead.entry, reader_.fileSize());
  FileJob& job = ahead.job;
  job.archive = &reader_.file();
  job.start = bytes.start;
  job.size = bytes.held;
  if (!EnterAhead(ahead, levels.first(levels.size() - 1), failed)) return false;
  std::shared_ptr<FolderWriter> folder = target_.LendEntered();
  if (!folder) {
    lends_ = false;
    RemoveFoldersOf(ahead);
    return false;
  }
  job.folder = std::move(folder);
  job.lane = std::hash<std::string>{}(folderKey_);
  job.leaf.assign(levels.back());
  pool_.Submit(job);
  return true;
}

void RunAhead::Queue(std::unique_ptr<EntryAhead> ahead) {
  foldedAhead_.insert(ahead->foldedPath);
  ahead->startsRun = ahead_.empty() || ahead_.back()->job.lane != ahead->job.lane;
  runsAhead_ += ahead->startsRun ? 1 : 0;
  ahead_.push_back(std::move(ahead));
}

bool RunAhead::FoldsAhead(std::uint64_t foldedPath) const {
  return foldedAhead_.contains(foldedPath);
}

void RunAhead::Entered(std::span<const std::string_view> folders) {
  JoinHostLevels(folders, folderKey_);
  enteredFolders_.insert(folderKey_);
}

// A folder that no entry before has entered is made now, and taken away again with the files
// ahead should they be taken back (a Stop, or a file ahead that finds its name taken by one of
// the folder's levels).
bool RunAhead::EnterAhead(EntryAhead& ahead, std::span<const std::string_view> folders,
                          const FailedFolders& failed) {
  JoinHostLevels(folders, folderKey_);
  if (enteredFolders_.contains(folderKey_)) {
    return target_.EnterFolder(folders).kind == FolderResult::Kind::kOk;
  }
  if (failed.Under(folders)) return false;
  const FolderResult entered = target_.EnterFolder(folders);
  if (entered.kind != FolderResult::Kind::kOk) {
    RemoveFolders(folders.first(entered.level), entered.made);
    return false;
  }
  ahead.madeFolders = entered.made;
  Entered(folders);
  return true;
}

// Takes away the `made` deepest levels of `folders`, the deepest first.
void RunAhead::RemoveFolders(std::span<const std::string_view> folders, std::size_t made) {
  for (std::size_t depth = folders.size(); made > 0 && depth > 0; --depth, --made) {
    target_.RemoveMadeFolder(folders.first(depth));
    JoinHostLevels(folders.first(depth), folderKey_);
    enteredFolders_.erase(folderKey_);
  }
}

void RunAhead::RemoveFoldersOf(EntryAhead& ahead) {
  if (ahead.madeFolders == 0) return;
  if (SplitEntryName(ahead.name, undoLevels_) == NameVerdict::kOk) {
    RemoveFolders(std::span<const std::string_view>(undoLevels_).first(undoLevels_.size() - 1),
                  ahead.madeFolders);
  }
  ahead.madeFolders = 0;
}

std::unique_ptr<EntryAhead> RunAhead::Over(bool all) {
  if (ahead_.empty()) return nullptr;
  const FileJob& head = ahead_.front()->job;
  if (!pool_.Done(head)) {
    const bool tooFar =
        ahead_.size() >= mostAhead_ || (ahead_.size() >= kLeastAhead && runsAhead_ > runsWanted_);
    if (!all && !tooFar) return nullptr;
    // Asleep until half of those ahead are done (or all, when all are to be told), so that
    // this thread is woken once for many files rather than once a file.
    pool_.Wait(ahead_[all ? ahead_.size() - 1 : ahead_.size() / 2]->job);
    pool_.Wait(head);
  }
  std::unique_ptr<EntryAhead> ahead = std::move(ahead_.front());
  ahead_.pop_front();
  foldedAhead_.erase(foldedAhead_.find(ahead->foldedPath));
  runsAhead_ -= ahead->startsRun ? 1 : 0;
  return ahead;
}

// Each file ahead holds a handle until it is over: a file that could not be made or held for
// want of one halves how many may be ahead, and twice as many over without one double it again.
void RunAhead::Pace(bool outOfHandles) {
  if (outOfHandles) {
    mostAhead_ = std::max<std::size_t>(1, ahead_.size() / 2);
    retiredSince_ = 0;
  } else if (mostAhead_ < window_ && ++retiredSince_ >= 2 * mostAhead_) {
    mostAhead_ = std::min(window_, 2 * mostAhead_);
    retiredSince_ = 0;
  }
}

void RunAhead::Requeue(std::unique_ptr<EntryAhead> ahead, std::size_t taken) {
  again_.insert(again_.begin() + static_cast<std::ptrdiff_t>(taken), std::move(ahead));
}

std::vector<LeftBehind> RunAhead::TakeBack(bool again, std::int32_t visited, std::uint64_t end) {
  std::vector<LeftBehind> left;
  if (ahead_.empty()) return left;
  pool_.DropQueued();
  for (auto it = ahead_.rbegin(); it != ahead_.rend(); ++it) {
    pool_.Wait((*it)->job);
    UndoInto(**it, left);
    if (again) again_.push_front(std::move(*it));
  }
  ahead_.clear();
  foldedAhead_.clear();
  runsAhead_ = 0;
  decided_ = visited;
  decidedEnd_ = end;
  return left;
}

std::vector<LeftBehind> RunAhead::Undo(EntryAhead& ahead) {
  std::vector<LeftBehind> left;
  UndoInto(ahead, left);
  return left;
}

// A worker's file is taken away again (when it was put in place), its bytes let go, and then the
// folders made for it.
void RunAhead::UndoInto(EntryAhead& ahead, std::vector<LeftBehind>& left) {
  FileJob& job = ahead.job;
  if (job.result == FileJob::Result::kCommitted && job.output) {
    const std::string under = job.folder->Withdraw(job.leaf, *job.output);
    if (!under.empty() && SplitEntryName(ahead.name, undoLevels_) == NameVerdict::kOk) {
      std::string path = targetDir_;
      JoinHostLevels(undoLevels_, folderKey_);
      path += folderKey_;
      std::string leftAs = path.substr(0, path.size() - undoLevels_.back().size()) + under;
      left.push_back(LeftBehind{std::move(path), std::move(leftAs)});
    }
  }
  job.output.reset();
  job.folder.reset();
  RemoveFoldersOf(ahead);
}

}  // namespace tamwick
