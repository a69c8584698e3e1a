// The layout of the box that asks for a name (a new folder's, an entry's new one).
#pragma once

#include "components/controls.h"
#include "components/form.h"
#include "components/views.h"

namespace tamwick::name_form {

inline const TFormLayout kForm{.Caption = "Name",
                               .Left = 346,
                               .Top = 238,
                               .ClientWidth = 420,
                               .ClientHeight = 100,
                               .BorderStyle = bsToolWindow,
                               .Position = poMainFormCenter};

inline const TControlRow kControls[] = {
    {.Name = "Prompt",
     .Kind = Make<TLabel>,
     .Left = 16,
     .Top = 12,
     .Width = 388,
     .Height = 16,
     .Anchors = akLeft | akTop | akRight,
     .Caption = "Prompt",
     .AutoSize = false},
    {.Name = "NameBox",
     .Kind = Make<TEdit>,
     .Left = 16,
     .Top = 32,
     .Width = 388,
     .Height = 24,
     .Anchors = akLeft | akTop | akRight,
     .TabOrder = 0,
     .AccessibleName = "Name"},
    {.Name = "OK",
     .Kind = Make<TButton>,
     .Left = 246,
     .Top = 66,
     .Width = 75,
     .Height = 25,
     .Caption = "OK",
     .TabOrder = 1,
     .ModalResult = mrOk,
     .Default = true},
    {.Name = "Cancel",
     .Kind = Make<TButton>,
     .Left = 329,
     .Top = 66,
     .Width = 75,
     .Height = 25,
     .Caption = "Cancel",
     .TabOrder = 2,
     .ModalResult = mrCancel},
};

}  // namespace tamwick::name_form
