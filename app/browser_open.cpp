// A stored file opened in its program: unpacked the safe way (the engine's batch) into a drop
// folder of its own in the browser's private drag folder, then handed to the desktop.
#include "app/browser_open.h"

#include <filesystem>
#include <system_error>

#include "app/browser_form.h"
#include "components/application.h"
#include "sysutils/display_text.h"
#include "sysutils/paths.h"

namespace tamwick {

// Nothing is put between the two parts, so `folder` must already end in a separator. Either
// separator in the stored name becomes the host's.
std::string UnpackedPath(const std::string& folder, const std::string& storedName) {
  std::string path = folder;
  for (const char c : storedName) path += c == '/' || c == '\\' ? kHostRules.separator : c;
  return path;
}

void TBrowserForm::OpenInProgram(browser::EntryId id, bool choose) {
  const std::string shown = index_.ShownPath(id);
  // A refused entry stops here, before any folder is made or anything unpacked.
  if (index_.Status(id) == browser::EntryStatus::kRefused) {
    outcome_ = "Cannot open " + shown + ": " + index_.Reason(id);
    return ShowStatus();
  }
  browser::DragFolder* folder = EnsureDragFolder();
  if (folder == nullptr) return;
  const std::string drop = folder->NewDropFolder();
  const browser::Row rows[] = {browser::Row::Entry(id)};
  const BatchResult result = drop.empty() ? BatchResult{} : UnpackInto(drop, rows);
  const std::string copy = UnpackedPath(drop, index_.StoredName(id));
  std::error_code error;
  // The UTF-8 string type makes the path read these bytes as UTF-8, not in the system's narrow
  // encoding.
  const std::u8string name(copy.begin(), copy.end());
  // The file on disk decides success, not the batch's result, which only supplies a reason. With
  // the error code, a failed lookup gives false instead of throwing.
  if (drop.empty() || !std::filesystem::is_regular_file(std::filesystem::path(name), error)) {
    outcome_ = "Cannot open " + shown + ": it could not be unpacked." +
               (result.firstFailure.empty() ? "" : " " + result.firstFailure);
    return ShowStatus();
  }
  std::string problem;
  const bool opened =
      choose ? Application->OpenWith(copy, problem) : Application->OpenDocument(copy, problem);
  if (!opened) {
    outcome_ = "Cannot open " + shown + ": " + problem + ".";
    return ShowStatus();
  }
  outcome_ = "Opened " + shown + (choose ? "." : " in its program.");
  ShowStatus();
  // Reached only when the desktop took the copy, so failed attempts are not recorded.
  opened_.Add({id, index_.StoredName(id), copy});
}

}  // namespace tamwick
