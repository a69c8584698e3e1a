// TCGauge: a horizontal percentage bar over a range MinValue..MaxValue with a position Progress
// that always lies inside it. The bar is white, filled in navy from the left by the whole
// percentage done, with that percentage written in its middle.
#pragma once

#include <QWidget>

#include "components/types.h"

namespace tamwick {

class TCGauge : public QWidget, public TObject {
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

  TColor ForeColor() const { return foreColor_; }
  void SetForeColor(const TColor& color);
  TColor BackColor() const { return backColor_; }
  void SetBackColor(const TColor& color);
  bool ShowText() const { return showText_; }
  void SetShowText(bool show);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int minValue_ = 0;
  int maxValue_ = 100;
  int progress_ = 0;
  TColor foreColor_ = clNavy;
  TColor backColor_ = clWhite;
  bool showText_ = true;
};

}  // namespace tamwick
