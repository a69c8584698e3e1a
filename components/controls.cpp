#include "components/controls.h"

#include <QKeyEvent>
#include <QPainter>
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
      HandleEvent([this, &handler] { handler(this); });
    }
  });
}

void TButton::Load(const TControlSpec& spec) {
  SetCaption(spec.Caption);
  modalResult_ = spec.ModalResult;
  default_ = spec.Default;
  setDefault(spec.Default);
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

void TMemo::Load(const TControlSpec& spec) {
  SetReadOnly(spec.ReadOnly);
  SetScrollBars(spec.ScrollBars);
  SetWordWrap(spec.WordWrap);
  SetWantReturns(spec.WantReturns);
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

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(false);
}

void TLabel::Load(const TControlSpec& spec) {
  setWordWrap(spec.WordWrap);
  autoSize_ = spec.AutoSize;
  SetCaption(spec.Caption);
}

std::string TLabel::Caption() const {
  return text().toStdString();
}

void TLabel::SetCaption(const std::string& caption) {
  setText(QString::fromStdString(caption));
  AdjustSize();
}

void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  AdjustSize();
}

void TLabel::AdjustSize() {
  if (!autoSize_) return;
  const QFontMetrics metrics = fontMetrics();
  resize(metrics.horizontalAdvance(text()), metrics.height());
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
  setFrameStyle(QFrame::NoFrame);
  setAutoFillBackground(true);
}

void TPanel::Load(const TControlSpec& spec) {
  SetBevelInner(spec.BevelInner);
  SetBevelOuter(spec.BevelOuter);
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
