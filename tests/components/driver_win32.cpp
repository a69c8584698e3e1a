#include "components/win32/native.h"

#include <oleacc.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <clocale>
#include <thread>

#include "components/application.h"
#include "tests/components/driver.h"

namespace tamwick::driver {
namespace {

using win32::FormOf;
using win32::HandleOf;

UINT VirtualKey(Key key) {
  static constexpr std::pair<Key, UINT> kKeys[] = {
      {Key::kTab, VK_TAB},     {Key::kEnter, VK_RETURN}, {Key::kEscape, VK_ESCAPE},
      {Key::kSpace, VK_SPACE}, {Key::kLeft, VK_LEFT},    {Key::kRight, VK_RIGHT},
      {Key::kUp, VK_UP},       {Key::kDown, VK_DOWN},
  };
  for (const auto& [ours, vk] : kKeys)
    if (ours == key) return vk;
  return 0;
}

// Runs what is queued now, through the backend's own dispatch, so the forms' keyboard rules apply.
void RunPending() {
  if (Application != nullptr) Application->ProcessMessages();
}

// The visible window of this thread of window class `className` for which `accept` holds.
struct Search {
  const wchar_t* className;
  std::function<bool(HWND)> accept;
  HWND found = nullptr;
};

BOOL CALLBACK SearchWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (IsWindowVisible(window) && lstrcmpW(name, search->className) == 0 && search->accept(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindWindowOfThread(const wchar_t* className, std::function<bool(HWND)> accept) {
  Search search{className, std::move(accept)};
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
Watch* pending = nullptr;

void CALLBACK Look(HWND, UINT, UINT_PTR, DWORD) {
  if (pending == nullptr) return;
  HWND window = FindWindowOfThread(pending->className, pending->accept);
  if (window == nullptr) return;
  std::unique_ptr<Watch> watch(pending);
  pending = nullptr;
  KillTimer(nullptr, watch->timer);
  watch->found(window);
}

void WhenWindow(const wchar_t* className, std::function<bool(HWND)> accept,
                std::function<void(HWND)> found) {
  ASSERT_EQ(pending, nullptr) << "one window is awaited at a time";
  pending = new Watch{className, std::move(accept), std::move(found)};
  pending->timer = SetTimer(nullptr, 0, 10, Look);
}

}  // namespace

void ClickLater(TButton* button) {
  HWND window = HandleOf(*button);
  const LPARAM middle = MAKELPARAM(button->Width() / 2, button->Height() / 2);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, middle);
  PostMessageW(window, WM_LBUTTONUP, 0, middle);
}

void Click(TButton* button) {
  ClickLater(button);
  RunPending();
}

void Press(Key key, bool shift) {
  HWND focus = GetFocus();
  ASSERT_NE(focus, nullptr) << "no window has the keyboard focus";
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  PostMessageW(focus, WM_KEYDOWN, VirtualKey(key), 1);
  PostMessageW(focus, WM_KEYUP, VirtualKey(key), 0xC0000001);
  RunPending();
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

std::string Focused(const TForm& form) {
  const TControl* control = win32::ControlOf(form, GetFocus());
  return control != nullptr ? control->Name() : "";
}

void WhenModal(std::function<void(TForm&)> answer) {
  WhenWindow(
      win32::kFormClass, [](HWND window) { return FormOf(window)->InModalLoop(); },
      [answer = std::move(answer)](HWND window) { answer(*FormOf(window)); });
}

// A message box is a dialog whose text is the static control 0xFFFF.
void WhenMessageBox(std::string& text) {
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
  const SIZE_T bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  HGLOBAL drop = GlobalAlloc(GHND, bytes);
  ASSERT_NE(drop, nullptr);
  auto* header = static_cast<DROPFILES*>(GlobalLock(drop));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(header + 1));
  GlobalUnlock(drop);
  PostMessageW(HandleOf(form), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  RunPending();
}

std::string ShownText(TLabel& label) {
  wchar_t text[4096] = {};
  GetWindowTextW(HandleOf(label), text, 4096);
  return Utf8FromWide(text);
}

namespace {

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
        EnumChildWindows(dialog, TypeIntoEdits, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      });
}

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
  RunUntil([&form] { return form.Visible() && GetActiveWindow() == HandleOf(form); }, 2000);
  RunPending();
}

Bounds BoundsOf(TForm& form, const char* name) {
  const TControl* control = form.FindControl(name);
  if (control == nullptr) return {};
  return {control->Left(), control->Top(), control->Width(), control->Height()};
}

namespace {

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
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(HandleOf(form), MONITOR_DEFAULTTONEAREST), &monitor);
  return ToBounds(monitor.rcWork);
}

namespace {

std::string TakeText(BSTR text) {
  const std::string utf8 = text != nullptr ? Utf8FromWide(text) : "";
  SysFreeString(text);
  return utf8;
}

}  // namespace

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
    answer.role = std::to_string(role.lVal);
    for (const auto& [system, text] : kRoles)
      if (system == role.lVal) answer.role = text;
  }
  BSTR text = nullptr;
  if (SUCCEEDED(read->get_accName(self, &text))) answer.name = TakeText(text);
  text = nullptr;
  if (SUCCEEDED(read->get_accValue(self, &text))) answer.value = TakeText(text);
  read->Release();
  return answer;
}

void MoveTo(TForm& form, int left, int top) {
  SetWindowPos(HandleOf(form), nullptr, left, top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int RunTests(int argc, char** argv) {
  std::setlocale(LC_TIME, "C");
  TApplication application;
  application.Initialize();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace tamwick::driver
