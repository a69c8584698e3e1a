/*
 * Runs a batch, a repack or a save through to its result before returning, and turns a request
 * away while another job runs. Each job opens a Scope, which raises the running flag and tells
 * whoever listens, then gives the engine a host that turns its reports into log lines. Repacks and
 * saves also put up the progress window, whose stop flag their host polls. That polling lets
 * window messages run in the middle of a job, so a second request can arrive before the first has
 * returned.
 */
#include "app/program_jobs.h"

#include <chrono>
#include <utility>

#include "app/gui_extract_host.h"
#include "components/application.h"
#include "dialogs/progress.h"
#include "sysutils/catalogue.h"
#include "sysutils/display_text.h"
#include "sysutils/plural.h"

namespace tamwick {
namespace {

// A repack tells the log what the command line tells its terminal; Stop abandons it before
// anything is written. Messages run between pieces of the writing, a few times a second.
class LogRepackHost : public RepackHost {
 public:
  explicit LogRepackHost(TMemo& log, std::vector<std::string>* problems = nullptr)
      : log_(log), problems_(problems) {}
  // Lines about single entries stay out of the log. An error goes to the log and, when the caller
  // gave a list, there as well.
  void Line(RepackLine kind, const std::string& text) override {
    if (kind != RepackLine::kEntry) log_.Lines().Add(text);
    if (kind == RepackLine::kError && problems_ != nullptr) problems_->push_back(text);
  }
  bool Stop() override {
    const auto now = std::chrono::steady_clock::now();
    // Messages run at most once in 50 ms: after a run at 0 ms, a call at 20 ms skips them and one
    // at 60 ms runs them again. They come before the flags are read, since a click on Stop arrives
    // through them.
    if (now - lastMessages_ >= std::chrono::milliseconds(50)) {
      Application->ProcessMessages();
      lastMessages_ = now;
    }
    if (Application->Terminated()) return true;
    return ProgressForm != nullptr && ProgressForm->StopRequested;
  }

 private:
  TMemo& log_;
  std::vector<std::string>* problems_;
  std::chrono::steady_clock::time_point lastMessages_;
};

// The batch's lines go to the log, and where it wrote is kept archive by archive; once the main
// window was closed, the batch ends with the archive in hand.
class LogBatchHost : public BatchHost {
 public:
  LogBatchHost(TMemo& log, ExtractHost& host, std::string& writtenFolder)
      : log_(log), host_(host), writtenFolder_(writtenFolder) {}
  ExtractHost& Extraction() override { return host_; }
  void Log(const std::string& line) override { log_.Lines().Add(line); }
  AfterArchive ArchiveFinished(const std::string& archive, const BatchResult& sofar) override {
    BatchHost::ArchiveFinished(archive, sofar);
    // While this batch has written nothing, the folder of an earlier one stays, unless the batch
    // began afresh.
    if (!sofar.writtenFolder.empty()) writtenFolder_ = sofar.writtenFolder;
    if (Application != nullptr && Application->Terminated()) return AfterArchive::kLast;
    return AfterArchive::kNext;
  }

 private:
  TMemo& log_;
  ExtractHost& host_;
  std::string& writtenFolder_;
};

}  // namespace

// Marks a job as running while it lives.
class ProgramJobs::Scope {
 public:
  // The flag changes before the callback, so a handler that asks Running() sees the new state. The
  // destructor tells the end on an exception too.
  explicit Scope(ProgramJobs& jobs) : jobs_(jobs) { Tell(true); }
  ~Scope() { Tell(false); }

 private:
  void Tell(bool running) {
    jobs_.running_ = running;
    if (jobs_.OnRunning) jobs_.OnRunning(running);
  }
  ProgramJobs& jobs_;
};

ProgramJobs::ProgramJobs(TMemo& log) : log_(log) {
  SetExtractHost(nullptr);
}

void ProgramJobs::SetExtractHost(std::unique_ptr<ExtractHost> host) {
  // The host is never null afterwards, which Extract and Host() rely on when they dereference it.
  host_ = host ? std::move(host) : std::make_unique<GuiExtractHost>(log_);
}

BatchResult ProgramJobs::Extract(const BatchRequest& request, bool afresh) {
  if (running_) {
    BatchResult refused;
    refused.last.outcome = ArchiveOutcome::kStopped;
    return refused;
  }
  // Cleared before the Scope announces the job, because the main window's handler reads the folder
  // then to switch its button.
  if (afresh) writtenFolder_.clear();
  Scope job(*this);
  if (afresh) log_.Lines().Clear();
  LogBatchHost host(log_, *host_, writtenFolder_);
  return RunBatch(request, host);
}

// The progress window, with Stop, while a repack or a save writes.
class ProgramJobs::Progress {
 public:
  // A stop request left from an earlier job is dropped here, or the new one would end at its first
  // poll.
  Progress(const std::string& caption, const std::string& status) {
    if (ProgressForm == nullptr) return;
    caption_ = ProgressForm->Caption();
    ProgressForm->SetCaption(caption);
    ProgressForm->StopRequested = false;
    ProgressForm->Extracting->SetCaption(status);
    ProgressForm->ProgressBar->SetMaxValue(1);
    ProgressForm->ProgressBar->SetProgress(0);
    ProgressForm->Show();
  }
  ~Progress() {
    if (ProgressForm == nullptr) return;
    ProgressForm->Close();
    // The window is shared, so it gets back the caption it had before this job.
    ProgressForm->SetCaption(caption_);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  std::string caption_;
};

RepackSummary ProgramJobs::Repack(const RepackRequest& request) {
  if (running_) return RepackSummary{};
  Scope job(*this);
  const std::string output = DisplayText(request.output);
  const std::string status =
      Fill(Tr("Repacking {1} from {2} into {3}"),
           {DisplayText(request.original), DisplayText(request.folder), output});
  log_.Lines().Add(status);
  LogRepackHost host(log_);
  RepackSummary summary;
  {
    // The inner block closes the progress window before the outcome is logged.
    const Progress progress(Tr("Repacking"), status);
    summary = RepackArchive(request, host);
  }
  log_.Lines().Add(summary.written
                       ? RepackWrittenLine(summary, request.output)
                       : NothingWrittenLine(request.output, summary.stopped ? "Stopped" : ""));
  return summary;
}

SaveSummary ProgramJobs::Save(ChangeList& changes, const SaveRequest& request,
                              std::vector<std::string>& problems) {
  if (running_) return SaveSummary{};
  Scope job(*this);
  // An empty output means saving over the archive itself, so the messages below name that path.
  const std::string output = request.output.empty() ? changes.archive() : request.output;
  // The count is taken before saving. Three staged changes to Data.rwd with Copy.rwd as output
  // read "Saving 3 changes to Data.rwd as Copy.rwd".
  const std::string status = "Saving " + Plural(changes.Staged(), "change", "changes") + " to " +
                             DisplayText(changes.archive()) +
                             (request.output.empty() ? "" : " as " + DisplayText(output));
  log_.Lines().Add(status);
  LogRepackHost host(log_, &problems);
  SaveSummary summary;
  {
    const Progress progress("Saving", status);
    summary = changes.Save(request, host);
  }
  if (summary.written) {
    log_.Lines().Add("Wrote " + DisplayText(output) + ": " +
                     Plural(summary.entries, "entry", "entries"));
  } else {
    // Errors reached the list through the host during the save; a stop and an existing output are
    // known only from the summary.
    if (summary.stopped) problems.push_back("Stopped");
    if (summary.exists) problems.push_back(DisplayText(output) + " exists");
    log_.Lines().Add(NothingWrittenLine(output, summary.stopped ? "Stopped" : ""));
  }
  return summary;
}

}  // namespace tamwick
