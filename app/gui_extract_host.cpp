#include "app/gui_extract_host.h"

#include <utility>

#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"

namespace tamwick {
namespace {

// Inside a long copy, or a long run of skipped files, pending messages run this often, so the
// windows repaint, move and take clicks.
constexpr std::chrono::milliseconds kMessagesEvery{50};

}  // namespace

OverwriteAnswer OverwriteAnswerOf(int modalResult) {
  static constexpr std::pair<int, OverwriteAnswer> kAnswers[] = {
      {mrYes, OverwriteAnswer::kYes},
      {mrYesToAll, OverwriteAnswer::kYesToAll},
      {mrNo, OverwriteAnswer::kNo},
      {mrNoToAll, OverwriteAnswer::kNoToAll},
      {mrCancel, OverwriteAnswer::kCancel},
  };
  for (const auto& [result, answer] : kAnswers) {
    if (result == modalResult) return answer;
  }
  return OverwriteAnswer::kCancel;
}

// Without a progress window (a main window made on its own) the batch runs unseen.
void GuiExtractHost::BeginArchive(const std::string& status) {
  failureLines_ = 0;
  failuresUnlisted_ = 0;
  lastMessages_ = std::chrono::steady_clock::now();
  if (ProgressForm == nullptr) return;
  ProgressForm->StopRequested = false;
  ProgressForm->Extracting->SetCaption(status);
  ProgressForm->Show();
}

// Whatever made the archive unusable, the user gets the same box: nothing of it is extracted.
void GuiExtractHost::BadArchive(BadArchiveKind, const std::string&, const std::string&) {
  Application->MessageBox(kBadArchiveText, kBadArchiveCaption, MB_OK | MB_ICONERROR);
}

void GuiExtractHost::SetRange(std::int32_t entryCount) {
  if (ProgressForm == nullptr) return;
  TCGauge& bar = *ProgressForm->ProgressBar;
  bar.SetMinValue(0);
  bar.SetMaxValue(entryCount);
  bar.SetProgress(0);
}

// The event loop does not run between entries, so the window is painted here, at once.
void GuiExtractHost::EntryStarted(const EntryInHand& entry) {
  if (ProgressForm == nullptr) return;
  ProgressForm->Extracting->SetCaption(std::string(entry.status));
  ProgressForm->ProgressBar->SetProgress(ProgressForm->ProgressBar->Progress() + 1);
  ProgressForm->Repaint();
}

// Once the program is ending (its main window was closed during the batch) every question answers
// Cancel without being shown, so each remaining archive stops at its first existing file.
OverwriteAnswer GuiExtractHost::AskOverwrite(const std::string& path) {
  return OverwriteAnswerOf(OverwriteWarningForm->AskOverwrite(path));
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

// The only point inside a batch where clicks arrive: Stop, Exit, and Extract (which the window
// ignores while its batch runs).
bool GuiExtractHost::EntryDone() {
  Application->ProcessMessages();
  lastMessages_ = std::chrono::steady_clock::now();
  return ProgressForm != nullptr && ProgressForm->StopRequested;
}

// Stop is read only after a written file, as ever; the file in hand is never abandoned.
bool GuiExtractHost::Pulse() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastMessages_ >= kMessagesEvery) {
    Application->ProcessMessages();
    lastMessages_ = std::chrono::steady_clock::now();
  }
  return false;
}

// Reached at every end of an archive, also when an exception leaves the engine: what the archive
// showed is taken down here, so nothing of a broken batch stays on screen.
void GuiExtractHost::EndArchive() {
  if (failuresUnlisted_ > 0) {
    log_.Lines().Add("... and " + std::to_string(failuresUnlisted_) +
                     " more failures of this archive, not listed.");
  }
  if (ProgressForm != nullptr) ProgressForm->Close();
}

}  // namespace tamwick
