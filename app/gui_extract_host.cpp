#include "app/gui_extract_host.h"

#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"

namespace tamwick {

// Without a progress window (a main window made on its own) the batch runs unseen.
void GuiExtractHost::BeginArchive(const std::string& status) {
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
void GuiExtractHost::EntryStarted(const std::string& status) {
  if (ProgressForm == nullptr) return;
  ProgressForm->Extracting->SetCaption(status);
  ProgressForm->ProgressBar->SetProgress(ProgressForm->ProgressBar->Progress() + 1);
  ProgressForm->Repaint();
}

// Once the program is ending (its main window was closed during the batch) every question answers
// Cancel without being shown, so each remaining archive stops at its first existing file.
OverwriteAnswer GuiExtractHost::AskOverwrite(const std::string& path) {
  return static_cast<OverwriteAnswer>(OverwriteWarningForm->AskOverwrite(path));
}

void GuiExtractHost::Failure(const ExtractFailure& failure) {
  log_.Lines().Add(failure.LogLine());
}

// The only point inside a batch where clicks arrive: Stop, Exit, and Extract (which the window
// ignores while its batch runs).
bool GuiExtractHost::EntryDone() {
  Application->ProcessMessages();
  return ProgressForm != nullptr && ProgressForm->StopRequested;
}

// Reached at every end of an archive, also when an exception leaves the engine: what the archive
// showed is taken down here, so nothing of a broken batch stays on screen.
void GuiExtractHost::EndArchive() {
  if (ProgressForm != nullptr) ProgressForm->Close();
}

}  // namespace tamwick
