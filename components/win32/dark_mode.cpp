/*
 * Decides whether the program looks dark and carries that look to its windows. The answer is read
 * from the registry and the high-contrast setting, then cached in two flags that Dark, Colour and
 * ColourBrush rely on. A change is handled in two steps: ReadAppMode refreshes the flags, then
 * AppModeChanged walks the thread's forms and, through FollowAppMode, their controls. The theme
 * calls go through a replaceable table and are looked up at run time, so a system without them
 * just stays light there.
 */
#include "components/win32/dark_mode.h"

#include <commctrl.h>

#include <map>

namespace tamwick::win32 {
namespace {

// The title bar's dark mode: 20 since Windows 10 20H1, 19 on the builds before.
constexpr DWORD kImmersiveDarkMode = 20;
constexpr DWORD kImmersiveDarkModeBefore20H1 = 19;
constexpr wchar_t kPersonalize[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

bool dark = false;
// False until ReadAppMode has run once; until then the value of dark means nothing.
bool read = false;

template <class Function>
Function Loaded(const wchar_t* library, const char* name) {
  // The library is not freed, so that the returned pointer stays usable. A missing library or
  // function gives null.
  HMODULE module = LoadLibraryW(library);
  return module != nullptr
             ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
             : nullptr;
}

HRESULT SetAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  using Function = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  // Looked up once, on the first call. Without the function the caller gets a failure code and not
  // a crash.
  static const auto function = Loaded<Function>(L"dwmapi.dll", "DwmSetWindowAttribute");
  return function != nullptr ? function(window, attribute, value, size) : E_NOTIMPL;
}

HRESULT SetTheme(HWND window, LPCWSTR subAppName, LPCWSTR subIdList) {
  using Function = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  static const auto function = Loaded<Function>(L"uxtheme.dll", "SetWindowTheme");
  return function != nullptr ? function(window, subAppName, subIdList) : E_NOTIMPL;
}

bool AppsUseDarkTheme() {
  // Starts as light, and a missing or unreadable value also counts as light.
  DWORD light = 1, size = sizeof light;
  if (RegGetValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                   &light, &size) != ERROR_SUCCESS)
    return false;
  return light == 0;
}

bool HighContrast() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof contrast;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// Near the system's own dark windows: a dark grey face, a darker field, light text.
bool DarkColour(int index, COLORREF& colour) {
  switch (index) {
    case COLOR_BTNFACE:
      colour = RGB(32, 32, 32);
      return true;
    case COLOR_WINDOW:
      colour = RGB(25, 25, 25);
      return true;
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_HIGHLIGHTTEXT:
      colour = RGB(240, 240, 240);
      return true;
    case COLOR_GRAYTEXT:
      colour = RGB(128, 128, 128);
      return true;
    case COLOR_BTNSHADOW:
      colour = RGB(12, 12, 12);
      return true;
    case COLOR_BTNHIGHLIGHT:
      colour = RGB(80, 80, 80);
      return true;
    default:
      // The colour is left untouched, and Colour falls back on the system's own.
      return false;
  }
}

bool ClassIs(HWND window, const wchar_t* name) {
  wchar_t found[64] = {};
  // Window class names ignore case, so "BUTTON" has to match "Button".
  return GetClassNameW(window, found, 64) != 0 && lstrcmpiW(found, name) == 0;
}

void FollowInControl(HWND control) {
  const bool list = ClassIs(control, WC_LISTVIEWW), tree = ClassIs(control, WC_TREEVIEWW);
  if (list || tree || ClassIs(control, L"BUTTON") || ClassIs(control, L"EDIT")) {
    // Light again: the visual style the control was made with.
    SystemThemeCalls().setWindowTheme(control, Dark() ? L"DarkMode_Explorer" : nullptr, nullptr);
  }
  const COLORREF field = Colour(COLOR_WINDOW), text = Colour(COLOR_WINDOWTEXT);
  if (list) {
    ListView_SetBkColor(control, field);
    ListView_SetTextBkColor(control, field);
    ListView_SetTextColor(control, text);
  } else if (tree) {
    // A tree takes -1 as "use the system colour" again. The list above gets a real colour in both
    // modes, as Colour gives the system's own when light.
    TreeView_SetBkColor(control, Dark() ? field : COLORREF(-1));
    TreeView_SetTextColor(control, Dark() ? text : COLORREF(-1));
  }
  InvalidateRect(control, nullptr, TRUE);
}

BOOL CALLBACK FollowInChild(HWND child, LPARAM) {
  // EnumChildWindows also reaches the children of children, so no recursion is needed here.
  FollowInControl(child);
  return TRUE;
}

BOOL CALLBACK FollowInForm(HWND window, LPARAM) {
  // Other top-level windows of the thread, such as tool tips, are passed over.
  if (ClassIs(window, kFormClass)) FollowAppMode(window);
  return TRUE;
}

}  // namespace

ThemeCalls& SystemThemeCalls() {
  static ThemeCalls calls{SetAttribute, SetTheme};
  return calls;
}

bool Dark() {
  if (!read) ReadAppMode();
  return dark;
}

bool ReadAppMode() {
  const bool was = dark, first = !read;
  dark = AppsUseDarkTheme() && !HighContrast();
  read = true;
  // At the first read dark counts as a change and light does not. Later, dark to dark gives false
  // and dark to light true.
  return first ? dark : dark != was;
}

COLORREF Colour(int index) {
  COLORREF colour = 0;
  if (Dark() && DarkColour(index, colour)) return colour;
  return GetSysColor(index);
}

HBRUSH ColourBrush(int index) {
  // The system owns these brushes, and the dark ones are shared, so a caller must delete neither.
  if (!Dark()) return GetSysColorBrush(index);
  static std::map<COLORREF, HBRUSH> brushes;
  const COLORREF colour = Colour(index);
  // Keyed by colour and not by index: COLOR_WINDOWTEXT and COLOR_BTNTEXT are the same dark colour
  // and share one brush. A new entry starts as null and is filled just below.
  HBRUSH& brush = brushes[colour];
  if (brush == nullptr) brush = CreateSolidBrush(colour);
  return brush;
}

void FollowAppMode(HWND window) {
  const BOOL on = Dark() ? TRUE : FALSE;
  // Builds that do not know attribute 20 refuse it, and only then is 19 tried.
  if (FAILED(SystemThemeCalls().setWindowAttribute(window, kImmersiveDarkMode, &on, sizeof on)))
    SystemThemeCalls().setWindowAttribute(window, kImmersiveDarkModeBefore20H1, &on, sizeof on);
  EnumChildWindows(window, FollowInChild, 0);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void AppModeChanged() {
  // Reaches only windows of the calling thread, so it must run on the forms' thread, and after
  // ReadAppMode, as it does not read the setting itself.
  EnumThreadWindows(GetCurrentThreadId(), FollowInForm, 0);
}

}  // namespace tamwick::win32
