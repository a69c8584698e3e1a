/*
 * Hands range changes to range_ and has the native gauge paint at once only when range_ reports
 * that it matters; colour and text changes merely invalidate, so they show with the next painting.
 * That painting comes back through Paint, which draws from the state kept here.
 */
#include "components/gauge.h"

#include <utility>

#include "components/native_hooks.h"

namespace tamwick {

std::unique_ptr<native::Control> TCGauge::MakeNative(const TControlRow& row) {
  return native::MakeGauge(*this, row);
}

void TCGauge::SetMinValue(int value) {
  if (range_.SetMinValue(value)) static_cast<native::Gauge&>(Native()).ValueChanged();
}

void TCGauge::SetMaxValue(int value) {
  if (range_.SetMaxValue(value)) static_cast<native::Gauge&>(Native()).ValueChanged();
}

void TCGauge::SetProgress(int value) {
  if (range_.SetProgress(value)) static_cast<native::Gauge&>(Native()).ValueChanged();
}

void TCGauge::SetForeColor(const TColor& color) {
  foreColor_ = color;
  Native().Invalidate();
}

void TCGauge::SetBackColor(const TColor& color) {
  backColor_ = color;
  Native().Invalidate();
}

void TCGauge::SetShowText(bool show) {
  showText_ = show;
  Native().Invalidate();
}

// The text swaps the two colours where it crosses the filled part, so it reads on both.
void TCGauge::Paint(native::Canvas& canvas, int width, int height) const {
  const int percent = PercentDone();
  const TRect whole{0, 0, width, height};
  // Multiplied in long long so a large width cannot overflow. Rounds down: width 150 at 33 percent
  // fills 49, and the empty part takes the other 101, leaving no gap.
  const TRect filled{0, 0, int(static_cast<long long>(width) * percent / 100), height};
  const TRect empty{filled.Width, 0, width - filled.Width, height};
  canvas.Fill(filled, foreColor_);
  canvas.Fill(empty, backColor_);
  if (!showText_) return;
  const std::string text = PercentText();
  for (const auto& [area, color] : {std::pair(empty, foreColor_), std::pair(filled, backColor_)})
    if (area.Width > 0) canvas.CentredText(text, whole, area, color);
}

}  // namespace tamwick
