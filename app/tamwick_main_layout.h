// The main window's layout: its size and place and each control's row, read by the window and by
// the window tests.
#pragma once

#include "components/controls.h"
#include "components/form.h"
#include "sysutils/catalogue.h"

namespace tamwick {

// The main window's title: the program's name as it has always shown it, kept whatever the
// release (which --version tells).
inline constexpr char kMainFormCaption[] = "Tamwick v2.0";

}  // namespace tamwick

namespace tamwick::main_form {

inline const TFormLayout kForm{.Caption = kMainFormCaption,
                               .Left = 299,
                               .Top = 169,
                               .Width = 554,
                               .Height = 475,
                               .ClientWidth = 546,
                               .ClientHeight = 448};

inline const TControlRow kControls[] = {
    {.Name = "Memo1",
     .Kind = Make<TMemo>,
     .Left = 16,
     .Top = 48,
     .Width = 514,
     .Height = 383,
     .Anchors = akLeft | akTop | akRight | akBottom,
     .TabOrder = 0,
     .ReadOnly = true,
     .ScrollBars = ssVertical,
     .WordWrap = true,
     .WantReturns = false,
     .AccessibleName = N_("Log")},
    {.Name = "Extract",
     .Kind = Make<TButton>,
     .Left = 16,
     .Top = 8,
     .Width = 75,
     .Height = 25,
     .Caption = N_("Extract"),
     .TabOrder = 1},
    {.Name = "Exit",
     .Kind = Make<TButton>,
     .Left = 455,
     .Top = 8,
     .Width = 75,
     .Height = 25,
     .Anchors = akTop | akRight,
     .Caption = N_("Exit"),
     .TabOrder = 2,
     .Default = true},
    // Beside Extract, after the window's own controls in the tab order.
    {.Name = "ExtractTo",
     .Kind = Make<TButton>,
     .Left = 99,
     .Top = 8,
     .Width = 90,
     .Height = 25,
     .Caption = N_("Extract to\u2026"),
     .TabOrder = 3},
    {.Name = "OpenFolder",
     .Kind = Make<TButton>,
     .Left = 197,
     .Top = 8,
     .Width = 90,
     .Height = 25,
     .Caption = N_("Open folder"),
     .TabOrder = 4},
    {.Name = "Browse",
     .Kind = Make<TButton>,
     .Left = 295,
     .Top = 8,
     .Width = 90,
     .Height = 25,
     .Caption = N_("Browse\u2026"),
     .TabOrder = 5},
};

}  // namespace tamwick::main_form
