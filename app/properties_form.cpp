/*
 * Gathers what the archive index knows of one row as plain strings, lays them out in a fixed
 * window and shows it modally for the browser. Gathering is kept apart from showing: PropertiesOf
 * needs no window, and Fill needs no index. A text that does not apply stays empty on the way, and
 * for the offset and the reason Fill turns that into a dash.
 */
#include "app/properties_form.h"

#include "app/browser_form.h"
#include "sysutils/plural.h"

namespace tamwick {

using browser::EntryStatus;

namespace {

// Sizes here and in the table below fit together by hand: the OK button ends at 297 + 75 = 372
// across and 163 + 25 = 188 down, 8 short of the client area both ways.
const TFormLayout kForm{.Caption = "Properties",
                        .Left = 200,
                        .Top = 160,
                        .ClientWidth = 380,
                        .ClientHeight = 196,
                        .BorderStyle = bsToolWindow,
                        .Position = poMainFormCenter};

// Values start 4 after the captions end (8 + 72 = 80) and end at 84 + 288 = 372, in line with the
// OK button.
constexpr int kValueLeft = 84, kValueWidth = 288;

// A caption and its value, one row of the window each.
const TControlRow kControls[] = {
    {.Name = "NameCaption",
     .Kind = Make<TLabel>,
     .Left = 8,
     .Top = 12,
     .Width = 72,
     .Height = 16,
     .Caption = "Name:"},
    {.Name = "NameValue",
     .Kind = Make<TLabel>,
     .Left = kValueLeft,
     .Top = 12,
     .Width = kValueWidth,
     .Height = 32,
     .WordWrap = true,
     .AutoSize = false,
     .AccessibleName = "Name"},
    {.Name = "SizeCaption",
     .Kind = Make<TLabel>,
     .Left = 8,
     .Top = 48,
     .Width = 72,
     .Height = 16,
     .Caption = "Size:"},
    {.Name = "SizeValue",
     .Kind = Make<TLabel>,
     .Left = kValueLeft,
     .Top = 48,
     .Width = kValueWidth,
     .Height = 16,
     .WordWrap = false,
     .AutoSize = false,
     .AccessibleName = "Size"},
    {.Name = "OffsetCaption",
     .Kind = Make<TLabel>,
     .Left = 8,
     .Top = 70,
     .Width = 72,
     .Height = 16,
     .Caption = "Offset:"},
    {.Name = "OffsetValue",
     .Kind = Make<TLabel>,
     .Left = kValueLeft,
     .Top = 70,
     .Width = kValueWidth,
     .Height = 16,
     .WordWrap = false,
     .AutoSize = false,
     .AccessibleName = "Offset"},
    {.Name = "StateCaption",
     .Kind = Make<TLabel>,
     .Left = 8,
     .Top = 92,
     .Width = 72,
     .Height = 16,
     .Caption = "State:"},
    {.Name = "StateValue",
     .Kind = Make<TLabel>,
     .Left = kValueLeft,
     .Top = 92,
     .Width = kValueWidth,
     .Height = 16,
     .WordWrap = false,
     .AutoSize = false,
     .AccessibleName = "State"},
    {.Name = "ReasonCaption",
     .Kind = Make<TLabel>,
     .Left = 8,
     .Top = 114,
     .Width = 72,
     .Height = 16,
     .Caption = "Reason:"},
    {.Name = "ReasonValue",
     .Kind = Make<TLabel>,
     .Left = kValueLeft,
     .Top = 114,
     .Width = kValueWidth,
     .Height = 40,
     .WordWrap = true,
     .AutoSize = false,
     .AccessibleName = "Reason"},
    {.Name = "OK",
     .Kind = Make<TButton>,
     .Left = 297,
     .Top = 163,
     .Width = 75,
     .Height = 25,
     .Caption = "OK",
     .TabOrder = 0,
     .ModalResult = mrOk,
     .Default = true},
};

// The exact count is added only when it says something new: if SizeText also gives "12 bytes" for
// 12, that text appears once, without brackets.
std::string SizeWithBytes(std::uint64_t bytes) {
  const std::string exact = Plural(bytes, "byte", "bytes");
  const std::string shown = SizeText(bytes);
  return shown == exact ? exact : shown + " (" + exact + ")";
}

}  // namespace

RowProperties PropertiesOf(const browser::ArchiveIndex& index, browser::Row row) {
  RowProperties properties;
  // The kind of row decides what its id means: a folder's id here, an entry's below. Mixing them
  // would look up the wrong thing.
  if (row.folder()) {
    const browser::Row rows[] = {row};
    // TotalsOf takes a list of rows, so the single row is wrapped in an array.
    const browser::Totals totals = index.TotalsOf(rows);
    // The top folder gets a fixed text in place of a path.
    properties.name =
        row.id() == browser::kTopFolder ? "(the top folder)" : index.FolderPath(row.id());
    properties.size =
        SizeWithBytes(totals.bytes) + " in " + Plural(totals.entries, "file", "files");
    properties.state = "folder";
    // Offset and reason stay empty for a folder.
    return properties;
  }
  const browser::EntryId id = row.id();
  properties.name = index.ShownPath(id);
  properties.size = SizeWithBytes(index.Size(id));
  properties.offset = std::to_string(index.Offset(id));
  // There is no default case: a status added to the enum leaves the state empty until it gets a
  // text here.
  switch (index.Status(id)) {
    case EntryStatus::kWhole:
      properties.state = "whole";
      break;
    case EntryStatus::kRefused:
      properties.state = "refused: it is not unpacked";
      break;
    case EntryStatus::kCutShort:
      properties.state = "incomplete: the archive ends inside it";
      break;
    case EntryStatus::kFolder:
      properties.state = "folder entry";
      break;
  }
  properties.reason = index.Reason(id);
  return properties;
}

// Each control is looked up by its name in kControls, so renaming one there means renaming it here
// too. The base class is built from that table before these lookups run.
TPropertiesForm::TPropertiesForm()
    : TForm(kForm, kControls),
      NameValue(Control<TLabel>("NameValue")),
      SizeValue(Control<TLabel>("SizeValue")),
      OffsetValue(Control<TLabel>("OffsetValue")),
      StateValue(Control<TLabel>("StateValue")),
      ReasonValue(Control<TLabel>("ReasonValue")),
      OK(Control<TButton>("OK")) {}

// Every value is set, also the empty ones, so filling the window again leaves nothing of the row
// before.
void TPropertiesForm::Fill(const RowProperties& properties) {
  NameValue->SetCaption(properties.name);
  SizeValue->SetCaption(properties.size);
  OffsetValue->SetCaption(properties.offset.empty() ? "\u2014" : properties.offset);
  StateValue->SetCaption(properties.state);
  ReasonValue->SetCaption(properties.reason.empty() ? "\u2014" : properties.reason);
}

void TBrowserForm::ShowProperties(browser::Row row) {
  // The window lives only for this call and holds copied text, so it does not touch the index
  // while it is open.
  TPropertiesForm properties;
  properties.Fill(PropertiesOf(index_, row));
  properties.ShowModal();
}

}  // namespace tamwick
