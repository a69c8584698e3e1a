/*
 * Builds forms from layout and control tables and checks the Qt widgets behind them: places,
 * sizes, painting, keyboard focus and modal answers. A typical test drives a form through its
 * public calls or with real key and mouse events, then reads the outcome from the QWidget that
 * WidgetOf returns. Expected pictures are drawn with a bare QPainter, so labels are compared pixel
 * by pixel. Modal tests arrange their answer first and call ShowModal afterwards. Tests of
 * painting or focus first wait until the window is exposed or active, since the results mean
 * nothing before that.
 */
#include "components/form.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/application.h"
#include "components/controls.h"
#include "components/qt/widget.h"
#include "tests/components/drive.h"
#include "tests/components/layouts.h"

namespace tamwick {
namespace {

using qt::WidgetOf;

using drive::Press;
using drive::WhenModal;
using testing::kMainControls;
using testing::kMainLayout;
using testing::kQuestionControls;
using testing::kQuestionLayout;

// The rectangle is relative to the control's parent, so a control inside a panel gives its place
// within the panel, not within the window.
QRect GeometryOf(const TForm& form, const char* name) {
  return WidgetOf<QWidget>(form, name)->geometry();
}

// One form goes through all the sizes in turn, so each case starts from the layout the one before
// it left. Reading the numbers: 100 pixels more width widens Memo1 from 514 to 614, moves Exit
// from 455 to 555 and leaves Extract at 16; 50 more height moves Panel1 from 410 down to 460.
TEST(FormLayout, AnchorsKeepTheirDistancesWhenTheWindowIsResized) {
  TForm form(kMainLayout, kMainControls);
  EXPECT_EQ(WidgetOf(form)->size(), QSize(546, 448));
  EXPECT_EQ(form.Caption(), "Main");

  struct Case {
    QSize client;
    QRect memo, exit, extract, panel, bar;
  };
  // The last case repeats the first: after growing and shrinking, every rectangle must come back
  // exactly, which fails if distances are taken from the current layout and rounding or clamping
  // builds up. Bar stays at 2, 2 because it is placed inside Panel1, and it only follows the
  // panel's width.
  const Case cases[] = {
      {{546, 448},
       {16, 48, 514, 353},
       {455, 8, 75, 25},
       {16, 8, 75, 25},
       {16, 410, 337, 25},
       {2, 2, 333, 21}},
      {{646, 498},
       {16, 48, 614, 403},
       {555, 8, 75, 25},
       {16, 8, 75, 25},
       {16, 460, 437, 25},
       {2, 2, 433, 21}},
      {{446, 400},
       {16, 48, 414, 305},
       {355, 8, 75, 25},
       {16, 8, 75, 25},
       {16, 362, 237, 25},
       {2, 2, 233, 21}},
      {{546, 448},
       {16, 48, 514, 353},
       {455, 8, 75, 25},
       {16, 8, 75, 25},
       {16, 410, 337, 25},
       {2, 2, 333, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.client.width()) + "x" +
                 ::testing::PrintToString(c.client.height()));
    form.SetClientSize(c.client.width(), c.client.height());
    EXPECT_EQ(GeometryOf(form, "Memo1"), c.memo);
    EXPECT_EQ(GeometryOf(form, "Exit"), c.exit);
    EXPECT_EQ(GeometryOf(form, "Extract"), c.extract);
    EXPECT_EQ(GeometryOf(form, "Panel1"), c.panel);
    EXPECT_EQ(GeometryOf(form, "Bar"), c.bar);
  }
}

// Sets the application's font for the life of a test; 0 points keeps the design's, which the
// test program set.
class FontSize {
 public:
  // The font is saved before anything else, so the destructor can restore it even when 0 points
  // left it alone.
  explicit FontSize(int points) : saved_(QApplication::font()) {
    if (points == 0) return;
    QFont font = saved_;
    font.setPointSize(points);
    QApplication::setFont(font);
  }
  ~FontSize() { QApplication::setFont(saved_); }

 private:
  QFont saved_;
};

// Layout tables are in design units at the design's font (lines 13 pixels high):
// a larger desktop font scales every place and size by the ratio of line heights, or more where a
// caption needs it; captions fit their buttons; and a window cannot be made so small that its
// controls overlap.
TEST(FormLayout, ALargerFontScalesTheLayoutSoCaptionsFitAndNothingOverlaps) {
  for (const int points : {0, 11, 16, 24}) {
    SCOPED_TRACE(points == 0 ? std::string("the design's font")
                             : std::to_string(points) + " points");
    // Made before the forms, which take their scale from the application's font, and destroyed
    // after them at the end of the round, so the next size starts from the design's font again.
    FontSize size(points);
    for (const auto& [layout, controls] :
         {std::pair(kMainLayout, std::span<const TControlRow>(kMainControls)),
          std::pair(kQuestionLayout, std::span<const TControlRow>(kQuestionControls))}) {
      TForm form(layout, controls);
      const double scale = form.LayoutScale();
      const int lineHeight = QFontMetrics(WidgetOf(form)->font()).height();
      if (points == 0) {
        EXPECT_EQ(scale, 1.0);
      } else {
        EXPECT_GE(scale, lineHeight / 13.0);
      }
      std::vector<QWidget*> placed;
      for (const TControlRow& row : controls) {
        // Controls inside another control are left out: their places are relative to that parent
        // and would be compared with the wrong origin in the overlap check below.
        if (row.Parent != nullptr) continue;
        auto* control = WidgetOf<QWidget>(form, row.Name);
        const QRect designed(row.Left, row.Top, row.Width, row.Height);
        // Labels are exempt from the place, size and overlap checks, since a label takes its width
        // from its caption and not from the table.
        if (!qt::ComponentOf<TLabel>(control)) {
          // Places must match the rounding exactly, while a width may be a pixel off. At a scale
          // of 1.5, a Left of 455 gives 682.5 and so 683, and a Width of 75 gives 112.5, where 112
          // and 113 both pass.
          EXPECT_EQ(control->pos(),
                    QPoint(int(std::lround(row.Left * scale)), int(std::lround(row.Top * scale))))
              << row.Name;
          EXPECT_NEAR(control->width(), designed.width() * scale, 1.0) << row.Name;
          placed.push_back(control);
        }
        if (auto* button = qt::ComponentOf<TButton>(control)) {
          const QPushButton* widget = WidgetOf<QPushButton>(button);
          // The text must fit with at least 8 pixels to spare, measured in the button's own font
          // and not the form's.
          EXPECT_GE(widget->width(), widget->fontMetrics().horizontalAdvance(widget->text()) + 8)
              << row.Name;
        }
      }
      // Shrinking comes after the checks of places, because anchored controls move with the window
      // and would no longer stand where the table puts them.
      form.SetClientSize(WidgetOf(form)->minimumWidth(), WidgetOf(form)->minimumHeight());
      // Starting j at i + 1 compares each pair once and never a control with itself.
      for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
          EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
              << placed[i]->objectName().toStdString() << " and "
              << placed[j]->objectName().toStdString() << " at the least size";
        }
      }
    }
  }
}

// QWidget's size leaves the window frame out while pos includes it, so the first check is on the
// client area and the second on the outer corner.
TEST(FormLayout, OuterSizeOfTheTableGivesTheClientArea) {
  TForm form(kQuestionLayout, kQuestionControls);
  EXPECT_EQ(WidgetOf(form)->size(), QSize(458, 183));
  EXPECT_EQ(WidgetOf(form)->pos(), QPoint(346, 238));
}

// A control of the wrong class and a name that is not in the table both throw instead of returning
// null, which is why the other tests use the result of Control without checking it.
TEST(FormLayout, ControlOfAnotherClassOrNameIsRefused) {
  TForm form(kQuestionLayout, kQuestionControls);
  EXPECT_NE(form.Control<TButton>("Yes"), nullptr);
  EXPECT_THROW(form.Control<TButton>("Label1"), std::logic_error);
  EXPECT_THROW(form.Control<TButton>("Maybe"), std::logic_error);
}

// Renders `text` as plain characters, the way a label without mnemonics must show it.
QImage LiteralText(const TLabel& label, const QString& text) {
  // Size and pixel format have to equal those of the grabbed label, as QImage's comparison reports
  // images that differ in either as unequal.
  QImage image(WidgetOf(label)->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(WidgetOf(label)->palette().color(WidgetOf(label)->backgroundRole()));
  QPainter painter(&image);
  painter.setFont(WidgetOf(label)->font());
  painter.setPen(WidgetOf(label)->palette().color(WidgetOf(label)->foregroundRole()));
  // Without Qt::TextShowMnemonic the painter draws each ampersand as a character, and drawText
  // does not interpret markup.
  painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop, text);
  return image;
}

TEST(Label, ShowsAnAmpersandAsItIs) {
  const TControlRow controls[] = {
      {.Name = "Filename",
       .Kind = Make<TLabel>,
       .Left = 72,
       .Top = 40,
       .Width = 42,
       .Height = 13,
       .Caption = "Filename"},
  };
  TForm form({.ClientWidth = 400, .ClientHeight = 100}, controls);
  auto* label = form.Control<TLabel>("Filename");
  WidgetOf(form)->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(form)));

  // Each text breaks differently if the label interprets it: as a mnemonic "&Data" would lose its
  // ampersand and underline the D, "a && b" would show a single one, and the last would turn into
  // bold text with its entity decoded.
  for (const char* text : {"/games/Tom & Jerry/a.rwd", "&Data", "a && b", "<b>bold</b> &amp;"}) {
    SCOPED_TRACE(text);
    label->SetCaption(text);
    EXPECT_EQ(label->Caption(), text);
    const QImage shown =
        WidgetOf(label)->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, LiteralText(*label, QString::fromUtf8(text)));
    // What a screen reader is given must be the raw caption too, with no ampersand stripped or
    // doubled to get the picture right.
    const QAccessibleInterface* read = QAccessible::queryAccessibleInterface(WidgetOf(label));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::StaticText);
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), text);
  }
}

// A status line as the progress window shows it, one caption after another, each painted by
// Repaint alone: what the screen holds from the label's left edge to the window's right edge must
// be the caption drawn whole on a clean background. The captions share long beginnings, grow and
// shrink, and hold kerned pairs, ligatures, accents, a combining mark and right-to-left text.
TEST(Label, EachCaptionIsOnScreenAsDrawnWholeAfterARepaint) {
  const TControlRow controls[] = {
      {.Name = "Extracting",
       .Kind = Make<TLabel>,
       .Left = 24,
       .Top = 16,
       .Width = 53,
       .Height = 13,
       .Caption = "Extracting"},
  };
  TForm form({.ClientWidth = 391, .ClientHeight = 125, .BorderStyle = bsToolWindow}, controls);
  auto* label = form.Control<TLabel>("Extracting");
  WidgetOf(form)->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(form)));
  // Finishes the paints left over from showing the window, so that later changes on screen come
  // from Repaint.
  QCoreApplication::processEvents();

  // The order matters, since each caption is painted over the one before. The short one after the
  // 80 letters must clear a long remainder, the empty one must leave bare background, and the last
  // must grow again from nothing.
  const std::string captions[] = {
      "Extracting /games/Data.rwd to /games/Data/",
      "Extracting /games/Data/maps/file01.dat ...",
      "Extracting /games/Data/maps/file02.tga ...",
      "Extracting /games/Data/maps/file12.wav ...",
      "Extracting /games/Data/maps/To AVA, Wolf/ffi office.ini ...",
      "Extracting /games/Data/x ...",
      "Extracting /games/Data/caf\u00e9 na\u00efve \u00c6ther.txt ...",
      "Extracting /games/Data/cafe\u0301 ...",
      "Extracting /games/\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd/a.txt ...",
      "Extracting /games/Data/maps/file13.dat ...",
      "Extracting /games/Data/" + std::string(80, 'w') + ".txt ...",
      "Extracting /games/Data/maps/file14.ini ...",
      "",
      "Extracting",
  };
  // The strip reaches past the label to the window's edge, here 391 - 24 = 367 pixels wide, so
  // remains of a longer earlier caption are caught as well. It is computed once because the
  // label's corner and height stay put while its width changes.
  const QRect line(WidgetOf(label)->pos(), QSize(WidgetOf(form)->width() - WidgetOf(label)->x(),
                                                 WidgetOf(label)->height()));
  for (const std::string& caption : captions) {
    SCOPED_TRACE(caption);
    const QString text = QString::fromStdString(caption);
    label->SetCaption(caption);
    form.Repaint();
    EXPECT_EQ(WidgetOf(label)->width(), WidgetOf(label)->fontMetrics().horizontalAdvance(text));

    QImage expected(line.size(), QImage::Format_RGB32);
    // The whole strip gets the window's colour but the text is drawn only in the label's present
    // rectangle, so everything to its right is expected to be plain background.
    expected.fill(WidgetOf(form)->palette().color(QPalette::Window));
    QPainter painter(&expected);
    painter.setFont(WidgetOf(label)->font());
    painter.setPen(WidgetOf(label)->palette().color(WidgetOf(label)->foregroundRole()));
    painter.drawText(QRect(QPoint(0, 0), WidgetOf(label)->size()), Qt::AlignLeft | Qt::AlignTop,
                     text);
    // The painter is still in scope at the comparison, so it is ended by hand to let go of the
    // image first.
    painter.end();
    // Read from the screen and not with the widget's own grab, which would paint the label afresh
    // and so hide pixels that Repaint failed to update.
    const QImage onScreen =
        WidgetOf(form)->screen()->grabWindow(WidgetOf(form)->winId()).toImage().copy(line);
    EXPECT_EQ(onScreen.convertToFormat(QImage::Format_RGB32), expected);
  }
}

// Counts the paint events that the watched widgets receive.
class PaintLog : public QObject {
 public:
  // Watching the same widget again does not count its paints twice, because Qt keeps a filter
  // installed only once per object.
  void Watch(QWidget& widget) { widget.installEventFilter(this); }
  int Of(const QWidget& widget) const {
    const auto found = paints_.find(&widget);
    return found == paints_.end() ? 0 : found->second;
  }

 protected:
  // Returning false passes the event on; returning true would swallow it and the widget would
  // never be painted.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_[watched];
    return false;
  }

 private:
  std::map<const QObject*, int> paints_;
};

// The batch calls Repaint after each entry without running the event loop in between.
TEST(FormRepaint, PaintsWhatChangedBeforeReturningAndNothingElse) {
  const TControlRow controls[] = {
      {.Name = "Extracting",
       .Kind = Make<TLabel>,
       .Left = 24,
       .Top = 16,
       .Width = 53,
       .Height = 13,
       .Caption = "Extracting"},
      {.Name = "StopButton",
       .Kind = Make<TButton>,
       .Left = 158,
       .Top = 88,
       .Width = 75,
       .Height = 25,
       .Caption = "Stop"},
  };
  TForm form({.ClientWidth = 391, .ClientHeight = 125, .BorderStyle = bsToolWindow}, controls);
  auto* label = form.Control<TLabel>("Extracting");
  auto* stop = form.Control<TButton>("StopButton");
  WidgetOf(form)->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(form)));
  // The first paints have to be over before the log is installed, or they would be counted as the
  // work of Repaint.
  QCoreApplication::processEvents();
  PaintLog paints;
  paints.Watch(*WidgetOf(label));
  paints.Watch(*WidgetOf(stop));
  bool eventRan = false;
  // A probe for the event loop: a zero timer fires as soon as events are processed, so the flag
  // turns true if Repaint runs them.
  QTimer::singleShot(0, WidgetOf(form), [&] { eventRan = true; });

  label->SetCaption("Extracting /games/Data/maps/a.txt ...");
  form.Repaint();
  EXPECT_GT(paints.Of(*WidgetOf(label)), 0) << "the new caption is painted before Repaint returns";
  EXPECT_EQ(paints.Of(*WidgetOf(stop)), 0) << "a control that did not change is not painted again";
  EXPECT_FALSE(eventRan) << "Repaint runs no pending events";

  const int labelPaints = paints.Of(*WidgetOf(label));
  form.Repaint();
  EXPECT_EQ(paints.Of(*WidgetOf(label)), labelPaints) << "nothing pending, nothing painted";
  QCoreApplication::processEvents();
  // Shows that the timer really was pending all along, without which the earlier check that it had
  // not run would prove nothing.
  EXPECT_TRUE(eventRan);
}

TEST(Label, LongTextStaysOneLineAndIsCutAtTheWindowEdge) {
  const TControlRow controls[] = {
      {.Name = "Extracting",
       .Kind = Make<TLabel>,
       .Left = 24,
       .Top = 16,
       .Width = 53,
       .Height = 13,
       .Caption = "Extracting"},
  };
  TForm form({.ClientWidth = 391, .ClientHeight = 125, .BorderStyle = bsToolWindow}, controls);
  auto* label = form.Control<TLabel>("Extracting");
  // Measured while the caption is short, as the height that the long one must keep.
  const int oneLine = WidgetOf(label)->height();
  EXPECT_EQ(WidgetOf(label)->width(),
            WidgetOf(label)->fontMetrics().horizontalAdvance("Extracting"));

  // The spaces give a wrapping label places to break, so an unchanged height shows that it does
  // not wrap. The label itself grows to the full text and it is the window that cuts it off,
  // without growing or moving the label.
  const std::string path = "Extracting /" + std::string(300, 'x') + "/with spaces/and more.rwd";
  label->SetCaption(path);
  EXPECT_EQ(WidgetOf(label)->height(), oneLine);
  EXPECT_EQ(WidgetOf(label)->width(),
            WidgetOf(label)->fontMetrics().horizontalAdvance(QString::fromStdString(path)));
  EXPECT_GT(WidgetOf(label)->geometry().right(), WidgetOf(form)->width());
  EXPECT_EQ(WidgetOf(label)->pos(), QPoint(24, 16));
  EXPECT_EQ(WidgetOf(form)->size(), QSize(391, 125));
}

TEST(Memo, LinesAreKeptOnePerAddIncludingEmptyOnes) {
  // A form with the memo alone; the first row has to be the one named Memo1, or the lookup below
  // throws.
  const TControlRow controls[] = {kMainControls[0]};
  TForm form(kMainLayout, controls);
  auto* memo = form.Control<TMemo>("Memo1");
  TStrings& lines = memo->Lines();

  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  // An empty line added to an empty memo leaves the text as it was after Clear, so the count
  // cannot be told from the text alone. The four lines are joined by three newlines, and the
  // expected text therefore begins with one.
  lines.Add("");
  lines.Add("first");
  lines.Add("");
  lines.Add(std::string(2000, 'w'));  // one line, however the memo wraps it
  EXPECT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines[1], "first");
  EXPECT_EQ(WidgetOf<QPlainTextEdit>(memo)->toPlainText().toStdString(),
            "\nfirst\n\n" + std::string(2000, 'w'));

  lines.Clear();
  lines.Add("Done extracting files");
  EXPECT_EQ(lines.Count(), 1);
  EXPECT_EQ(WidgetOf<QPlainTextEdit>(memo)->toPlainText(), "Done extracting files");
}

// Which button OnClick saw, for the keyboard rules of a window with a default button.
struct ClickLog {
  // The handlers keep this object's address, so the log must not be copied or moved and has to
  // outlive the last click.
  explicit ClickLog(TForm& form) {
    for (const char* name : {"Extract", "Exit"})
      form.Control<TButton>(name)->OnClick = [this, name](TObject*) { clicks.push_back(name); };
  }
  std::vector<std::string> clicks;
};

TEST(FormKeyboard, EnterClicksTheFocusedButtonElseTheDefaultOne) {
  TForm form(kMainLayout, kMainControls);
  ClickLog log(form);
  auto* memo = form.Control<TMemo>("Memo1");
  memo->Lines().Add("help");
  form.Show();
  // Key presses and focusWidget depend on an active window; being merely visible is not enough.
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf(memo))
      << "the first control in tab order starts focused";

  struct Case {
    const char* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::string> clicks;
  };
  // Exit is the default button, clicked when the memo has the focus, but a focused Extract takes
  // Enter for itself. The keypad's Enter arrives with KeypadModifier, which must not count as a
  // held modifier the way Shift, Control and Alt do.
  const Case cases[] = {
      {"Memo1", Qt::Key_Return, Qt::NoModifier, {"Exit"}},
      {"Memo1", Qt::Key_Enter, Qt::KeypadModifier, {"Exit"}},
      {"Extract", Qt::Key_Return, Qt::NoModifier, {"Extract"}},
      {"Exit", Qt::Key_Return, Qt::NoModifier, {"Exit"}},
      {"Memo1", Qt::Key_Return, Qt::ShiftModifier, {}},
      {"Extract", Qt::Key_Return, Qt::ControlModifier, {}},
      {"Exit", Qt::Key_Return, Qt::AltModifier, {}},
      {"Memo1", Qt::Key_Escape, Qt::NoModifier, {}},
      {"Extract", Qt::Key_Space, Qt::NoModifier, {"Extract"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focus) + " key " + ::testing::PrintToString(int(c.key)));
    log.clicks.clear();
    WidgetOf<QWidget>(form, c.focus)->setFocus();
    Press(c.key, c.modifiers);
    EXPECT_EQ(log.clicks, c.clicks);
  }
  EXPECT_EQ(WidgetOf<QPlainTextEdit>(memo)->toPlainText(), "help")
      << "Enter must not reach the memo's text";

  // Tab leaves the memo instead of being typed into it, and the fourth press shows that the order
  // wraps from Memo1 back to Extract.
  WidgetOf(memo)->setFocus();
  for (const char* next : {"Extract", "Exit", "Memo1", "Extract"}) {
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf<QWidget>(form, next));
  }
}

// One way to end a modal window: the answer runs while ShowModal is waiting, and the result is
// what ShowModal must then return. The name also becomes the test's name, so names must still
// differ once everything but letters and digits is dropped.
struct ModalCase {
  const char* name;
  std::function<void(TForm&)> answer;
  int result;
};

void Click(TForm& form, const char* button) {
  QTest::mouseClick(WidgetOf(form.Control<TButton>(button)), Qt::LeftButton);
}

void Keys(std::initializer_list<Qt::Key> keys) {
  for (Qt::Key key : keys) Press(key);
}

// The focus starts on Yes and the buttons follow as YesToAll, No, NoToAll and Cancel, wrapping at
// both ends. The results below come from counting steps along that row.
const ModalCase kModalCases[] = {
    {"mouse click on a button", [](TForm& f) { Click(f, "NoToAll"); }, mrNoToAll},
    {"Enter on the first button", [](TForm&) { Keys({Qt::Key_Return}); }, mrYes},
    {"Space on the first button", [](TForm&) { Keys({Qt::Key_Space}); }, mrYes},
    {"Tab then Space",
     [](TForm&) {
       Keys({Qt::Key_Tab, Qt::Key_Space});
     },
     mrYesToAll},
    {"Shift+Tab wraps to the last button",
     [](TForm&) {
       Keys({Qt::Key_Backtab, Qt::Key_Return});
     },
     mrCancel},
    {"Tab wraps to the first button",
     [](TForm&) {
       // Five Tabs go once round the five buttons, and Enter lands on Yes again.
       Keys({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return});
     },
     mrYes},
    {"Right and Down move on",
     [](TForm&) {
       Keys({Qt::Key_Right, Qt::Key_Down, Qt::Key_Return});
     },
     mrNo},
    {"Left wraps to the last button",
     [](TForm&) {
       Keys({Qt::Key_Left, Qt::Key_Return});
     },
     mrCancel},
    {"Up moves back",
     [](TForm&) {
       // Two Tabs reach No, and Up steps back to YesToAll.
       Keys({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Up, Qt::Key_Return});
     },
     mrYesToAll},
    {"Down wraps to the first button",
     [](TForm&) {
       Keys({Qt::Key_Backtab, Qt::Key_Down, Qt::Key_Return});
     },
     mrYes},
    {"Escape does nothing",
     [](TForm& f) {
       Keys({Qt::Key_Escape});
       // Gives a close that Escape might have queued the chance to happen before the window is
       // checked.
       QCoreApplication::processEvents();
       EXPECT_TRUE(WidgetOf(f)->isVisible());
       EXPECT_EQ(QApplication::activeModalWidget(), WidgetOf(f));
       // The wait still needs an answer to end, and getting mrNo shows that Escape had not already
       // set one.
       Click(f, "No");
     },
     mrNo},
    {"closing the window", [](TForm& f) { WidgetOf(f)->close(); }, mrCancel},
    {"Close", [](TForm& f) { f.Close(); }, mrCancel},
};

// GoogleTest finds this by the argument's type and prints the name in place of the struct's bytes.
void PrintTo(const ModalCase& c, std::ostream* os) {
  *os << c.name;
}

class ShowModalAnswers : public ::testing::TestWithParam<ModalCase> {};

TEST_P(ShowModalAnswers, AnswerEndsTheWaitAndHidesTheWindow) {
  TApplication application;
  application.Initialize();
  TForm question(kQuestionLayout, kQuestionControls);
  // Arranged before ShowModal, which does not return until the window is answered. The checks
  // inside make sure that the right window is modal and starts on its first button.
  WhenModal([&](QWidget& modal) {
    ASSERT_EQ(&modal, WidgetOf(question));
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf<QWidget>(question, "Yes"));
    GetParam().answer(question);
  });
  EXPECT_EQ(question.ShowModal(), GetParam().result);
  EXPECT_EQ(question.ModalResult(), GetParam().result);
  EXPECT_FALSE(WidgetOf(question)->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Form, ShowModalAnswers, ::testing::ValuesIn(kModalCases),
                         [](const auto& info) {
                           std::string name;
                           // GoogleTest does not accept spaces or signs such as the plus in
                           // parameter names. The cast is needed because isalnum is undefined for
                           // negative char values.
                           for (const char* p = info.param.name; *p != '\0'; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// The same question is shown again and again, and each step relies on the focus the one before
// left, so the order cannot be changed: clicking No leaves it on No, and Tab then moves it to
// NoToAll.
TEST(ShowModal, FocusReturnsToTheButtonThatHadItAndTheOtherWindowIsActivatedAgain) {
  TApplication application;
  application.Initialize();
  TForm main(kMainLayout, kMainControls);
  ClickLog log(main);
  main.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(main)));
  TForm question(kQuestionLayout, kQuestionControls);

  WhenModal([&](QWidget&) {
    QWidget* extract = WidgetOf(main, "Extract");
    // Sent to the window and not to the button, so that it passes through Qt's window input, where
    // a modal window blocks the others. The button's centre is therefore mapped to window
    // coordinates.
    QTest::mouseClick(WidgetOf(main)->windowHandle(), Qt::LeftButton, {},
                      extract->mapTo(WidgetOf(main), extract->rect().center()));  // blocked
    Click(question, "No");
  });
  EXPECT_EQ(question.ShowModal(), mrNo);
  EXPECT_TRUE(log.clicks.empty()) << "the other window must not take input while modal";
  EXPECT_TRUE(QTest::qWaitForWindowActive(WidgetOf(main)));

  // Two rounds, so that the remembered focus is shown to survive an answer by keyboard as well as
  // the mouse click above.
  for (int round = 0; round < 2; ++round) {
    WhenModal([&](QWidget&) {
      EXPECT_EQ(QApplication::focusWidget(), WidgetOf<QWidget>(question, "No"));
      Press(Qt::Key_Return);
    });
    EXPECT_EQ(question.ShowModal(), mrNo);
  }

  WhenModal([&](QWidget&) { Keys({Qt::Key_Tab, Qt::Key_Return}); });
  EXPECT_EQ(question.ShowModal(), mrNoToAll);
  WhenModal([&](QWidget&) { Press(Qt::Key_Space); });
  EXPECT_EQ(question.ShowModal(), mrNoToAll);
}

TEST(ShowModal, QuitRequestWhileModalAnswersCancelAndTerminates) {
  TApplication application;
  application.Initialize();
  TForm question(kQuestionLayout, kQuestionControls);
  // Ends the event loop from inside the modal wait, as a request to quit the program would.
  WhenModal([](QWidget&) { QCoreApplication::exit(0); });
  EXPECT_EQ(question.ShowModal(), mrCancel);
  EXPECT_FALSE(WidgetOf(question)->isVisible());
  EXPECT_TRUE(application.Terminated());
  // No answer is arranged this time, so a ShowModal that waited here would hang the test.
  EXPECT_EQ(question.ShowModal(), mrCancel) << "a terminating application answers at once";
  EXPECT_FALSE(WidgetOf(question)->isVisible());

  // Leave no quit request behind for later tests in this process.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QApplication::exec();
}

TEST(FormPlacement, CentredOverTheMainFormOnTheFirstShowingOnly) {
  TApplication application;
  application.Initialize();
  TForm* main = nullptr;
  // CreateForm is handed nothing but a pointer to fill, so both classes supply their tables from a
  // constructor without arguments.
  struct MainForm : TForm {
    MainForm() : TForm(kMainLayout, kMainControls) {}
  };
  struct ToolForm : TForm {
    ToolForm()
        : TForm({.Caption = "Extracting files",
                 .ClientWidth = 391,
                 .ClientHeight = 125,
                 .BorderStyle = bsToolWindow,
                 .Position = poMainFormCenter},
                {}) {}
  };
  MainForm* mainForm = nullptr;
  ToolForm* tool = nullptr;
  // The main form has to be created first: the first form created becomes the application's main
  // form, over which the tool window is centred.
  application.CreateForm(mainForm);
  application.CreateForm(tool);
  main = mainForm;
  ASSERT_EQ(application.MainForm(), main);

  // Shown before the tool window, which needs the main form's place on screen to centre itself.
  main->Show();
  tool->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(tool)));
  EXPECT_EQ(WidgetOf(tool)->frameGeometry().center(), WidgetOf(main)->frameGeometry().center());
  EXPECT_EQ(WidgetOf(tool)->size(), QSize(391, 125));
  EXPECT_EQ(WidgetOf(tool)->minimumSize(), WidgetOf(tool)->maximumSize())
      << "a tool window cannot be resized";

  tool->Hide();
  // Moved while hidden to a place far from the centre, so that centring again on the second
  // showing would be noticed.
  WidgetOf(tool)->move(10, 20);
  tool->Show();
  EXPECT_EQ(WidgetOf(tool)->pos(), QPoint(10, 20));
}

}  // namespace
}  // namespace tamwick
