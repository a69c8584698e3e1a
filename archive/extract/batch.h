// One batch of archives, for every front-end: where each archive goes, the log lines a batch
// tells (the archive started, its outcome, the end), and what it came to. The main window, the
// browser (its Extract buttons and dragging out) and the command line each drive it with a
// host of their own; none loops over archives itself.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "archive/disk/disk.h"
#include "archive/extract/extractor.h"
#include "archive/tgck/entry_selection.h"

namespace tamwick {

// Where each archive of a batch is unpacked.
enum class TargetRule {
  kBesideArchive,  // "/g/Data.rwd" into "/g/Data/"
  kNamedInFolder,  // into a folder of the archive's name inside `folder`: "<folder>/Data/"
  kIntoFolder,     // straight into `folder`, which ends with the host separator
};

struct BatchRequest {
  std::vector<std::string> archives;
  TargetRule rule = TargetRule::kBesideArchive;
  std::string folder;                   // for kNamedInFolder and kIntoFolder
  EntrySelection* selection = nullptr;  // every entry without one
  int jobs = DefaultJobs();
  Disk* disk = nullptr;  // the host's disk without one
};

// What the host says once an archive is over.
enum class AfterArchive {
  kNext,     // go on with the next archive
  kLast,     // this was the last one: the batch ends as it would after every archive
  kAbandon,  // the batch ends now, telling nothing more
};

struct BatchResult {
  ExtractSummary last;        // the last archive extracted
  std::size_t at = 0;         // its place among the request's archives, from 0
  std::string writtenFolder;  // where files were written last: the target folder, or for
                              // kNamedInFolder the folder picked; empty when none was
  std::string firstFailure;   // the first failure's log line, of any archive; empty when none
  bool ok = true;             // every archive had a target and Succeeded
  bool abandoned = false;     // the host abandoned the batch
};

// The batch's side of a front-end: the extraction host, and the lines and notices of the batch.
class BatchHost {
 public:
  virtual ~BatchHost() = default;
  virtual ExtractHost& Extraction() = 0;
  virtual void Log(const std::string& line) = 0;
  // Asked before each archive is begun: true abandons the batch there, telling nothing more.
  virtual bool EndsBefore(const std::string& /*archive*/) { return false; }
  // "Refused: <archive>: <why>": the archive has no target folder and is not opened.
  virtual void Refused(const std::string& line) { Log(line); }
  // After the archive's target, before its status line: the entries to take from this archive
  // (`selection` comes in as the request's). False passes the archive over, as not Succeeded.
  virtual bool SelectEntries(const std::string& /*archive*/, EntrySelection*& /*selection*/) {
    return true;
  }
  // After the archive's status line, before its extraction.
  virtual void ArchiveStarting(const std::string& /*archive*/, const std::string& /*target*/) {}
  // The archive is over (its summary is `sofar.last`): by default its outcome lines are logged
  // and the batch goes on.
  virtual AfterArchive ArchiveFinished(const std::string& archive, const BatchResult& sofar);
  // Every archive is over (and the batch was not abandoned), before the closing line.
  virtual void BatchEnding() {}
};

// Runs the batch in the archives' order: for each, its target, "Extracting <a> to <t>", the
// extraction, its outcome; then "Done extracting files". An exception thrown by the host ends the
// batch where it is, with no closing line.
BatchResult RunBatch(const BatchRequest& request, BatchHost& host);

// The folder one archive goes into under `rule`; `folder` empty and `problem` set when it has none.
ArchiveTarget TargetOf(const std::string& archive, TargetRule rule, const std::string& folder);

// Keeping an existing file is the user's choice and no failure; Cancel ends the archive with
// files unwritten, and a script has to know.
bool Succeeded(const ExtractSummary& summary);

}  // namespace tamwick
