#include "components/win32/native.h"

#include <string>

#include "components/gauge.h"

namespace tamwick {

using namespace win32;

namespace {

COLORREF ColorRef(const TColor& c) {
  return RGB(c.Red, c.Green, c.Blue);
}

void Fill(HDC dc, const RECT& r, COLORREF color) {
  SetBkColor(dc, color);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

}  // namespace

TControl::WindowKind TCGauge::Kind(const TControlSpec&) const {
  return {kGaugeClass, 0, 0};
}

// Painted before returning: the message loop does not run while an archive is unpacked.
void TCGauge::PaintNow() {
  if (Handle() == nullptr) return;
  InvalidateRect(Handle(), nullptr, FALSE);
  UpdateWindow(Handle());
}

void TCGauge::SetMinValue(int value) {
  if (range_.SetMinValue(value)) PaintNow();
}

void TCGauge::SetMaxValue(int value) {
  if (range_.SetMaxValue(value)) PaintNow();
}

void TCGauge::SetProgress(int value) {
  if (range_.SetProgress(value)) PaintNow();
}

void TCGauge::SetForeColor(const TColor& color) {
  foreColor_ = color;
  InvalidateRect(Handle(), nullptr, FALSE);
}

void TCGauge::SetBackColor(const TColor& color) {
  backColor_ = color;
  InvalidateRect(Handle(), nullptr, FALSE);
}

void TCGauge::SetShowText(bool show) {
  showText_ = show;
  InvalidateRect(Handle(), nullptr, FALSE);
}

// Drawn off screen and copied in one go, so the bar never flickers. The text swaps the two
// colours where it crosses the filled part, so it reads on both.
void TCGauge::Paint(void* target) const {
  HDC screen = static_cast<HDC>(target);
  RECT whole{};
  GetClientRect(Handle(), &whole);
  const int width = whole.right, height = whole.bottom;
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, MessageFont());

  const int percent = PercentDone();
  const RECT filled{0, 0, int(static_cast<long long>(width) * percent / 100), height};
  const RECT empty{filled.right, 0, width, height};
  Fill(dc, filled, ColorRef(foreColor_));
  Fill(dc, empty, ColorRef(backColor_));
  if (showText_) {
    const std::wstring text = std::to_wstring(percent) + L"%";
    SetBkMode(dc, TRANSPARENT);
    for (const auto& [area, color] :
         {std::pair(empty, foreColor_), std::pair(filled, backColor_)}) {
      if (area.right <= area.left) continue;
      HRGN clip = CreateRectRgnIndirect(&area);
      SelectClipRgn(dc, clip);
      SetTextColor(dc, ColorRef(color));
      RECT box = whole;
      DrawTextW(dc, text.c_str(), int(text.size()), &box,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      SelectClipRgn(dc, nullptr);
      DeleteObject(clip);
    }
  }
  BitBlt(screen, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace tamwick
