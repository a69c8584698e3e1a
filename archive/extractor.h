// The extraction engine: unpacks one TGCK archive into one target folder. It knows no window; a
// front-end (the desktop program or the command line) implements ExtractHost and is called in
// this order for one archive:
//
//   BeginArchive(status)                 clear the stop flag, show "Extracting <a> to <t>"
//   BadArchive(...)                      not a usable archive; nothing extracted     -> EndArchive
//   SetRange(entryCount)                 the progress range 0..entryCount, position 0
//   per entry:
//     EntryStarted(status)               "Extracting <path> ...", progress + 1, repaint now
//     AskOverwrite(path)                 only when the policy asks; the answer steers the archive
//     Failure(...)                       a refused name, a file not written, an incomplete file
//     EntryDone() -> stop?               after an entry that was written (or failed to be):
//                                        let pending messages run, then read the stop flag
//   EndArchive()                         always, also when an exception passes through
#pragma once

#include <cstdint>
#include <string>

namespace tamwick {

// The overwrite question's answers, with the values of the desktop dialog's modal results.
enum class OverwriteAnswer : int {
  kCancel = 2,
  kYes = 6,
  kNo = 7,
  kNoToAll = 9,
  kYesToAll = 10,
};

struct ExtractFailure {
  enum class Kind {
    kRefusedName,  // the entry's name is unsafe or names no file; nothing written
    kNotWritten,   // the file (or its folder) could not be created or written
    kIncomplete,   // the archive holds fewer bytes than the entry claims; written as far as it goes
    kMalformed,    // the directory broke off after entries were visited; the archive ends
  };
  Kind kind;
  std::string path;    // target path, or the archive path for kMalformed
  std::string reason;  // the system's reason or the problem found

  // One log line naming the path and the reason.
  std::string LogLine() const;
};

enum class BadArchiveKind {
  kCannotOpen,  // the file could not be opened or read
  kBadMagic,    // not a TGCK archive
  kMalformed,   // the layout cannot be followed before the first entry
};

class ExtractHost {
 public:
  virtual ~ExtractHost() = default;
  virtual void BeginArchive(const std::string& status) = 0;
  virtual void BadArchive(BadArchiveKind kind, const std::string& archivePath,
                          const std::string& problem) = 0;
  virtual void SetRange(std::int32_t entryCount) = 0;
  virtual void EntryStarted(const std::string& status) = 0;
  virtual OverwriteAnswer AskOverwrite(const std::string& path) = 0;
  virtual void Failure(const ExtractFailure& failure) = 0;
  // Returns true when the user asked to stop this archive.
  virtual bool EntryDone() = 0;
  virtual void EndArchive() = 0;
};

enum class ArchiveOutcome {
  kCompleted,   // every entry visited
  kBadArchive,  // BadArchive was reported; nothing extracted
  kMalformed,   // the directory broke off part way; entries before it stay
  kStopped,     // the host asked to stop
  kCancelled,   // Cancel answered an overwrite question
};

struct ExtractSummary {
  ArchiveOutcome outcome = ArchiveOutcome::kCompleted;
  std::int32_t visited = 0;   // entries visited
  std::int32_t written = 0;   // files written completely
  std::int32_t skipped = 0;   // existing files left by the overwrite policy
  std::int32_t failures = 0;  // Failure() calls
};

// Unpacks `archivePath` into `targetDir`, which ends with the host separator. Returns for every
// archive; only an exception thrown by the host (or an allocation failure) leaves early, and
// then EndArchive() has been called.
ExtractSummary ExtractArchive(const std::string& archivePath, const std::string& targetDir,
                              ExtractHost& host);

// "Extracting <archive> to <target>": the status text an archive starts with, and the log line
// of a batch.
std::string ArchiveStatusText(const std::string& archivePath, const std::string& targetDir);

}  // namespace tamwick
