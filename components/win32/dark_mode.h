// The system's app mode on the Win32 backend. With the dark app mode (the user's
// AppsUseLightTheme is 0) and no high-contrast theme, the windows take dark title bars, the
// lists, trees and buttons the system's dark visual style where it has one, and what the program
// paints itself (backgrounds, texts on them, the gauge, bevels) a dark palette. With high
// contrast the system's own colours stay, whatever the app mode says.
#pragma once

#include "components/win32/native.h"

namespace tamwick::win32 {

// Whether the windows follow the dark app mode now.
bool Dark();
// Reads the user's app mode and high-contrast setting again; true when Dark() changed.
bool ReadAppMode();

// The colour of system colour `index` (COLOR_*) as the program paints it now, and a brush of it
// (kept for the program's life).
COLORREF Colour(int index);
HBRUSH ColourBrush(int index);

// Gives the form `window` and its controls the app mode's title bar, visual style and colours.
void FollowAppMode(HWND window);
// After a change of the app mode: every form of the program, painted again.
void AppModeChanged();

// The system calls that give a window its dark title bar and visual style; the tests put in
// their own to see them made (Wine has no dark visual style to show).
struct ThemeCalls {
  HRESULT (*setWindowAttribute)(HWND window, DWORD attribute, LPCVOID value, DWORD size);
  HRESULT (*setWindowTheme)(HWND window, LPCWSTR subAppName, LPCWSTR subIdList);
};
ThemeCalls& SystemThemeCalls();

}  // namespace tamwick::win32
