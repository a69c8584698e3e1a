// The unsaved-changes question's layout, read by the window and by the window tests.
#pragma once

#include "components/controls.h"
#include "components/form.h"

namespace tamwick::unsaved_form {

// The client size is fitted to the rows below: the label ends at 16 + 388 = 404, 16 short of the
// width of 420, and the buttons end at 68 + 25 = 93, 11 short of the height of 104. Change them
// together.
inline const TFormLayout kForm{.Caption = "Unsaved changes",
                               .Left = 346,
                               .Top = 238,
                               .ClientWidth = 420,
                               .ClientHeight = 104,
                               .BorderStyle = bsToolWindow,
                               .Position = poMainFormCenter};

// The form's constructor fetches these rows by Name and control type, so a renamed row or another
// Kind needs the same change there. The ModalResult values are the answers Ask hands to its
// caller.
inline const TControlRow kControls[] = {
    {.Name = "Question",
     .Kind = Make<TLabel>,
     .Left = 16,
     .Top = 16,
     .Width = 388,
     .Height = 40,
     .Anchors = akLeft | akTop | akRight,
     .Caption = "Question",
     .WordWrap = true,
     .AutoSize = false},
    {.Name = "Save",
     .Kind = Make<TButton>,
     .Left = 160,
     .Top = 68,
     .Width = 75,
     .Height = 25,
     .Caption = "Save",
     .TabOrder = 0,
     .ModalResult = mrYes,
     .Default = true},
    {.Name = "Discard",
     .Kind = Make<TButton>,
     .Left = 243,
     .Top = 68,
     .Width = 75,
     .Height = 25,
     .Caption = "Discard",
     .TabOrder = 1,
     .ModalResult = mrNo},
    {.Name = "Cancel",
     .Kind = Make<TButton>,
     .Left = 326,
     .Top = 68,
     .Width = 75,
     .Height = 25,
     .Caption = "Cancel",
     .TabOrder = 2,
     .ModalResult = mrCancel},
};

}  // namespace tamwick::unsaved_form
