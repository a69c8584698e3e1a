#include "app/gui_extract_host.h"

#include "components/application.h"

namespace tamwick {

void GuiExtractHost::BeginArchive(const std::string&) {}

// Whatever made the archive unusable, the user gets the same box: nothing of it is extracted.
void GuiExtractHost::BadArchive(BadArchiveKind, const std::string&, const std::string&) {
  Application->MessageBox(kBadArchiveText, kBadArchiveCaption, MB_OK | MB_ICONERROR);
}

void GuiExtractHost::SetRange(std::int32_t) {}

void GuiExtractHost::EntryStarted(const std::string&) {}

OverwriteAnswer GuiExtractHost::AskOverwrite(const std::string&) {
  return OverwriteAnswer::kYes;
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
