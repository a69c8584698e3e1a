// TCGauge: a horizontal percentage bar over a range MinValue..MaxValue with a position Progress
// that always lies inside it. The bar is white, filled in navy from the left by the whole
// percentage done, with that percentage written in its middle.
#pragma once

#include <QColor>
#include <QWidget>
#include <stdexcept>

namespace tamwick {

// A range value the gauge refuses; the message names the values it would have taken.
class EGaugeRangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TCGauge(QWidget* parent = nullptr);

  int MinValue() const { return minValue_; }
  int MaxValue() const { return maxValue_; }
  int Progress() const { return progress_; }

  // A minimum above the maximum (or a maximum below the minimum) throws EGaugeRangeError and
  // leaves the gauge as it was. A value equal to the other end of the range is ignored, so the
  // range never becomes empty. A taken value pulls Progress inside the new range and repaints.
  void SetMinValue(int value);
  void SetMaxValue(int value);

  // Clamps into the range. Repaints before returning when the whole percentage changes, and
  // only then, so a long run of small steps costs at most one painting per percent.
  void SetProgress(int value);

  // floor((Progress - MinValue) * 100 / (MaxValue - MinValue)), 0 for an empty range.
  int PercentDone() const;

  QColor ForeColor() const { return foreColor_; }
  void SetForeColor(const QColor& color);
  QColor BackColor() const { return backColor_; }
  void SetBackColor(const QColor& color);
  bool ShowText() const { return showText_; }
  void SetShowText(bool show);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int minValue_ = 0;
  int maxValue_ = 100;
  int progress_ = 0;
  QColor foreColor_{0, 0, 128};
  QColor backColor_{255, 255, 255};
  bool showText_ = true;
};

}  // namespace tamwick
