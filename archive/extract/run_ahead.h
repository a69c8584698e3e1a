// The run-ahead scheduler of one extraction: with workers, the deciding thread reads and decides
// ahead of the files it hands them, and the entries are over (their outcome told to the host) in
// directory order. It keeps the entries decided and not yet over, the folders made for them ahead
// of one thread, and the take-back that leaves the target as one thread leaves it at an entry. It
// decides nothing about names and calls no host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive/disk/disk.h"
#include "archive/extract/write_pool.h"
#include "archive/tgck/entry_selection.h"
#include "archive/tgck/tgck_reader.h"

namespace tamwick {

// Files from this size on have their names looked at before their bytes are written, and are
// never handed to a worker.
inline constexpr std::uint64_t kLookFirstFrom = 1 << 20;

// Folders that could not be made: the entries below them are not tried again, and the one line
// that told why stands for all of them.
class FailedFolders {
 public:
  void Add(std::span<const std::string_view> levels);
  bool Under(std::span<const std::string_view> folders) const;

 private:
  std::unordered_set<std::string> folders_;
  mutable std::string key_;
};

// An entry read from the directory and not yet over.
struct EntryAhead {
  TgckEntry entry;
  std::string name;
  std::int64_t position = 0;  // where the entry begins in the archive
  std::int32_t index = 0;     // counted from 1 over the entries visited
  std::uint64_t start = 0;    // progress units: when it is started, and once it is over
  std::uint64_t end = 0;
  std::size_t madeFolders = 0;   // the deepest levels of its folder, made for it ahead
  std::uint64_t foldedPath = 0;  // the hash of its path below the target, letter case folded
  bool startsRun = false;        // its folder is not the one of the file ahead before it
  FileJob job;
};

// A file taken back that turned out to be another's, left under a temporary name: its target
// path, and the name it is left under.
struct LeftBehind {
  std::string path;
  std::string under;
};

class RunAhead {
 public:
  RunAhead(const std::string& targetDir, TgckReader& reader, TargetFolder& target,
           EntrySelection* selection, int jobs);

  // Whether the system gave any worker; without one the extraction runs on one thread.
  bool Working() const { return pool_.workers() > 0; }

  // The next entry to decide: one taken back, or the directory's next; null once both are done.
  std::unique_ptr<EntryAhead> Next();

  // Hands the entry's file (of `levels`) to a worker: its bytes read into memory, its folder
  // entered, or made now as one thread would make it on coming to the entry. False when the one
  // thread is to handle it after all: the bytes cannot be read whole, the target lends no folder,
  // or the folder is for one thread to tell of (one that failed before, one that cannot be made).
  bool HandOut(EntryAhead& ahead, std::span<const std::string_view> levels,
               const FailedFolders& failed);
  // The entry handed out joins those ahead.
  void Queue(std::unique_ptr<EntryAhead> ahead);
  // Whether a file handed out has that folded hash.
  bool FoldsAhead(std::uint64_t foldedPath) const;
  // The deciding thread entered these folders below the target itself.
  void Entered(std::span<const std::string_view> folders);
  bool Lends() const { return lends_; }

  // The head of those ahead once its file is done: waiting for it when `all` are to be over or
  // too many are ahead; null when there is none, or it is not done and need not be waited for.
  std::unique_ptr<EntryAhead> Over(bool all);
  // A file handed back for want of a handle halves how many may be ahead.
  void Pace(bool outOfHandles);

  // How many entries wait to be decided again; and an entry put back to be decided again, after
  // the first `taken` of them (those taken back from before it).
  std::size_t Waiting() const { return again_.size(); }
  void Requeue(std::unique_ptr<EntryAhead> ahead, std::size_t taken);

  // The entries ahead of the one in hand (the `visited`th, whose progress ends at `end`) are
  // taken back: those not started dropped, the files in hand finished, and each file put in place
  // taken away again. With `again` they are decided again, after it. Returns the files left
  // behind, to be told.
  std::vector<LeftBehind> TakeBack(bool again, std::int32_t visited, std::uint64_t end);
  // One entry's file taken away again, and the folders made for it.
  std::vector<LeftBehind> Undo(EntryAhead& ahead);

 private:
  bool EnterAhead(EntryAhead& ahead, std::span<const std::string_view> folders,
                  const FailedFolders& failed);
  void RemoveFolders(std::span<const std::string_view> folders, std::size_t made);
  void RemoveFoldersOf(EntryAhead& ahead);
  void UndoInto(EntryAhead& ahead, std::vector<LeftBehind>& left);

  const std::string& targetDir_;
  TgckReader& reader_;
  TargetFolder& target_;
  EntrySelection* const selection_;

  // The entries decided and not yet over, in directory order; those taken back from them, to be
  // decided again before the directory is read on; the folders this run has entered, where a
  // worker's file makes no folder.
  std::deque<std::unique_ptr<EntryAhead>> ahead_;
  std::deque<std::unique_ptr<EntryAhead>> again_;
  std::unordered_multiset<std::uint64_t> foldedAhead_;  // the folded paths of those ahead
  const std::size_t window_;                            // how many may be ahead
  std::size_t mostAhead_;                               // how many may be ahead now
  std::size_t retiredSince_ = 0;  // files retired since mostAhead_ last changed
  // Runs of files in one folder among those ahead, and how many keep every worker in a folder
  // of its own.
  std::size_t runsAhead_ = 0;
  const std::size_t runsWanted_;
  std::int32_t decided_ = 0;
  std::uint64_t decidedEnd_ = 0;
  std::unordered_set<std::string> enteredFolders_;
  bool lends_ = true;  // whether the target lends its folders to workers
  bool directoryRead_ = false;
  // Reused for every entry.
  std::vector<std::string_view> undoLevels_;
  std::string folderKey_;
  // Last, so that its workers are done before anything they use goes.
  WritePool pool_;
};

}  // namespace tamwick
