// TCGauge: a horizontal percentage bar over a range MinValue..MaxValue with a position Progress
// that always lies inside it. The bar is white, filled in navy from the left by the whole
// percentage done, with that percentage written in its middle.
#pragma once

#include <QWidget>

#include "components/gauge_range.h"
#include "components/types.h"

namespace tamwick {

class TCGauge : public QWidget, public TObject {
  Q_OBJECT

 public:
  explicit TCGauge(QWidget* parent = nullptr);

  int MinValue() const { return range_.MinValue(); }
  int MaxValue() const { return range_.MaxValue(); }
  int Progress() const { return range_.Progress(); }

  // The range rules of TGaugeRange. A taken range repaints at once; a position repaints before
  // returning when the whole percentage changes, and only then, so a long run of small steps
  // costs at most one painting per percent.
  void SetMinValue(int value);
  void SetMaxValue(int value);
  void SetProgress(int value);

  // floor((Progress - MinValue) * 100 / (MaxValue - MinValue)), 0 for an empty range.
  int PercentDone() const { return range_.PercentDone(); }

  TColor ForeColor() const { return foreColor_; }
  void SetForeColor(const TColor& color);
  TColor BackColor() const { return backColor_; }
  void SetBackColor(const TColor& color);
  bool ShowText() const { return showText_; }
  void SetShowText(bool show);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Changed();

  TGaugeRange range_;
  TColor foreColor_ = clNavy;
  TColor backColor_ = clWhite;
  bool showText_ = true;
};

}  // namespace tamwick
