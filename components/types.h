// What the windows are written against, whatever draws them: the sender of an event, colours,
// modal results, the layout table's rows and the enumerations they hold, text lists and the
// message box flags.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tamwick {

// The base of everything that raises events; an event handler learns its sender as one.
class TObject {
 public:
  virtual ~TObject() = default;
};

// An event handler; Sender is the control that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// An RGB colour.
struct TColor {
  std::uint8_t Red = 0, Green = 0, Blue = 0;
  // Lightness as HSL has it, 0 (black) to 255 (white).
  int Lightness() const {
    const int high = std::max({Red, Green, Blue}), low = std::min({Red, Green, Blue});
    return (high + low) / 2;
  }
  friend bool operator==(const TColor&, const TColor&) = default;
};
inline constexpr TColor clNavy{0, 0, 128};
inline constexpr TColor clWhite{255, 255, 255};

// The desktop's own colours, as its theme gives them.
enum class TSystemColor {
  clBtnFace,    // window background
  clWindow,     // background of text boxes and lists
  clHighlight,  // selection
};
using enum TSystemColor;

// Modal results. A form's ModalResult is mrNone while it is open.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;
inline constexpr int mrNoToAll = 9;
inline constexpr int mrYesToAll = 10;

// Message box flags (the low bits choose the buttons, the next ones the icon) and its answer.
// The Win32 headers define the same names, with the same values, as macros.
#ifndef MB_OK
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_ICONERROR = 0x10;
inline constexpr int MB_ICONWARNING = 0x30;
inline constexpr int MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
#endif

// The edges of its parent that a control keeps its distance to when the parent is resized.
// Left and right together stretch the control; neither keeps its centre proportional.
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

enum class TAlign { alNone, alClient };  // alClient fills the parent's client area
using enum TAlign;

enum class TBorderStyle {
  bsSizeable,    // ordinary resizable window: system menu, minimise, maximise, close
  bsToolWindow,  // small title bar with a close button only; fixed size
};
using enum TBorderStyle;

// Where a form first opens. Every showing then keeps the whole form inside the available area of
// its screen, moved (a resizable form shrunk) no further than it takes (components/placement.h).
enum class TPosition {
  poDesigned,        // opens at Left, Top
  poMainFormCenter,  // centred over the main form the first time it is shown, then left alone
};
using enum TPosition;

enum class TScrollStyle { ssNone, ssVertical, ssBoth };
using enum TScrollStyle;

enum class TBevelCut { bvNone, bvLowered, bvRaised };

// How a TLabel shows a caption wider than itself: cut off at its edge, or (a path) shortened in
// its middle so that its start and its last name stay, the whole text in its tool tip.
enum class TEllipsisPosition { epNone, epPathEllipsis };
using enum TEllipsisPosition;

// A key of a form's short cuts, with Ctrl, Shift or Alt held or not: a letter as its capital ('F'),
// other keys as these codes.
inline constexpr int vkBack = 0x08;
inline constexpr int vkReturn = 0x0D;
inline constexpr int vkEscape = 0x1B;
inline constexpr int vkSpace = 0x20;
inline constexpr int vkLeft = 0x25;
inline constexpr int vkUp = 0x26;
inline constexpr int vkRight = 0x27;
inline constexpr int vkF3 = 0x72;
inline constexpr int vkDelete = 0x2E;
inline constexpr int vkF2 = 0x71;
struct TShortCut {
  int Key = 0;
  bool Ctrl = false;
  bool Shift = false;
  bool Alt = false;
  friend bool operator==(const TShortCut&, const TShortCut&) = default;
};
using enum TBevelCut;

struct TControlRow;
}  // namespace tamwick

namespace tamwick {
class TControl;
class TWinControl;
// A row's Kind makes its control inside a parent (Make<TButton>, components/form.h).
using TControlFactory = TControl* (*)(TWinControl* parent, const TControlRow& row);
}  // namespace tamwick

namespace tamwick {

// One row of a form's layout table. Positions are relative to the parent's client area.
struct TControlRow {
  const char* Name;      // object name; TForm::Control<T>(Name) finds it
  TControlFactory Kind;  // Make<TButton>, Make<TMemo>, Make<TLabel>, Make<TPanel> ...
  int Left = 0, Top = 0, Width = 0, Height = 0;
  TAnchors Anchors = akLeft | akTop;
  const char* Parent = nullptr;  // name of an earlier row, or null for the form itself
  TAlign Align = alNone;
  const char* Caption = "";  // TButton, TLabel
  int TabOrder = -1;         // place in the focus chain; -1: after the ordered ones, in table order
  int ModalResult = mrNone;  // TButton: pressing it ends a modal form with this value
  bool Default = false;      // TButton: Enter clicks it unless another button has focus
  bool ReadOnly = false;     // TMemo
  TScrollStyle ScrollBars = ssNone;  // TMemo
  bool Monospace = false;            // TMemo: a font whose characters are all one width
  bool WordWrap = false;             // TMemo, TLabel
  bool WantReturns = true;           // TMemo: false passes Enter on to the form
  bool AutoSize = true;              // TLabel: one line exactly as wide as its text
  TBevelCut BevelInner = bvNone;     // TPanel: bevels are one pixel each
  TBevelCut BevelOuter = bvRaised;   // TPanel
  // What screen readers call the control; when null, its Caption, or its Name if it has none.
  const char* AccessibleName = nullptr;
  // TLabel, with AutoSize off: how a caption wider than the label shows.
  TEllipsisPosition EllipsisPosition = epNone;
};

// The window itself. Width and Height are the outer size (frame and title bar included) and are
// used when ClientWidth/ClientHeight are 0. Left and Top place the outer frame on the screen.
struct TFormLayout {
  const char* Caption = "";
  int Left = 0, Top = 0;
  int Width = 0, Height = 0;
  int ClientWidth = 0, ClientHeight = 0;
  TBorderStyle BorderStyle = bsSizeable;
  TPosition Position = poDesigned;
  // An ordinary window of its own (a browser): neither kept above the main window nor minimised
  // with it, as the program's secondary windows otherwise are.
  bool OwnWindow = false;
};

// A list of text lines.
class TStrings {
 public:
  virtual ~TStrings() = default;
  virtual void Clear() = 0;
  virtual void Add(const std::string& line) = 0;
  virtual int Count() const = 0;
  virtual std::string operator[](int index) const = 0;
};

// The file list of a dialog: read-only to its users.
class TFileList : public TStrings {
 public:
  void Clear() override { files_.clear(); }
  void Add(const std::string& file) override { files_.push_back(file); }
  int Count() const override { return static_cast<int>(files_.size()); }
  std::string operator[](int index) const override { return files_.at(index); }

 private:
  std::vector<std::string> files_;
};

enum TOpenOption : unsigned {
  ofReadOnly = 1u << 0,          // no effect: there is no read-only check box to preset
  ofHideReadOnly = 1u << 1,      // the read-only check box is not shown
  ofAllowMultiSelect = 1u << 2,  // several files at once
  ofPathMustExist = 1u << 3,     // only existing folders are accepted
  ofFileMustExist = 1u << 4,     // only existing files are accepted
  ofEnableSizing = 1u << 5,      // the dialog can be resized
};
using TOpenOptions = unsigned;

// A range value the gauge refuses; the message names the values it would have taken.
class EGaugeRangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One axis of an anchored control: where it starts and how long it is once its parent has grown
// by `growth` (negative when it shrank).
inline std::pair<int, int> AnchorAxis(int designedStart, int designedLength, int currentLength,
                                      int parentDesigned, int growth, bool nearEdge, bool farEdge) {
  if (nearEdge && farEdge) return {designedStart, designedLength + growth};
  if (nearEdge) return {designedStart, currentLength};
  if (farEdge) return {designedStart + growth, currentLength};
  if (parentDesigned <= 0) return {designedStart, currentLength};
  const double centre =
      (designedStart + designedLength / 2.0) * (parentDesigned + growth) / parentDesigned;
  return {static_cast<int>(std::lround(centre - currentLength / 2.0)), currentLength};
}

}  // namespace tamwick
