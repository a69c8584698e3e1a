#include "components/win32/native.h"

#include "components/win32/dark_mode.h"

#include <windowsx.h>

#include <shellapi.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "components/application.h"
#include "components/check_box.h"
#include "components/controls.h"
#include "components/form.h"
#include "components/views.h"

namespace tamwick::win32 {
namespace {

// Control identifiers start above those that dialogs use for their own buttons (IDOK, IDCANCEL).
constexpr int kFirstControlId = 100;

RECT WindowRectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

TRect ToRect(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Native* NativeOf(HWND window) {
  return reinterpret_cast<Native*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

Native::~Native() {
  if (handle_ != nullptr && IsWindow(handle_)) DestroyWindow(handle_);
}

HWND HandleOf(const TControl& control) {
  return dynamic_cast<const Native&>(control.Native()).Handle();
}

TControl* ControlOf(const TForm& form, HWND window) {
  if (window == nullptr || !IsChild(HandleOf(form), window)) return nullptr;
  Native* native = NativeOf(window);
  return native != nullptr ? &native->Owner() : nullptr;
}

// ---- A control's window

ChildBase::ChildBase(TControl& owner, const wchar_t* className, DWORD style, DWORD exStyle,
                     const TControlRow& row)
    : Native(owner) {
  static int nextId = kFirstControlId;
  RegisterClasses();
  const TForm& form = *owner.Parent()->Form();
  const TRect r = form.Scaled(TRect{row.Left, row.Top, row.Width, row.Height});
  handle_ = CreateWindowExW(
      exStyle, className, WideFromUtf8(row.Caption).c_str(), WS_CHILD | WS_VISIBLE | style, r.Left,
      r.Top, r.Width, r.Height, HandleOf(*owner.Parent()),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)), GetModuleHandleW(nullptr), nullptr);
  if (handle_ == nullptr)
    throw std::runtime_error(std::string("cannot create the control ") + row.Name);
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<Native*>(this)));
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont()), FALSE);
}

ChildBase::~ChildBase() = default;

// The parent window's client point of the top-left corner, and the outer size.
TRect ChildBase::ChildBounds() const {
  const RECT r = WindowRectOf(handle_);
  POINT p{r.left, r.top};
  ScreenToClient(GetParent(handle_), &p);
  return {p.x, p.y, r.right - r.left, r.bottom - r.top};
}

int ChildBase::ChildClientWidth() const {
  RECT r{};
  GetClientRect(handle_, &r);
  return r.right;
}

int ChildBase::ChildClientHeight() const {
  RECT r{};
  GetClientRect(handle_, &r);
  return r.bottom;
}

// ---- A form's window

namespace {

DWORD StyleOf(TBorderStyle border) {
  return border == bsToolWindow ? WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN
                                : WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
}

DWORD ExStyleOf(TBorderStyle border) {
  return border == bsToolWindow ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
}

// The outer size for a client area of `width` x `height`.
SIZE OuterFor(int width, int height, TBorderStyle border) {
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, StyleOf(border), FALSE, ExStyleOf(border));
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Forms with captions waiting for the next painting, in the order noted.
class Window;
std::vector<Window*>& FormsWithStaleLabels() {
  static std::vector<Window*> forms;
  return forms;
}

// A table that gives ClientWidth/ClientHeight gets exactly that client area, with the frame the
// system draws around it; a table that gives only Width/Height gets that outer size.
class Window : public Native, public native::Window {
 public:
  Window(TForm& form, const TFormLayout& layout)
      : Native(form), form_(form), borderStyle_(layout.BorderStyle) {
    RegisterClasses();
    SIZE outer{form.Scaled(layout.Width), form.Scaled(layout.Height)};
    if (layout.ClientWidth > 0 && layout.ClientHeight > 0)
      outer =
          OuterFor(form.Scaled(layout.ClientWidth), form.Scaled(layout.ClientHeight), borderStyle_);
    // A secondary form is owned by the main form: Windows keeps it above the main form, and
    // minimises and restores it with it. A window of its own has no owner.
    TForm* main = Application != nullptr && !layout.OwnWindow ? Application->MainForm() : nullptr;
    handle_ =
        CreateWindowExW(ExStyleOf(borderStyle_), kFormClass, WideFromUtf8(layout.Caption).c_str(),
                        StyleOf(borderStyle_), layout.Left, layout.Top, outer.cx, outer.cy,
                        main != nullptr ? HandleOf(*main) : nullptr, nullptr,
                        GetModuleHandleW(nullptr), static_cast<Native*>(this));
    if (handle_ == nullptr) throw std::runtime_error("cannot create the window");
  }

  ~Window() override { std::erase(FormsWithStaleLabels(), this); }

  TRect Bounds() const override { return ToRect(WindowRectOf(handle_)); }
  void SetBounds(const TRect& r) override {
    SetWindowPos(handle_, nullptr, r.Left, r.Top, r.Width, r.Height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  int ClientWidth() const override {
    RECT r{};
    GetClientRect(handle_, &r);
    return r.right;
  }
  int ClientHeight() const override {
    RECT r{};
    GetClientRect(handle_, &r);
    return r.bottom;
  }
  bool Visible() const override { return IsWindowVisible(handle_) != FALSE; }
  bool Enabled() const override { return IsWindowEnabled(handle_) != FALSE; }
  void SetEnabled(bool enabled) override { EnableWindow(handle_, enabled ? TRUE : FALSE); }
  void SetVisible(bool visible) override {
    if (visible) return Show(nullptr);
    Hide();
  }
  void SetFocus() override {
    SetForegroundWindow(handle_);
    ::SetFocus(handle_);
  }
  bool HasFocus() const override { return GetFocus() == handle_; }
  void SetAccessibleName(const std::string&) override {}
  void Invalidate() override { InvalidateRect(handle_, nullptr, TRUE); }

  std::string Caption() const override {
    std::wstring text(GetWindowTextLengthW(handle_) + 1, L'\0');
    text.resize(GetWindowTextW(handle_, text.data(), int(text.size())));
    return Utf8FromWide(text);
  }
  void SetCaption(const std::string& caption) override {
    SetWindowTextW(handle_, WideFromUtf8(caption).c_str());
  }
  void SetClientSize(int width, int height) override {
    const SIZE outer = OuterFor(width, height, borderStyle_);
    SetWindowPos(handle_, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetLeastClientSize(int width, int height) override {
    leastWidth_ = width;
    leastHeight_ = height;
  }
  TRect OuterFrame() const override { return ToRect(WindowRectOf(handle_)); }
  void SetOuterFrame(const TRect& frame) override { SetBounds(frame); }
  std::pair<int, int> OuterSize(int width, int height) const override {
    const SIZE outer = OuterFor(width, height, borderStyle_);
    return {outer.cx, outer.cy};
  }
  // The work area of the monitor the frame is on, or nearest to.
  std::optional<TRect> AvailableArea(const TRect& frame, const native::Window*) const override {
    const RECT wanted{frame.Left, frame.Top, frame.Right(), frame.Bottom()};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &monitor))
      return std::nullopt;
    return ToRect(monitor.rcWork);
  }
  void SetTabOrder(std::span<TControl* const>) override {}  // the form's, read by KeyDown

  void Show(TControl*) override {
    if (Dark()) FollowAppMode(handle_);
    ShowWindow(handle_, SW_SHOW);
    SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(handle_);
    UpdateWindow(handle_);
  }
  void Hide() override {
    NoteFocus();
    ShowWindow(handle_, SW_HIDE);
  }
  void RequestClose() override { SendMessageW(handle_, WM_CLOSE, 0, 0); }
  void Repaint() override {
    ShowStaleLabels();
    if (!Visible()) return;
    RedrawWindow(handle_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  // Windows shows a window at once; what is pending is painted before returning.
  void WaitUntilOnScreen(int) override {
    ShowStaleLabels();
    if (!Visible()) return;
    RedrawWindow(handle_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  void StayAboveMainForm() override {}  // the main form owns the window from its making
  void AddShortCut(const TShortCut& key) override { shortCuts_.push_back(key); }

  bool RunModal(TControl*) override {
    HWND previous = GetActiveWindow();
    bool quit = false;
    {
      DisableOthers others(handle_);
      if (Dark()) FollowAppMode(handle_);
      ShowWindow(handle_, SW_SHOW);
      SetForegroundWindow(handle_);
      SetActiveWindow(handle_);
      RestoreFocus();
      // The focused button shows its focus frame from the start, not only once a key was pressed.
      SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);

      MSG msg;
      // A request to end (the end of the session, say) also ends the wait, with Cancel.
      while (form_.ModalResult() == mrNone &&
             !(Application != nullptr && Application->Terminated())) {
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
          quit = true;
          PostQuitMessage(int(msg.wParam));  // the outer loop ends too
          QuitReceived();
          break;
        }
        Dispatch(msg);
      }
      NoteFocus();
    }  // the other windows are enabled again before this one goes, so one of them is activated
    ShowWindow(handle_, SW_HIDE);
    if (previous != nullptr && previous != handle_ && IsWindowVisible(previous))
      SetActiveWindow(previous);
    return quit;
  }
  void EndModalLoop() override {}  // the loop looks at the form's ModalResult after each message

  void AcceptDrops(bool accept) override { DragAcceptFiles(handle_, accept ? TRUE : FALSE); }

  TColor SystemColor(TSystemColor which) const override {
    static constexpr std::pair<TSystemColor, int> kIndexes[] = {
        {clBtnFace, COLOR_BTNFACE},
        {clWindow, COLOR_WINDOW},
        {clHighlight, COLOR_HIGHLIGHT},
    };
    int index = COLOR_BTNFACE;
    for (const auto& [color, systemIndex] : kIndexes)
      if (color == which) index = systemIndex;
    const COLORREF c = Colour(index);
    return TColor{GetRValue(c), GetGValue(c), GetBValue(c)};
  }

  // A label whose new caption waits for the next painting; ShowStaleLabels puts those in.
  void NoteStaleLabel(std::function<void()> show) {
    if (staleLabels_.empty()) FormsWithStaleLabels().push_back(this);
    staleLabels_.push_back(std::move(show));
  }
  void ShowStaleLabels() {
    if (staleLabels_.empty()) return;
    std::vector<std::function<void()>> labels;
    labels.swap(staleLabels_);
    std::erase(FormsWithStaleLabels(), this);
    for (const auto& show : labels) show();
  }

  bool KeyDown(unsigned key);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void NoteFocus() {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(handle_, focus)) lastFocus_ = focus;
  }
  void RestoreFocus();
  void MoveFocus(bool forward, bool buttonsOnly);
  void Dropped(HDROP drop);
  bool ShortCut(unsigned key, bool control, bool shift, bool alt, TControl* focused);

  TForm& form_;
  TBorderStyle borderStyle_;
  int leastWidth_ = 0, leastHeight_ = 0;  // client size a resizable form keeps; 0: not yet known
  HWND lastFocus_ = nullptr;
  std::vector<std::function<void()>> staleLabels_;
  std::vector<TShortCut> shortCuts_;
};

void Window::RestoreFocus() {
  HWND target = lastFocus_;
  if (target == nullptr || !IsWindow(target) || !IsWindowEnabled(target) ||
      !IsWindowVisible(target)) {
    const TControl* first = form_.FirstInTabOrder();
    target = first != nullptr ? HandleOf(*first) : nullptr;
  }
  if (target != nullptr) ::SetFocus(target);
}

// Tab order and the arrows' order are the table's; the arrows move only between buttons (the memo
// keeps them for scrolling) and wrap.
void Window::MoveFocus(bool forward, bool buttonsOnly) {
  std::vector<TControl*> stops;
  for (TControl* control : form_.TabOrder())
    if (control->Enabled() && control->Visible() &&
        (!buttonsOnly || dynamic_cast<TButton*>(control) != nullptr))
      stops.push_back(control);
  if (stops.empty()) return;
  HWND focus = GetFocus();
  auto at = std::find_if(stops.begin(), stops.end(),
                         [focus](TControl* c) { return HandleOf(*c) == focus; });
  std::size_t next = 0;
  if (at == stops.end()) {
    next = forward ? 0 : stops.size() - 1;
  } else {
    const std::size_t i = std::size_t(at - stops.begin());
    next = forward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
  }
  ::SetFocus(HandleOf(*stops[next]));
  SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

// A text box (the memo too, even read-only) keeps the keys it edits with.
bool Window::ShortCut(unsigned key, bool control, bool shift, bool alt, TControl* focused) {
  const TShortCut pressed{int(key), control, shift, alt};
  if (std::find(shortCuts_.begin(), shortCuts_.end(), pressed) == shortCuts_.end()) return false;
  const bool plain = !control && !shift;
  if (dynamic_cast<TEdit*>(focused) != nullptr || dynamic_cast<TMemo*>(focused) != nullptr) {
    static constexpr std::string_view kEditing = "ACVXZ";
    if ((key == VK_BACK || key == VK_SPACE || key == VK_DELETE) && plain) return false;
    if (control && !shift && kEditing.find(char(key)) != std::string_view::npos) return false;
  }
  const bool pressable =
      dynamic_cast<TButton*>(focused) != nullptr || dynamic_cast<TCheckBox*>(focused) != nullptr;
  if (pressable && key == VK_SPACE && plain) return false;
  return form_.ShortCutPressed(pressed);
}

bool Window::KeyDown(unsigned key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0,
             alt = GetKeyState(VK_MENU) < 0;
  TControl* focused = ControlOf(form_, GetFocus());
  if (alt) return ShortCut(key, control, shift, alt, focused);  // the rest is the menu's
  if (ShortCut(key, control, shift, false, focused)) return true;
  auto* button = dynamic_cast<TButton*>(focused);
  switch (key) {
    case VK_TAB:
      if (control || alt) return false;
      MoveFocus(!shift, false);
      return true;
    case VK_RIGHT:
    case VK_DOWN:
    case VK_LEFT:
    case VK_UP:
      if (button == nullptr) return false;
      MoveFocus(key == VK_RIGHT || key == VK_DOWN, true);
      return true;
    case VK_RETURN: {
      if (shift || control || alt) return false;
      if (auto* memo = dynamic_cast<TMemo*>(focused); memo != nullptr && memo->WantReturns())
        return false;
      if (dynamic_cast<TListView*>(focused) != nullptr) return false;  // opens the focused row
      if (auto* edit = dynamic_cast<TEdit*>(focused); edit != nullptr && edit->OnReturn) {
        edit->Returned();
        return true;
      }
      PressEnter(form_, focused);
      return true;
    }
    case VK_ESCAPE:
      return true;  // no form here closes on Escape
    case VK_APPS:
    case VK_F10:
      if ((key == VK_F10) != shift || control || alt || focused == nullptr) return false;
      return NativeOf(HandleOf(*focused))->MenuAsked(nullptr);
  }
  return false;
}

void Window::Dropped(HDROP drop) {
  std::vector<std::string> files;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    name.resize(DragQueryFileW(drop, i, name.data(), UINT(name.size())));
    files.push_back(Utf8FromWide(name));
  }
  DragFinish(drop);
  form_.FilesDropped(files);
}

// Also called while CreateWindowExW is still making the window, before handle_ is known.
LRESULT Window::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // From the window itself: a control may report while it is still being made.
      if (lParam != 0 && ControlOf(form_, reinterpret_cast<HWND>(lParam)) != nullptr)
        NativeOf(reinterpret_cast<HWND>(lParam))->Notify(HIWORD(wParam));
      return 0;
    case WM_HSCROLL:
      // A track bar reports each move of its thumb with the scroll code.
      if (lParam != 0 && ControlOf(form_, reinterpret_cast<HWND>(lParam)) != nullptr)
        NativeOf(reinterpret_cast<HWND>(lParam))->Notify(LOWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (ControlOf(form_, header->hwndFrom) != nullptr)
        return NativeOf(header->hwndFrom)->Notified(header);
      break;
    }
    case WM_CONTEXTMENU: {
      // From the keyboard (-1) the menu was asked for on the key press already.
      HWND from = reinterpret_cast<HWND>(wParam);
      if (lParam == -1 || from == window || ControlOf(form_, from) == nullptr) break;
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (NativeOf(from)->MenuAsked(&at)) return 0;
      break;
    }
    case WM_CTLCOLORSTATIC: {
      // The read-only memo keeps the white of a text box; labels stand on the window's face.
      HDC dc = reinterpret_cast<HDC>(wParam);
      const bool memo =
          dynamic_cast<TMemo*>(ControlOf(form_, reinterpret_cast<HWND>(lParam))) != nullptr;
      const int background = memo ? COLOR_WINDOW : COLOR_BTNFACE;
      SetTextColor(dc, Colour(COLOR_WINDOWTEXT));
      SetBkColor(dc, Colour(background));
      return reinterpret_cast<LRESULT>(ColourBrush(background));
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
      if (!Dark()) break;
      HDC dc = reinterpret_cast<HDC>(wParam);
      const int background = message == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE;
      SetTextColor(dc, Colour(COLOR_WINDOWTEXT));
      SetBkColor(dc, Colour(background));
      return reinterpret_cast<LRESULT>(ColourBrush(background));
    }
    case WM_ERASEBKGND:
      if (!Dark()) break;
      {
        RECT whole{};
        GetClientRect(window, &whole);
        FillRect(reinterpret_cast<HDC>(wParam), &whole, ColourBrush(COLOR_BTNFACE));
      }
      return 1;
    case WM_SIZE:
      if (handle_ != nullptr) form_.PlaceChildrenOf(&form_);
      return 0;
    case WM_GETMINMAXINFO:
      if (borderStyle_ == bsSizeable && leastWidth_ > 0) {
        const SIZE least = OuterFor(leastWidth_, leastHeight_, borderStyle_);
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{least.cx, least.cy};
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) lastFocus_ = focus;
      } else if (!HIWORD(wParam)) {
        RestoreFocus();
      }
      return 0;
    case WM_CLOSE:
      if (form_.CloseRequested()) Hide();
      return 0;
    case WM_DROPFILES:
      Dropped(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_SETTINGCHANGE:
      // The app mode ("ImmersiveColorSet") or high contrast changed: each form hears it.
      if (ReadAppMode()) AppModeChanged();
      if (Application != nullptr && Application->OnSettingChange &&
          (Application->MainForm() == &form_ || Application->MainForm() == nullptr))
        tamwick::HandleEvent(Application->OnSettingChange);
      break;
    case WM_QUERYENDSESSION:
      if (Application != nullptr) Application->Terminate();
      return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

Window* WindowOf(HWND window) {
  wchar_t name[32] = {};
  if (window == nullptr || GetClassNameW(window, name, 32) == 0) return nullptr;
  if (lstrcmpW(name, kFormClass) != 0) return nullptr;
  return static_cast<Window*>(NativeOf(window));
}

}  // namespace

TForm* FormOf(HWND window) {
  Window* form = WindowOf(window);
  return form != nullptr ? static_cast<TForm*>(&form->Owner()) : nullptr;
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (Window* form = WindowOf(window)) return form->HandleMessage(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

bool KeyDown(HWND window, unsigned key) {
  Window* form = WindowOf(window);
  return form != nullptr && form->KeyDown(key);
}

void ShowStaleLabelsOfEveryForm() {
  std::vector<Window*> forms = FormsWithStaleLabels();
  for (Window* form : forms) form->ShowStaleLabels();
}

void ShowWithNextPainting(const TControl& control, std::function<void()> show) {
  static_cast<Window&>(control.Form()->Window()).NoteStaleLabel(std::move(show));
}

}  // namespace tamwick::win32

namespace tamwick::native {

std::unique_ptr<Window> MakeWindow(TForm& form, const TFormLayout& layout) {
  return std::make_unique<win32::Window>(form, layout);
}

// The screen's resolution, as a program that declares itself aware of it sees it.
double LayoutScale(std::span<const TControlRow>) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 96 ? dpi / 96.0 : 1.0;
}

}  // namespace tamwick::native
