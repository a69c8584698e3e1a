// TForm: a top-level window built from a layout table, shown modeless (Show) or modal
// (ShowModal, answering an integer modal result).
//
// A form's layout lives in one place, at the top of its source:
//
//   const TFormSpec kForm{.Caption = "Overwrite Warning", .Left = 346, .Top = 238,
//                         .Width = 466, .Height = 210};
//   const TControlSpec kControls[] = {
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
// kind does not use are ignored by it. Any QWidget class constructible from a parent pointer can
// be a Kind (Make<TCGauge> works); the geometry, anchors, alignment and tab order apply to all.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <span>
#include <string>
#include <vector>

class QEventLoop;

namespace tamwick {

class TButton;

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

enum class TPosition {
  poDesigned,        // opens at Left, Top
  poMainFormCenter,  // centred over the main form the first time it is shown, then left alone
};
using enum TPosition;

enum class TScrollStyle { ssNone, ssVertical };
using enum TScrollStyle;

enum class TBevelCut { bvNone, bvLowered, bvRaised };
using enum TBevelCut;

struct TControlSpec;
using TControlFactory = QWidget* (*)(QWidget* parent, const TControlSpec& row);

// One row of a form's layout table. Positions are relative to the parent's client area.
struct TControlSpec {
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
  bool WordWrap = false;             // TMemo, TLabel
  bool WantReturns = true;           // TMemo: false passes Enter on to the form
  bool AutoSize = true;              // TLabel: one line exactly as wide as its text
  TBevelCut BevelInner = bvNone;     // TPanel: bevels are one pixel each
  TBevelCut BevelOuter = bvRaised;   // TPanel
};

// The factory for a row: makes a T inside `parent`, then lets T read its own fields from the row
// when T has a Load(const TControlSpec&) member.
template <class T>
QWidget* Make(QWidget* parent, const TControlSpec& row) {
  auto* control = new T(parent);  // owned by `parent`
  control->setGeometry(row.Left, row.Top, row.Width, row.Height);
  if constexpr (requires { control->Load(row); }) control->Load(row);
  return control;
}

// The window itself. Width and Height are the outer size (frame and title bar included) and are
// used when ClientWidth/ClientHeight are 0: the client area is taken as 8 x 27 pixels smaller for
// a sizeable border (466 x 210 gives 458 x 183), 6 x 22 for a tool window. Left and Top place the
// outer frame on the screen.
struct TFormSpec {
  const char* Caption = "";
  int Left = 0, Top = 0;
  int Width = 0, Height = 0;
  int ClientWidth = 0, ClientHeight = 0;
  TBorderStyle BorderStyle = bsSizeable;
  TPosition Position = poDesigned;
};

class TForm : public QWidget {
  Q_OBJECT

 public:
  TForm(const TFormSpec& form, std::span<const TControlSpec> controls);
  ~TForm() override;

  // The control of the layout table named `name`; throws std::logic_error when the table has no
  // such row or it is of another class (a broken table shows up at the form's construction).
  template <class T>
  T* Control(const char* name) const {
    T* control = findChild<T*>(QString::fromUtf8(name));
    if (control == nullptr) MissingControl(name);
    return control;
  }

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }
  void SetClientSize(int width, int height);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  // Pixels per unit of the layout table: 1 at the design's font, more with a larger UI font or
  // where a caption needs more room.
  double LayoutScale() const { return scale_; }
  TPosition Position() const { return position_; }

  // Modeless: shows the form, brings it to the front and returns at once.
  void Show();
  // Hides the form; it keeps its place, size and focused control.
  void Hide();
  // As the title-bar close button: a modal form answers mrCancel, the main form asks the
  // application to end, any other form hides.
  void Close();
  // Paints every pending change of the form now, without running the event loop.
  void Repaint();
  // Waits until the window system has put the shown form on the screen, at most `limitMs`,
  // running only the events that bring it there (no user input), then paints it: what it shows
  // is on the screen before a long piece of work that lets no events run.
  void WaitUntilOnScreen(int limitMs);
  bool Visible() const { return isVisible(); }

  // Shows the form application-modal and waits for the answer. Focus goes to the control that had
  // it when the form last closed (the first in tab order the first time). Tab, Shift+Tab and the
  // arrow keys move between buttons and wrap; Enter and Space press the focused button; Escape does
  // nothing. A button with a ModalResult, Close, the title bar's close button and a quit request
  // end the wait (the last three answer mrCancel). The form is then hidden and the window that
  // was active before is activated again. Once the application is terminating the answer is
  // mrCancel at once and the form is not shown.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  // A non-zero value ends a running ShowModal with that answer.
  void SetModalResult(int result);

  // Files dropped on the form from a file manager, as local paths in the order dropped. The form
  // takes drops only while a handler is set. Exceptions from it go to the exception box.
  void SetOnDropFiles(std::function<void(const std::vector<std::string>& files)> handler);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Placement {
    QWidget* control;
    QRect designed;        // as the table gives it
    QSize parentDesigned;  // the parent's client size when the table was laid out
    TAnchors anchors;
    TAlign align;
  };

  void BuildControls(std::span<const TControlSpec> controls);
  void ApplyFormSpec(const TFormSpec& form);
  void SetLeastSize();
  void PlaceChildrenOf(QWidget* parent);
  void PlaceOnFirstShow();
  void StayAboveMainForm();
  void ShowKeyboardFocus();
  QWidget* FirstInTabOrder() const;
  [[noreturn]] static void MissingControl(const char* name);

  TBorderStyle borderStyle_ = bsSizeable;
  TPosition position_ = poDesigned;
  double scale_ = 1.0;  // layout units to pixels, from the form's font
  bool shownBefore_ = false;
  int modalResult_ = mrNone;
  QEventLoop* modalLoop_ = nullptr;  // the running ShowModal's loop
  QPointer<QWidget> lastFocus_;
  TButton* defaultButton_ = nullptr;
  std::vector<Placement> placements_;
  std::vector<QWidget*> tabOrder_;
  std::function<void(const std::vector<std::string>&)> onDropFiles_;
};

}  // namespace tamwick
