/*
 * Checks a gauge from the outside: its range, progress, percentage and error text, when it
 * repaints, and the pixels it draws. The table test brings a shown gauge to a starting state,
 * calls one setter and compares the result with its row; the next test steps through a thousand
 * entries and records which of them painted. Both clear the paint count after preparing the gauge,
 * because the preparation can paint too. The drawing test grabs an image and compares it with
 * colours mixed from separately drawn text.
 */
#include "components/gauge.h"
#include "components/qt/widget.h"

#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tamwick {
namespace {

using qt::WidgetOf;

// Counts the paint events a widget receives. Read right after a call, it tells whether the call
// painted before returning: a paint that was only scheduled arrives later, from the event loop.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    // False hands the event on to the widget; true would swallow the paint and leave the gauge
    // undrawn.
    return false;
  }
};

// A window that holds one gauge, 333 x 21 pixels, as a layout table makes it.
const TControlRow kGaugeRows[] = {
    {.Name = "Gauge", .Kind = Make<TCGauge>, .Width = 333, .Height = 21}};
struct GaugeForm {
  TForm form{{.ClientWidth = 333, .ClientHeight = 21}, kGaugeRows};
  TCGauge& gauge = *form.Control<TCGauge>("Gauge");
};

// A gauge on screen with every pending paint done, so that later paints are the gauge's own.
struct ShownGauge : GaugeForm {
  ShownGauge() {
    WidgetOf(form)->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(form)));
    QCoreApplication::processEvents();
    paints.count = 0;
  }
  // Built after the base's form but before the constructor's body, so it already counts while the
  // window is being shown; the body then clears those paints.
  PaintCounter paints{*WidgetOf(gauge)};
};

// Orders the two range calls so that the minimum stays below the maximum in between. From a
// maximum of 100, the range 10 to 20 sets the minimum first, while 200 to 300 has to raise the
// maximum first, as a minimum of 200 would be refused.
void Arrange(TCGauge& gauge, int min, int max, int progress) {
  if (min < gauge.MaxValue()) {
    gauge.SetMinValue(min);
    gauge.SetMaxValue(max);
  } else {
    gauge.SetMaxValue(max);
    gauge.SetMinValue(min);
  }
  // Last, because progress is held within the range in force: 198 set while the maximum is still
  // 100 would end up as 100.
  gauge.SetProgress(progress);
}

enum class Set { kMin, kMax, kProgress };

struct GaugeCase {
  const char* name;
  int min, max, progress;  // before
  Set what;
  int value;
  // The percentage is the distance from the minimum over the width of the range, rounded down: 3
  // in 0 to 7 gives 42, and -49 in -50 to 50 gives 1. In the widest rows that width is 4294967295,
  // more than an int holds.
  int newMin, newMax, newProgress, percent;  // after
  // In the progress rows this is true just where the percentage changes: 9 to 10 of 1000 goes from
  // 0 to 1 and paints, 10 to 11 stays at 1 and does not. A new maximum paints even when the
  // percentage stays 0.
  bool repainted;
  const char* error;  // nullptr when the value is taken or ignored
};

// Each row: a name; min, max and progress before; the value set; min, max, progress and percentage
// after; whether the gauge repainted before the call returned; the error text, if any.
const GaugeCase kGaugeCases[] = {
    {"3 entries: first", 0, 3, 0, Set::kProgress, 1, 0, 3, 1, 33, true, nullptr},
    {"3 entries: second", 0, 3, 1, Set::kProgress, 2, 0, 3, 2, 66, true, nullptr},
    {"3 entries: third", 0, 3, 2, Set::kProgress, 3, 0, 3, 3, 100, true, nullptr},
    {"1 entry", 0, 1, 0, Set::kProgress, 1, 0, 1, 1, 100, true, nullptr},
    {"1000 entries: 10th", 0, 1000, 9, Set::kProgress, 10, 0, 1000, 10, 1, true, nullptr},
    {"1000 entries: 11th", 0, 1000, 10, Set::kProgress, 11, 0, 1000, 11, 1, false, nullptr},
    {"floor, not rounding", 0, 200, 198, Set::kProgress, 199, 0, 200, 199, 99, false, nullptr},
    {"back to the start", 0, 3, 3, Set::kProgress, 0, 0, 3, 0, 0, true, nullptr},
    {"same position", 0, 3, 1, Set::kProgress, 1, 0, 3, 1, 33, false, nullptr},
    {"above the maximum", 0, 100, 50, Set::kProgress, 150, 0, 100, 100, 100, true, nullptr},
    {"above, already there", 0, 100, 100, Set::kProgress, INT_MAX, 0, 100, 100, 100, false,
     nullptr},
    {"below the minimum", 10, 20, 15, Set::kProgress, 5, 10, 20, 10, 0, true, nullptr},
    {"negative range", -50, 50, -50, Set::kProgress, -49, -50, 50, -49, 1, true, nullptr},
    {"widest range, middle", INT_MIN, INT_MAX, INT_MIN, Set::kProgress, 0, INT_MIN, INT_MAX, 0, 50,
     true, nullptr},
    {"widest range, end", INT_MIN, INT_MAX, 0, Set::kProgress, INT_MAX, INT_MIN, INT_MAX, INT_MAX,
     100, true, nullptr},

    {"new maximum", 0, 100, 0, Set::kMax, 3, 0, 3, 0, 0, true, nullptr},
    {"maximum pulls progress down", 0, 100, 80, Set::kMax, 40, 0, 40, 40, 100, true, nullptr},
    {"maximum unchanged", 0, 100, 80, Set::kMax, 100, 0, 100, 80, 80, false, nullptr},
    {"maximum 0 ignored", 0, 7, 3, Set::kMax, 0, 0, 7, 3, 42, false, nullptr},
    {"negative maximum", 0, 100, 30, Set::kMax, -1, 0, 100, 30, 30, false,
     "Value must be between 1 and 2147483647"},
    {"lowest maximum", 0, 5, 5, Set::kMax, INT_MIN, 0, 5, 5, 100, false,
     "Value must be between 1 and 2147483647"},
    {"maximum below a raised minimum", 10, 20, 12, Set::kMax, 5, 10, 20, 12, 20, false,
     "Value must be between 11 and 2147483647"},

    {"minimum pulls progress up", 0, 100, 5, Set::kMin, 10, 10, 100, 10, 0, true, nullptr},
    {"lower minimum", 0, 100, 0, Set::kMin, -100, -100, 100, 0, 50, true, nullptr},
    {"minimum equal to maximum", 0, 100, 0, Set::kMin, 100, 0, 100, 0, 0, false, nullptr},
    {"minimum above maximum", 0, 100, 40, Set::kMin, 150, 0, 100, 40, 40, false,
     "Value must be between -2147483648 and 99"},
};

TEST(TCGaugeTest, SettingAValue) {
  for (const GaugeCase& c : kGaugeCases) {
    SCOPED_TRACE(c.name);
    ShownGauge shown;
    TCGauge& gauge = shown.gauge;
    Arrange(gauge, c.min, c.max, c.progress);
    ASSERT_EQ(c.min, gauge.MinValue());
    ASSERT_EQ(c.max, gauge.MaxValue());
    ASSERT_EQ(c.progress, gauge.Progress());
    shown.paints.count = 0;

    std::optional<std::string> error;
    try {
      switch (c.what) {
        case Set::kMin:
          gauge.SetMinValue(c.value);
          break;
        case Set::kMax:
          gauge.SetMaxValue(c.value);
          break;
        case Set::kProgress:
          gauge.SetProgress(c.value);
          break;
      }
    } catch (const EGaugeRangeError& e) {
      error = e.what();
    }

    // Checked after an error as well: a refused value has to leave range and progress as they
    // were.
    EXPECT_EQ(c.newMin, gauge.MinValue());
    EXPECT_EQ(c.newMax, gauge.MaxValue());
    EXPECT_EQ(c.newProgress, gauge.Progress());
    EXPECT_EQ(c.percent, gauge.PercentDone());
    // No events are processed between the setter and this line, so a paint that was merely
    // scheduled leaves the count at 0.
    EXPECT_EQ(c.repainted, shown.paints.count > 0);
    EXPECT_EQ(c.error ? std::optional<std::string>(c.error) : std::nullopt, error);
  }
}

TEST(TCGaugeTest, AThousandEntriesRepaintOncePerPercent) {
  ShownGauge shown;
  TCGauge& gauge = shown.gauge;
  gauge.SetMinValue(0);
  gauge.SetMaxValue(1000);
  gauge.SetProgress(0);
  shown.paints.count = 0;

  std::vector<int> repaintedAt, expected;
  for (int entry = 1; entry <= 1000; ++entry) {
    gauge.SetProgress(gauge.Progress() + 1);
    if (shown.paints.count > 0) repaintedAt.push_back(entry);
    shown.paints.count = 0;
    // The percentage is entry / 10 rounded down, so it moves at 10, 20 and so on up to 1000: 100
    // repaints for 1000 calls.
    if (entry % 10 == 0) expected.push_back(entry);
  }
  EXPECT_EQ(expected, repaintedAt);
  EXPECT_EQ(100, gauge.PercentDone());
}

// The text's coverage, 0 to 1 per pixel, when it is drawn centred in `size` with `font`.
std::vector<double> TextCoverage(const QFont& font, QSize size, const QString& text) {
  // Black on white turns the grey level into coverage: 255 is bare ground and gives 0, 0 gives 1,
  // and 51 gives 0.8.
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
  }
  std::vector<double> coverage;
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      coverage.push_back(1.0 - qGray(image.pixel(x, y)) / 255.0);
  return coverage;
}

int Mix(int from, int to, double share) {
  return qRound(from + (to - from) * share);
}

TEST(TCGaugeTest, DrawsTheBarAndTheTextReadableOnBothParts) {
  const QColor navy(0, 0, 128), white(255, 255, 255);
  struct {
    int percent;
    bool showText;
    // In pixels, rounded down: half of 333 is 166.5, so columns 0 to 165 are filled.
    int filledWidth;
  } const cases[] = {{0, true, 0}, {50, true, 166}, {100, true, 333}, {50, false, 166}};

  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.percent << "%, text " << c.showText);
    GaugeForm window;
    TCGauge& gauge = window.gauge;
    QFont font = WidgetOf(gauge)->font();
    font.setPixelSize(11);
    WidgetOf(gauge)->setFont(font);
    gauge.SetShowText(c.showText);
    // The percentage is passed as progress, which relies on the gauge starting out with a range of
    // 0 to 100.
    gauge.SetProgress(c.percent);
    const QImage image = WidgetOf(gauge)->grab().toImage();
    ASSERT_EQ(QSize(333, 21), image.size());

    const QString text = c.showText ? QString::number(c.percent) + '%' : QString();
    const std::vector<double> coverage = TextCoverage(font, image.size(), text);
    int worst = 0, inkOverNavy = 0, inkOverWhite = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // Ground and ink swap at the bar's edge, so at 50% the centred text is white on navy left
        // of column 166 and navy on white from there on.
        const bool overNavy = x < c.filledWidth;
        const QColor& ground = overNavy ? navy : white;
        const QColor& ink = overNavy ? white : navy;
        const double share = coverage[y * image.width() + x];
        const QColor actual = image.pixelColor(x, y);
        worst = std::max({worst, std::abs(actual.red() - Mix(ground.red(), ink.red(), share)),
                          std::abs(actual.green() - Mix(ground.green(), ink.green(), share)),
                          std::abs(actual.blue() - Mix(ground.blue(), ink.blue(), share))});
        if (share > 0.5) ++(overNavy ? inkOverNavy : inkOverWhite);
      }
    }
    // Only rounding in the blend is allowed for.
    EXPECT_LE(worst, 4);
    // Makes sure there was text to compare: at 50% both counts must be above 0, at 0% just the one
    // over white, at 100% just the one over navy, and with the text off neither.
    EXPECT_EQ(c.showText && c.percent > 0, inkOverNavy > 0);
    EXPECT_EQ(c.showText && c.percent<100, inkOverWhite> 0);
  }
}

}  // namespace
}  // namespace tamwick
