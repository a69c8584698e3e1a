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

#include "components/types.h"

class QEventLoop;

namespace tamwick {

class TButton;

// The factory for a row: makes a T inside `parent`, then lets T read its own fields from the row
// when T has a Load(const TControlSpec&) member.
template <class T>
QWidget* Make(QWidget* parent, const TControlSpec& row) {
  auto* control = new T(parent);  // owned by `parent`
  control->setGeometry(row.Left, row.Top, row.Width, row.Height);
  if constexpr (requires { control->Load(row); }) control->Load(row);
  return control;
}

// In this backend a form's table gives its outer size as 8 x 27 pixels more than the client area
// for a sizeable border (466 x 210 gives 458 x 183), 6 x 22 for a tool window.
class TForm : public QWidget, public TObject {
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

  // The desktop theme's colour, as this form's palette has it.
  TColor SystemColor(TSystemColor which) const;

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
  QMargins FrameMargins();
  void PlaceOnScreen();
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
