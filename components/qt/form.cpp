#include "components/form.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "components/application.h"
#include "components/controls.h"
#include "components/placement.h"

namespace tamwick {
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
// The least a control that stretches with its window keeps, in design units.
constexpr int kLeastStretch = 40;

// One edge of a design-unit span at the form's scale; both edges of a span are scaled, so that
// spans that touch in the design touch at any scale.
int Scaled(int designUnits, double scale) {
  return static_cast<int>(std::lround(designUnits * scale));
}

QRect Scaled(const QRect& r, double scale) {
  const int left = Scaled(r.left(), scale), top = Scaled(r.top(), scale);
  return QRect(left, top, Scaled(r.left() + r.width(), scale) - left,
               Scaled(r.top() + r.height(), scale) - top);
}

// The scale of a form's layout: its font's line height against the design's (never below 1, so
// the design holds exactly at its own font), and more where a button's caption would not fit.
double ScaleFor(const QFont& font, std::span<const TControlSpec> controls) {
  const QFontMetrics metrics(font);
  double scale = std::max(1.0, double(metrics.height()) / kDesignTextHeight);
  for (const TControlSpec& row : controls) {
    if (row.Kind != &Make<TButton> || row.Width <= 0) continue;
    const int needed = metrics.horizontalAdvance(QString::fromUtf8(row.Caption)) + kCaptionPadding;
    scale = std::max(scale, double(needed) / row.Width);
  }
  return scale;
}

QRect ClientRectOf(const QWidget* parent) {
  if (const auto* panel = qobject_cast<const TPanel*>(parent)) return panel->ClientRect();
  return parent->rect();
}

// Screen readers see the main form as the program's frame and every other form as a dialog,
// each named by its title.
class FormAccessible : public QAccessibleWidget {
 public:
  explicit FormAccessible(TForm* form) : QAccessibleWidget(form, QAccessible::Window) {}
  QAccessible::Role role() const override {
    const bool main = Application == nullptr || Application->MainForm() == nullptr ||
                      Application->MainForm() == widget();
    return main ? QAccessible::Window : QAccessible::Dialog;
  }
};

QAccessibleInterface* MakeFormAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(TForm::staticMetaObject.className()))
    if (auto* form = qobject_cast<TForm*>(object)) return new FormAccessible(form);
  return nullptr;
}

}  // namespace

// The windows take the desktop's own UI font; their layout grows with it.
TForm::TForm(const TFormSpec& form, std::span<const TControlSpec> controls) : QWidget(nullptr) {
  static const bool accessible = (QAccessible::installFactory(MakeFormAccessible), true);
  (void)accessible;
  setAttribute(Qt::WA_QuitOnClose, false);
  scale_ = ScaleFor(font(), controls);
  ApplyFormSpec(form);
  BuildControls(controls);
  SetLeastSize();
}

TForm::~TForm() = default;

void TForm::ApplyFormSpec(const TFormSpec& form) {
  borderStyle_ = form.BorderStyle;
  position_ = form.Position;
  SetCaption(form.Caption);

  QSize client(form.ClientWidth, form.ClientHeight);
  if (client.isEmpty()) client = QSize(form.Width, form.Height) - FrameExtent(borderStyle_);
  client = QSize(Scaled(client.width(), scale_), Scaled(client.height(), scale_));
  if (borderStyle_ == bsToolWindow) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(client);
  } else {
    setWindowFlags(Qt::Window);
    resize(client);
  }
  move(form.Left, form.Top);
}

void TForm::BuildControls(std::span<const TControlSpec> controls) {
  std::vector<std::pair<int, QWidget*>> ordered;  // (tab order, control)
  std::vector<QWidget*> unordered;
  for (const TControlSpec& row : controls) {
    QWidget* parent = row.Parent != nullptr ? Control<QWidget>(row.Parent) : this;
    QWidget* control = row.Kind(parent, row);
    control->setObjectName(QString::fromUtf8(row.Name));
    // A caption names its control by itself, and follows it when it changes.
    if (row.AccessibleName != nullptr)
      control->setAccessibleName(QString::fromUtf8(row.AccessibleName));
    else if (*row.Caption == '\0')
      control->setAccessibleName(QString::fromUtf8(row.Name));
    control->setGeometry(Scaled(control->geometry(), scale_));
    if (row.Align == alClient) control->setGeometry(ClientRectOf(parent));
    placements_.push_back({control, control->geometry(), parent->size(), row.Anchors, row.Align});
    if (parent != this && parent->property("tamwickWatched").isNull()) {
      parent->setProperty("tamwickWatched", true);
      parent->installEventFilter(this);
    }
    if (row.Default)
      if (auto* button = qobject_cast<TButton*>(control)) defaultButton_ = button;
    if (row.TabOrder >= 0)
      ordered.emplace_back(row.TabOrder, control);
    else if (control->focusPolicy() & Qt::TabFocus)
      unordered.push_back(control);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [order, control] : ordered) {
    control->setFocusPolicy(Qt::StrongFocus);
    tabOrder_.push_back(control);
  }
  tabOrder_.insert(tabOrder_.end(), unordered.begin(), unordered.end());
  for (std::size_t i = 1; i < tabOrder_.size(); ++i)
    QWidget::setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
}

// A resizable window can shrink only so far that no control comes to lie on another (see
// LeastClientSize). Captions are left out: they may run on past the edge.
void TForm::SetLeastSize() {
  if (borderStyle_ != bsSizeable) return;
  std::vector<TAnchoredBox> boxes;
  for (const Placement& p : placements_) {
    if (p.control->parentWidget() != this || qobject_cast<TLabel*>(p.control)) continue;
    const QRect& r = p.designed;
    boxes.push_back({{r.x(), r.y(), r.width(), r.height()},
                     p.parentDesigned.width(),
                     p.parentDesigned.height(),
                     p.anchors});
  }
  const auto [width, height] = LeastClientSize(
      boxes, Scaled(8, scale_), Scaled(kLeastStretch, scale_), this->width(), this->height());
  setMinimumSize(width, height);
}

void TForm::PlaceChildrenOf(QWidget* parent) {
  for (const Placement& p : placements_) {
    if (p.control->parentWidget() != parent) continue;
    if (p.align == alClient) {
      p.control->setGeometry(ClientRectOf(parent));
      continue;
    }
    const QSize growth = parent->size() - p.parentDesigned;
    const auto [x, width] =
        AnchorAxis(p.designed.x(), p.designed.width(), p.control->width(), p.parentDesigned.width(),
                   growth.width(), p.anchors & akLeft, p.anchors & akRight);
    const auto [y, height] = AnchorAxis(p.designed.y(), p.designed.height(), p.control->height(),
                                        p.parentDesigned.height(), growth.height(),
                                        p.anchors & akTop, p.anchors & akBottom);
    p.control->setGeometry(x, y, width, height);
  }
  // A hidden window gets its resize events only when shown; place nested controls now.
  for (const Placement& p : placements_)
    if (p.control->parentWidget() != parent && p.control->parentWidget()->parentWidget() == parent)
      PlaceChildrenOf(p.control->parentWidget());
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched->isWidgetType())
    PlaceChildrenOf(static_cast<QWidget*>(watched));
  return QWidget::eventFilter(watched, event);
}

void TForm::resizeEvent(QResizeEvent* event) {
  PlaceChildrenOf(this);
  QWidget::resizeEvent(event);
}

std::string TForm::Caption() const {
  return windowTitle().toStdString();
}

void TForm::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetClientSize(int width, int height) {
  if (borderStyle_ == bsToolWindow)
    setFixedSize(width, height);
  else
    resize(width, height);
  PlaceChildrenOf(this);
}

// Frame and title bar around the client area: as the window system gives them once it knows,
// else as a desktop typically draws them.
QMargins TForm::FrameMargins() {
  winId();
  const QMargins known = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  if (!known.isNull()) return known;
  const QSize extent = FrameExtent(borderStyle_);
  const int side = extent.width() / 2;
  return QMargins(side, extent.height() - side, side, side);
}

// The first showing puts the form where its table says, or centred over the main form; every
// showing then fits it into the available area of the screen it opens on (see FitIntoArea), so
// that a place the user chose stays unless it has come to lie off the screen.
void TForm::PlaceOnScreen() {
  const QMargins frame = FrameMargins();
  QRect outer(pos(), size().grownBy(frame));
  const TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  const bool centred = !shownBefore_ && position_ == poMainFormCenter && main != nullptr &&
                       main != this && main->isVisible();
  if (centred) {
    const QPoint centre = main->frameGeometry().center();
    outer.moveTopLeft(centre - QPoint(outer.width() / 2, outer.height() / 2));
  }
  shownBefore_ = true;
  const QScreen* screen = QGuiApplication::screenAt(outer.center());
  if (screen == nullptr) screen = centred ? main->screen() : this->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize least = minimumSize().grownBy(frame);
  const TRect fitted = FitIntoArea({outer.x(), outer.y(), outer.width(), outer.height()},
                                   least.width(), least.height(), borderStyle_ == bsSizeable,
                                   {area.x(), area.y(), area.width(), area.height()});
  if (fitted.Width != outer.width() || fitted.Height != outer.height())
    resize(QSize(fitted.Width, fitted.Height).shrunkBy(frame));
  move(fitted.Left, fitted.Top);
}

QWidget* TForm::FirstInTabOrder() const {
  for (QWidget* control : tabOrder_)
    if (control->isEnabled() && control->isVisibleTo(this)) return control;
  return nullptr;
}

// A secondary window belongs to the main window: the desktop keeps it above it (a click on the
// main window does not hide Stop behind it) and moves it to the main window's workspace.
void TForm::StayAboveMainForm() {
  TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  if (main == nullptr || main == this) return;
  winId();
  main->winId();
  if (windowHandle() != nullptr && windowHandle()->transientParent() != main->windowHandle())
    windowHandle()->setTransientParent(main->windowHandle());
}

void TForm::Show() {
  StayAboveMainForm();
  PlaceOnScreen();
  if (focusWidget() == nullptr)
    if (QWidget* first = FirstInTabOrder()) first->setFocus();
  show();
  raise();
  activateWindow();
}

void TForm::Hide() {
  lastFocus_ = focusWidget();
  hide();
}

void TForm::Close() {
  close();
}

// Only what has been marked dirty since the last painting is drawn, not the whole window: the
// same synchronous update request that the event loop would deliver later.
void TForm::Repaint() {
  if (!isVisible()) return;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(this, &request);
}

void TForm::WaitUntilOnScreen(int limitMs) {
  QElapsedTimer waited;
  waited.start();
  while (isVisible() && !(windowHandle() && windowHandle()->isExposed()) &&
         waited.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
  }
  Repaint();
}

int TForm::ShowModal() {
  if (Application != nullptr && Application->Terminated()) {
    modalResult_ = mrCancel;
    return modalResult_;
  }

  const QPointer<QWidget> previous = QApplication::activeWindow();
  modalResult_ = mrNone;
  setWindowModality(Qt::ApplicationModal);
  StayAboveMainForm();
  PlaceOnScreen();
  show();
  raise();
  activateWindow();
  // A platform that still counts this window as focused from its last showing sends no new
  // activation, so take it here.
  if (QGuiApplication::focusWindow() == windowHandle() && !isActiveWindow())
    QApplication::setActiveWindow(this);
  if (QWidget* focus = lastFocus_ ? lastFocus_.data() : FirstInTabOrder())
    focus->setFocus(Qt::ActiveWindowFocusReason);
  ShowKeyboardFocus();

  QEventLoop loop;
  modalLoop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  modalLoop_ = nullptr;
  // A request to end the application leaves the loop without an answer, or with the Cancel that
  // it made of this form's close.
  const bool ending =
      modalResult_ == mrNone || (Application != nullptr && Application->Terminated());
  if (modalResult_ == mrNone) modalResult_ = mrCancel;

  lastFocus_ = focusWidget();
  hide();
  setWindowModality(Qt::NonModal);
  if (previous && previous != this && previous->isVisible()) previous->activateWindow();
  // The request that this form held up goes through now, or once the running handler returns.
  if (ending && Application != nullptr) Application->Terminate();
  return modalResult_;
}

// The button that Enter presses shows its focus frame from the start of a question, not only once
// the keyboard has moved it: styles draw the frame only in a window marked as driven by the
// keyboard, a mark that Qt clears whenever the window is activated.
void TForm::ShowKeyboardFocus() {
  if (modalLoop_ == nullptr && !isModal()) return;
  setAttribute(Qt::WA_KeyboardFocusChange);
  if (QWidget* focus = focusWidget()) focus->update();
}

void TForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) ShowKeyboardFocus();
}

void TForm::SetModalResult(int result) {
  modalResult_ = result;
  if (modalLoop_ != nullptr && result != mrNone) modalLoop_->exit();
}

void TForm::closeEvent(QCloseEvent* event) {
  if (modalLoop_ != nullptr) {
    event->ignore();  // ShowModal hides the form once its loop has ended
    SetModalResult(mrCancel);
    return;
  }
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
    if (Application->InEventHandler()) {
      event->ignore();  // on screen until the running handler returns and the loop ends
      return;
    }
  }
  lastFocus_ = focusWidget();
  event->accept();
}

void TForm::keyPressEvent(QKeyEvent* event) {
  const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                               Qt::AltModifier | Qt::MetaModifier);
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && modifiers == Qt::NoModifier) {
    auto* focused = qobject_cast<TButton*>(focusWidget());
    TButton* target = focused != nullptr ? focused : defaultButton_;
    if (target != nullptr && target->isEnabled() && target->isVisibleTo(this)) {
      target->Click();
      return;
    }
  }
  event->ignore();
}

void TForm::SetOnDropFiles(std::function<void(const std::vector<std::string>& files)> handler) {
  onDropFiles_ = std::move(handler);
  setAcceptDrops(static_cast<bool>(onDropFiles_));
}

namespace {

std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (data == nullptr) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

}  // namespace

void TForm::dragEnterEvent(QDragEnterEvent* event) {
  if (onDropFiles_ && !LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void TForm::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = LocalFiles(event->mimeData());
  if (!onDropFiles_ || files.empty()) return;
  event->acceptProposedAction();
  const auto handler = onDropFiles_;
  HandleEvent([&handler, &files] { handler(files); });
}

TColor TForm::SystemColor(TSystemColor which) const {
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

void TForm::MissingControl(const char* name) {
  throw std::logic_error(std::string("form layout has no control '") + name +
                         "' of the requested class");
}

}  // namespace tamwick
