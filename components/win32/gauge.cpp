#include "components/win32/native.h"

#include <oleacc.h>

#include <atomic>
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

bool IsSelf(const VARIANT& child) {
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The gauge as screen readers see it: the system's own object for its window (place, state,
// parent, navigation), answering as a progress bar, named from its table row, with the
// percentage it shows as its value. Clients may hold it after the gauge has gone; it finds the
// gauge through the window each time it is asked.
class GaugeAccessible final : public IAccessible {
 public:
  GaugeAccessible(HWND window, IAccessible* standard) : window_(window), standard_(standard) {}
  GaugeAccessible(const GaugeAccessible&) = delete;
  GaugeAccessible& operator=(const GaugeAccessible&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;  // a COM object ends with its last reference
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!IsSelf(child)) return standard_->get_accRole(child, role);
    if (role == nullptr) return E_POINTER;
    role->vt = VT_I4;
    role->lVal = ROLE_SYSTEM_PROGRESSBAR;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    const Gauge* gauge = Found();
    if (!IsSelf(child) || gauge == nullptr) return standard_->get_accName(child, name);
    return Text(WideFromUtf8(gauge->AccessibleName()), name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    const Gauge* gauge = Found();
    if (!IsSelf(child) || gauge == nullptr) return standard_->get_accValue(child, value);
    return Text(WideFromUtf8(gauge->Component().PercentText()), value);
  }

  // The rest is the system's.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(riid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* wrong) override {
    return standard_->Invoke(id, riid, locale, flags, parameters, result, exception, wrong);
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** found) override {
    return standard_->get_accChild(child, found);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
    return standard_->get_accHelp(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
    return standard_->get_accKeyboardShortcut(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return standard_->get_accFocus(focus);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return standard_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override {
    return standard_->get_accDefaultAction(child, text);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
    return standard_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  ~GaugeAccessible() { standard_->Release(); }

  const Gauge* Found() const {
    if (!IsWindow(window_)) return nullptr;
    return dynamic_cast<const Gauge*>(
        reinterpret_cast<Native*>(GetWindowLongPtrW(window_, GWLP_USERDATA)));
  }
  static HRESULT Text(const std::wstring& text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocString(text.c_str());
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  HWND window_;
  IAccessible* standard_;  // one reference, ours
  std::atomic<ULONG> references_{1};
};

}  // namespace

// An accessible object that answers as a progress bar whose value is the percentage shown (the
// window class is the program's own, so the system would report a plain client area).
LRESULT Gauge::AnswerAccessibility(WPARAM flags) {
  IAccessible* standard = nullptr;
  if (FAILED(CreateStdAccessibleObject(handle_, OBJID_CLIENT, IID_IAccessible,
                                       reinterpret_cast<void**>(&standard))))
    return 0;
  auto* answer = new GaugeAccessible(handle_, standard);
  const LRESULT result = LresultFromObject(IID_IAccessible, flags, answer);
  answer->Release();  // LresultFromObject holds what the client takes
  return result;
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
