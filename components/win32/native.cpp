/*
 * Registers the window classes and supplies what the windows built on them share: message routing,
 * key dispatch, the font, drawing, and care of other windows while a dialog is up. A message finds
 * its C++ component through the window's GWLP_USERDATA; what a panel hears from its children goes
 * on to the form's procedure. Dispatch offers a key to the form before the focused control sees
 * it. RegisterClasses has to run before a window of these classes is created. DisableOthers and
 * FitSystemDialogs work by scope: the constructor changes the thread's state and the destructor
 * takes it back.
 */
#include "components/win32/native.h"

#include "components/win32/dark_mode.h"

#include <commctrl.h>

#include <functional>
#include <memory>

#include "components/application.h"
#include "components/controls.h"
#include "components/gauge.h"

namespace tamwick::win32 {
namespace {

template <class T>
T* ComponentOfWindow(HWND window) {
  // The cast adjusts nothing, so the stored value must have been a Native* and not a pointer to
  // some other base. It is null until it has been set, and the messages of window creation can
  // come before that.
  auto* native = reinterpret_cast<Native*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return native != nullptr ? dynamic_cast<T*>(&native->Owner()) : nullptr;
}

// A child window that holds controls passes their notifications and colour questions on as the
// form does.
LRESULT ForwardToForm(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // GA_ROOT climbs past nested panels to the top-level window. FormProc gets the form's handle but
  // unchanged parameters, so the sending control can still be told from them.
  HWND top = GetAncestor(window, GA_ROOT);
  if (FormOf(top) != nullptr) return FormProc(top, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* panel = ComponentOfWindow<TPanel>(window);
  switch (message) {
    case WM_PAINT:
      if (panel != nullptr) {
        PAINTSTRUCT paint;
        // BeginPaint also marks the window as painted; without it Windows would keep sending
        // WM_PAINT.
        Canvas canvas(BeginPaint(window, &paint));
        panel->Paint(canvas);
        EndPaint(window, &paint);
        return 0;
      }
      break;
    case WM_SIZE:
      if (panel != nullptr && panel->Form() != nullptr) panel->Form()->PlaceChildrenOf(panel);
      return 0;
    case WM_ERASEBKGND:
      // Outside dark mode DefWindowProcW erases with the class brush, which is fixed at
      // registration and so cannot follow the dark colours.
      if (!Dark()) break;
      {
        RECT whole{};
        GetClientRect(window, &whole);
        FillRect(reinterpret_cast<HDC>(wParam), &whole, ColourBrush(COLOR_BTNFACE));
      }
      return 1;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
      return ForwardToForm(window, message, wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Application::Post's handlers arrive here, one heap-held function per message.
LRESULT CALLBACK PostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    // Ownership is taken before the call, so the function is freed even if an exception leaves it.
    // The pointer in lParam must come from new and be posted only once.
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
  kind.hIcon = ProgramIcon();
  RegisterClassExW(&kind);
}

}  // namespace

LRESULT CALLBACK GaugeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ImageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void RegisterClasses() {
  static const bool registered = [] {
    Register(kFormClass, FormProc, GetSysColorBrush(COLOR_BTNFACE), CS_DBLCLKS);
    // The redraw styles repaint the whole window when its size changes, not just the uncovered
    // strip. A null brush, as for the gauge, means that the system erases nothing.
    Register(kPanelClass, PanelProc, GetSysColorBrush(COLOR_BTNFACE), CS_HREDRAW | CS_VREDRAW);
    Register(kGaugeClass, GaugeProc, nullptr, CS_HREDRAW | CS_VREDRAW);
    Register(kPostClass, PostProc, nullptr, 0);
    Register(kImageClass, ImageProc, nullptr, CS_HREDRAW | CS_VREDRAW);
    return true;
  }();
  (void)registered;
}

HFONT MessageFont() {
  // Every caller shares this one handle, so none may delete it. If the metrics cannot be read, a
  // stock font stands in.
  static const HFONT font = [] {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      return CreateFontIndirectW(&metrics.lfMessageFont);
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }();
  return font;
}

void Dispatch(MSG& msg) {
  ShowStaleLabelsOfEveryForm();
  // A system key (Alt held; F10) may be a short cut; with Shift, F10 asks for a menu.
  const bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  // A key that was taken is not translated either, so no WM_CHAR follows it to the focused
  // control.
  if (key && KeyDown(GetAncestor(msg.hwnd, GA_ROOT), UINT(msg.wParam))) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

LRESULT CALLBACK SelectAllOnCtrlA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR) {
  if (message == WM_CHAR && wParam == 1) {
    SendMessageW(window, EM_SETSEL, 0, -1);
    return 0;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// ---- Canvas

void Canvas::Fill(const TRect& area, TColor color) {
  SetBkColor(dc_, RGB(color.Red, color.Green, color.Blue));
  const RECT r{area.Left, area.Top, area.Right(), area.Bottom()};
  // With ETO_OPAQUE and no text, this call just fills the rectangle with the background colour, so
  // no brush has to be made and freed.
  ExtTextOutW(dc_, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void Canvas::CentredText(const std::string& text, const TRect& box, const TRect& clip,
                         TColor color) {
  const std::wstring wide = WideFromUtf8(text);
  const RECT area{clip.Left, clip.Top, clip.Right(), clip.Bottom()};
  // The text is centred in `box` but shows only inside `clip`, so calls with the same box and
  // adjoining clips join without a shift. SelectClipRgn copies the region, which is why it is
  // still ours to delete.
  HRGN region = CreateRectRgnIndirect(&area);
  SelectClipRgn(dc_, region);
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, RGB(color.Red, color.Green, color.Blue));
  RECT whole{box.Left, box.Top, box.Right(), box.Bottom()};
  DrawTextW(dc_, wide.c_str(), int(wide.size()), &whole,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectClipRgn(dc_, nullptr);
  DeleteObject(region);
}

TColor Canvas::Shadow() const {
  const COLORREF c = Colour(COLOR_BTNSHADOW);
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

TColor Canvas::Light() const {
  const COLORREF c = Colour(COLOR_BTNHIGHLIGHT);
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

// ---- DisableOthers

namespace {

struct Collect {
  HWND keep;
  std::vector<HWND>* windows;
};

BOOL CALLBACK CollectEnabled(HWND window, LPARAM data) {
  auto* collect = reinterpret_cast<Collect*>(data);
  // A window that is already disabled is left out, so when two of these objects are nested, the
  // inner one does not enable what the outer one disabled.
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
  // A window may have been destroyed in the meantime, hence the check.
  for (HWND window : disabled_)
    if (IsWindow(window)) EnableWindow(window, TRUE);
}

namespace {

// `wanted` fitted into the work area of the screen it lies on.
TRect FittedToWorkArea(const TRect& wanted) {
  const RECT r{wanted.Left, wanted.Top, wanted.Right(), wanted.Bottom()};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // The nearest monitor is used even for a rectangle that lies off every screen. On failure the
  // rectangle comes back unchanged, which callers read as nothing to do.
  if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &monitor)) return wanted;
  const RECT& work = monitor.rcWork;
  // Edges become sizes here: a work area from 1920 to 3840 gives Left 1920 and Width 1920.
  return FitIntoArea(wanted, 0, 0, true,
                     {work.left, work.top, work.right - work.left, work.bottom - work.top});
}

TRect WindowFrame(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Keeps every place and size asked of a system dialog inside the work area of its screen; where
// it still came to lie outside (its own least size, applied after), it is fitted once more.
LRESULT CALLBACK KeepDialogOnScreen(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(window, KeepDialogOnScreen, 0);
  // The dialog's own handling runs first, so the fitting below works on the place and size it
  // settled on.
  const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  if (message == WM_WINDOWPOSCHANGED) {
    const TRect now = WindowFrame(window), fitted = FittedToWorkArea(now);
    // SetWindowPos brings this message back, and the comparison ends the recursion once the frame
    // fits. A minimized window is parked far off screen and must stay there.
    if (!(fitted == now) && !IsIconic(window))
      SetWindowPos(window, nullptr, fitted.Left, fitted.Top, fitted.Width, fitted.Height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (message != WM_WINDOWPOSCHANGING) return result;
  auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
  if ((pos->flags & SWP_NOMOVE) && (pos->flags & SWP_NOSIZE)) return result;
  TRect wanted = WindowFrame(window);
  // The position or size in `pos` means nothing when its flag is set, so the current frame
  // supplies that half.
  if (!(pos->flags & SWP_NOMOVE)) wanted.Left = pos->x, wanted.Top = pos->y;
  if (!(pos->flags & SWP_NOSIZE)) wanted.Width = pos->cx, wanted.Height = pos->cy;
  const TRect fitted = FittedToWorkArea(wanted);
  if (fitted == wanted) return result;
  pos->x = fitted.Left;
  pos->y = fitted.Top;
  pos->cx = fitted.Width;
  pos->cy = fitted.Height;
  // The fit may change a half that was not asked for. If a dialog at 1500 is only widened to 600
  // on a 1920 wide screen, it would end at 2100; a new Left would be ignored while SWP_NOMOVE
  // stayed set.
  pos->flags &= ~UINT(SWP_NOMOVE | SWP_NOSIZE);
  return result;
}

// Takes each top-level dialog as it is made.
LRESULT CALLBACK FitDialogAsItComesUp(int code, WPARAM wParam, LPARAM lParam) {
  // This hook code comes before the window gets its first message, so the subclass sees even the
  // earliest placing.
  if (code == HCBT_CREATEWND) {
    HWND window = reinterpret_cast<HWND>(wParam);
    const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    // #32770 is the system's dialog class. Child dialogs are passed over because their positions
    // are relative to a parent, not the screen. A longer class name is cut to 15 characters and
    // still cannot match.
    if (lstrcmpW(name, L"#32770") == 0 && !(create->style & WS_CHILD))
      SetWindowSubclass(window, KeepDialogOnScreen, 0, 0);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// The hook covers this thread only, so it needs no module handle. If it cannot be set, dialogs
// simply come up unfitted.
FitSystemDialogs::FitSystemDialogs()
    : hook_(SetWindowsHookExW(WH_CBT, FitDialogAsItComesUp, nullptr, GetCurrentThreadId())) {}

FitSystemDialogs::~FitSystemDialogs() {
  // Dialogs already subclassed keep being fitted after this, until their own WM_NCDESTROY.
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
}

}  // namespace tamwick::win32
