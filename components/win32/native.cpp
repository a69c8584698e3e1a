#include "components/win32/native.h"

#include <functional>
#include <memory>

#include "components/application.h"
#include "components/controls.h"
#include "components/form.h"
#include "components/gauge.h"

namespace tamwick::win32 {
namespace {

TForm* FormOf(HWND window) {
  wchar_t name[32] = {};
  if (window == nullptr || GetClassNameW(window, name, 32) == 0) return nullptr;
  if (lstrcmpW(name, kFormClass) != 0) return nullptr;
  return reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (TForm* form = FormOf(window)) return form->HandleMessage(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

template <class T>
T* ControlFromWindow(HWND window) {
  return dynamic_cast<T*>(reinterpret_cast<TControl*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
}

// A child window that holds controls passes their notifications and colour questions on as the
// form does.
LRESULT ForwardToForm(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND top = GetAncestor(window, GA_ROOT);
  if (TForm* form = FormOf(top)) return form->HandleMessage(top, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* panel = ControlFromWindow<TPanel>(window);
  switch (message) {
    case WM_PAINT:
      if (panel != nullptr) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        panel->Paint(dc);
        EndPaint(window, &paint);
        return 0;
      }
      break;
    case WM_SIZE:
      if (panel != nullptr && panel->Form() != nullptr) panel->Form()->PlaceChildrenOf(panel);
      return 0;
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return ForwardToForm(window, message, wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK GaugeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* gauge = ControlFromWindow<TCGauge>(window);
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

// Application::Post's handlers arrive here, one heap-held function per message.
LRESULT CALLBACK PostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    std::unique_ptr<std::function<void()>> handler(
        reinterpret_cast<std::function<void()>*>(lParam));
    tamwick::HandleEvent(*handler);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Register(const wchar_t* name, WNDPROC proc, HBRUSH background, UINT style) {
  WNDCLASSEXW kind{};
  kind.cbSize = sizeof kind;
  kind.style = style;
  kind.lpfnWndProc = proc;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  kind.hbrBackground = background;
  kind.lpszClassName = name;
  if (Application != nullptr && Application->Icon() != nullptr)
    kind.hIcon = static_cast<HICON>(Application->Icon());
  RegisterClassExW(&kind);
}

}  // namespace

void RegisterClasses() {
  static const bool registered = [] {
    Register(kFormClass, FormProc, GetSysColorBrush(COLOR_BTNFACE), CS_DBLCLKS);
    Register(kPanelClass, PanelProc, GetSysColorBrush(COLOR_BTNFACE), CS_HREDRAW | CS_VREDRAW);
    Register(kGaugeClass, GaugeProc, nullptr, CS_HREDRAW | CS_VREDRAW);
    Register(kPostClass, PostProc, nullptr, 0);
    return true;
  }();
  (void)registered;
}

HFONT MessageFont() {
  static const HFONT font = [] {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      return CreateFontIndirectW(&metrics.lfMessageFont);
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }();
  return font;
}

int LineHeight(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return metrics.tmHeight;
}

void Dispatch(MSG& msg) {
  ShowStaleLabelsOfEveryForm();
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    TForm* form = FormOf(GetAncestor(msg.hwnd, GA_ROOT));
    if (form != nullptr && msg.message == WM_KEYDOWN && form->KeyDown(UINT(msg.wParam))) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

namespace {

struct Collect {
  HWND keep;
  std::vector<HWND>* windows;
};

BOOL CALLBACK CollectEnabled(HWND window, LPARAM data) {
  auto* collect = reinterpret_cast<Collect*>(data);
  if (window != collect->keep && IsWindowEnabled(window) && IsWindowVisible(window))
    collect->windows->push_back(window);
  return TRUE;
}

}  // namespace

DisableOthers::DisableOthers(HWND keep) {
  Collect collect{keep, &disabled_};
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&collect));
  for (HWND window : disabled_) EnableWindow(window, FALSE);
}

DisableOthers::~DisableOthers() {
  for (HWND window : disabled_)
    if (IsWindow(window)) EnableWindow(window, TRUE);
}

}  // namespace tamwick::win32
