// TForm on the Win32 API: a top-level window built from a layout table, shown modeless (Show) or
// modal (ShowModal, answering an integer modal result). Its controls are child windows, each
// owned by a TControl that the form owns.
//
// Sizes: a table that gives ClientWidth/ClientHeight gets exactly that client area, with the frame
// the system draws around it; a table that gives only Width/Height gets that outer size. The
// layout is in pixels at 96 dots per inch and grows with the screen's resolution, as the system's
// message font, which every control uses, does.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "components/types.h"

struct HWND__;

namespace tamwick {

using THandle = HWND__*;  // a window handle, without <windows.h>

class TForm;
class TLabel;
class TWinControl;

// A control of a form's layout table: one child window.
class TControl : public TObject {
 public:
  TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;
  ~TControl() override;

  const std::string& Name() const { return name_; }
  THandle Handle() const { return handle_; }
  TWinControl* Parent() const { return parent_; }
  TForm* Form() const;

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetBounds(int left, int top, int width, int height);
  bool Visible() const;
  bool Enabled() const;
  void SetEnabled(bool enabled);

  // Creates the child window inside `parent` from the table row; the form calls it once.
  void Create(TWinControl* parent, const TControlSpec& row);
  // A notification that the control sent its parent (WM_COMMAND's code).
  virtual void Notify(int code);
  // Whether Tab stops on it when it has no place in the table's tab order.
  virtual bool TabStop() const { return false; }
  // Whether the control takes Enter itself instead of leaving it to the form.
  virtual bool WantsReturn() const { return false; }

 protected:
  // The window class, styles and text of the child window.
  struct WindowKind {
    const wchar_t* className;
    unsigned long style;
    unsigned long exStyle;
  };
  virtual WindowKind Kind(const TControlSpec& row) const = 0;
  // Reads the row's own settings once the window exists.
  virtual void Load(const TControlSpec&) {}

  std::string name_;
  THandle handle_ = nullptr;
  TWinControl* parent_ = nullptr;
};

// A control that holds others (TPanel, TForm).
class TWinControl : public TControl {
 public:
  // The area that alClient children fill, in the control's own client coordinates.
  virtual void ClientArea(int& left, int& top, int& width, int& height) const;
};

// The factory for a row: makes a T and its window inside `parent`. The form takes ownership of
// what it returns at once.
template <class T>
TControl* Make(TWinControl* parent, const TControlSpec& row) {
  auto control = std::make_unique<T>();
  control->Create(parent, row);
  return control.release();
}

class TForm : public TWinControl {
 public:
  TForm(const TFormSpec& form, std::span<const TControlSpec> controls);
  ~TForm() override;

  // The control of the layout table named `name`; throws std::logic_error when the table has no
  // such row or it is of another class.
  template <class T>
  T* Control(const char* name) const {
    T* control = dynamic_cast<T*>(FindControl(name));
    if (control == nullptr) MissingControl(name);
    return control;
  }
  TControl* FindControl(const std::string& name) const;
  // The control whose window is `handle`, or null.
  TControl* ControlOf(THandle handle) const;

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientSize(int width, int height);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  // Pixels per unit of the layout table: the screen's dots per inch over 96.
  double LayoutScale() const { return scale_; }
  // A length of the layout table in pixels.
  int Scaled(int units) const;
  TPosition Position() const { return position_; }

  // Modeless: shows the form, brings it to the front and returns at once.
  void Show();
  // Hides the form; it keeps its place, size and focused control.
  void Hide();
  // As the title-bar close button: a modal form answers mrCancel, the main form asks the
  // application to end, any other form hides.
  void Close();
  // Paints every pending change of the form now, without running the message loop.
  void Repaint();
  // Windows shows a window at once; what is pending is painted before returning.
  void WaitUntilOnScreen(int limitMs);
  bool Visible() const;

  // Shows the form modal to every other window of the program and waits for the answer. Focus
  // goes to the control that had it when the form last closed (the first in tab order the first
  // time). Tab, Shift+Tab and the arrow keys move between buttons and wrap; Enter and Space press
  // the focused button; Escape does nothing. A button with a ModalResult, Close, the title bar's
  // close button and a quit message end the wait (the last three answer mrCancel). Once the
  // application is terminating the answer is mrCancel at once and the form is not shown.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }
  bool InModalLoop() const { return inModalLoop_; }

  // Files dropped on the form from Explorer, in the order dropped. Drops are taken only while a
  // handler is set.
  void SetOnDropFiles(std::function<void(const std::vector<std::string>& files)> handler);

  TColor SystemColor(TSystemColor which) const;

  // A label whose new caption waits for the next painting; ShowStaleLabels puts those in.
  void NoteStaleLabel(TLabel* label);
  void ShowStaleLabels();

  // Takes `part` (a dialog made with this form as its owner) and destroys it with the form.
  void Own(TObject* part) { owned_.emplace_back(part); }

  // The keyboard rules of the form for a key pressed in it (Tab, arrows, Enter, Escape); true
  // when the key was taken.
  bool KeyDown(unsigned virtualKey);
  // Window messages of the form's own window.
  long long HandleMessage(THandle window, unsigned message, unsigned long long wParam,
                          long long lParam);
  // Places the children of `parent` after it changed size.
  void PlaceChildrenOf(const TWinControl* parent);

 protected:
  WindowKind Kind(const TControlSpec&) const override { return {}; }

 private:
  struct Placement {
    TControl* control;
    int left, top, width, height;                   // as the table gives it
    int parentDesignedWidth, parentDesignedHeight;  // the parent's client size then
    TAnchors anchors;
    TAlign align;
  };

  void CreateWindowFor(const TFormSpec& form);
  void BuildControls(std::span<const TControlSpec> controls);
  void SetLeastSize();
  void PlaceOnScreen();
  void RestoreFocus();
  void MoveFocus(bool forward, bool buttonsOnly);
  void Dropped(void* drop);
  [[noreturn]] static void MissingControl(const char* name);

  TBorderStyle borderStyle_ = bsSizeable;
  TPosition position_ = poDesigned;
  double scale_ = 1.0;
  int leastWidth_ = 0, leastHeight_ = 0;  // client size a resizable form keeps; 0: not yet known
  bool shownBefore_ = false;
  int modalResult_ = mrNone;
  bool inModalLoop_ = false;
  THandle lastFocus_ = nullptr;
  TControl* defaultButton_ = nullptr;
  std::vector<std::unique_ptr<TControl>> controls_;
  std::vector<std::unique_ptr<TObject>> owned_;
  std::vector<Placement> placements_;
  std::vector<TControl*> tabOrder_;
  std::vector<TLabel*> staleLabels_;
  std::function<void(const std::vector<std::string>&)> onDropFiles_;

  friend class TControl;
};

}  // namespace tamwick
