#include "app/gui_extract_host.h"

#include "components/application.h"
#include "dialogs/overwrite_warning.h"

namespace tamwick {

void GuiExtractHost::BeginArchive(const std::string&) {}

// Whatever made the archive unusable, the user gets the same box: nothing of it is extracted.
void GuiExtractHost::BadArchive(BadArchiveKind, const std::string&, const std::string&) {
  Application->MessageBox(kBadArchiveText, kBadArchiveCaption, MB_OK | MB_ICONERROR);
}

void GuiExtractHost::SetRange(std::int32_t) {}

void GuiExtractHost::EntryStarted(const std::string&) {}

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
  return false;
}

// Also reached when an exception leaves the engine, so nothing of the batch stays on screen.
void GuiExtractHost::EndArchive() {}

}  // namespace tamwick
