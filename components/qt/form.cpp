#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "components/application.h"
#include "components/controls.h"
#include "components/qt/widget.h"
#include "components/qt/widgets.h"

namespace tamwick::qt {

TControl* ControlOf(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  return static_cast<TControl*>(widget->property(kControlProperty).value<void*>());
}

QWidget* ParentWidget(const TControl& control) {
  return dynamic_cast<QWidget*>(&control.Parent()->Native());
}

namespace {

// Frame and title bar around the client area, per border style, for forms whose table gives
// their outer size.
QSize FrameExtent(TBorderStyle style) {
  return style == bsToolWindow ? QSize(6, 22) : QSize(8, 27);
}

// Layout tables are in design units: pixels at the design's font, whose lines are this high.
constexpr int kDesignTextHeight = 13;
// Room a button's caption needs beside its text, in pixels at any scale.
constexpr int kCaptionPadding = 8;

std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (data == nullptr) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

// A short cut's key as Qt numbers it; 0 for one it does not know.
int QtKey(int key) {
  static constexpr std::pair<int, Qt::Key> kKeys[] = {
      {vkBack, Qt::Key_Backspace}, {vkReturn, Qt::Key_Return}, {vkEscape, Qt::Key_Escape},
      {vkSpace, Qt::Key_Space},    {vkLeft, Qt::Key_Left},     {vkUp, Qt::Key_Up},
      {vkRight, Qt::Key_Right},    {vkF3, Qt::Key_F3},         {vkDelete, Qt::Key_Delete},
      {vkF2, Qt::Key_F2}};
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key;  // as Qt's
  for (const auto& [ours, qt] : kKeys)
    if (ours == key) return qt;
  return 0;
}

class Window : public Widget<QWidget, native::Window> {
 public:
  Window(TForm& form, const TFormLayout& layout)
      : Widget(form, nullptr), form_(form), borderStyle_(layout.BorderStyle) {
    setAttribute(Qt::WA_QuitOnClose, false);
    SetCaption(layout.Caption);
    QSize client(layout.ClientWidth, layout.ClientHeight);
    if (client.isEmpty()) client = QSize(layout.Width, layout.Height) - FrameExtent(borderStyle_);
    client = QSize(form.Scaled(client.width()), form.Scaled(client.height()));
    if (borderStyle_ == bsToolWindow) {
      setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint);
      setFixedSize(client);
    } else {
      setWindowFlags(Qt::Window);
      resize(client);
    }
    move(layout.Left, layout.Top);
  }

  TForm& Form() const { return form_; }

  bool Visible() const override { return isVisible(); }
  void SetFocus() override { activateWindow(); }
  bool HasFocus() const override { return isActiveWindow(); }
  std::string Caption() const override { return windowTitle().toStdString(); }
  void SetCaption(const std::string& caption) override { setWindowTitle(Text(caption)); }
  void SetClientSize(int width, int height) override {
    if (borderStyle_ == bsToolWindow)
      setFixedSize(width, height);
    else
      resize(width, height);
  }
  void SetLeastClientSize(int width, int height) override { setMinimumSize(width, height); }

  TRect OuterFrame() const override { return ToRect(QRect(pos(), size().grownBy(FrameMargins()))); }
  // A top-level widget's position is that of its frame.
  void SetOuterFrame(const TRect& frame) override {
    placedMargins_ = FrameMargins();
    const QSize outer = size().grownBy(placedMargins_);
    if (frame.Width != outer.width() || frame.Height != outer.height())
      resize(QSize(frame.Width, frame.Height).shrunkBy(placedMargins_));
    move(frame.Left, frame.Top);
  }
  std::pair<int, int> OuterSize(int width, int height) const override {
    const QSize outer = QSize(width, height).grownBy(FrameMargins());
    return {outer.width(), outer.height()};
  }
  std::optional<TRect> AvailableArea(const TRect& frame,
                                     const native::Window* near) const override {
    const QScreen* screen = QGuiApplication::screenAt(ToQRect(frame).center());
    if (screen == nullptr) screen = dynamic_cast<const QWidget*>(near)->screen();
    if (screen == nullptr) return std::nullopt;
    return ToRect(screen->availableGeometry());
  }

  void SetTabOrder(std::span<TControl* const> order) override {
    QWidget* previous = nullptr;
    for (TControl* control : order) {
      auto* widget = dynamic_cast<QWidget*>(&control->Native());
      widget->setFocusPolicy(Qt::StrongFocus);
      if (previous != nullptr) QWidget::setTabOrder(previous, widget);
      previous = widget;
    }
  }

  void Show(TControl* focus) override {
    if (focusWidget() == nullptr && focus != nullptr) WidgetOf(focus)->setFocus();
    watchFrame_ = true;
    show();
    raise();
    activateWindow();
  }
  void Hide() override {
    lastFocus_ = focusWidget();
    hide();
  }
  void RequestClose() override { close(); }

  // Only what has been marked dirty since the last painting is drawn, not the whole window: the
  // same synchronous update request that the event loop would deliver later.
  void Repaint() override {
    if (!isVisible()) return;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &request);
  }
  void WaitUntilOnScreen(int limitMs) override {
    QElapsedTimer waited;
    waited.start();
    while (isVisible() && !(windowHandle() && windowHandle()->isExposed()) &&
           waited.elapsed() < limitMs) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    }
    Repaint();
  }

  // A secondary window belongs to the main window: the desktop keeps it above it (a click on the
  // main window does not hide Stop behind it) and moves it to the main window's workspace.
  void StayAboveMainForm() override {
    TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
    if (main == nullptr || main == &form_) return;
    auto& mainWindow = dynamic_cast<QWidget&>(main->Window());
    winId();
    mainWindow.winId();
    if (windowHandle() != nullptr && windowHandle()->transientParent() != mainWindow.windowHandle())
      windowHandle()->setTransientParent(mainWindow.windowHandle());
  }

  bool RunModal(TControl* focus) override {
    const QPointer<QWidget> previous = QApplication::activeWindow();
    setWindowModality(Qt::ApplicationModal);
    watchFrame_ = true;
    show();
    raise();
    activateWindow();
    // A platform that still counts this window as focused from its last showing sends no new
    // activation, so take it here.
    if (QGuiApplication::focusWindow() == windowHandle() && !isActiveWindow())
      QApplication::setActiveWindow(this);
    if (QWidget* target = lastFocus_ ? lastFocus_.data() : WidgetOf(focus))
      target->setFocus(Qt::ActiveWindowFocusReason);
    ShowKeyboardFocus();

    QEventLoop loop;
    modalLoop_ = &loop;
    if (form_.ModalResult() == mrNone) loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;

    lastFocus_ = focusWidget();
    hide();
    setWindowModality(Qt::NonModal);
    if (previous && previous != this && previous->isVisible()) previous->activateWindow();
    return false;
  }
  void EndModalLoop() override {
    if (modalLoop_ != nullptr) modalLoop_->exit();
  }

  // Qt offers the key to the focused widget first (ShortcutOverride): a line edit keeps the keys
  // it edits with, an item view keeps none of these.
  void AddShortCut(const TShortCut& key) override {
    const int qtKey = QtKey(key.Key);
    if (qtKey == 0) return;
    AddQtShortCut(key, qtKey);
    if (qtKey == Qt::Key_Return) AddQtShortCut(key, Qt::Key_Enter);  // the keypad's
  }

  void AcceptDrops(bool accept) override { setAcceptDrops(accept); }

  TColor SystemColor(TSystemColor which) const override {
    static constexpr std::pair<TSystemColor, QPalette::ColorRole> kRoles[] = {
        {clBtnFace, QPalette::Window},
        {clWindow, QPalette::Base},
        {clHighlight, QPalette::Highlight},
    };
    QPalette::ColorRole role = QPalette::Window;
    for (const auto& [color, qtRole] : kRoles)
      if (color == which) role = qtRole;
    const QColor c = palette().color(role);
    return TColor{std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
  }

 protected:
  // A window manager frames a window only once it is on the screen, and may place it by its client
  // area until then: once the frame is known, the window is fitted again if it is not the one it
  // was placed with.
  bool event(QEvent* event) override {
    const bool result = QWidget::event(event);
    if (watchFrame_ && !refitPending_ && isVisible() && windowHandle() != nullptr &&
        !windowHandle()->frameMargins().isNull() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::UpdateRequest || event->type() == QEvent::ActivationChange)) {
      // The window manager places and frames the window before it activates it: the watch ends
      // once the window is active and inside.
      refitPending_ = true;
      QTimer::singleShot(0, this, [this] {
        refitPending_ = false;
        if (form_.FrameChanged() && isActiveWindow()) watchFrame_ = false;
      });
    }
    return result;
  }
  void closeEvent(QCloseEvent* event) override {
    if (!form_.CloseRequested()) {
      event->ignore();
      return;
    }
    lastFocus_ = focusWidget();
    event->accept();
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) ShowKeyboardFocus();
  }
  void resizeEvent(QResizeEvent* event) override {
    form_.PlaceChildrenOf(&form_);
    QWidget::resizeEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                 Qt::AltModifier | Qt::MetaModifier);
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && modifiers == Qt::NoModifier && PressEnter(form_, ControlOf(focusWidget()))) return;
    event->ignore();
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (acceptDrops() && !LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    const std::vector<std::string> files = LocalFiles(event->mimeData());
    if (!acceptDrops() || files.empty()) return;
    event->acceptProposedAction();
    form_.FilesDropped(files);
  }

 private:
  static QWidget* WidgetOf(TControl* control) {
    return control != nullptr ? dynamic_cast<QWidget*>(&control->Native()) : nullptr;
  }

  void AddQtShortCut(const TShortCut& key, int qtKey) {
    Qt::KeyboardModifiers modifiers;
    if (key.Ctrl) modifiers |= Qt::ControlModifier;
    if (key.Shift) modifiers |= Qt::ShiftModifier;
    if (key.Alt) modifiers |= Qt::AltModifier;
    const QKeySequence sequence(QKeyCombination(modifiers, Qt::Key(qtKey)));
    for (const QShortcut* known : findChildren<QShortcut*>(Qt::FindDirectChildrenOnly))
      if (known->key() == sequence) return;
    auto* shortCut = new QShortcut(sequence, this);
    shortCut->setContext(Qt::WindowShortcut);
    connect(shortCut, &QShortcut::activated, this, [this, key] { form_.ShortCutPressed(key); });
  }

  // Frame and title bar around the client area: as the window system gives them once it knows,
  // else as a desktop typically draws them.
  QMargins FrameMargins() const {
    auto* self = const_cast<Window*>(this);
    self->winId();
    const QMargins known = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    if (!known.isNull()) return known;
    const QSize extent = FrameExtent(borderStyle_);
    const int side = extent.width() / 2;
    return QMargins(side, extent.height() - side, side, side);
  }

  // The button that Enter presses shows its focus frame from the start of a question, not only
  // once the keyboard has moved it: styles draw the frame only in a window marked as driven by
  // the keyboard, a mark that Qt clears whenever the window is activated.
  void ShowKeyboardFocus() {
    if (modalLoop_ == nullptr && !isModal()) return;
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (QWidget* focus = focusWidget()) focus->update();
  }

  TForm& form_;
  TBorderStyle borderStyle_;
  QEventLoop* modalLoop_ = nullptr;  // the running RunModal's loop
  QPointer<QWidget> lastFocus_;
  QMargins placedMargins_;   // the frame the window was last placed with
  bool watchFrame_ = false;  // shown, not yet seen inside the screen with its frame
  bool refitPending_ = false;
};

// Screen readers see the main form as the program's frame and every other form as a dialog,
// each named by its title.
class FormAccessible : public QAccessibleWidget {
 public:
  explicit FormAccessible(Window* window) : QAccessibleWidget(window, QAccessible::Window) {}
  QAccessible::Role role() const override {
    const TForm& form = static_cast<const Window*>(widget())->Form();
    const bool main = Application == nullptr || Application->MainForm() == nullptr ||
                      Application->MainForm() == &form;
    return main ? QAccessible::Window : QAccessible::Dialog;
  }
};

QAccessibleInterface* MakeFormAccessible(const QString&, QObject* object) {
  if (auto* window = dynamic_cast<Window*>(object)) return new FormAccessible(window);
  return nullptr;
}

}  // namespace
}  // namespace tamwick::qt

namespace tamwick::native {

// The windows take the desktop's own UI font; their layout grows with it.
std::unique_ptr<Window> MakeWindow(TForm& form, const TFormLayout& layout) {
  static const bool accessible = (QAccessible::installFactory(qt::MakeFormAccessible), true);
  (void)accessible;
  return std::make_unique<qt::Window>(form, layout);
}

// The scale of a form's layout: its font's line height against the design's (never below 1, so
// the design holds exactly at its own font), and more where a button's caption would not fit.
double LayoutScale(std::span<const TControlRow> controls) {
  const QFontMetrics metrics(QApplication::font());
  double scale = std::max(1.0, double(metrics.height()) / qt::kDesignTextHeight);
  for (const TControlRow& row : controls) {
    if (row.Kind != &Make<TButton> || row.Width <= 0) continue;
    const int needed =
        metrics.horizontalAdvance(QString::fromUtf8(row.Caption)) + qt::kCaptionPadding;
    scale = std::max(scale, double(needed) / row.Width);
  }
  return scale;
}

}  // namespace tamwick::native

namespace tamwick::qt {

QWidget* NativeWidget(const TControl* control) {
  return control != nullptr ? dynamic_cast<QWidget*>(&control->Native()) : nullptr;
}

}  // namespace tamwick::qt
