#include "components/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGlyphRun>
#include <QHash>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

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

QAccessibleInterface* MakeLabelAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(TLabel::staticMetaObject.className()))
    if (auto* label = qobject_cast<TLabel*>(object)) return new LabelAccessible(label);
  return nullptr;
}

QTextOption OneLineOption() {
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(Qt::LeftToRight);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  return option;
}

// Shapes the layout's text as one line; returns its width.
qreal ShapeOneLine(QTextLayout& layout) {
  layout.setTextOption(OneLineOption());
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  return line.isValid() ? line.naturalTextWidth() : 0;
}

// Printable characters below the combining marks: no right-to-left text, no complex script, no
// tab whose width depends on where it stands, no soft hyphen that shows only at a line's end.
bool Plain(QChar c) {
  const char16_t u = c.unicode();
  return u >= 0x20 && u < 0x300 && !(u >= 0x7F && u < 0xA0) && u != 0xAD;
}

// Longer runs of joined characters are not cached; such a caption is shaped whole.
constexpr qsizetype kLongestRun = 8;

}  // namespace

// A caption laid out on one line. The line is cut between characters that the font neither joins
// nor moves other than by pair kerning; each run between the cuts (mostly a single character) is
// shaped once and cached, so that a new caption costs placing it from its first change on. Text
// that the cache cannot place exactly as the font shapes it whole (marks, right-to-left or complex
// scripts, control characters, long chains of joined characters) is shaped whole.
class TLabel::Line {
 public:
  explicit Line(const QWidget& owner) : owner_(owner) { whole_.setCacheEnabled(true); }

  // Lays out `text` and returns from where on, in pixels, what the line shows may have changed.
  qreal SetText(const QString& text);
  qreal Width() const { return width_; }
  void Draw(QPainter& painter, const QRect& area) const;
  // Drops everything cached for the owner's font; the next text is laid out afresh.
  void Reset();

 private:
  struct Glyph {
    quint32 index;
    int font;                 // into fonts_
    QPointF position;         // relative to the pen position before its run
    qreal inkLeft, inkRight;  // the pixels it may touch, relative to the same origin
  };
  // A run of characters as the font shapes it on its own.
  struct Shape {
    std::vector<Glyph> glyphs;
    qreal advance = 0;
  };
  struct Run {
    qsizetype start;         // its first character
    std::size_t firstGlyph;  // into placed_
    qreal pen;
  };
  // The line's glyphs, in arrays that a QGlyphRun draws from directly.
  struct Placed {
    struct Ink {
      int font;
      qreal left, right;
    };
    std::vector<quint32> indexes;
    std::vector<QPointF> positions;
    std::vector<Ink> ink;
    std::size_t size() const { return indexes.size(); }
    void resize(std::size_t n) {
      indexes.resize(n);
      positions.resize(n);
      ink.resize(n);
    }
  };

  std::optional<qreal> PlaceFrom(qsizetype changed);
  bool CutBefore(qsizetype i);
  std::optional<qreal> KerningBefore(qsizetype i);
  std::optional<qreal> PairKerning(QChar left, QChar right);
  const Shape* ShapeOf(QStringView run);
  Shape ShapeAlone(const QString& run);
  int FontIndex(const QRawFont& font);

  const QWidget& owner_;  // its font, and the device the glyphs are for
  QString text_;
  qreal width_ = 0;
  bool byRuns_ = false;  // else whole_ holds the text
  std::vector<Run> runs_;
  Placed placed_;
  std::vector<std::optional<qreal>> kerningBefore_;  // per character, with the one before it
  QTextLayout whole_;

  QHash<char16_t, std::optional<Shape>> characters_;
  QHash<QString, std::optional<Shape>> joined_;   // runs of characters that the font joins
  QHash<quint32, std::optional<qreal>> kerning_;  // per pair of characters
  std::vector<QRawFont> fonts_;
};

qreal TLabel::Line::SetText(const QString& text) {
  qsizetype same = 0;
  if (byRuns_) {
    const qsizetype common = std::min(text_.size(), text.size());
    while (same < common && text_[same] == text[same]) ++same;
  } else {
    runs_.clear();
    placed_.resize(0);
    kerningBefore_.clear();
  }
  const bool wasByRuns = byRuns_;
  text_ = text;
  const std::optional<qreal> changedInk = PlaceFrom(same);
  byRuns_ = changedInk.has_value();
  if (byRuns_) {
    whole_.setText({});
    return wasByRuns ? *changedInk : 0;
  }
  runs_.clear();
  placed_.resize(0);
  kerningBefore_.clear();
  whole_.setFont(QFont(owner_.font(), &owner_));
  whole_.setText(text_);
  width_ = ShapeOneLine(whole_);
  return 0;
}

void TLabel::Line::Reset() {
  characters_.clear();
  joined_.clear();
  kerning_.clear();
  fonts_.clear();
  byRuns_ = false;
}

int TLabel::Line::FontIndex(const QRawFont& font) {
  const auto known = std::find(fonts_.begin(), fonts_.end(), font);
  if (known != fonts_.end()) return int(known - fonts_.begin());
  fonts_.push_back(font);
  return int(fonts_.size()) - 1;
}

TLabel::Line::Shape TLabel::Line::ShapeAlone(const QString& run) {
  QTextLayout layout(run, owner_.font(), &owner_);
  Shape shape;
  shape.advance = ShapeOneLine(layout);
  for (const QGlyphRun& glyphs : layout.glyphRuns()) {
    const int font = FontIndex(glyphs.rawFont());
    const QList<quint32> indexes = glyphs.glyphIndexes();
    const QList<QPointF> positions = glyphs.positions();
    for (qsizetype i = 0; i < indexes.size(); ++i) {
      // A pixel more on each side for antialiasing.
      const QRectF ink = fonts_[font].boundingRect(indexes[i]);
      shape.glyphs.push_back({indexes[i], font, positions[i],
                              positions[i].x() + std::floor(ink.left()) - 1,
                              positions[i].x() + std::ceil(ink.right()) + 1});
    }
  }
  std::sort(shape.glyphs.begin(), shape.glyphs.end(),
            [](const Glyph& a, const Glyph& b) { return a.position.x() < b.position.x(); });
  return shape;
}

// Null when the run holds a character that is not plain or is longer than the cache keeps.
const TLabel::Line::Shape* TLabel::Line::ShapeOf(QStringView run) {
  if (run.size() > kLongestRun || !std::all_of(run.begin(), run.end(), Plain)) return nullptr;
  if (run.size() == 1) {
    auto known = characters_.find(run.front().unicode());
    if (known == characters_.end()) {
      std::optional<Shape> shape = ShapeAlone(run.toString());
      if (shape->glyphs.size() != 1) shape.reset();
      known = characters_.insert(run.front().unicode(), std::move(shape));
    }
    return known->has_value() ? &**known : nullptr;
  }
  const QString key = run.toString();
  auto known = joined_.find(key);
  if (known == joined_.end()) {
    if (joined_.size() > 1024) joined_.clear();
    known = joined_.insert(key, ShapeAlone(key));
  }
  return known->has_value() ? &**known : nullptr;
}

// The font's shift of the second character against where it would stand after the first alone,
// when the pair comes out as the two characters' own glyphs on one baseline; null when the font
// joins or moves them otherwise.
std::optional<qreal> TLabel::Line::PairKerning(QChar left, QChar right) {
  const quint32 key = (quint32(left.unicode()) << 16) | right.unicode();
  if (const auto known = kerning_.constFind(key); known != kerning_.cend()) return *known;
  std::optional<qreal> kerning;
  const Shape* a = ShapeOf(QStringView(&left, 1));
  const std::optional<Glyph> first = a ? std::optional(a->glyphs[0]) : std::nullopt;
  const qreal firstAdvance = a ? a->advance : 0;
  const Shape* b = ShapeOf(QStringView(&right, 1));  // a may dangle from here on
  if (first && b) {
    const Glyph second = b->glyphs[0];
    const Shape pair = ShapeAlone(QString(left) + right);
    const qreal shift = pair.advance - firstAdvance - b->advance;
    if (pair.glyphs.size() == 2 && pair.glyphs[0].index == first->index &&
        pair.glyphs[0].font == first->font && pair.glyphs[0].position == first->position &&
        pair.glyphs[1].index == second.index && pair.glyphs[1].font == second.font &&
        pair.glyphs[1].position == second.position + QPointF(firstAdvance + shift, 0))
      kerning = shift;
  }
  if (kerning_.size() > 65536) kerning_.clear();
  kerning_.insert(key, kerning);
  return kerning;
}

// The kerning of characters i-1 and i of the text, kept per place while the text stays.
std::optional<qreal> TLabel::Line::KerningBefore(qsizetype i) {
  while (qsizetype(kerningBefore_.size()) <= i) {
    const qsizetype pair = kerningBefore_.size();
    kerningBefore_.push_back(pair == 0 ? std::nullopt : PairKerning(text_[pair - 1], text_[pair]));
  }
  return kerningBefore_[i];
}

// A cut between characters i-1 and i, where the runs on either side can be shaped apart: that
// pair and the pairs on both sides of it only kern, so neither neighbour is part of a ligature.
bool TLabel::Line::CutBefore(qsizetype i) {
  for (qsizetype pair = std::max<qsizetype>(i - 1, 1); pair <= std::min(i + 1, text_.size() - 1);
       ++pair)
    if (!KerningBefore(pair)) return false;
  return true;
}

// Places the text from the run that a change at character `changed` may touch on; the runs before
// it stay. Returns the left end of the pixels that the glyphs taken away or placed anew may touch,
// or null when the text has to be shaped whole.
std::optional<qreal> TLabel::Line::PlaceFrom(qsizetype changed) {
  // The cut before a run depends on the pairs up to the one after its first character, and the
  // last run left ends at a cut that may have moved.
  while (!runs_.empty() && runs_.back().start + 1 >= changed) runs_.pop_back();
  kerningBefore_.resize(std::min<std::size_t>(kerningBefore_.size(), changed));
  qsizetype start = 0;
  qreal pen = 0;
  std::size_t kept = 0;
  if (!runs_.empty()) {
    start = runs_.back().start;
    pen = runs_.back().pen;
    kept = runs_.back().firstGlyph;
    runs_.pop_back();
  }
  qreal changedInk = pen;
  for (std::size_t i = kept; i < placed_.size(); ++i)
    changedInk = std::min(changedInk, placed_.ink[i].left);
  placed_.resize(kept);
  while (start < text_.size()) {
    qsizetype end = start + 1;
    while (end < text_.size() && !CutBefore(end))
      if (++end - start > kLongestRun) return std::nullopt;
    const Shape* shape = ShapeOf(QStringView(text_).sliced(start, end - start));
    if (shape == nullptr) return std::nullopt;
    runs_.push_back({start, placed_.size(), pen});
    for (const Glyph& glyph : shape->glyphs) {
      // A glyph on another baseline would move the whole line.
      if (placed_.size() > 0 && glyph.position.y() != placed_.positions[0].y()) return std::nullopt;
      placed_.indexes.push_back(glyph.index);
      placed_.positions.push_back(glyph.position + QPointF(pen, 0));
      placed_.ink.push_back({glyph.font, glyph.inkLeft + pen, glyph.inkRight + pen});
      changedInk = std::min(changedInk, glyph.inkLeft + pen);
    }
    pen += shape->advance;
    if (end < text_.size()) pen += *KerningBefore(end);
    start = end;
  }
  width_ = pen;
  return changedInk;
}

// Draws the glyphs that touch `area`, a run of glyphs per font.
void TLabel::Line::Draw(QPainter& painter, const QRect& area) const {
  if (!byRuns_) {
    whole_.draw(&painter, QPointF(0, 0));
    return;
  }
  const auto touches = [&](std::size_t i) {
    return placed_.ink[i].right >= area.left() && placed_.ink[i].left <= area.right() + 1;
  };
  for (std::size_t i = 0; i < placed_.size();) {
    if (!touches(i)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < placed_.size() && placed_.ink[end].font == placed_.ink[i].font && touches(end))
      ++end;
    QGlyphRun run;
    run.setRawFont(fonts_[placed_.ink[i].font]);
    run.setRawData(&placed_.indexes[i], &placed_.positions[i], int(end - i));
    painter.drawGlyphRun(QPointF(0, 0), run);
    i = end;
  }
}

TLabel::TLabel(QWidget* parent) : QWidget(parent), line_(std::make_unique<Line>(*this)) {
  static const bool accessible = (QAccessible::installFactory(MakeLabelAccessible), true);
  (void)accessible;
  // A longer caption exposes only its new end; LayOut marks what changed.
  setAttribute(Qt::WA_StaticContents);
}

TLabel::~TLabel() = default;

void TLabel::Load(const TControlSpec& row) {
  wordWrap_ = row.WordWrap;
  autoSize_ = row.AutoSize;
  text_ = QString::fromUtf8(row.Caption);
  LayOut();
}

std::string TLabel::Caption() const {
  return text_.toStdString();
}

void TLabel::SetCaption(const std::string& caption) {
  QString text = QString::fromStdString(caption);
  if (text == text_) return;
  text_ = std::move(text);
  LayOut();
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
  update();
}

void TLabel::LayOut() {
  const int oldWidth = width();
  const QFontMetrics metrics = fontMetrics();
  qreal changedFrom = 0;
  int textWidth = 0;
  if (wordWrap_) {
    textWidth = metrics.horizontalAdvance(text_);
  } else {
    changedFrom = line_->SetText(text_);
    textWidth = qRound(line_->Width());
  }
  if (autoSize_) resize(textWidth, metrics.height());
  const int from = int(std::floor(changedFrom));
  update(QRect(from, 0, std::max(width(), oldWidth) - from, height()));
}

void TLabel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  if (wordWrap_)
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
  else
    line_->Draw(painter, event->rect());
}

void TLabel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  line_->Reset();
  LayOut();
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
