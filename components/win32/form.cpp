#include "components/win32/native.h"

#include <shellapi.h>

#include <algorithm>
#include <stdexcept>

#include "components/application.h"
#include "components/controls.h"
#include "components/form.h"
#include "components/placement.h"

namespace tamwick {

using namespace win32;

namespace {

// Control identifiers start above those that dialogs use for their own buttons (IDOK, IDCANCEL).
constexpr int kFirstControlId = 100;

// Forms with captions waiting for the next painting, in the order noted.
std::vector<TForm*>& FormsWithStaleLabels() {
  static std::vector<TForm*> forms;
  return forms;
}

RECT WindowRectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// The parent window's client point of a child's top-left corner.
POINT PlaceInParent(HWND child) {
  RECT r = WindowRectOf(child);
  POINT p{r.left, r.top};
  ScreenToClient(GetParent(child), &p);
  return p;
}

}  // namespace

// ---- TControl

TControl::~TControl() {
  if (handle_ != nullptr && IsWindow(handle_)) DestroyWindow(handle_);
}

TForm* TControl::Form() const {
  const TControl* control = this;
  while (control->parent_ != nullptr) control = control->parent_;
  return dynamic_cast<TForm*>(const_cast<TControl*>(control));
}

void TControl::Create(TWinControl* parent, const TControlSpec& row) {
  static int nextId = kFirstControlId;
  RegisterClasses();
  name_ = row.Name;
  parent_ = parent;
  const WindowKind kind = Kind(row);
  const TForm& form = *parent->Form();
  handle_ = CreateWindowExW(
      kind.exStyle, kind.className, WideFromUtf8(row.Caption).c_str(),
      WS_CHILD | WS_VISIBLE | kind.style, form.Scaled(row.Left), form.Scaled(row.Top),
      form.Scaled(row.Width), form.Scaled(row.Height), parent->Handle(),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)), GetModuleHandleW(nullptr), nullptr);
  if (handle_ == nullptr) throw std::runtime_error("cannot create the control " + name_);
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont()), FALSE);
  Load(row);
}

void TControl::Notify(int) {}

int TControl::Left() const {
  return PlaceInParent(handle_).x;
}

int TControl::Top() const {
  return PlaceInParent(handle_).y;
}

int TControl::Width() const {
  const RECT r = WindowRectOf(handle_);
  return r.right - r.left;
}

int TControl::Height() const {
  const RECT r = WindowRectOf(handle_);
  return r.bottom - r.top;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  MoveWindow(handle_, left, top, width, height, TRUE);
}

bool TControl::Visible() const {
  return IsWindowVisible(handle_) != FALSE;
}

bool TControl::Enabled() const {
  return IsWindowEnabled(handle_) != FALSE;
}

void TControl::SetEnabled(bool enabled) {
  EnableWindow(handle_, enabled ? TRUE : FALSE);
}

void TWinControl::ClientArea(int& left, int& top, int& width, int& height) const {
  RECT r{};
  GetClientRect(Handle(), &r);
  left = r.left;
  top = r.top;
  width = r.right - r.left;
  height = r.bottom - r.top;
}

// ---- TForm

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

}  // namespace

namespace {

// The screen's resolution, as a program that declares itself aware of it sees it.
double ScreenScale() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 96 ? dpi / 96.0 : 1.0;
}

}  // namespace

TForm::TForm(const TFormSpec& form, std::span<const TControlSpec> controls) {
  RegisterClasses();
  scale_ = ScreenScale();
  CreateWindowFor(form);
  BuildControls(controls);
  SetLeastSize();
}

// A resizable window can shrink only so far that no control comes to lie on another (see
// LeastClientSize). Captions are left out: they may run on past the edge.
void TForm::SetLeastSize() {
  if (borderStyle_ != bsSizeable) return;
  std::vector<TAnchoredBox> boxes;
  for (const Placement& p : placements_) {
    if (p.control->Parent() != this || dynamic_cast<TLabel*>(p.control) != nullptr) continue;
    boxes.push_back({{p.left, p.top, p.width, p.height},
                     p.parentDesignedWidth,
                     p.parentDesignedHeight,
                     p.anchors});
  }
  const auto [width, height] =
      LeastClientSize(boxes, Scaled(8), Scaled(40), ClientWidth(), ClientHeight());
  leastWidth_ = width;
  leastHeight_ = height;
}

TForm::~TForm() {
  std::erase(FormsWithStaleLabels(), this);
  controls_.clear();  // their windows go before the form's
  if (handle_ != nullptr && IsWindow(handle_)) DestroyWindow(handle_);
  handle_ = nullptr;
}

// A secondary form is owned by the main form: Windows keeps it above the main form, and minimises
// and restores it with it.
int TForm::Scaled(int units) const {
  return static_cast<int>(units * scale_ + (units >= 0 ? 0.5 : -0.5));
}

void TForm::CreateWindowFor(const TFormSpec& form) {
  borderStyle_ = form.BorderStyle;
  position_ = form.Position;
  SIZE outer{Scaled(form.Width), Scaled(form.Height)};
  if (form.ClientWidth > 0 && form.ClientHeight > 0)
    outer = OuterFor(Scaled(form.ClientWidth), Scaled(form.ClientHeight), borderStyle_);
  TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  handle_ = CreateWindowExW(ExStyleOf(borderStyle_), kFormClass, WideFromUtf8(form.Caption).c_str(),
                            StyleOf(borderStyle_), form.Left, form.Top, outer.cx, outer.cy,
                            main != nullptr ? main->Handle() : nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (handle_ == nullptr) throw std::runtime_error("cannot create the window");
  name_ = form.Caption;
}

void TForm::BuildControls(std::span<const TControlSpec> controls) {
  std::vector<std::pair<int, TControl*>> ordered;
  std::vector<TControl*> unordered;
  for (const TControlSpec& row : controls) {
    TWinControl* parent = this;
    if (row.Parent != nullptr) parent = Control<TWinControl>(row.Parent);
    controls_.emplace_back(row.Kind(parent, row));
    TControl* control = controls_.back().get();
    int pl, pt, pw, ph;
    parent->ClientArea(pl, pt, pw, ph);
    if (row.Align == alClient) control->SetBounds(pl, pt, pw, ph);
    placements_.push_back({control, Scaled(row.Left), Scaled(row.Top), Scaled(row.Width),
                           Scaled(row.Height), pw + 2 * pl, ph + 2 * pt, row.Anchors, row.Align});
    if (row.Default) defaultButton_ = control;
    if (row.TabOrder >= 0)
      ordered.emplace_back(row.TabOrder, control);
    else if (control->TabStop())
      unordered.push_back(control);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : ordered) tabOrder_.push_back(entry.second);
  tabOrder_.insert(tabOrder_.end(), unordered.begin(), unordered.end());
}

TControl* TForm::FindControl(const std::string& name) const {
  for (const auto& control : controls_)
    if (control->Name() == name) return control.get();
  return nullptr;
}

TControl* TForm::ControlOf(THandle handle) const {
  for (const auto& control : controls_)
    if (control->Handle() == handle) return control.get();
  return nullptr;
}

void TForm::PlaceChildrenOf(const TWinControl* parent) {
  int pl, pt, pw, ph;
  parent->ClientArea(pl, pt, pw, ph);
  RECT whole{};
  GetClientRect(parent->Handle(), &whole);
  for (const Placement& p : placements_) {
    if (p.control->Parent() != parent) continue;
    if (p.align == alClient) {
      p.control->SetBounds(pl, pt, pw, ph);
      continue;
    }
    const int growX = whole.right - p.parentDesignedWidth;
    const int growY = whole.bottom - p.parentDesignedHeight;
    const auto [x, width] = AnchorAxis(p.left, p.width, p.control->Width(), p.parentDesignedWidth,
                                       growX, p.anchors & akLeft, p.anchors & akRight);
    const auto [y, height] =
        AnchorAxis(p.top, p.height, p.control->Height(), p.parentDesignedHeight, growY,
                   p.anchors & akTop, p.anchors & akBottom);
    p.control->SetBounds(x, y, width, height);
  }
}

std::string TForm::Caption() const {
  std::wstring text(GetWindowTextLengthW(handle_) + 1, L'\0');
  text.resize(GetWindowTextW(handle_, text.data(), int(text.size())));
  return Utf8FromWide(text);
}

void TForm::SetCaption(const std::string& caption) {
  SetWindowTextW(handle_, WideFromUtf8(caption).c_str());
}

int TForm::ClientWidth() const {
  RECT r{};
  GetClientRect(handle_, &r);
  return r.right;
}

int TForm::ClientHeight() const {
  RECT r{};
  GetClientRect(handle_, &r);
  return r.bottom;
}

void TForm::SetClientSize(int width, int height) {
  const SIZE outer = OuterFor(width, height, borderStyle_);
  SetWindowPos(handle_, nullptr, 0, 0, outer.cx, outer.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceChildrenOf(this);
}

// The first showing puts the form where its table says, or centred over the main form; every
// showing then fits it into the work area of the monitor it opens on (see FitIntoArea), so that
// a place the user chose stays unless it has come to lie off the screen.
void TForm::PlaceOnScreen() {
  const RECT own = WindowRectOf(handle_);
  TRect outer{own.left, own.top, own.right - own.left, own.bottom - own.top};
  const TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  if (!shownBefore_ && position_ == poMainFormCenter && main != nullptr && main != this &&
      main->Visible()) {
    const RECT over = WindowRectOf(main->Handle());
    outer.Left = (over.left + over.right) / 2 - outer.Width / 2;
    outer.Top = (over.top + over.bottom) / 2 - outer.Height / 2;
  }
  shownBefore_ = true;
  const RECT wanted{outer.Left, outer.Top, outer.Right(), outer.Bottom()};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  const SIZE least = OuterFor(leastWidth_, leastHeight_, borderStyle_);
  const TRect fitted =
      FitIntoArea(outer, least.cx, least.cy, borderStyle_ == bsSizeable,
                  {work.left, work.top, work.right - work.left, work.bottom - work.top});
  SetWindowPos(handle_, nullptr, fitted.Left, fitted.Top, fitted.Width, fitted.Height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::RestoreFocus() {
  HWND target = lastFocus_;
  if (target == nullptr || !IsWindow(target) || !IsWindowEnabled(target) ||
      !IsWindowVisible(target)) {
    target = nullptr;
    for (TControl* control : tabOrder_)
      if (control->Enabled() && control->Visible()) {
        target = control->Handle();
        break;
      }
  }
  if (target != nullptr) SetFocus(target);
}

void TForm::Show() {
  PlaceOnScreen();
  ShowWindow(handle_, SW_SHOW);
  SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(handle_);
  UpdateWindow(handle_);
}

void TForm::Hide() {
  HWND focus = GetFocus();
  if (focus != nullptr && IsChild(handle_, focus)) lastFocus_ = focus;
  ShowWindow(handle_, SW_HIDE);
}

void TForm::Close() {
  SendMessageW(handle_, WM_CLOSE, 0, 0);
}

void TForm::NoteStaleLabel(TLabel* label) {
  if (staleLabels_.empty()) FormsWithStaleLabels().push_back(this);
  staleLabels_.push_back(label);
}

void TForm::ShowStaleLabels() {
  if (staleLabels_.empty()) return;
  std::vector<TLabel*> labels;
  labels.swap(staleLabels_);
  std::erase(FormsWithStaleLabels(), this);
  for (TLabel* label : labels) label->ShowCaption();
}

void win32::ShowStaleLabelsOfEveryForm() {
  std::vector<TForm*> forms = FormsWithStaleLabels();
  for (TForm* form : forms) form->ShowStaleLabels();
}

void TForm::Repaint() {
  ShowStaleLabels();
  if (!Visible()) return;
  RedrawWindow(handle_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TForm::WaitUntilOnScreen(int) {
  ShowStaleLabels();
  if (!Visible()) return;
  RedrawWindow(handle_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

bool TForm::Visible() const {
  return IsWindowVisible(handle_) != FALSE;
}

int TForm::ShowModal() {
  if (Application != nullptr && Application->Terminated()) {
    modalResult_ = mrCancel;
    return modalResult_;
  }
  HWND previous = GetActiveWindow();
  modalResult_ = mrNone;
  PlaceOnScreen();
  bool quit = false;
  {
    DisableOthers others(handle_);
    ShowWindow(handle_, SW_SHOW);
    SetForegroundWindow(handle_);
    SetActiveWindow(handle_);
    RestoreFocus();
    // The focused button shows its focus frame from the start, not only once a key was pressed.
    SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);

    inModalLoop_ = true;
    MSG msg;
    // A request to end (the end of the session, say) also ends the wait, with Cancel.
    while (modalResult_ == mrNone && !(Application != nullptr && Application->Terminated())) {
      if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
        quit = true;
        PostQuitMessage(int(msg.wParam));  // the outer loop ends too
        if (Application != nullptr) Application->QuitReceived();
        break;
      }
      Dispatch(msg);
    }
    inModalLoop_ = false;
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(handle_, focus)) lastFocus_ = focus;
  }  // the other windows are enabled again before this one goes, so one of them is activated
  const bool ending =
      quit || modalResult_ == mrNone || (Application != nullptr && Application->Terminated());
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  ShowWindow(handle_, SW_HIDE);
  if (previous != nullptr && previous != handle_ && IsWindowVisible(previous))
    SetActiveWindow(previous);
  if (ending && Application != nullptr) Application->Terminate();
  return modalResult_;
}

void TForm::SetOnDropFiles(std::function<void(const std::vector<std::string>& files)> handler) {
  onDropFiles_ = std::move(handler);
  DragAcceptFiles(handle_, onDropFiles_ ? TRUE : FALSE);
}

void TForm::Dropped(void* dropHandle) {
  HDROP drop = static_cast<HDROP>(dropHandle);
  std::vector<std::string> files;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    name.resize(DragQueryFileW(drop, i, name.data(), UINT(name.size())));
    files.push_back(Utf8FromWide(name));
  }
  DragFinish(drop);
  if (!onDropFiles_ || files.empty()) return;
  const auto handler = onDropFiles_;
  HandleEvent([&handler, &files] { handler(files); });
}

TColor TForm::SystemColor(TSystemColor which) const {
  static constexpr std::pair<TSystemColor, int> kIndexes[] = {
      {clBtnFace, COLOR_BTNFACE},
      {clWindow, COLOR_WINDOW},
      {clHighlight, COLOR_HIGHLIGHT},
  };
  int index = COLOR_BTNFACE;
  for (const auto& [color, systemIndex] : kIndexes)
    if (color == which) index = systemIndex;
  const COLORREF c = GetSysColor(index);
  return TColor{GetRValue(c), GetGValue(c), GetBValue(c)};
}

// Tab order and the arrows' order are the table's; the arrows move only between buttons (the memo
// keeps them for scrolling) and wrap.
void TForm::MoveFocus(bool forward, bool buttonsOnly) {
  std::vector<TControl*> stops;
  for (TControl* control : tabOrder_)
    if (control->Enabled() && control->Visible() &&
        (!buttonsOnly || dynamic_cast<TButton*>(control) != nullptr))
      stops.push_back(control);
  if (stops.empty()) return;
  HWND focus = GetFocus();
  auto at = std::find_if(stops.begin(), stops.end(),
                         [focus](TControl* c) { return c->Handle() == focus; });
  std::size_t next = 0;
  if (at == stops.end()) {
    next = forward ? 0 : stops.size() - 1;
  } else {
    const std::size_t i = std::size_t(at - stops.begin());
    next = forward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
  }
  SetFocus(stops[next]->Handle());
  SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

bool TForm::KeyDown(unsigned key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0,
             alt = GetKeyState(VK_MENU) < 0;
  TControl* focused = ControlOf(GetFocus());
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
      if (focused != nullptr && focused->WantsReturn()) return false;
      TControl* target = button != nullptr ? button : defaultButton_;
      if (auto* pressed = dynamic_cast<TButton*>(target);
          pressed != nullptr && pressed->Enabled() && pressed->Visible())
        pressed->Click();
      return true;
    }
    case VK_ESCAPE:
      return true;  // no form here closes on Escape
  }
  return false;
}

// Also called while CreateWindowExW is still making the window, before handle_ is known.
long long TForm::HandleMessage(THandle window, unsigned message, unsigned long long wParam,
                               long long lParam) {
  switch (message) {
    case WM_COMMAND:
      if (lParam != 0)
        if (auto* control = reinterpret_cast<TControl*>(
                GetWindowLongPtrW(reinterpret_cast<HWND>(lParam), GWLP_USERDATA)))
          control->Notify(HIWORD(wParam));
      return 0;
    case WM_CTLCOLORSTATIC: {
      // The read-only memo keeps the white of a text box; labels stand on the window's face.
      HDC dc = reinterpret_cast<HDC>(wParam);
      const bool memo = dynamic_cast<TMemo*>(ControlOf(reinterpret_cast<HWND>(lParam))) != nullptr;
      const int background = memo ? COLOR_WINDOW : COLOR_BTNFACE;
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(background));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
    }
    case WM_SIZE:
      PlaceChildrenOf(this);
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
      if (inModalLoop_) {
        SetModalResult(mrCancel);
        return 0;
      }
      if (Application != nullptr && Application->MainForm() == this) {
        Application->Terminate();
        if (Application->InEventHandler()) return 0;  // on screen until the handler returns
      }
      Hide();
      return 0;
    case WM_DROPFILES:
      Dropped(reinterpret_cast<void*>(wParam));
      return 0;
    case WM_SETTINGCHANGE:
      if (Application != nullptr && Application->OnSettingChange &&
          (Application->MainForm() == this || Application->MainForm() == nullptr))
        tamwick::HandleEvent(Application->OnSettingChange);
      break;
    case WM_QUERYENDSESSION:
      if (Application != nullptr) Application->Terminate();
      return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void TForm::MissingControl(const char* name) {
  throw std::logic_error(std::string("form layout has no control '") + name +
                         "' of the requested class");
}

}  // namespace tamwick
