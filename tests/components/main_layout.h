// A window laid out like the main window, shared by the window tests of both backends and the
// Qt-only form tests.
#pragma once

#include "components/controls.h"
#include "components/form.h"
#include "components/gauge.h"

namespace tamwick::testing {

// Laid out like the main window: a memo following all four edges, a button at the top left, a
// default button at the top right, and a panel along the bottom with a gauge filling its bevels.
const TFormSpec kMainLayout{
    .Caption = "Main", .Left = 299, .Top = 169, .ClientWidth = 546, .ClientHeight = 448};
const TControlSpec kMainControls[] = {
    {.Name = "Memo1",
     .Kind = Make<TMemo>,
     .Left = 16,
     .Top = 48,
     .Width = 514,
     .Height = 353,
     .Anchors = akLeft | akTop | akRight | akBottom,
     .TabOrder = 0,
     .ReadOnly = true,
     .ScrollBars = ssVertical,
     .WordWrap = true,
     .WantReturns = false},
    {.Name = "Exit",
     .Kind = Make<TButton>,
     .Left = 455,
     .Top = 8,
     .Width = 75,
     .Height = 25,
     .Anchors = akTop | akRight,
     .Caption = "Exit",
     .TabOrder = 2,
     .Default = true},
    {.Name = "Extract",
     .Kind = Make<TButton>,
     .Left = 16,
     .Top = 8,
     .Width = 75,
     .Height = 25,
     .Caption = "Extract",
     .TabOrder = 1},
    {.Name = "Panel1",
     .Kind = Make<TPanel>,
     .Left = 16,
     .Top = 410,
     .Width = 337,
     .Height = 25,
     .Anchors = akLeft | akRight | akBottom,
     .BevelInner = bvLowered,
     .BevelOuter = bvLowered},
    {.Name = "Bar",
     .Kind = Make<TCGauge>,
     .Left = 2,
     .Top = 2,
     .Width = 333,
     .Height = 21,
     .Parent = "Panel1",
     .Align = alClient},
    {.Name = "Status",
     .Kind = Make<TLabel>,
     .Left = 100,
     .Top = 14,
     .Width = 40,
     .Height = 13,
     .Caption = "Status"},
};

}  // namespace tamwick::testing
