#include "app/gui_extract_host.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "sysutils/catalogue.h"

namespace tamwick {
namespace {

// One picture on the screen.
constexpr std::chrono::milliseconds kFrame{16};
// Inside a long copy, or a long run of skipped files, pending messages run this often, so the
// windows repaint, move and take clicks.
constexpr std::chrono::milliseconds kMessagesEvery{50};
// A file this large may take long to write: the window shows it before it starts.
constexpr std::uint64_t kLongCopy = 1 << 20;
// How long an archive waits for the window system to put the progress window on the screen.
constexpr int kOnScreenWithinMs = 500;

}  // namespace

int GaugeMaximum(std::uint64_t total) {
  return static_cast<int>(std::min<std::uint64_t>(total, INT_MAX));
}

int GaugePosition(std::uint64_t done, std::uint64_t total) {
  if (done >= total) return GaugeMaximum(total);
  if (total <= INT_MAX) return static_cast<int>(done);
  const double scaled = std::floor(double(done) / double(total) * INT_MAX);
  return static_cast<int>(std::min(scaled, double(INT_MAX - 1)));
}

OverwriteAnswer OverwriteAnswerOf(int modalResult) {
  static constexpr std::pair<int, OverwriteAnswer> kAnswers[] = {
      {mrYes, OverwriteAnswer::kYes},       {mrYesToAll, OverwriteAnswer::kYesToAll},
      {mrNo, OverwriteAnswer::kNo},         {mrNoToAll, OverwriteAnswer::kNoToAll},
      {mrCancel, OverwriteAnswer::kCancel},
  };
  for (const auto& [result, answer] : kAnswers) {
    if (result == modalResult) return answer;
  }
  return OverwriteAnswer::kCancel;
}

// Without a progress window (a main window made on its own) the batch runs unseen. A click that
// reached the queue only as the last archive ended is taken before the Stop flag is cleared: it
// belonged to that archive, and never ends this one.
void GuiExtractHost::BeginArchive(const std::string& status) {
  failureLines_ = 0;
  failuresUnlisted_ = 0;
  noteLines_ = 0;
  entries_ = 0;
  total_ = 0;
  lastOfArchive_ = kept_ = false;
  lastPaint_ = lastEntry_ = lastMessages_ = clock_();
  if (ProgressForm == nullptr) return;
  RunMessages(lastMessages_);
  ProgressForm->StopRequested = false;
  ProgressForm->Extracting->SetCaption(status);
  ProgressForm->Show();
  // The first file may be a large one: the window is on the screen before its copy starts.
  ProgressForm->WaitUntilOnScreen(kOnScreenWithinMs);
  lastPaint_ = TimePoint();
}

// Whatever made the archive unusable, the user gets the same box: nothing of it is extracted.
void GuiExtractHost::BadArchive(BadArchiveKind, const std::string&, const std::string&) {
  Application->MessageBox(kBadArchiveText, kBadArchiveCaption, MB_OK | MB_ICONERROR);
}

// The range counts bytes; a negative count is no range at all, and the gauge says so.
void GuiExtractHost::SetRange(std::int32_t entryCount, std::uint64_t total) {
  entries_ = entryCount;
  total_ = total;
  if (ProgressForm == nullptr) return;
  TCGauge& bar = *ProgressForm->ProgressBar;
  bar.SetMinValue(0);
  bar.SetMaxValue(entryCount < 0 ? entryCount : GaugeMaximum(total));
  bar.SetProgress(0);
}

// The event loop does not run between entries, so the window is painted here, at once, when a
// frame has passed, when this file may take long (it is large, or the last one took longer than
// a frame), and for the archive's last file.
void GuiExtractHost::EntryStarted(const EntryInHand& entry) {
  if (ProgressForm == nullptr) return;
  ProgressForm->Extracting->SetCaption(std::string(entry.status));
  ProgressForm->ProgressBar->SetProgress(GaugePosition(entry.done, total_));
  const TimePoint now = clock_();
  if (now - lastPaint_ >= kFrame || now - lastEntry_ >= kFrame || entry.size >= kLongCopy ||
      entry.index == entries_) {
    ProgressForm->Repaint();
    lastPaint_ = clock_();
  }
  lastEntry_ = now;
  lastOfArchive_ = entry.index == entries_;
}

// Once the program is ending (its main window was closed during the batch) every question answers
// Cancel without being shown, so each remaining archive stops at its first existing file.
OverwriteAnswer GuiExtractHost::AskOverwrite(const std::string& path,
                                             std::optional<FileTime> written) {
  return OverwriteAnswerOf(OverwriteWarningForm->AskOverwrite(path, written));
}

// An archive of countless broken names must not grow the log, and the program, without bound.
void GuiExtractHost::Failure(const ExtractFailure& failure) {
  if (failureLines_ < kFailureLinesPerArchive) {
    ++failureLines_;
    log_.Lines().Add(failure.LogLine());
  } else {
    ++failuresUnlisted_;
  }
}

void GuiExtractHost::Note(const std::string& line) {
  if (noteLines_ < kFailureLinesPerArchive) {
    ++noteLines_;
    log_.Lines().Add(line);
  }
}

void GuiExtractHost::RunMessages(TimePoint now) {
  Application->ProcessMessages();
  lastMessages_ = lastPaint_ = now;
}

// Where clicks arrive: Stop, Exit, and Extract (which the window ignores while its batch runs).
// Messages run once a frame, not after every one of thousands of small files, and always after
// the archive's last file, so that a click made during the archive is heard by it and not by the
// next one. Stop is read after them, so it ends the archive within a frame.
bool GuiExtractHost::EntryDone() {
  const TimePoint now = clock_();
  if (now - lastMessages_ >= kFrame || lastOfArchive_) RunMessages(now);
  return StopHeard();
}

void GuiExtractHost::EntryKept(const EntryInHand&) {
  kept_ = true;
}

// Inside a long copy the windows go on repainting, moving and taking clicks. Stop is read only
// after the file, as ever; the file in hand is never abandoned. After a kept file nothing is in
// hand, and Stop is read at once, as after a written one.
bool GuiExtractHost::Pulse() {
  const TimePoint now = clock_();
  const bool kept = std::exchange(kept_, false);
  if (now - lastMessages_ >= kMessagesEvery || (kept && lastOfArchive_)) RunMessages(now);
  return kept && StopHeard();
}

// The gauge repaints itself once a whole percent is passed; inside a long copy that is the only
// paint between the rounds of messages.
void GuiExtractHost::Progress(std::uint64_t done) {
  if (ProgressForm != nullptr) ProgressForm->ProgressBar->SetProgress(GaugePosition(done, total_));
}

// Closing the main window ends the batch after the file in hand, as Stop does.
bool GuiExtractHost::StopHeard() const {
  if (Application != nullptr && Application->Terminated()) return true;
  return ProgressForm != nullptr && ProgressForm->StopRequested;
}

// Reached at every end of an archive, also when an exception leaves the engine: what the archive
// showed is taken down here, so nothing of a broken batch stays on screen.
void GuiExtractHost::EndArchive() {
  if (failuresUnlisted_ > 0) {
    log_.Lines().Add(Counted("... and {1} more failure of this archive, not listed.",
                             "... and {1} more failures of this archive, not listed.",
                             static_cast<std::uint64_t>(failuresUnlisted_)));
  }
  if (ProgressForm != nullptr) ProgressForm->Close();
}

}  // namespace tamwick
