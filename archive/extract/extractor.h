// The extraction engine: unpacks one TGCK archive into one target folder. It knows no window; a
// front-end (the desktop program or the command line) implements ExtractHost and is called in
// this order for one archive:
//
//   BeginArchive(status)                 clear the stop flag, show "Extracting <a> to <t>"
//   BadArchive(...)                      not a usable archive; nothing extracted     -> EndArchive
//   SetRange(entryCount, total)          the progress range 0..total in progress units (the
//                                        entries' stored bytes and kEntryUnits for each), at 0
//   per entry (per selected entry, when a selection is given):
//     EntryStarted(entry)                "Extracting <path> ...", progress to entry.done (its
//                                        kEntryUnits counted), repaint now
//     AskOverwrite(path, written)        only when the policy asks; the answer steers the archive
//     EntryKept(entry)                   the overwrite policy left the existing file
//     Progress(done)                     before each Pulse inside a long copy, the bytes copied
//                                        so far counted; and once the entry is over (written,
//                                        kept, failed or refused), with all of its bytes
//     Pulse() -> abandon?                between pieces of a long copy, and after each entry
//                                        that is skipped: a chance to let messages run
//     EntryWritten(entry, replaced)      the file is in place under its name
//     Failure(...)                       a refused name, a file not written, an incomplete file
//     Note(line)                         a later entry of a name the archive repeats, as it
//                                        was ruled on (kept or replaced): no failure
//     EntryDone() -> stop?               after an entry that was written (or failed to be):
//                                        let pending messages run, then read the stop flag
//   EndArchive()                         always, also when an exception passes through
//
// The engine decides and the disk acts (archive/disk/disk.h): the loop here reports what
// the disk answers, once per cause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/disk/disk.h"
#include "archive/tgck/entry_selection.h"

namespace tamwick {

// The overwrite question's answers. A front-end maps its own answers onto these; any other value
// is taken as Cancel, the one answer that writes nothing.
enum class OverwriteAnswer {
  kCancel,
  kYes,
  kNo,
  kNoToAll,
  kYesToAll,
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

// What an entry counts in the progress range besides its stored bytes: about what making a file
// costs, so that an archive of many empty or tiny files moves the progress too.
inline constexpr std::uint64_t kEntryUnits = 4096;

// The entry in hand, as EntryStarted announces it. The views last for the call.
struct EntryInHand {
  std::string_view status;  // "Extracting <path> ...", the name shown safely
  std::string_view path;    // the target path as it is
  std::string_view name;    // the stored name, as UTF-8
  std::int32_t index = 0;   // counted from 1 in directory order, over the entries visited
  std::uint64_t size = 0;   // its stored size, as the directory gives it
  std::uint64_t done = 0;   // progress units done once it is started: those of the entries
                            // before it and its own kEntryUnits
};

class ExtractHost {
 public:
  virtual ~ExtractHost() = default;
  virtual void BeginArchive(const std::string& status) = 0;
  virtual void BadArchive(BadArchiveKind kind, const std::string& archivePath,
                          const std::string& problem) = 0;
  // `total` progress units: kEntryUnits and the bytes the archive holds for each entry to be
  // visited. The count is the summary's `entries`.
  virtual void SetRange(std::int32_t entryCount, std::uint64_t total) = 0;
  virtual void EntryStarted(const EntryInHand& entry) = 0;
  // A file is at `path` (the engine found it there through the target folder's handles); its
  // last-write time is `written`, or empty when the system would not give it. The question is
  // asked either way.
  virtual OverwriteAnswer AskOverwrite(const std::string& path,
                                       std::optional<FileTime> written) = 0;
  virtual void Failure(const ExtractFailure& failure) = 0;
  // Returns true when the user asked to stop this archive.
  virtual bool EntryDone() = 0;
  // Called often while the engine works without a pause (inside a long copy, and after each
  // skipped entry); it must be cheap. The front-end may let pending messages run when enough
  // time has passed. True abandons the file in hand (a new file is not made, a replacement
  // leaves the old file) and ends the archive.
  virtual bool Pulse() = 0;
  // The progress units done, of SetRange's total: it reaches the total once the last entry is
  // over. It must be cheap.
  virtual void Progress(std::uint64_t /*done*/) {}
  virtual void EndArchive() = 0;

  // What became of an entry, for front-ends that tell it entry by entry; most need not. The
  // entry is the one EntryStarted announced. Written: the file is in place, new or replacing
  // an existing one (an incomplete one too, and Failure follows then). Kept: the overwrite
  // policy left the existing file as it was.
  virtual void EntryWritten(const EntryInHand& /*entry*/, bool /*replaced*/) {}
  virtual void EntryKept(const EntryInHand& /*entry*/) {}
  // A line for the log that tells of no failure, names shown safely: 'Duplicate name: entry 7
  // "dup.txt" repeats entry 3; the first was kept.' (or "; the later replaced it.").
  virtual void Note(const std::string& /*line*/) {}
};

enum class ArchiveOutcome {
  kCompleted,   // every entry visited
  kBadArchive,  // BadArchive was reported; nothing extracted
  kMalformed,   // the directory broke off part way; entries before it stay
  kStopped,     // the host asked to stop (EntryDone or Pulse)
  kCancelled,   // Cancel answered an overwrite question
};

// What became of one archive, for the front-ends to tell.
struct ExtractSummary {
  ArchiveOutcome outcome = ArchiveOutcome::kCompleted;
  std::int32_t entries = 0;  // entries the directory announces; with a selection, the
                             // selected ones among those it holds
  std::int32_t visited = 0;  // entries visited
  std::int32_t written = 0;  // files written completely
  std::int32_t kept = 0;     // existing files left by the overwrite policy
  // Later entries of a name that an earlier entry of the archive had, which found that entry's
  // file (kept or replaced, as the policy or the question ruled); not among `kept`.
  std::int32_t duplicates = 0;
  std::int32_t failed = 0;      // entries refused, not written or written incomplete
  std::int32_t incomplete = 0;  // of `failed`: files written as far as the archive holds them
  std::int32_t failures = 0;    // Failure() calls: fewer than `failed` where one line told of many
  // The entry at which Stop or Cancel ended the archive (counted from 1), and its target path.
  std::int32_t endedAt = 0;
  std::string endedAtPath;
  std::string problem;  // why a bad or malformed archive is one
};

// How many files may be made at once: `jobs` workers make the small files while the calling
// thread reads the directory, decides and calls the host, in directory order, exactly as with one
// (the host cannot tell the difference but by speed). 1 makes every file on the calling thread.
inline constexpr int kMostJobs = 64;
// The processors this process may run on, at most 8.
int DefaultJobs();

// Unpacks `archivePath` into `targetDir`, which ends with the host separator. Returns for every
// archive; only an exception thrown by the host (or an allocation failure) leaves early, and
// then EndArchive() has been called.
ExtractSummary ExtractArchive(const std::string& archivePath, const std::string& targetDir,
                              ExtractHost& host, Disk& disk = HostDisk(), int jobs = 1);
// The same for the entries that `selection` picks; the progress range is theirs, which a first
// pass over the directory measures (as it does without a selection).
ExtractSummary ExtractArchive(const std::string& archivePath, const std::string& targetDir,
                              ExtractHost& host, EntrySelection& selection, Disk& disk = HostDisk(),
                              int jobs = 1);

// Where an archive is unpacked: beside it, in a folder named after it ("/g/Data.rwd" goes into
// "/g/Data/"), from its absolute path. An archive whose name leaves no folder name (".rwd",
// "..rwd", "...rwd") has no target; `problem` then says so and `folder` is empty.
struct ArchiveTarget {
  std::string folder;
  std::string problem;
};
ArchiveTarget TargetForArchive(const std::string& archivePath);
// The same, into a folder the user picked: "<folder>/Data/", so that archives never mix.
ArchiveTarget TargetForArchiveIn(const std::string& archivePath, const std::string& folder);

// What a log says of an archive where not every file was written, one sentence a line: how it
// ended (stopped, cancelled, not extracted, the directory broken off), files kept, names the
// archive repeats, files that could not be written, files written incomplete. Empty when every
// file was written.
std::vector<std::string> OutcomeLines(const ExtractSummary& summary);

// "Extracting <archive> to <target>", names shown safely: the status text an archive starts
// with, and the log line of a batch.
std::string ArchiveStatusText(const std::string& archivePath, const std::string& targetDir);

}  // namespace tamwick
