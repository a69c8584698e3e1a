// TCGauge: a horizontal percentage bar over a range MinValue..MaxValue with a position Progress
// that always lies inside it. The bar is white, filled in navy from the left by the whole
// percentage done, with that percentage written in its middle.
#pragma once

#include <memory>
#include <string>

#include "components/form.h"
#include "components/gauge_range.h"
#include "components/types.h"

namespace tamwick {

namespace native {
class Canvas;
}  // namespace native

class TCGauge : public TControl {
 public:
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
  // The percentage as the bar writes it, and as screen readers read its value.
  std::string PercentText() const { return std::to_string(PercentDone()) + '%'; }

  TColor ForeColor() const { return foreColor_; }
  void SetForeColor(const TColor& color);
  TColor BackColor() const { return backColor_; }
  void SetBackColor(const TColor& color);
  bool ShowText() const { return showText_; }
  void SetShowText(bool show);

  // Draws the whole bar, every pixel of `width` x `height`.
  void Paint(native::Canvas& canvas, int width, int height) const;

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;

 private:
  TGaugeRange range_;
  TColor foreColor_ = clNavy;
  TColor backColor_ = clWhite;
  bool showText_ = true;
};

}  // namespace tamwick
