// The progress window's layout, read by the window and by the window tests.
#pragma once

#include "components/controls.h"
#include "components/form.h"
#include "components/gauge.h"
#include "sysutils/catalogue.h"

namespace tamwick::progress_form {

inline const TFormLayout kForm{.Caption = N_("Extracting files"),
                               .Left = 476,
                               .Top = 385,
                               .ClientWidth = 391,
                               .ClientHeight = 125,
                               .BorderStyle = bsToolWindow,
                               .Position = poMainFormCenter};

inline const TControlRow kControls[] = {
    // As wide as the bar; a long path is shortened in its middle, so that the archive's or the
    // file's name shows.
    {.Name = "Extracting",
     .Kind = Make<TLabel>,
     .Left = 24,
     .Top = 16,
     .Width = 337,
     .Height = 13,
     .Anchors = akLeft | akTop | akRight,
     .Caption = N_("Extracting"),
     .WordWrap = false,
     .AutoSize = false,
     .EllipsisPosition = epPathEllipsis},
    {.Name = "Panel1",
     .Kind = Make<TPanel>,
     .Left = 24,
     .Top = 40,
     .Width = 337,
     .Height = 25,
     .BevelInner = bvLowered,
     .BevelOuter = bvLowered,
     .AccessibleName = N_("Progress")},
    {.Name = "ProgressBar",
     .Kind = Make<TCGauge>,
     .Left = 2,
     .Top = 2,
     .Width = 333,
     .Height = 21,
     .Parent = "Panel1",
     .Align = alClient,
     .AccessibleName = N_("Progress")},
    {.Name = "StopButton",
     .Kind = Make<TButton>,
     .Left = 158,
     .Top = 88,
     .Width = 75,
     .Height = 25,
     .Caption = N_("Stop")},
};

}  // namespace tamwick::progress_form
