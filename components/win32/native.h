// What the Win32 backend's sources share: <windows.h> with the macros that would clash with the
// component names taken out, text conversion, the message font, the window classes, and the
// message pump that applies the forms' keyboard rules.
#pragma once

#include <windows.h>
#undef MessageBox

#include <string>
#include <vector>

#include "sysutils/wide_text.h"

namespace tamwick::win32 {

inline constexpr wchar_t kFormClass[] = L"TamwickForm";
inline constexpr wchar_t kPanelClass[] = L"TamwickPanel";
inline constexpr wchar_t kGaugeClass[] = L"TamwickGauge";
inline constexpr wchar_t kPostClass[] = L"TamwickPost";

// Registers the backend's window classes once.
void RegisterClasses();
// The system's message font (the font of message boxes), made once.
HFONT MessageFont();
// The height of a line of `font`.
int LineHeight(HFONT font);

// Puts the captions set since the last painting into their labels' windows.
void ShowStaleLabelsOfEveryForm();

// Dispatches one message, after the keyboard rules of the form it is meant for; captions set
// since the last message first.
void Dispatch(MSG& msg);

// Disables every enabled top-level window of the program but `keep` while it lives, and enables
// them again afterwards: what a modal window or a message box asks of the rest of the program.
class DisableOthers {
 public:
  explicit DisableOthers(HWND keep);
  ~DisableOthers();
  DisableOthers(const DisableOthers&) = delete;
  DisableOthers& operator=(const DisableOthers&) = delete;

 private:
  std::vector<HWND> disabled_;
};

}  // namespace tamwick::win32
