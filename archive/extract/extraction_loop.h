// The decision loop of one extraction: it reads the directory, turns each name into a target
// path, rules on the overwrite policy and asks the questions, and tells the host every outcome,
// on the calling thread and in directory order. With workers it hands small new files to the
// run-ahead scheduler (archive/extract/run_ahead.h) and tells their outcome as they come back; a
// name found taken by a file of this run is ruled on by the letter-case clash detector
// (archive/extract/case_clash.h). One entry's file is made in archive/extract/extraction_entry.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/disk/disk.h"
#include "archive/extract/case_clash.h"
#include "archive/extract/extractor.h"
#include "archive/extract/run_ahead.h"
#include "archive/extract/written_files.h"
#include "archive/tgck/entry_name.h"
#include "archive/tgck/tgck_reader.h"

namespace tamwick {

class ArchiveExtraction : public CopyWatch {
 public:
  ArchiveExtraction(const std::string& archivePath, const std::string& targetDir, ExtractHost& host,
                    Disk& disk, EntrySelection* selection, int jobs);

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
  // A try at putting the file in place: of kLook, why the name could not be taken.
  struct Attempt {
    Step step;
    SystemError taken = 0;
  };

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
  bool RunWithWorkers();
  bool DecideAll();
  Step Decide(std::unique_ptr<EntryAhead> ahead);
  bool HandOut(EntryAhead& ahead);
  Step DecideHere(std::unique_ptr<EntryAhead> ahead);
  bool MakeFolderOf(const EntryAhead& ahead);
  Step Collect(bool all);
  Step Retire(std::unique_ptr<EntryAhead> ahead);
  void Load(const EntryAhead& ahead);
  void TakeBack(bool again);
  void Tell(const std::vector<LeftBehind>& left);

  Step WriteEntry(const TgckEntry& entry);
  Attempt WriteIfFree(const TgckEntry& entry);
  Attempt Copy(const TgckEntry& entry, const FileProbe& existing, std::int32_t repeats);
  Attempt Deliver(const TgckEntry& entry, std::unique_ptr<OutputFile> out,
                  const FileProbe& existing, bool replacing, std::int32_t repeats);
  Step Written(const HeldBytes& bytes, bool replacing, std::int32_t repeats);
  Step Finish();
  Step Skip(const FileProbe& probe, std::int32_t repeats);
  std::int32_t RepeatedEntry(const FileProbe& probe);
  std::int32_t IndexAt(std::int64_t entryPosition);
  void TellRepeated(std::int32_t repeats, const char* ruling);
  Decision DecideOverwrite(const FileProbe& probe);
  std::span<const std::string_view> Folders() const;
  bool FolderReady(std::span<const std::string_view> folders);
  std::string RootProblem(SystemError error) const;
  std::optional<FileProbe> LeafReady();
  bool RefuseCaseClash(const FileProbe& probe);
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

  enum class Root { kUntried, kOpen, kFailed };
  Root root_ = Root::kUntried;
  FailedFolders failedFolders_;

  // The files this run put in place, so that a name found taken by one of them is known for
  // what it is.
  CaseClash clash_;
  // The existing files the policy kept, so that a later entry of the same name is known as one.
  WrittenFiles kept_;
  // The first entry of each repeated path; where each entry begins, read once an archive repeats
  // a name.
  std::unordered_map<std::string, std::int32_t> firstOfPath_;
  std::vector<std::uint32_t> entryPositions_;

  // The entry in hand: its name, levels, target path and status, reused for every entry so that
  // a run of small files costs no allocation per entry; as EntryStarted announced it; where it
  // begins in the archive; progress units done when it was started, and once it is over.
  std::string name_;
  std::vector<std::string_view> levels_;
  std::string path_;
  std::string status_;
  std::string below_;
  EntryInHand inHand_;
  std::int64_t entryPosition_ = 0;
  std::uint64_t entryStart_ = 0;
  std::uint64_t entryEnd_ = 0;
  // The levels of the entry being handed out, ahead of the one in hand.
  std::vector<std::string_view> aheadLevels_;

  // Last, so that its workers are done before the target goes.
  std::unique_ptr<RunAhead> ahead_;
};

}  // namespace tamwick
