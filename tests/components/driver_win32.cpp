/*
 * Drives the application's real windows from tests: it posts the mouse, keyboard, menu and drop
 * messages a user would cause, pumps them through the application's own dispatch, and reads back
 * what the native controls show. Most actions post first and then call RunPending, so their
 * effects are in place on return. Modal windows block that pump, so the When... functions must be
 * called beforehand; they leave one shared watch that a timer completes from inside the modal
 * loop. Everything runs on the GUI thread, and the keyboard helpers alter that thread's key state
 * only around a pump. Readers query the windows themselves rather than the component objects where
 * they can.
 */
#include "components/win32/native.h"

#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <clocale>
#include <thread>

#include "components/application.h"
#include "components/win32/drag_source.h"
#include "components/win32/drop_target.h"
#include "tests/components/driver.h"
#include "tests/components/driver_win32.h"
#include "tests/components/private_settings.h"

namespace tamwick::driver {
namespace {

using win32::FormOf;
using win32::HandleOf;

// Looks the key up in a small table by linear search. A key missing from the table gives 0, which
// the callers would post as it stands, so a new Key used in a test needs its row here.
UINT VirtualKey(Key key) {
  static constexpr std::pair<Key, UINT> kKeys[] = {
      {Key::kTab, VK_TAB},     {Key::kEnter, VK_RETURN}, {Key::kEscape, VK_ESCAPE},
      {Key::kSpace, VK_SPACE}, {Key::kLeft, VK_LEFT},    {Key::kRight, VK_RIGHT},
      {Key::kUp, VK_UP},       {Key::kDown, VK_DOWN},    {Key::kBackspace, VK_BACK},
      {Key::kHome, VK_HOME},   {Key::kMenu, VK_APPS},    {Key::kF10, VK_F10},
      {Key::kEnd, VK_END},     {Key::kF3, VK_F3},        {Key::kDelete, VK_DELETE},
      {Key::kF2, VK_F2},
  };
  for (const auto& [ours, vk] : kKeys)
    if (ours == key) return vk;
  return 0;
}

// Runs what is queued now, through the backend's own dispatch, so the forms' keyboard rules apply.
void RunPending() {
  // Pumping is skipped while no application object exists; otherwise it handles the messages that
  // the callers have just posted.
  if (Application != nullptr) Application->ProcessMessages();
}

// The visible window of this thread of window class `className` for which `accept` holds.
struct Search {
  const wchar_t* className;
  std::function<bool(HWND)> accept;
  HWND found = nullptr;
};

// Called by EnumThreadWindows for each top-level window of the thread until one matches; FALSE
// ends the enumeration, so the first match in its order wins.
BOOL CALLBACK SearchWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  // The class is compared before `accept` runs, so a predicate may rely on it: WhenModal's
  // dereferences FormOf(window), which only makes sense for a window of the form class. The
  // comparison is case-sensitive.
  if (IsWindowVisible(window) && lstrcmpW(name, search->className) == 0 && search->accept(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindWindowOfThread(const wchar_t* className, std::function<bool(HWND)> accept) {
  Search search{className, std::move(accept)};
  // The enumeration finishes before this call returns, so passing the address of the local
  // `search` is sound. Without a match `found` keeps its initial null.
  EnumThreadWindows(GetCurrentThreadId(), SearchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A thread timer that looks for a window every few milliseconds, inside whatever loop is running
// (a modal form's, a message box's), and hands it to the test once it is there.
struct Watch {
  const wchar_t* className;
  std::function<bool(HWND)> accept;
  std::function<void(HWND)> found;
  UINT_PTR timer = 0;
};
// The single outstanding watch, owned through this raw pointer; null means nothing is awaited.
// WhenWindow sets it and Look takes it back.
Watch* pending = nullptr;

// The timer's callback, run by whichever message loop dispatches WM_TIMER. Until the window
// appears it leaves `pending` in place and tries again at the next tick.
void CALLBACK Look(HWND, UINT, UINT_PTR, DWORD) {
  if (pending == nullptr) return;
  HWND window = FindWindowOfThread(pending->className, pending->accept);
  if (window == nullptr) return;
  // Ownership moves to a local, `pending` is cleared and the timer stopped before the callback
  // runs. The callback may therefore await the next window itself, and any messages it pumps
  // cannot make this watch fire twice.
  std::unique_ptr<Watch> watch(pending);
  pending = nullptr;
  KillTimer(nullptr, watch->timer);
  watch->found(window);
}

// Returns at once, so it has to come before the action that opens the window: that action may not
// return until the window closes. If a watch is still outstanding the assertion leaves this
// function, and the earlier watch stays in force.
void WhenWindow(const wchar_t* className, std::function<bool(HWND)> accept,
                std::function<void(HWND)> found) {
  ASSERT_EQ(pending, nullptr) << "one window is awaited at a time";
  pending = new Watch{className, std::move(accept), std::move(found)};
  // With no window given, SetTimer ignores the requested id and returns a new one, which must be
  // kept because KillTimer in Look needs it.
  pending->timer = SetTimer(nullptr, 0, 10, Look);
}

}  // namespace

namespace {

// Posts a press and a release at the control's middle in client coordinates; a control of 80 by 24
// is clicked at (40, 12). Nothing is handled until some loop takes the messages.
void PostClick(TControl* control) {
  HWND window = HandleOf(*control);
  const LPARAM middle = MAKELPARAM(control->Width() / 2, control->Height() / 2);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, middle);
  PostMessageW(window, WM_LBUTTONUP, 0, middle);
}

}  // namespace

// Leaves the click in the queue without pumping, so that a loop started afterwards, such as a
// modal form's, handles it. Click pumps at once instead.
void ClickLater(TButton* button) {
  PostClick(button);
}

void Click(TControl* control) {
  PostClick(control);
  RunPending();
}

// Posted key messages do not change what GetKeyState reports, so Shift is written into the
// thread's key state first and kept there until the pump has dispatched the keys.
void Press(Key key, bool shift) {
  HWND focus = GetFocus();
  ASSERT_NE(focus, nullptr) << "no window has the keyboard focus";
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  PostMessageW(focus, WM_KEYDOWN, VirtualKey(key), 1);
  // The lParam follows the system's layout: repeat count 1, with bits 30 and 31 set to say that
  // the key was down and is now being released.
  PostMessageW(focus, WM_KEYUP, VirtualKey(key), 0xC0000001);
  RunPending();
  // Writes back the snapshot taken before the pump with Shift up, so the next key press does not
  // inherit it.
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

namespace {

// Holds Ctrl (as GetKeyState sees it) while it lives.
class HeldControl {
 public:
  explicit HeldControl(bool held) : held_(held) { Set(held_); }
  ~HeldControl() { Set(false); }
  HeldControl(const HeldControl&) = delete;
  HeldControl& operator=(const HeldControl&) = delete;

 private:
  // Reads the state before writing it, so that only the two Ctrl entries change. The generic and
  // the left key are set together, because code may ask for either.
  static void Set(bool held) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = held ? 0x80 : 0;
    SetKeyboardState(keys);
  }
  bool held_;
};

}  // namespace

// `letter` is posted as a virtual-key code, and those codes equal ASCII only for capitals and
// digits. 'A' is 0x41, the A key, while 'a' is 0x61, which is numeric pad 1, so callers pass
// capitals.
void PressCtrl(char letter, bool shift) {
  HWND focus = GetFocus();
  ASSERT_NE(focus, nullptr) << "no window has the keyboard focus";
  // Has to outlive RunPending, since the shortcut is recognised while the messages are dispatched.
  // Its destructor lets Ctrl up on leaving the function, after Shift has been cleared.
  HeldControl control(true);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  PostMessageW(focus, WM_KEYDOWN, UINT(letter), 1);
  PostMessageW(focus, WM_KEYUP, UINT(letter), 0xC0000001);
  RunPending();
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

// As the system sends it: a system key, Alt held as GetKeyState sees it.
void PressAlt(Key key) {
  HWND focus = GetFocus();
  ASSERT_NE(focus, nullptr) << "no window has the keyboard focus";
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_MENU] = keys[VK_LMENU] = 0x80;
  SetKeyboardState(keys);
  // Bit 29 of the lParam says that Alt is down. 0x20000001 is that bit with a repeat count of 1,
  // and 0xE0000001 on release adds bits 30 and 31.
  PostMessageW(focus, WM_SYSKEYDOWN, VirtualKey(key), 0x20000001);
  PostMessageW(focus, WM_SYSKEYUP, VirtualKey(key), 0xE0000001);
  RunPending();
  keys[VK_MENU] = keys[VK_LMENU] = 0;
  SetKeyboardState(keys);
}

void Type(const std::string& text) {
  HWND focus = GetFocus();
  ASSERT_NE(focus, nullptr) << "no window has the keyboard focus";
  // Sends characters, not keys, so key-down handlers do not see this text. Each UTF-16 unit is its
  // own message; a character outside the basic plane arrives as two surrogates in order.
  for (wchar_t c : WideFromUtf8(text)) PostMessageW(focus, WM_CHAR, c, 1);
  RunPending();
}

void Focus(TControl* control) {
  ::SetFocus(HandleOf(*control));
  RunPending();
}

// Gives an empty string when the focus is not on a control that belongs to `form`.
std::string Focused(const TForm& form) {
  const TControl* control = win32::ControlOf(form, GetFocus());
  return control != nullptr ? control->Name() : "";
}

// The modal-loop test passes over ordinary forms that are open, and `answer` runs inside the modal
// form's own loop. It has to bring about the form's closing, or the call that showed the form will
// not return.
void WhenModal(std::function<void(TForm&)> answer) {
  WhenWindow(
      win32::kFormClass, [](HWND window) { return FormOf(window)->InModalLoop(); },
      [answer = std::move(answer)](HWND window) { answer(*FormOf(window)); });
}

// A message box is a dialog whose text is the static control 0xFFFF.
void WhenMessageBox(std::string& text) {
  // `text` is captured by reference and written only when the box appears, so the caller's string
  // must still be alive then. OK is posted rather than sent, so the box closes after this callback
  // has returned.
  WhenWindow(
      L"#32770", [](HWND window) { return GetDlgItem(window, 0xFFFF) != nullptr; },
      [&text](HWND box) {
        wchar_t shown[1024] = {};
        GetDlgItemTextW(box, 0xFFFF, shown, 1024);
        text = Utf8FromWide(shown);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      });
}

// The common file dialog's name box is the combo box cmb13 (0x47C) of its Explorer form.
void WhenFileDialog(const std::string& name, std::function<void()> afterwards) {
  constexpr int kNameBox = 0x47C;
  WhenWindow(
      L"#32770", [](HWND window) { return GetDlgItem(window, kNameBox) != nullptr; },
      [name, afterwards](HWND dialog) {
        SetDlgItemTextW(dialog, kNameBox, WideFromUtf8(name).c_str());
        // OK is only queued here, so `afterwards` runs while the dialog is still open. It may set
        // up the next watch, since the current one has already been taken off `pending`.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        if (afterwards) afterwards();
      });
}

// The HDROP that Explorer hands over: a DROPFILES header, then the names in UTF-16, each ended by
// a zero, and one more zero.
void Drop(TForm& form, const std::vector<std::string>& files) {
  std::wstring names;
  for (const std::string& file : files) names += WideFromUtf8(file) + L'\0';
  names += L'\0';
  // For the files "a" and "bc" the names take 2 + 3 + 1 = 6 units, or 12 bytes, after a header of
  // 20 bytes: 32 in all.
  const SIZE_T bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  HGLOBAL drop = GlobalAlloc(GHND, bytes);
  ASSERT_NE(drop, nullptr);
  auto* header = static_cast<DROPFILES*>(GlobalLock(drop));
  // The names' offset in bytes from the start of the block; they follow the header directly. fWide
  // marks them as UTF-16, without which they would be read as single bytes.
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(header + 1));
  GlobalUnlock(drop);
  // The block is not freed here: by the WM_DROPFILES convention the receiver releases it with
  // DragFinish.
  PostMessageW(HandleOf(form), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  RunPending();
}

// Reads the caption of the native window, not the label's property, so it reflects what reached
// the system. The text is cut at 4095 characters.
std::string ShownText(TLabel& label) {
  wchar_t text[4096] = {};
  GetWindowTextW(HandleOf(label), text, 4096);
  return Utf8FromWide(text);
}

std::string ToolTipOf(TLabel& label) {
  return win32::ToolTipText(label);
}

namespace {

// Returning TRUE keeps the enumeration going, so every visible edit control among the dialog's
// descendants receives the path, however deeply it is nested.
BOOL CALLBACK TypeIntoEdits(HWND child, LPARAM text) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  if (lstrcmpiW(name, L"Edit") == 0 && IsWindowVisible(child))
    SetWindowTextW(child, reinterpret_cast<const wchar_t*>(text));
  return TRUE;
}

}  // namespace

// The folder picker is the system's item dialog; its name box takes a folder's path.
void WhenFolderDialog(const std::string& folder) {
  WhenWindow(
      L"#32770", [](HWND window) { return GetDlgItem(window, IDOK) != nullptr; },
      [folder](HWND dialog) {
        const std::wstring path = WideFromUtf8(folder);
        // Both the enumeration and SetWindowTextW complete before returning, so the pointer into
        // the local `path` need not last longer than this callback.
        EnumChildWindows(dialog, TypeIntoEdits, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      });
}

// Alternates pumping with short sleeps until `done` holds. The condition is tested before the
// deadline, so one that is already true succeeds even with a limit of 0, and one met during the
// last sleep still counts.
bool RunUntil(const std::function<bool()>& done, int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    RunPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ShowAndWait(TForm& form) {
  form.Show();
  // Showing a form and its activation may need several rounds of messages, so both are polled for,
  // up to two seconds. The final pump handles whatever was queued by then.
  RunUntil([&form] { return form.Visible() && GetActiveWindow() == HandleOf(form); }, 2000);
  RunPending();
}

// Gives the position the control itself reports, whereas ScreenBoundsOf measures its window on the
// screen. An unknown name gives empty bounds in both.
Bounds BoundsOf(TForm& form, const char* name) {
  const TControl* control = form.FindControl(name);
  if (control == nullptr) return {};
  return {control->Left(), control->Top(), control->Width(), control->Height()};
}

namespace {

// A RECT's right and bottom lie just outside it, so the size is a plain difference: {10, 20, 110,
// 70} becomes left 10, top 20, width 100, height 50.
Bounds ToBounds(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Bounds WindowBounds(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return ToBounds(r);
}

}  // namespace

Bounds FrameOf(TForm& form) {
  return WindowBounds(HandleOf(form));
}

Bounds ScreenBoundsOf(TForm& form, const char* name) {
  const TControl* control = form.FindControl(name);
  return control != nullptr ? WindowBounds(HandleOf(*control)) : Bounds{};
}

Bounds AvailableAreaOf(TForm& form) {
  MONITORINFO monitor{};
  // GetMonitorInfoW uses this size to tell which structure it was given and fails if it is not
  // set.
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(HandleOf(form), MONITOR_DEFAULTTONEAREST), &monitor);
  return ToBounds(monitor.rcWork);
}

namespace {

// Takes ownership of `text` and frees it. A property may succeed without a string, so null is
// accepted and becomes empty text; SysFreeString ignores null.
std::string TakeText(BSTR text) {
  const std::string utf8 = text != nullptr ? Utf8FromWide(text) : "";
  SysFreeString(text);
  return utf8;
}

}  // namespace

void WaitUntilFramed(TForm&) {}  // Windows frames a window as it makes it

// The file and folder dialogs are the system's, of the dialog class, with an OK button.
void WhenDialogOnScreen(Bounds& frame, Bounds& area) {
  // Measures the dialog and its monitor's work area in screen coordinates, then cancels it so
  // nothing is chosen. `frame` and `area` are references filled in later, so they must outlive the
  // dialog.
  WhenWindow(
      L"#32770", [](HWND window) { return GetDlgItem(window, IDOK) != nullptr; },
      [&frame, &area](HWND dialog) {
        frame = WindowBounds(dialog);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
        area = ToBounds(monitor.rcWork);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      });
}

// Asks through the accessibility interface that a screen reader uses, so the answer is what
// assistive tools get. A missing control or interface gives an empty answer, and a property that
// cannot be read leaves only its own field empty.
Accessible AccessibleOf(TForm& form, const char* name) {
  static constexpr std::pair<LONG, const char*> kRoles[] = {
      {ROLE_SYSTEM_PUSHBUTTON, "push button"},
      {ROLE_SYSTEM_PROGRESSBAR, "progress bar"},
      {ROLE_SYSTEM_TEXT, "text"},
      {ROLE_SYSTEM_STATICTEXT, "label"},
      {ROLE_SYSTEM_GROUPING, "panel"},
  };
  const TControl* control = form.FindControl(name);
  IAccessible* read = nullptr;
  if (control == nullptr ||
      FAILED(AccessibleObjectFromWindow(HandleOf(*control), OBJID_CLIENT, IID_IAccessible,
                                        reinterpret_cast<void**>(&read))))
    return {};
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT role{};
  Accessible answer;
  if (SUCCEEDED(read->get_accRole(self, &role)) && role.vt == VT_I4) {
    // The number stands unless the table has a word for the role: an edit's role 42 answers
    // "text", while a check button's 44 is not listed and answers "44".
    answer.role = std::to_string(role.lVal);
    for (const auto& [system, text] : kRoles)
      if (system == role.lVal) answer.role = text;
  }
  BSTR text = nullptr;
  if (SUCCEEDED(read->get_accName(self, &text))) answer.name = TakeText(text);
  // TakeText has freed the previous string, so the pointer is cleared before reuse; a call that
  // succeeds without setting it must not lead to a second free.
  text = nullptr;
  if (SUCCEEDED(read->get_accValue(self, &text))) answer.value = TakeText(text);
  text = nullptr;
  if (SUCCEEDED(read->get_accDescription(self, &text))) answer.description = TakeText(text);
  read->Release();
  return answer;
}

void MoveTo(TForm& form, int left, int top) {
  // The zero size is ignored because of SWP_NOSIZE, and the flags also keep the stacking order and
  // the active window as they were.
  SetWindowPos(HandleOf(form), nullptr, left, top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- The views

namespace {

std::wstring TreeText(HWND tree, HTREEITEM item) {
  wchar_t text[1024] = {};
  TVITEMW read{};
  read.mask = TVIF_TEXT | TVIF_HANDLE;
  read.hItem = item;
  read.pszText = text;
  read.cchTextMax = 1024;
  TreeView_GetItem(tree, &read);
  return text;
}

bool IsOpen(HWND tree, HTREEITEM item) {
  return (TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// Lists items depth first, each as its full path, and goes down only into open ones. An open "A"
// holding a closed "B" gives "A" and "A/B", and nothing from inside "B". Items scrolled out of
// view are included.
void ShownBelow(HWND tree, HTREEITEM first, const std::string& path,
                std::vector<std::string>& shown) {
  for (HTREEITEM item = first; item != nullptr; item = TreeView_GetNextSibling(tree, item)) {
    const std::string name = path + Utf8FromWide(TreeText(tree, item));
    shown.push_back(name);
    if (IsOpen(tree, item)) ShownBelow(tree, TreeView_GetChild(tree, item), name + "/", shown);
  }
}

// The item that carries node `id`, among every item of the tree, shown or not.
HTREEITEM FindNode(HWND tree, HTREEITEM first, TTreeView::Node id) {
  for (HTREEITEM item = first; item != nullptr; item = TreeView_GetNextSibling(tree, item)) {
    TVITEMW read{};
    read.mask = TVIF_PARAM | TVIF_HANDLE;
    read.hItem = item;
    TreeView_GetItem(tree, &read);
    // The item's lParam holds the node id, which is how a native item is matched to a TTreeView
    // node. A childless item passes a null `first` to the recursion, which ends it.
    if (TTreeView::Node(read.lParam) == id) return item;
    if (HTREEITEM below = FindNode(tree, TreeView_GetChild(tree, item), id)) return below;
  }
  return nullptr;
}

// A click of the left button at `at` in `window`'s client area (with Ctrl held when asked).
void ClickAt(HWND window, POINT at, bool ctrl = false) {
  // Ctrl is conveyed both in the key state and in the messages' flags, since a control may consult
  // either. With `ctrl` false this also makes sure that Ctrl is up.
  HeldControl control(ctrl);
  const LPARAM where = MAKELPARAM(at.x, at.y);
  const WPARAM keys = ctrl ? MK_CONTROL : 0;
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON | keys, where);
  // The release is queued before the press is handled, because tree and list controls may run a
  // loop of their own from the press until the button comes up.
  PostMessageW(window, WM_LBUTTONUP, keys, where);
  RunPending();
}

POINT Middle(const RECT& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The item's rectangle in the tree, scrolled into view first; only its text's when asked.
RECT NodeRect(TTreeView* tree, TTreeView::Node id, bool textOnly) {
  HWND window = HandleOf(*tree);
  HTREEITEM item = FindNode(window, TreeView_GetRoot(window), id);
  RECT r{};
  // ASSERT_NE cannot be used in a function that returns a value, so a missing node is recorded as
  // a failure and an empty rectangle is returned.
  EXPECT_NE(item, nullptr) << "no node " << id;
  if (item == nullptr) return r;
  // Must precede the measurement, since scrolling moves the item. It also opens any closed
  // parents, so using a node can change what ShownNodes reports.
  TreeView_EnsureVisible(window, item);
  TreeView_GetItemRect(window, item, &r, textOnly ? TRUE : FALSE);
  return r;
}

RECT RowRect(TListView* list, int item) {
  HWND window = HandleOf(*list);
  // FALSE asks for the whole row to be in view, not just part of it. The rectangle read next
  // covers only the label, so its middle falls on the row's text.
  ListView_EnsureVisible(window, item, FALSE);
  RECT r{};
  ListView_GetItemRect(window, item, &r, LVIR_LABEL);
  return r;
}

}  // namespace

std::vector<std::string> ShownNodes(TTreeView* tree) {
  HWND window = HandleOf(*tree);
  std::vector<std::string> shown;
  ShownBelow(window, TreeView_GetRoot(window), "", shown);
  return shown;
}

namespace {

// The window system's request for a menu after a right click at `at` in `window`'s client area.
void AskMenuAt(HWND window, POINT at) {
  // WM_CONTEXTMENU carries screen coordinates. A handler that tracks a menu returns only once the
  // menu closes, so WhenPopupMenu has to be called before the right click.
  ClientToScreen(window, &at);
  PostMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(at.x, at.y));
  RunPending();
}

}  // namespace

void RightClickNode(TTreeView* tree, TTreeView::Node id) {
  AskMenuAt(HandleOf(*tree), Middle(NodeRect(tree, id, true)));
}

void RightClickRow(TListView* list, int item) {
  HWND window = HandleOf(*list);
  if (item >= 0) return AskMenuAt(window, Middle(RowRect(list, item)));
  RECT client{};
  GetClientRect(window, &client);
  // A negative `item` means the empty area, taken 8 pixels in from the bottom left corner: in a
  // client area 100 high that is (8, 92).
  AskMenuAt(window, {client.left + 8, client.bottom - 8});
}

// Down from no item highlighted to the item wanted, the separators skipped as the menu skips them.
bool OpensDocuments() {
  return true;
}

void WhenPopupMenu(std::vector<MenuLine>& shown, const std::string& choose,
                   std::function<void()> afterwards) {
  WhenWindow(
      L"#32768", [](HWND window) { return IsWindowVisible(window) != FALSE; },
      [&shown, choose, afterwards](HWND window) {
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
        shown.clear();
        // `steps` counts the items that Down stops at, and `downs` keeps the count for the chosen
        // one, or -1 if it is not found. With Open, a separator, Save and Close, choosing "Save"
        // takes 2 presses.
        int steps = 0, downs = -1;
        bool enabled = false;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
          wchar_t text[512] = {};
          MENUITEMINFOW item{};
          item.cbSize = sizeof item;
          item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
          item.dwTypeData = text;
          item.cch = 511;
          GetMenuItemInfoW(menu, UINT(i), TRUE, &item);
          const bool separator = (item.fType & MFT_SEPARATOR) != 0;
          std::wstring caption = separator ? L"" : text, key;
          // A menu string holds its shortcut after a tab, so "Save\tCtrl+S" is split into the
          // caption "Save" and the key "Ctrl+S".
          if (const auto tab = caption.find(L'\t'); tab != std::wstring::npos) {
            key = caption.substr(tab + 1);
            caption.resize(tab);
          }
          // Turns each doubled ampersand into one and steps past it, so "A && B" reads "A & B". A
          // single mnemonic mark stays in the caption, and `choose` has to match it that way.
          for (std::size_t at = 0; (at = caption.find(L"&&", at)) != std::wstring::npos; ++at)
            caption.erase(at, 1);
          const bool on = !(item.fState & MFS_DISABLED);
          shown.push_back({Utf8FromWide(caption), Utf8FromWide(key), on, separator});
          if (separator) continue;
          ++steps;
          if (downs < 0 && !choose.empty() && Utf8FromWide(caption) == choose) {
            downs = steps;
            enabled = on;
          }
        }
        // The loop does nothing when no item was chosen or found, and Escape then closes the menu.
        // These keys are only queued, so `afterwards` runs before the menu acts on them.
        for (int i = 0; i < downs; ++i) PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
        // A grey item takes no Enter: the menu is dismissed instead, as a person would.
        PostMessageW(window, WM_KEYDOWN, downs > 0 && enabled ? VK_RETURN : VK_ESCAPE, 0);
        if (afterwards) afterwards();
      });
}

void ClickNode(TTreeView* tree, TTreeView::Node id) {
  ClickAt(HandleOf(*tree), Middle(NodeRect(tree, id, true)));
}

// The expander lies in the indent just before the node's icon, or its text where it has none.
void OpenNode(TTreeView* tree, TTreeView::Node id) {
  HWND window = HandleOf(*tree);
  const RECT text = NodeRect(tree, id, true);
  const int indent = int(TreeView_GetIndent(window));
  int iconWidth = 0, iconHeight = 0;
  if (HIMAGELIST icons = TreeView_GetImageList(window, TVSIL_NORMAL))
    ImageList_GetIconSize(icons, &iconWidth, &iconHeight);
  TVHITTESTINFO hit{};
  // Steps left from the text over the icon and half an indent. With text at 60, a 16-pixel icon
  // and an indent of 20, x is 60 - 16 - 10 = 34; without an image list it is 50.
  hit.pt = {text.left - iconWidth - indent / 2, (text.top + text.bottom) / 2};
  TreeView_HitTest(window, &hit);
  EXPECT_TRUE(hit.flags & TVHT_ONITEMBUTTON) << "no expander before node " << id;
  // The expander is a toggle, so calling this for a node that is already open closes it.
  ClickAt(window, hit.pt);
}

std::vector<std::string> ShownHeadings(TListView* list) {
  HWND header = ListView_GetHeader(HandleOf(*list));
  std::vector<std::string> headings;
  const int count = Header_GetItemCount(header);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    Header_GetItem(header, i, &item);
    headings.push_back(Utf8FromWide(text));
  }
  return headings;
}

std::vector<std::vector<std::string>> ShownRows(TListView* list, int rows) {
  HWND window = HandleOf(*list);
  // Reads at most `rows` rows, which keeps the cost bounded on a long list; a shorter list gives
  // only the rows it has.
  const int count = std::min(rows, ListView_GetItemCount(window));
  const int columns = Header_GetItemCount(ListView_GetHeader(window));
  std::vector<std::vector<std::string>> shown;
  for (int row = 0; row < count; ++row) {
    std::vector<std::string> cells;
    for (int column = 0; column < columns; ++column) {
      wchar_t text[1024] = {};
      ListView_GetItemText(window, row, column, text, 1024);
      cells.push_back(Utf8FromWide(text));
    }
    shown.push_back(std::move(cells));
  }
  return shown;
}

// Asked as the list itself asks before it paints the row.
std::optional<TColor> ShownRowColor(TListView* list, int item) {
  HWND window = HandleOf(*list);
  NMLVCUSTOMDRAW draw{};
  draw.nmcd.hdr.hwndFrom = window;
  draw.nmcd.hdr.idFrom = UINT_PTR(GetDlgCtrlID(window));
  draw.nmcd.hdr.code = NM_CUSTOMDRAW;
  // Sends the parent a made-up paint notification for one row, so the colour comes from the
  // handler that painting would use and no pixels need to be read.
  draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
  draw.nmcd.dwItemSpec = DWORD_PTR(item);
  draw.clrText = CLR_DEFAULT;
  const LRESULT result =
      SendMessageW(GetParent(window), WM_NOTIFY, draw.nmcd.hdr.idFrom, LPARAM(&draw));
  // Without CDRF_NEWFONT the handler has not asked for changed attributes, so the row has no
  // colour of its own, whatever clrText holds.
  if (!(result & CDRF_NEWFONT)) return std::nullopt;
  return TColor{GetRValue(draw.clrText), GetGValue(draw.clrText), GetBValue(draw.clrText)};
}

std::string AccessibleRowName(TListView* list, int item) {
  IAccessible* read = nullptr;
  if (FAILED(AccessibleObjectFromWindow(HandleOf(*list), OBJID_CLIENT, IID_IAccessible,
                                        reinterpret_cast<void**>(&read))))
    return {};
  VARIANT row{};
  row.vt = VT_I4;
  // Accessible child ids start at 1, because 0 is the list itself; row 0 is therefore child 1.
  row.lVal = item + 1;
  BSTR text = nullptr;
  std::string name;
  if (SUCCEEDED(read->get_accName(row, &text))) name = TakeText(text);
  read->Release();
  return name;
}

void ClickRow(TListView* list, int item, bool ctrl) {
  ClickAt(HandleOf(*list), Middle(RowRect(list, item)), ctrl);
}

void DoubleClickRow(TListView* list, int item) {
  HWND window = HandleOf(*list);
  const POINT at = Middle(RowRect(list, item));
  const LPARAM where = MAKELPARAM(at.x, at.y);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
  PostMessageW(window, WM_LBUTTONUP, 0, where);
  // The system makes a double click only out of real input, so the message is posted explicitly,
  // in the order the system uses: down, up, double click, up.
  PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
  PostMessageW(window, WM_LBUTTONUP, 0, where);
  RunPending();
}

// A heading beyond the list's right edge is scrolled into view first, as a person would.
void ClickHeading(TListView* list, int column) {
  HWND window = HandleOf(*list);
  HWND header = ListView_GetHeader(window);
  RECT r{}, client{};
  Header_GetItemRect(header, column, &r);
  GetClientRect(window, &client);
  // The rightmost content position now in view. Scrolled by 0 in a client area 300 wide, a heading
  // from 280 to 380 makes the list scroll by 80.
  const int shown = GetScrollPos(window, SB_HORZ) + client.right;
  if (r.right > shown) {
    ListView_Scroll(window, r.right - shown, 0);
    RunPending();
  }
  // `r` is still right after scrolling because it is in the header's own coordinates, and the list
  // scrolls by moving the whole header window.
  ClickAt(header, Middle(r));
}

namespace {

// A window of another program that takes dropped files, as a file manager's does: it keeps the
// names of the files of the last drop.
class FileDropTarget final : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the stack

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC rows{win32::RowsFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Accepts files or the list's own row format. The comparison is with S_OK itself, since
    // S_FALSE would also pass a SUCCEEDED test. DragOver reuses the answer, as it is not given the
    // data object.
    takes_ = data->QueryGetData(&format) == S_OK || data->QueryGetData(&rows) == S_OK;
    *effect = takes_ ? (*effect & DROPEFFECT_COPY) : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = takes_ ? (*effect & DROPEFFECT_COPY) : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    *effect = DROPEFFECT_NONE;
    // Keeps a reference to the data object, so it outlives the drag and DragRowsOntoNode can hand
    // it to another target. The one held from an earlier drop is let go first.
    if (carried != nullptr) carried->Release();
    carried = data;
    carried->AddRef();
    // Rows dragged without files still count as a completed drop: `carried` is set, while the
    // effect stays NONE and no names are added.
    if (FAILED(data->GetData(&format, &medium))) return S_OK;
    auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // The length query leaves out the closing zero, so one unit is added for it and trimmed
      // afterwards: "a.txt" reports 5, is read into 6 units and is cut back to 5.
      std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
      name.resize(DragQueryFileW(drop, i, name.data(), UINT(name.size())));
      files.push_back(Utf8FromWide(name));
    }
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }

  ~FileDropTarget() {
    if (carried != nullptr) carried->Release();
  }

  std::vector<std::string> files;
  IDataObject* carried = nullptr;  // what the last drop carried

 private:
  // Starts at 1 for the owner on the stack, and Release never deletes. OLE's own reference must be
  // gone before the object leaves scope, which RevokeDragDrop in DragSelectedRows sees to.
  ULONG references_ = 1;
  bool takes_ = false;
};

}  // namespace

// The list's row is pressed and the mouse moved beyond the drag distance with the button held;
// the button is up once the drag runs, over a window of another program that takes files and
// covers the screen (under Wine the pointer stays where the X server has it, wherever that is).
void DragSelectedRows(TListView* list, FileDropTarget& taker) {
  // RegisterDragDrop and the drag itself need OLE set up on this thread; calling this again on a
  // later drag is allowed.
  OleInitialize(nullptr);
  HWND window = HandleOf(*list);
  // SS_NOTIFY matters: a plain static control is transparent to hit tests, and the drag would find
  // the window beneath it. WS_EX_NOACTIVATE keeps the form under test active.
  HWND target = CreateWindowExW(
      WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP | SS_NOTIFY,
      GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
      GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), nullptr, nullptr,
      GetModuleHandleW(nullptr), nullptr);
  RegisterDragDrop(target, &taker);
  const std::vector<int> selected = list->Selected();
  const POINT start = Middle(RowRect(list, selected.empty() ? 0 : selected.front()));
  ShowWindow(target, SW_SHOWNOACTIVATE);
  // Three times the drag threshold and 4 more, to the right: a threshold of 4 gives 16 pixels,
  // enough for the list to take the move as a drag.
  const POINT beyond = {start.x + 3 * GetSystemMetrics(SM_CXDRAG) + 4, start.y};
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
  PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(beyond.x, beyond.y));
  // A drag runs its own loop inside this pump and is over on return, so the target can then be
  // revoked and, after that, destroyed.
  RunPending();
  RevokeDragDrop(target);
  DestroyWindow(target);
}

std::vector<std::string> DragOut(TListView* list) {
  FileDropTarget taker;
  DragSelectedRows(list, taker);
  return taker.files;
}

namespace {

// `data` let go over `window` at `at` (in its client area), handed to the drop target the
// window registered as OLE hands it: entered, moved over, dropped.
void LetGo(HWND window, POINT at, IDataObject* data) {
  IDropTarget* target = win32::DropTargetOf(window);
  ASSERT_NE(target, nullptr) << "the window takes no drops";
  ClientToScreen(window, &at);
  const POINTL screen{at.x, at.y};
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  target->DragEnter(data, MK_LBUTTON, screen, &effect);
  // Each call overwrites `effect` with the target's answer, so the full set of allowed effects is
  // put back before the next one.
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  target->DragOver(MK_LBUTTON, screen, &effect);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  target->Drop(data, 0, screen, &effect);
  RunPending();
}

void LetGoFiles(HWND window, POINT at, const std::vector<std::string>& files) {
  IDataObject* data = win32::NewFileData(files, {});
  LetGo(window, at, data);
  // Gives up this function's reference after the drop has been pumped; a target that needs the
  // data longer must hold its own.
  data->Release();
}

}  // namespace

void DropOnRow(TListView* list, int item, const std::vector<std::string>& files) {
  HWND window = HandleOf(*list);
  RECT client{};
  GetClientRect(window, &client);
  const POINT at =
      item >= 0 ? Middle(RowRect(list, item)) : POINT{client.right / 2, client.bottom - 2};
  LetGoFiles(window, at, files);
}

void DropOnNode(TTreeView* tree, TTreeView::Node id, const std::vector<std::string>& files) {
  LetGoFiles(HandleOf(*tree), Middle(NodeRect(tree, id, true)), files);
}

// Works in two stages: a real drag over the stand-by window captures the list's data object, which
// is then handed to the tree's drop target. `taker` holds the object until the second stage is
// done.
void DragRowsOntoNode(TListView* list, TTreeView* tree, TTreeView::Node id) {
  FileDropTarget taker;
  DragSelectedRows(list, taker);
  ASSERT_NE(taker.carried, nullptr) << "no drag began";
  LetGo(HandleOf(*tree), Middle(NodeRect(tree, id, true)), taker.carried);
}

// The part of `window`'s client area painted otherwise than the window's face.
RECT PaintedPart(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  HDC screen = GetDC(window);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.right;
  // A negative height makes the bitmap top-down, so the pixel at (x, y) is at y * width + x in the
  // loop below.
  info.bmiHeader.biHeight = -client.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  // GDI may batch its drawing, so it is flushed before the bitmap's memory is read directly.
  GdiFlush();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // A COLORREF keeps red in its low byte, while a 32-bit bitmap pixel keeps blue there, so the
  // channels are swapped: red 1, green 2, blue 3 is 0x030201 as the former and 0x010203 as the
  // latter.
  const DWORD background = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
  // Starts inside out, so that the first differing pixel sets all four sides; one at (5, 7) gives
  // {5, 7, 6, 8}. If none differs it stays that way, which PaintsPicture reads as nothing painted.
  RECT painted{client.right, client.bottom, 0, 0};
  const auto* pixels = static_cast<const DWORD*>(bits);
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x)
      if ((pixels[y * client.right + x] & 0xFFFFFF) != background) {
        painted.left = std::min<LONG>(painted.left, x);
        painted.top = std::min<LONG>(painted.top, y);
        painted.right = std::max<LONG>(painted.right, x + 1);
        painted.bottom = std::max<LONG>(painted.bottom, y + 1);
      }
  // The bitmap has to be selected out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(window, screen);
  return painted;
}

// The moves are posted before the bar follows the first of them: each is where the pointer is
// from the bar's place at the press.
void DragSplitter(TSplitter* bar, int pixels) {
  HWND window = HandleOf(*bar);
  RECT whole{};
  GetClientRect(window, &whole);
  const POINT from = Middle(whole);
  // A vertical bar moves sideways and any other up or down, with positive `pixels` going right or
  // down. A bar 6 by 200 moved by 40 is dragged from (3, 100) to (43, 100).
  const POINT to =
      bar->Vertical() ? POINT{from.x + pixels, from.y} : POINT{from.x, from.y + pixels};
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  RunPending();
}

bool ShowsIcon(TListView* list, int item) {
  HWND window = HandleOf(*list);
  HIMAGELIST icons = ListView_GetImageList(window, LVSIL_SMALL);
  LVITEMW row{};
  row.mask = LVIF_IMAGE;
  row.iItem = item;
  // Preset to an invalid index, so a row that reports no image fails the range test below. An
  // index past the end of the image list does not count as an icon either.
  row.iImage = -1;
  return icons != nullptr && ListView_GetItem(window, &row) && row.iImage >= 0 &&
         row.iImage < ImageList_GetImageCount(icons);
}

bool ShowsIcon(TTreeView* tree, TTreeView::Node id) {
  HWND window = HandleOf(*tree);
  HIMAGELIST icons = TreeView_GetImageList(window, TVSIL_NORMAL);
  // Walks only items whose parents are open, unlike FindNode, so a node inside a closed branch
  // gives false.
  for (HTREEITEM node = TreeView_GetRoot(window); node != nullptr;
       node = TreeView_GetNextItem(window, node, TVGN_NEXTVISIBLE)) {
    TVITEMW item{};
    item.mask = TVIF_PARAM | TVIF_IMAGE;
    item.hItem = node;
    if (TreeView_GetItem(window, &item) && item.lParam == LPARAM(id))
      return icons != nullptr && item.iImage >= 0 && item.iImage < ImageList_GetImageCount(icons);
  }
  return false;
}

// As the list asks its window for a row's tip, for the column under the pointer.
std::string ToolTipOf(TListView* list, int item, int column) {
  HWND window = HandleOf(*list);
  // Starts empty, so a parent that supplies no tip yields an empty string. The handler writes into
  // this buffer through pszText.
  wchar_t text[1024] = L"";
  NMLVGETINFOTIPW tip{};
  tip.hdr.hwndFrom = window;
  tip.hdr.idFrom = UINT_PTR(GetDlgCtrlID(window));
  tip.hdr.code = LVN_GETINFOTIPW;
  tip.pszText = text;
  tip.cchTextMax = 1024;
  tip.iItem = item;
  tip.iSubItem = column;
  SendMessageW(GetParent(window), WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
  return Utf8FromWide(text);
}

bool PaintsPicture(TImage* image) {
  const RECT painted = PaintedPart(HandleOf(*image));
  return painted.right > painted.left && painted.bottom > painted.top;
}

std::string ShownText(TMemo* memo) {
  HWND window = HandleOf(*memo);
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), int(text.size())));
  // The edit control separates lines with a carriage return and a line feed; dropping the former
  // lets tests compare against plain "\n".
  std::erase(text, L'\r');
  return Utf8FromWide(text);
}

std::string SelectedText(TMemo* memo) {
  HWND window = HandleOf(*memo);
  DWORD start = 0, stop = 0;
  // The pointers receive full 32-bit positions, whereas the message's return value packs both into
  // 16 bits each.
  SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&stop));
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), int(text.size())));
  // The positions count carriage returns, so they are removed only after the cut: in "ab\r\ncd" a
  // selected "cd" is 4 to 6. The limit on `start` keeps substr from throwing.
  text = text.substr(std::min<std::size_t>(start, text.size()), stop - start);
  std::erase(text, L'\r');
  return Utf8FromWide(text);
}

bool ShowsLine(TMemo* memo, int line) {
  HWND window = HandleOf(*memo);
  if (line < 0 || line >= SendMessageW(window, EM_GETLINECOUNT, 0, 0)) return false;
  const auto first = SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0);
  RECT area{};
  SendMessageW(window, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
  TEXTMETRICW metrics{};
  HDC dc = GetDC(window);
  // The metrics describe the font selected into the device context, so the memo's own font goes in
  // first and the old one is put back before release.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  const int height = std::max<int>(1, metrics.tmHeight);
  return line >= first && (line - first + 1) * height <= area.bottom - area.top;
}

int RunTests(int argc, char** argv) {
  std::setlocale(LC_TIME, "C");
  // Lives until the tests have finished, since RunPending dispatches through the application. The
  // private settings are put in place before the first test runs.
  TApplication application;
  application.Initialize();
  ::testing::InitGoogleTest(&argc, argv);
  tamwick::testing::UsePrivateSettings();
  return RUN_ALL_TESTS();
}

}  // namespace tamwick::driver
