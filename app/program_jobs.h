// The program's jobs, one at a time: the batches of the main window and of its browsers, and the
// browsers' repacks, all through the main window's log, the progress window, the overwrite
// question and Stop. The windows ask for a job here and show what it came to.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/extract/batch.h"
#include "archive/extract/extractor.h"
#include "archive/repack/change_list.h"
#include "archive/repack/repacker.h"
#include "components/controls.h"

namespace tamwick {

class ProgramJobs {
 public:
  explicit ProgramJobs(TMemo& log);

  // The host the engine reports to. Tests wrap the log's own host to inject faults; null puts
  // the log's own host back.
  void SetExtractHost(std::unique_ptr<ExtractHost> host);
  ExtractHost& Host() { return *host_; }

  // Runs a batch, its lines added to the log. `afresh`: the log and the folder written start
  // empty. While a job runs no other starts: `last` then tells kStopped.
  BatchResult Extract(const BatchRequest& request, bool afresh);
  // Repacks as tamwick-cli repack does, told in the log; nothing while a job runs.
  RepackSummary Repack(const RepackRequest& request);
  // Saves a browser's staged changes, told in the log, with the progress window and its Stop;
  // nothing while a job runs. `problems` gets why nothing was written, one reason a line.
  SaveSummary Save(ChangeList& changes, const SaveRequest& request,
                   std::vector<std::string>& problems);

  // Whether a job runs now.
  bool Running() const { return running_; }
  // Where the latest batch wrote; empty while nothing was written.
  const std::string& WrittenFolder() const { return writtenFolder_; }

  // Told when a job starts (true) and when it ends (false).
  std::function<void(bool running)> OnRunning;

 private:
  class Scope;
  class Progress;

  TMemo& log_;
  std::unique_ptr<ExtractHost> host_;
  std::string writtenFolder_;
  bool running_ = false;
};

}  // namespace tamwick
