#include "components/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "components/application.h"
#include "components/controls.h"

namespace tamwick {
namespace {

// Frame and title bar around the client area, per border style, for forms whose table gives
// their outer size.
QSize FrameExtent(TBorderStyle style) {
  return style == bsToolWindow ? QSize(6, 22) : QSize(8, 27);
}

QFont FormFont() {
  static const QString kDesignFont = QStringLiteral("MS Sans Serif");
  QFont font = QFontDatabase::families().contains(kDesignFont)
                   ? QFont(kDesignFont)
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  return font;
}

QRect ClientRectOf(const QWidget* parent) {
  if (const auto* panel = qobject_cast<const TPanel*>(parent)) return panel->ClientRect();
  return parent->rect();
}

// One axis of an anchored control: where it starts and how long it is once its parent has grown
// by `growth` (negative when it shrank).
std::pair<int, int> AnchorAxis(int designedStart, int designedLength, int currentLength,
                               int parentDesigned, int growth, bool nearEdge, bool farEdge) {
  if (nearEdge && farEdge) return {designedStart, designedLength + growth};
  if (nearEdge) return {designedStart, currentLength};
  if (farEdge) return {designedStart + growth, currentLength};
  if (parentDesigned <= 0) return {designedStart, currentLength};
  const double centre =
      (designedStart + designedLength / 2.0) * (parentDesigned + growth) / parentDesigned;
  return {static_cast<int>(std::lround(centre - currentLength / 2.0)), currentLength};
}

}  // namespace

TForm::TForm(const TFormSpec& form, std::span<const TControlSpec> controls) : QWidget(nullptr) {
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(FormFont());
  ApplyFormSpec(form);
  BuildControls(controls);
}

TForm::~TForm() = default;

void TForm::ApplyFormSpec(const TFormSpec& form) {
  borderStyle_ = form.BorderStyle;
  position_ = form.Position;
  SetCaption(form.Caption);

  QSize client(form.ClientWidth, form.ClientHeight);
  if (client.isEmpty()) client = QSize(form.Width, form.Height) - FrameExtent(borderStyle_);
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

void TForm::PlaceOnFirstShow() {
  if (shownBefore_) return;
  shownBefore_ = true;
  const TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  if (position_ != poMainFormCenter || main == nullptr || main == this) return;
  winId();  // a native window knows its frame, where the platform tells it before showing
  const QRect over = main->frameGeometry();
  const QSize outer = frameGeometry().size();
  QPoint topLeft = over.center() - QPoint(outer.width() / 2, outer.height() / 2);
  if (const QScreen* screen = main->screen()) {
    const QRect area = screen->geometry();
    topLeft.setX(std::max(topLeft.x(), area.left()));
    topLeft.setY(std::max(topLeft.y(), area.top()));
  }
  move(topLeft);
}

QWidget* TForm::FirstInTabOrder() const {
  for (QWidget* control : tabOrder_)
    if (control->isEnabled() && control->isVisibleTo(this)) return control;
  return nullptr;
}

void TForm::Show() {
  PlaceOnFirstShow();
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
  PlaceOnFirstShow();
  show();
  raise();
  activateWindow();
  // A platform that still counts this window as focused from its last showing sends no new
  // activation, so take it here.
  if (QGuiApplication::focusWindow() == windowHandle() && !isActiveWindow())
    QApplication::setActiveWindow(this);
  if (QWidget* focus = lastFocus_ ? lastFocus_.data() : FirstInTabOrder())
    focus->setFocus(Qt::ActiveWindowFocusReason);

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

void TForm::MissingControl(const char* name) {
  throw std::logic_error(std::string("form layout has no control '") + name +
                         "' of the requested class");
}

}  // namespace tamwick
