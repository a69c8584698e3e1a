// TForm: a top-level window built from a layout table, shown modeless (Show) or modal
// (ShowModal, answering an integer modal result); TControl: what every row of the table makes.
//
// A form's layout lives in one place, at the top of its source:
//
//   const TFormLayout kForm{.Caption = "Overwrite Warning", .Left = 346, .Top = 238,
//                         .Width = 466, .Height = 210};
//   const TControlRow kControls[] = {
//       {.Name = "Label1", .Kind = Make<TLabel>, .Left = 32, .Top = 16, .Width = 193,
//        .Height = 13, .Caption = "This file already exists in the target folder."},
//       {.Name = "Yes", .Kind = Make<TButton>, .Left = 24, .Top = 144, .Width = 75,
//        .Height = 25, .Caption = "Yes", .TabOrder = 0, .ModalResult = mrYes},
//       ...
//   };
//
//   TOverwriteWarningForm::TOverwriteWarningForm()
//       : TForm(kForm, kControls), Yes(Control<TButton>("Yes")), ... {}
//
// Rows are created in table order; a row with a Parent is placed inside the earlier row of that
// name (a TPanel), else in the form's client area. Each row's Kind makes the control; fields a
// kind does not use are ignored by it. The geometry, anchors, alignment and tab order apply to
// every kind.
//
// Sizes: a table that gives ClientWidth/ClientHeight gets that client area; one that gives only
// Width/Height gets that outer size (on Qt, whose frame is known only once a window is on the
// screen, as 8 x 27 pixels more than the client area for a sizeable border, 6 x 22 for a tool
// window). The table is in design units; LayoutScale turns them into pixels.
//
// What draws a form and its controls is hidden behind a private pointer: components/qt (Qt
// Widgets) or components/win32 (the Win32 API), chosen by TAMWICK_GUI_BACKEND.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "components/placement.h"
#include "components/types.h"

namespace tamwick {

namespace native {
class Control;
class Window;
}  // namespace native

class TForm;
class TWinControl;

// A control of a form's layout table.
class TControl : public TObject {
 public:
  TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;
  ~TControl() override;

  const std::string& Name() const { return name_; }
  TWinControl* Parent() const { return parent_; }
  TForm* Form() const;

  // Place and size in pixels, in the parent's client area.
  TRect Bounds() const;
  void SetBounds(const TRect& bounds);
  int Left() const { return Bounds().Left; }
  int Top() const { return Bounds().Top; }
  int Width() const { return Bounds().Width; }
  int Height() const { return Bounds().Height; }
  // Shown: on Qt as far as the control itself goes (its window may still be hidden), on Win32
  // only while its window is shown too.
  bool Visible() const;
  bool Enabled() const;
  void SetEnabled(bool enabled);
  // Hides or shows the control itself (its window may still be hidden).
  void SetVisible(bool visible);
  // Gives it the keyboard focus; whether it has it.
  void SetFocus();
  bool Focused() const;

  // Makes the control inside `parent` from the table row; Make does this once.
  void Create(TWinControl* parent, const TControlRow& row);

  // Whether Tab stops on it when it has no place in the table's tab order.
  virtual bool TabStop() const { return false; }
  // Whether it has a say in how small its window may become: a caption has none, as it may run
  // on past the edge.
  virtual bool KeepsRoom() const { return true; }
  // Whether it may become smaller than its table says where a screen has no room for the table:
  // a pane (a list, a text box) may, a button may not.
  virtual bool Gives() const { return false; }

  // The native side, for the backends.
  native::Control& Native() const { return *native_; }

 protected:
  // The native control of this kind for `row`, inside the parent's: one maker per kind.
  virtual std::unique_ptr<native::Control> MakeNative(const TControlRow& row) = 0;
  // Reads the row's own settings once the native control exists.
  virtual void Load(const TControlRow&) {}
  // For a form, whose window it makes itself.
  void Adopt(std::unique_ptr<native::Control> native);

 private:
  std::unique_ptr<native::Control> native_;
  std::string name_;
  TWinControl* parent_ = nullptr;
};

// A control that holds others (TPanel, TForm).
class TWinControl : public TControl {
 public:
  // The size of the client area, in pixels.
  int ClientWidth() const;
  int ClientHeight() const;
  // The area that alClient children fill, in the control's own client coordinates.
  virtual TRect ClientArea() const;
};

// The factory for a row: makes a T and its native control inside `parent`. The form takes
// ownership of what it returns at once.
template <class T>
TControl* Make(TWinControl* parent, const TControlRow& row) {
  auto control = std::make_unique<T>();
  control->Create(parent, row);
  return control.release();
}

class TForm : public TWinControl {
 public:
  TForm(const TFormLayout& form, std::span<const TControlRow> controls);
  ~TForm() override;

  // The control of the layout table named `name`; throws std::logic_error when the table has no
  // such row or it is of another class (a broken table shows up at the form's construction).
  template <class T>
  T* Control(const char* name) const {
    T* control = dynamic_cast<T*>(FindControl(name));
    if (control == nullptr) MissingControl(name);
    return control;
  }
  // The control of the layout table named `name`, or null.
  TControl* FindControl(const std::string& name) const;

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // Before the first showing, the size is asked again once the form is fitted to its screen (a
  // least size the screen makes smaller then allows it).
  void SetClientSize(int width, int height);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  // Pixels per unit of the layout table: 1 at the design's font and resolution, more with a
  // larger UI font (Qt: or where a caption needs more room) or a finer screen (Win32).
  double LayoutScale() const { return scale_; }
  // A box of the layout table in pixels. Both edges of a span are scaled, so that spans that
  // touch in the design touch at any scale.
  TRect Scaled(const TRect& designed) const;
  int Scaled(int designUnits) const;
  TPosition Position() const { return position_; }

  // Modeless: shows the form, brings it to the front and returns at once.
  void Show();
  // Hides the form; it keeps its place, size and focused control.
  void Hide();
  // Places the form, before it is first shown, one step below and right of `previous`
  // (CascadedFrame), as desktops open a second window of the same kind.
  void CascadeFrom(const TForm& previous);
  // As the title-bar close button: a modal form answers mrCancel, the main form asks the
  // application to end, any other form hides.
  void Close();
  // Paints every pending change of the form now, without running the event loop.
  void Repaint();
  // Waits until the window system has put the shown form on the screen, at most `limitMs`,
  // running only the events that bring it there (no user input), then paints it: what it shows
  // is on the screen before a long piece of work that lets no events run.
  void WaitUntilOnScreen(int limitMs);

  // Shows the form modal to every other window of the program and waits for the answer. Focus
  // goes to the control that had it when the form last closed (the first in tab order the first
  // time). Tab, Shift+Tab and the arrow keys move between buttons and wrap; Enter and Space press
  // the focused button; Escape does nothing. A button with a ModalResult, Close, the title bar's
  // close button and a quit request end the wait (the last three answer mrCancel). The form is
  // then hidden and the window that was active before is activated again. Once the application
  // is terminating the answer is mrCancel at once and the form is not shown.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  // A non-zero value ends a running ShowModal with that answer.
  void SetModalResult(int result);
  bool InModalLoop() const { return inModalLoop_; }

  // Files dropped on the form from a file manager, as local paths in the order dropped. The form
  // takes drops only while a handler is set. Exceptions from it go to the exception box.
  void SetOnDropFiles(std::function<void(const std::vector<std::string>& files)> handler);

  // Runs `handler` when `key` is pressed wherever the focus is in the form, except that a text
  // box keeps the keys it edits with (Backspace, Delete, Space, and Ctrl with A, C, V, X or Z)
  // and a button or check box keeps Space, which presses it.
  void AddShortCut(const TShortCut& key, TNotifyEvent handler);

  // Runs after the form's controls were placed for a new size of its client area.
  TNotifyEvent OnResize;

  // Runs once a form that is neither modal nor the main form has been hidden by a close request
  // (the title bar's button, Close), from the event loop: the handler may destroy the form.
  TNotifyEvent OnClose;
  // Asked when a form that is not modal is to close (the title bar's button, Close): false keeps
  // it open. It may ask the user first.
  std::function<bool()> OnCloseQuery;

  // The desktop theme's colour, as this form has it.
  TColor SystemColor(TSystemColor which) const;

  // Takes `part` (a dialog made with this form as its owner) and destroys it with the form.
  void Own(TObject* part) { owned_.emplace_back(part); }

  // For the backends, which report here what happened to the window.
  // Places the controls inside `parent` after it changed size.
  void PlaceChildrenOf(const TWinControl* parent);
  // The window system framed the shown window otherwise than it was placed for: fits it into the
  // available area again, where it is now. True when it lay inside already.
  bool FrameChanged();
  // The window is asked to close; true when it may hide now.
  bool CloseRequested();
  // Files were dropped on it.
  void FilesDropped(const std::vector<std::string>& files);
  // A key of AddShortCut was pressed; true when a short cut took it.
  bool ShortCutPressed(const TShortCut& key);
  // The control whose row is the table's Default, or null.
  TControl* DefaultControl() const { return defaultButton_; }
  // The controls that Tab stops on, in order; the first of them that can take the focus.
  const std::vector<TControl*>& TabOrder() const { return tabOrder_; }
  TControl* FirstInTabOrder() const;
  native::Window& Window() const { return *window_; }

  // For a control that moves others as a person asks (TSplitter): the controls placed in
  // `parent`, in table order, and the box the table gives each, in pixels.
  std::vector<TControl*> ChildrenOf(const TWinControl* parent) const;
  TRect Designed(const TControl& control) const;
  TAnchors AnchorsOf(const TControl& control) const;
  // Where the anchors put `control` in its parent's client area now, squeezed or not.
  TRect Anchored(const TControl& control) const;
  // Adds each change (to left, top, width and height) to where its control is and to where the
  // table puts it from now on, then places the controls of their parent again. The window keeps its
  // size.
  void MoveControls(const std::vector<std::pair<TControl*, TRect>>& changes);

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;  // never made

 private:
  struct Placement {
    TControl* control;
    TRect designed;                                 // as the table gives it, in pixels
    int parentDesignedWidth, parentDesignedHeight;  // the parent's client size then
    TAnchors anchors;
    TAlign align;
  };

  void BuildControls(std::span<const TControlRow> controls);
  void SetLeastSize(bool keepSize = false);
  void PlaceOnScreen();
  bool FitOnScreen(TRect outer, const native::Window& near);
  std::vector<TSqueezedBox> SqueezedBoxes(int width, int height) const;
  [[noreturn]] static void MissingControl(const char* name);

  native::Window* window_ = nullptr;  // the form's own native control
  TBorderStyle borderStyle_ = bsSizeable;
  TPosition position_ = poDesigned;
  bool ownWindow_ = false;
  // The table's rows with their captions in the user's language, as the controls were made.
  std::vector<TControlRow> rows_;
  double scale_ = 1.0;
  int designedWidth_ = 0, designedHeight_ = 0;  // the client area of the table, in pixels
  int leastWidth_ = 0, leastHeight_ = 0;        // client size a resizable form keeps
  // The least client size where the screen has no room for that: its panes squeezed.
  int squeezedWidth_ = 0, squeezedHeight_ = 0;
  bool shownBefore_ = false;
  std::optional<std::pair<int, int>> askedClientSize_;
  int modalResult_ = mrNone;
  bool inModalLoop_ = false;
  TControl* defaultButton_ = nullptr;
  std::vector<std::unique_ptr<TControl>> controls_;
  std::vector<std::unique_ptr<TObject>> owned_;
  std::vector<Placement> placements_;
  std::vector<TControl*> tabOrder_;
  std::function<void(const std::vector<std::string>&)> onDropFiles_;
  std::vector<std::pair<TShortCut, TNotifyEvent>> shortCuts_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for what is posted to it
};

}  // namespace tamwick
