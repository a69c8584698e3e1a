// TCGauge on GDI: a horizontal percentage bar over a range MinValue..MaxValue with a position
// Progress that always lies inside it. The bar is white, filled in navy from the left by the
// whole percentage done, with that percentage written in its middle.
#pragma once

#include <string>

#include "components/form.h"
#include "components/gauge_range.h"
#include "components/types.h"

namespace tamwick {

class TCGauge : public TControl {
 public:
  int MinValue() const { return range_.MinValue(); }
  int MaxValue() const { return range_.MaxValue(); }
  int Progress() const { return range_.Progress(); }

  // As TGaugeRange; a taken range repaints at once, a position only when the whole percentage
  // changes, so a long run of small steps costs at most one painting per percent.
  void SetMinValue(int value);
  void SetMaxValue(int value);
  void SetProgress(int value);
  int PercentDone() const { return range_.PercentDone(); }

  TColor ForeColor() const { return foreColor_; }
  void SetForeColor(const TColor& color);
  TColor BackColor() const { return backColor_; }
  void SetBackColor(const TColor& color);
  bool ShowText() const { return showText_; }
  void SetShowText(bool show);

  void Paint(void* dc) const;

  // What screen readers call it: the row's AccessibleName, else its Name.
  const std::string& AccessibleName() const { return accessibleName_; }
  // The answer to WM_GETOBJECT for the gauge's client area: an accessible object that answers as
  // a progress bar whose value is the percentage shown (the window class is the program's own, so
  // the system would report a plain client area).
  long long AnswerAccessibility(unsigned long long flags);

 protected:
  WindowKind Kind(const TControlSpec& row) const override;
  void Load(const TControlSpec& row) override;

 private:
  void PaintNow();

  std::string accessibleName_;
  TGaugeRange range_;
  TColor foreColor_ = clNavy;
  TColor backColor_ = clWhite;
  bool showText_ = true;
};

}  // namespace tamwick
