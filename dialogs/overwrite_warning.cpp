#include "dialogs/overwrite_warning.h"

#include "dialogs/overwrite_warning_layout.h"

#include <optional>

#include "components/application.h"
#include "dialogs/regional_settings_watch.h"
#include "sysutils/catalogue.h"
#include "sysutils/datetime.h"
#include "sysutils/display_text.h"
#include "sysutils/filesystem.h"

namespace tamwick {

// The constructor does not set this pointer, so the code that creates the form has to assign it
// before others use it.
TOverwriteWarningForm* OverwriteWarningForm = nullptr;

namespace {

using overwrite_form::kControls;
using overwrite_form::kForm;

}  // namespace

// The base class is initialised first, so the controls exist by the time the members look them up.
TOverwriteWarningForm::TOverwriteWarningForm()
    : TForm(kForm, kControls),
      Yes(Control<TButton>("Yes")),
      YesToAll(Control<TButton>("YesToAll")),
      No(Control<TButton>("No")),
      NoToAll(Control<TButton>("NoToAll")),
      Cancel(Control<TButton>("Cancel")),
      Label1(Control<TLabel>("Label1")),
      Label2(Control<TLabel>("Label2")),
      Filename(Control<TLabel>("Filename")),
      Filedatetime(Control<TLabel>("Filedatetime")) {
  // The date-time text follows the user's regional settings while the program runs.
  WatchRegionalSettings();
}

int TOverwriteWarningForm::AskOverwrite(const std::string& path) {
  // Tested before the file is read, so an ending program does not touch the disk for it.
  if (Application != nullptr && Application->Terminated()) return mrCancel;
  const FileLastWrite file = ReadFileLastWrite(path);
  // A plain mrYes rather than mrYesToAll, because the finding concerns this one path.
  if (file.gone) return mrYes;
  return AskOverwrite(path, file.written);
}

int TOverwriteWarningForm::AskOverwrite(const std::string& path, std::optional<FileTime> written) {
  if (Application != nullptr && Application->Terminated()) return mrCancel;
  const std::optional<LocalDateTime> local = written ? LocalTimeOf(*written) : std::nullopt;
  // A name could hold a line break or a right-to-left override that disguises which file is
  // about to be replaced; those are shown as escapes.
  Filename->SetCaption(DisplayText(path));
  Filedatetime->SetCaption(local ? DateTimeText(*local) : std::string(Tr(kTimeUnknown)));
  return ShowModal();
}

}  // namespace tamwick
