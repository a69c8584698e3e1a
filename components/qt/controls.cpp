#include "components/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTextCursor>

#include "components/application.h"

namespace tamwick {
namespace {

bool IsEnter(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Shift, Ctrl, Alt or Meta held; the keypad flag of the numeric Enter key does not count.
bool HasModifiers(const QKeyEvent* event) {
  return (event->modifiers() &
          (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

}  // namespace

// ---- TButton

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (modalResult_ != mrNone)
      if (auto* form = qobject_cast<TForm*>(window())) form->SetModalResult(modalResult_);
    if (OnClick) {
      const TNotifyEvent handler = OnClick;
      HandleEvent([this, &handler] { handler(static_cast<TObject*>(this)); });
    }
  });
}

void TButton::Load(const TControlSpec& row) {
  SetCaption(row.Caption);
  modalResult_ = row.ModalResult;
  default_ = row.Default;
  setDefault(row.Default);
}

std::string TButton::Caption() const {
  return text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
}

void TButton::SetCaption(const std::string& caption) {
  setText(QString::fromStdString(caption).replace(u'&', QStringLiteral("&&")));
}

void TButton::Click() {
  click();
}

void TButton::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event)) {
    if (HasModifiers(event))
      event->ignore();
    else
      click();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
      focusNextPrevChild(true);
      return;
    case Qt::Key_Left:
    case Qt::Key_Up:
      focusNextPrevChild(false);
      return;
    default:
      QPushButton::keyPressEvent(event);
  }
}

// ---- TMemo

void TMemoLines::Clear() {
  lines_.clear();
  view_->clear();
}

void TMemoLines::Add(const std::string& line) {
  // The view's first block exists from the start; every later line opens a block of its own.
  QTextCursor cursor(view_->document());
  cursor.movePosition(QTextCursor::End);
  if (!lines_.empty()) cursor.insertBlock();
  cursor.insertText(QString::fromStdString(line));
  lines_.push_back(line);
  view_->setTextCursor(cursor);
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TMemo::Load(const TControlSpec& row) {
  SetReadOnly(row.ReadOnly);
  SetScrollBars(row.ScrollBars);
  SetWordWrap(row.WordWrap);
  SetWantReturns(row.WantReturns);
}

void TMemo::SetReadOnly(bool readOnly) {
  setReadOnly(readOnly);
  // Read-only text can still be scrolled and selected from the keyboard.
  if (readOnly) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TMemo::SetScrollBars(TScrollStyle style) {
  setVerticalScrollBarPolicy(style == ssVertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMemo::SetWordWrap(bool wrap) {
  setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event) && !wantReturns_) {
    event->ignore();  // on to the form, whose default button takes it
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// ---- TLabel

namespace {

// Screen readers read a label's caption as static text.
class LabelAccessible : public QAccessibleWidget {
 public:
  explicit LabelAccessible(TLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
      return static_cast<const TLabel*>(widget())->text();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* MakeControlAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(TLabel::staticMetaObject.className()))
    if (auto* label = qobject_cast<TLabel*>(object)) return new LabelAccessible(label);
  // A panel groups the controls inside it.
  if (className == QLatin1String(TPanel::staticMetaObject.className()))
    if (auto* panel = qobject_cast<TPanel*>(object))
      return new QAccessibleWidget(panel, QAccessible::Grouping);
  return nullptr;
}

void InstallControlAccessibility() {
  static const bool installed = (QAccessible::installFactory(MakeControlAccessible), true);
  (void)installed;
}

}  // namespace

TLabel::TLabel(QWidget* parent) : QWidget(parent) {
  InstallControlAccessibility();
}

void TLabel::Load(const TControlSpec& row) {
  wordWrap_ = row.WordWrap;
  autoSize_ = row.AutoSize;
  text_ = QString::fromUtf8(row.Caption);
  LayOut();
}

std::string TLabel::Caption() const {
  return text_.toStdString();
}

// A status line may change thousands of times between two pictures on the screen, so a caption
// on screen is measured and laid out only when its window is about to be painted.
void TLabel::SetCaption(const std::string& caption) {
  QString text = QString::fromStdString(caption);
  if (text == text_) return;
  text_ = std::move(text);
  if (isVisible() && !geometry().isEmpty()) {
    WatchWindow();
    layoutPending_ = true;
    update();
  } else {
    LayOut();
  }
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  LayOut();
}

void TLabel::SetWordWrap(bool wrap) {
  wordWrap_ = wrap;
  LayOut();
}

void TLabel::WatchWindow() {
  QWidget* top = window();
  if (top == watched_) return;
  if (watched_) watched_->removeEventFilter(this);
  watched_ = top;
  top->installEventFilter(this);
}

void TLabel::LayOut() {
  layoutPending_ = false;
  if (autoSize_) {
    const QFontMetrics metrics = fontMetrics();
    resize(metrics.horizontalAdvance(text_), metrics.height());
  }
  update();
}

bool TLabel::eventFilter(QObject* watched, QEvent* event) {
  // The window paints what is marked dirty once this event is through: the new caption's size
  // has to be known before that.
  if (watched == watched_ && event->type() == QEvent::UpdateRequest && layoutPending_) LayOut();
  return QWidget::eventFilter(watched, event);
}

void TLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  const int flags = Qt::AlignLeft | Qt::AlignTop | (wordWrap_ ? Qt::TextWordWrap : 0);
  painter.drawText(rect(), flags, text_);
  paintedText_ = text_;
}

void TLabel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) LayOut();
}

// ---- TPanel

namespace {

// Draws a one-pixel bevel along the edge of `area` and returns the area inside it.
QRect DrawBevel(QPainter& painter, const QRect& area, TBevelCut cut, const QPalette& palette) {
  if (cut == bvNone) return area;
  const QColor shadow = palette.color(QPalette::Dark);
  const QColor light = palette.color(QPalette::Light);
  painter.setPen(cut == bvLowered ? shadow : light);
  painter.drawLine(area.topLeft(), area.topRight());
  painter.drawLine(area.topLeft(), area.bottomLeft());
  painter.setPen(cut == bvLowered ? light : shadow);
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  painter.drawLine(area.topRight(), area.bottomRight());
  return area.adjusted(1, 1, -1, -1);
}

}  // namespace

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
  InstallControlAccessibility();
  setFrameStyle(QFrame::NoFrame);
  setAutoFillBackground(true);
}

void TPanel::Load(const TControlSpec& row) {
  SetBevelInner(row.BevelInner);
  SetBevelOuter(row.BevelOuter);
}

void TPanel::SetBevelInner(TBevelCut cut) {
  bevelInner_ = cut;
  update();
}

void TPanel::SetBevelOuter(TBevelCut cut) {
  bevelOuter_ = cut;
  update();
}

QRect TPanel::ClientRect() const {
  const int border = (bevelOuter_ != bvNone ? 1 : 0) + (bevelInner_ != bvNone ? 1 : 0);
  return rect().adjusted(border, border, -border, -border);
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect inside = DrawBevel(painter, rect(), bevelOuter_, palette());
  DrawBevel(painter, inside, bevelInner_, palette());
}

}  // namespace tamwick
