// The layout of the question a browser asks before it puts a file in place of an entry: a drop
// over a name the archive holds, or a file changed in its program.
#pragma once

#include "components/controls.h"
#include "components/form.h"

namespace tamwick::replace_question_form {

inline const TFormLayout kForm{.Caption = "Replace",
                               .Left = 320,
                               .Top = 240,
                               .ClientWidth = 440,
                               .ClientHeight = 120,
                               .BorderStyle = bsSizeable,
                               .Position = poDesigned};

inline const TControlRow kControls[] = {
    {.Name = "Question",
     .Kind = Make<TLabel>,
     .Left = 16,
     .Top = 16,
     .Width = 408,
     .Height = 52,
     .Anchors = akLeft | akTop | akRight,
     .Caption = "Question",
     .WordWrap = true,
     .AutoSize = false},
    {.Name = "Yes",
     .Kind = Make<TButton>,
     .Left = 268,
     .Top = 84,
     .Width = 75,
     .Height = 25,
     .Anchors = akRight | akBottom,
     .Caption = "Yes",
     .TabOrder = 0,
     .ModalResult = mrYes},
    {.Name = "No",
     .Kind = Make<TButton>,
     .Left = 349,
     .Top = 84,
     .Width = 75,
     .Height = 25,
     .Anchors = akRight | akBottom,
     .Caption = "No",
     .TabOrder = 1,
     .ModalResult = mrNo},
};

}  // namespace tamwick::replace_question_form
