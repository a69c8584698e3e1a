// Windows laid out like the main window, the progress window and the overwrite question, shared
// by the window tests of both backends and the Qt-only form tests. Their rows are read from the
// windows' own tables, so that what the tests lay out is what the program does.
#pragma once

#include <span>
#include <stdexcept>
#include <string_view>

#include "app/tamwick_main_layout.h"
#include "components/controls.h"
#include "components/form.h"
#include "components/gauge.h"
#include "components/views.h"
#include "dialogs/overwrite_warning_layout.h"
#include "dialogs/progress_layout.h"

namespace tamwick::testing {

// The row named `name` of a window's table.
inline TControlRow RowOf(std::span<const TControlRow> table, std::string_view name) {
  for (const TControlRow& row : table) {
    if (row.Name == name) return row;
  }
  throw std::logic_error("no row " + std::string(name));
}

// A window's own layout under a caption of the test's.
inline TFormLayout Recaptioned(TFormLayout layout, const char* caption) {
  layout.Caption = caption;
  return layout;
}

inline TControlRow WithHeight(TControlRow row, int height) {
  row.Height = height;
  return row;
}

// The main window's log and its Extract and Exit buttons, with a panel along the bottom (the log
// shortened to make room for it) holding a gauge that fills its bevels, and a label.
const TFormLayout kMainLayout = Recaptioned(main_form::kForm, "Main");
const TControlRow kMainControls[] = {
    WithHeight(RowOf(main_form::kControls, "Memo1"), 353),
    RowOf(main_form::kControls, "Exit"),
    RowOf(main_form::kControls, "Extract"),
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

// The progress window: a tool window centred over the main window, with a gauge in a panel and a
// Stop button.
const TFormLayout kProgressLayout = Recaptioned(progress_form::kForm, "Progress");
inline constexpr auto& kProgressControls = progress_form::kControls;

// The overwrite question: five answer buttons in tab order and its labels.
const TFormLayout kQuestionLayout = Recaptioned(overwrite_form::kForm, "Question");
inline constexpr auto& kQuestionControls = overwrite_form::kControls;

// The browsing controls side by side, for the tests of what each backend shows of them.
const TFormLayout kViewsLayout{.Caption = "Views", .ClientWidth = 400, .ClientHeight = 300};
const TControlRow kViewsControls[] = {
    {.Name = "Folders", .Kind = Make<TTreeView>, .Left = 0, .Top = 250, .Width = 160, .Height = 50},
    {.Name = "Files", .Kind = Make<TListView>, .Left = 0, .Top = 0, .Width = 400, .Height = 150},
    {.Name = "Picture",
     .Kind = Make<TImage>,
     .Left = 0,
     .Top = 150,
     .Width = 160,
     .Height = 100,
     .AccessibleName = "Preview"},
    {.Name = "Text",
     .Kind = Make<TMemo>,
     .Left = 160,
     .Top = 150,
     .Width = 240,
     .Height = 150,
     .ScrollBars = ssBoth,
     .Monospace = true},
};

}  // namespace tamwick::testing
