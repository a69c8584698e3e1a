#include "dialogs/overwrite_warning.h"

#include <optional>

#include "components/application.h"
#include "dialogs/regional_settings_watch.h"
#include "sysutils/datetime.h"
#include "sysutils/display_text.h"
#include "sysutils/filesystem.h"

namespace tamwick {

TOverwriteWarningForm* OverwriteWarningForm = nullptr;

namespace {

const TFormLayout kForm{.Caption = "Overwrite Warning",
                        .Left = 346,
                        .Top = 238,
                        .Width = 466,
                        .Height = 210,
                        .BorderStyle = bsSizeable,
                        .Position = poDesigned};

const TControlRow kControls[] = {
    {.Name = "Label1",
     .Kind = Make<TLabel>,
     .Left = 32,
     .Top = 16,
     .Width = 193,
     .Height = 13,
     .Caption = "This file already exists in the target folder."},
    {.Name = "Label2",
     .Kind = Make<TLabel>,
     .Left = 32,
     .Top = 112,
     .Width = 188,
     .Height = 13,
     .Caption = "Do you want to replace the existing file?"},
    // The path runs to the buttons' right edge and is shortened in its middle, so that where it
    // starts and the file's name both show.
    {.Name = "Filename",
     .Kind = Make<TLabel>,
     .Left = 72,
     .Top = 40,
     .Width = 372,
     .Height = 13,
     .Anchors = akLeft | akTop | akRight,
     .Caption = "Filename",
     .AutoSize = false,
     .EllipsisPosition = epPathEllipsis},
    {.Name = "Filedatetime",
     .Kind = Make<TLabel>,
     .Left = 72,
     .Top = 64,
     .Width = 56,
     .Height = 13,
     .Caption = "Filedatetime"},
    {.Name = "Yes",
     .Kind = Make<TButton>,
     .Left = 24,
     .Top = 144,
     .Width = 75,
     .Height = 25,
     .Caption = "Yes",
     .TabOrder = 0,
     .ModalResult = mrYes},
    {.Name = "YesToAll",
     .Kind = Make<TButton>,
     .Left = 112,
     .Top = 144,
     .Width = 75,
     .Height = 25,
     .Caption = "Yes to All",
     .TabOrder = 1,
     .ModalResult = mrYesToAll},
    {.Name = "No",
     .Kind = Make<TButton>,
     .Left = 200,
     .Top = 144,
     .Width = 75,
     .Height = 25,
     .Caption = "No",
     .TabOrder = 2,
     .ModalResult = mrNo},
    {.Name = "NoToAll",
     .Kind = Make<TButton>,
     .Left = 288,
     .Top = 144,
     .Width = 75,
     .Height = 25,
     .Caption = "No to All",
     .TabOrder = 3,
     .ModalResult = mrNoToAll},
    {.Name = "Cancel",
     .Kind = Make<TButton>,
     .Left = 376,
     .Top = 144,
     .Width = 75,
     .Height = 25,
     .Caption = "Cancel",
     .TabOrder = 4,
     .ModalResult = mrCancel},
};

}  // namespace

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
  if (Application != nullptr && Application->Terminated()) return mrCancel;
  const FileLastWrite file = ReadFileLastWrite(path);
  if (file.gone) return mrYes;
  return AskOverwrite(path, file.written);
}

int TOverwriteWarningForm::AskOverwrite(const std::string& path, std::optional<FileTime> written) {
  if (Application != nullptr && Application->Terminated()) return mrCancel;
  const std::optional<LocalDateTime> local = written ? LocalTimeOf(*written) : std::nullopt;
  // A name could hold a line break or a right-to-left override that disguises which file is
  // about to be replaced; those are shown as escapes.
  Filename->SetCaption(DisplayText(path));
  Filedatetime->SetCaption(local ? DateTimeText(*local) : kTimeUnknown);
  return ShowModal();
}

}  // namespace tamwick
