#include "components/win32/native.h"

#include "components/win32/accessible.h"

#include <string>

#include "components/gauge.h"

namespace tamwick::win32 {
namespace {

// The gauge's window, of the program's own class: painted through TCGauge::Paint.
class Gauge : public Child<native::Gauge> {
 public:
  Gauge(TCGauge& gauge, const TControlRow& row)
      : Child(gauge, kGaugeClass, 0, 0, row), gauge_(gauge) {}

  const TCGauge& Component() const { return gauge_; }

  // Painted before returning: the message loop does not run while an archive is unpacked.
  void ValueChanged() override {
    if (handle_ == nullptr) return;
    InvalidateRect(handle_, nullptr, FALSE);
    UpdateWindow(handle_);
  }

  // Drawn off screen and copied in one go, so the bar never flickers.
  void Paint(HDC screen) const {
    RECT whole{};
    GetClientRect(handle_, &whole);
    const int width = whole.right, height = whole.bottom;
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, MessageFont());
    Canvas canvas(dc);
    gauge_.Paint(canvas, width, height);
    BitBlt(screen, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }

  // The answer to WM_GETOBJECT for the gauge's client area.
  LRESULT AnswerAccessibility(WPARAM flags);

 private:
  TCGauge& gauge_;
};

// The gauge as screen readers see it: a progress bar, named from its table row, with the
// percentage it shows as its value.
class GaugeAccessible final : public SystemAccessible {
 public:
  using SystemAccessible::SystemAccessible;

  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!IsSelf(child)) return standard_->get_accRole(child, role);
    return AccessibleRole(ROLE_SYSTEM_PROGRESSBAR, role);
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    const Gauge* gauge = Found<Gauge>();
    if (!IsSelf(child) || gauge == nullptr) return standard_->get_accName(child, name);
    return AccessibleText(WideFromUtf8(gauge->AccessibleName()), name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    const Gauge* gauge = Found<Gauge>();
    if (!IsSelf(child) || gauge == nullptr) return standard_->get_accValue(child, value);
    return AccessibleText(WideFromUtf8(gauge->Component().PercentText()), value);
  }
};

}  // namespace

// An accessible object that answers as a progress bar whose value is the percentage shown (the
// window class is the program's own, so the system would report a plain client area).
LRESULT Gauge::AnswerAccessibility(WPARAM flags) {
  return SystemAccessible::Answer<GaugeAccessible>(handle_, flags);
}

LRESULT CALLBACK GaugeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* gauge =
      dynamic_cast<Gauge*>(reinterpret_cast<Native*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // every pixel is painted by WM_PAINT
    case WM_GETOBJECT:
      if (gauge != nullptr && static_cast<LONG>(lParam) == OBJID_CLIENT)
        if (const LRESULT answer = gauge->AnswerAccessibility(wParam); answer != 0) return answer;
      break;
    case WM_PAINT:
      if (gauge != nullptr) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        gauge->Paint(dc);
        EndPaint(window, &paint);
        return 0;
      }
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tamwick::win32

std::unique_ptr<tamwick::native::Gauge> tamwick::native::MakeGauge(TCGauge& gauge,
                                                                   const TControlRow& row) {
  return std::make_unique<win32::Gauge>(gauge, row);
}
