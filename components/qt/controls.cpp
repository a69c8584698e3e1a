#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "components/controls.h"
#include "components/qt/widget.h"
#include "components/qt/widgets.h"

namespace tamwick::qt {
namespace {

bool IsEnter(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Shift, Ctrl, Alt or Meta held; the keypad flag of the numeric Enter key does not count.
bool HasModifiers(const QKeyEvent* event) {
  return (event->modifiers() &
          (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

// The keys a text box edits with, which a form's short cuts leave to it: Qt's line edit keeps
// them itself, a read-only memo would not.
bool KeptByTextBox(const QKeyEvent* event) {
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::NoModifier) return event->key() == Qt::Key_Backspace;
  if (modifiers != Qt::ControlModifier) return false;
  for (const Qt::Key key : {Qt::Key_A, Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_Z})
    if (event->key() == key) return true;
  return false;
}

// ---- TButton

class Button : public Widget<QPushButton, native::Button> {
 public:
  Button(TButton& button, QWidget* parent) : Widget(button, parent) {
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [&button] { button.Pressed(); });
  }

  void SetCaption(const std::string& caption) override {
    setText(Text(caption).replace(u'&', QStringLiteral("&&")));
  }
  void SetDefault(bool isDefault) override { setDefault(isDefault); }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride && KeptByButton(static_cast<QKeyEvent*>(event))) {
      event->accept();
      return true;
    }
    return QPushButton::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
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
};

// ---- TMemo

// The desktop's fixed-width font, asked for as one: where its family is missing or is not marked
// fixed pitch, the font matching still falls back to a monospace family.
QFont MonospaceFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

class Memo : public Widget<QPlainTextEdit, native::Memo> {
 public:
  Memo(TMemo& memo, QWidget* parent, const TControlRow& row) : Widget(memo, parent), memo_(memo) {
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
    setReadOnly(row.ReadOnly);
    // Read-only text can still be scrolled and selected from the keyboard.
    if (row.ReadOnly)
      setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(row.ScrollBars != ssNone ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(row.ScrollBars == ssBoth ? Qt::ScrollBarAlwaysOn
                                                          : Qt::ScrollBarAlwaysOff);
    if (row.Monospace) setFont(MonospaceFont());
    setLineWrapMode(row.WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  }

  void Clear() override { clear(); }
  // The view's first block exists from the start; every later line opens a block of its own.
  void Append(const std::string& line, bool first) override {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!first) cursor.insertBlock();
    cursor.insertText(Text(line));
    setTextCursor(cursor);
  }
  void SetText(const std::string& text) override { setPlainText(Text(text)); }
  // The cursor is left at the start, so that the view shows where the selection begins.
  void Select(int fromLine, int fromColumn, int toLine, int toColumn) override {
    const auto at = [this](int line, int column) {
      const QTextBlock block = document()->findBlockByNumber(line);
      return block.position() + std::min(column, std::max(block.length() - 1, 0));
    };
    QTextCursor cursor(document());
    cursor.setPosition(at(toLine, toColumn));
    cursor.setPosition(at(fromLine, fromColumn), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
  }
  // Through a cursor of its own: the view and the user's selection stay where they are.
  void AppendText(const std::string& text, bool first) override {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!first) cursor.insertBlock();
    cursor.insertText(Text(text));
  }
  int ColumnsShown() const override {
    const int margins = 2 * int(document()->documentMargin());
    return (viewport()->width() - margins) / std::max(1, fontMetrics().horizontalAdvance('0'));
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride &&
        KeptByTextBox(static_cast<QKeyEvent*>(event))) {
      event->accept();
      return true;
    }
    return QPlainTextEdit::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (IsEnter(event) && !memo_.WantReturns()) {
      event->ignore();  // on to the form, whose default button takes it
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }

 private:
  TMemo& memo_;
};

// ---- TLabel

class Label : public Widget<QWidget, native::Label> {
 public:
  Label(TLabel& label, QWidget* parent, const TControlRow& row)
      : Widget(label, parent), pathEllipsis_(row.EllipsisPosition == epPathEllipsis) {}

  const QString& text() const { return text_; }
  const QString& PaintedText() const { return paintedText_; }

  // A status line may change thousands of times between two pictures on the screen, so a
  // caption on screen is measured and laid out only when its window is about to be painted.
  void SetCaption(const std::string& caption, bool autoSize, bool wordWrap) override {
    const bool first = !loaded_;
    loaded_ = true;
    autoSize_ = autoSize;
    wordWrap_ = wordWrap;
    text_ = Text(caption);
    if (!first && isVisible() && !geometry().isEmpty()) {
      WatchWindow();
      layoutPending_ = true;
      update();
    } else {
      LayOut();
    }
    if (!first && QAccessible::isActive()) {
      QAccessibleEvent event(this, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&event);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wordWrap_ ? Qt::TextWordWrap : 0);
    const QString shown = pathEllipsis_ ? Elided() : text_;
    painter.drawText(rect(), flags, shown);
    paintedText_ = shown;
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) LayOut();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The window paints what is marked dirty once this event is through: the new caption's size
    // has to be known before that.
    if (watched == watched_ && event->type() == QEvent::UpdateRequest && layoutPending_) LayOut();
    return QWidget::eventFilter(watched, event);
  }

 private:
  void WatchWindow() {
    QWidget* top = window();
    if (top == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = top;
    top->installEventFilter(this);
  }
  void LayOut() {
    layoutPending_ = false;
    if (autoSize_) {
      const QFontMetrics metrics = fontMetrics();
      resize(metrics.horizontalAdvance(text_), metrics.height());
    }
    if (pathEllipsis_) {
      setToolTip(text_);
      setAccessibleDescription(text_);
    }
    update();
  }
  // The caption shortened to the label's width, measured once per caption and width.
  QString Elided() {
    if (elidedFor_ != text_ || elidedWidth_ != width()) {
      const QFontMetrics metrics = fontMetrics();
      elided_ = Text(ElidePath(text_.toStdString(), width(), [&metrics](const std::string& part) {
        return metrics.horizontalAdvance(Text(part));
      }));
      elidedFor_ = text_;
      elidedWidth_ = width();
    }
    return elided_;
  }

  QString text_;
  QString paintedText_;
  bool loaded_ = false;
  bool autoSize_ = true;
  bool wordWrap_ = false;
  bool layoutPending_ = false;
  QPointer<QWidget> watched_;  // the window whose painting lays out a pending caption
  const bool pathEllipsis_;
  QString elided_, elidedFor_;
  int elidedWidth_ = -1;
};

// ---- TPanel

class Panel : public Widget<QFrame, native::Control> {
 public:
  Panel(TPanel& panel, QWidget* parent) : Widget(panel, parent), panel_(panel) {
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    Canvas canvas(painter, palette());
    panel_.Paint(canvas);
  }
  void resizeEvent(QResizeEvent* event) override {
    QFrame::resizeEvent(event);
    if (TForm* form = panel_.Form()) form->PlaceChildrenOf(&panel_);
  }

 private:
  TPanel& panel_;
};

// Screen readers read a label's caption as static text; a panel groups the controls inside it.
class LabelAccessible : public QAccessibleWidget {
 public:
  explicit LabelAccessible(Label* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
      return static_cast<const Label*>(widget())->text();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* MakeControlAccessible(const QString&, QObject* object) {
  if (auto* label = dynamic_cast<Label*>(object)) return new LabelAccessible(label);
  if (auto* panel = dynamic_cast<Panel*>(object))
    return new QAccessibleWidget(panel, QAccessible::Grouping);
  return nullptr;
}

void InstallControlAccessibility() {
  static const bool installed = (QAccessible::installFactory(MakeControlAccessible), true);
  (void)installed;
}

}  // namespace

QString PaintedText(const TLabel& label) {
  return dynamic_cast<const Label&>(label.Native()).PaintedText();
}

}  // namespace tamwick::qt

namespace tamwick::native {

std::unique_ptr<Button> MakeButton(TButton& button, const TControlRow& row) {
  return qt::Named(std::make_unique<qt::Button>(button, qt::ParentWidget(button)), row);
}

std::unique_ptr<Memo> MakeMemo(TMemo& memo, const TControlRow& row) {
  return qt::Named(std::make_unique<qt::Memo>(memo, qt::ParentWidget(memo), row), row);
}

std::unique_ptr<Label> MakeLabel(TLabel& label, const TControlRow& row) {
  qt::InstallControlAccessibility();
  return qt::Named(std::make_unique<qt::Label>(label, qt::ParentWidget(label), row), row);
}

std::unique_ptr<Control> MakePanel(TPanel& panel, const TControlRow& row) {
  qt::InstallControlAccessibility();
  return qt::Named(std::make_unique<qt::Panel>(panel, qt::ParentWidget(panel)), row);
}

}  // namespace tamwick::native
