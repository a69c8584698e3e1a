// What the Win32 backend's sources share: <windows.h> with the macros that would clash with the
// component names taken out, text conversion, the message font, the window classes, the native
// side of a control (a window of ours, found again from its handle) and the message pump that
// applies the forms' keyboard rules. The backend's own tests reach the windows through it too.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef MessageBox

#include <functional>
#include <string>
#include <vector>

#include "components/form.h"
#include "components/native_hooks.h"
#include "sysutils/wide_text.h"

namespace tamwick::win32 {

inline constexpr wchar_t kFormClass[] = L"TamwickForm";
inline constexpr wchar_t kPanelClass[] = L"TamwickPanel";
inline constexpr wchar_t kGaugeClass[] = L"TamwickGauge";
inline constexpr wchar_t kPostClass[] = L"TamwickPost";
inline constexpr wchar_t kImageClass[] = L"TamwickImage";

// Registers the backend's window classes once.
void RegisterClasses();
// The system's message font (the font of message boxes), made once.
HFONT MessageFont();
// The program's icon, or null.
HICON ProgramIcon();

// The window procedure of every form, and the keyboard rules of the form whose window is
// `window` for a key pressed in it (Tab, arrows, Enter, Escape); true when the key was taken.
LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool KeyDown(HWND window, unsigned key);
// Runs `show` with the next painting of `control`'s form (Repaint, or messages running), and
// puts in what waits of every form.
void ShowWithNextPainting(const TControl& control, std::function<void()> show);
void ShowStaleLabelsOfEveryForm();

// A subclass of an edit control in which Ctrl+A (the character 1) selects the whole text, as in
// the system's newer edit boxes.
LRESULT CALLBACK SelectAllOnCtrlA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR);

// Dispatches one message, after the keyboard rules of the form it is meant for; captions set
// since the last message first.
void Dispatch(MSG& msg);
// A quit message was taken out of the queue by a nested loop: the request counts, and the outer
// loop ends once the running handler returns.
void QuitReceived();

// The window of a component: what every native control of this backend is. The window's
// GWLP_USERDATA leads back to it.
class Native {
 public:
  explicit Native(TControl& owner) : owner_(owner) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  virtual ~Native();

  HWND Handle() const { return handle_; }
  TControl& Owner() const { return owner_; }
  // A notification that the window sent its parent (WM_COMMAND's code).
  virtual void Notify(int) {}
  // A WM_NOTIFY that the window sent its parent; the answer to it.
  virtual LRESULT Notified(NMHDR*) { return 0; }
  // The user asks for a menu at `at` on the screen (null: from the keyboard, where the focus is);
  // false when the window has none.
  virtual bool MenuAsked(const POINT*) { return false; }

 protected:
  TControl& owner_;
  HWND handle_ = nullptr;
};

// A child window of a form or panel as the native control of `owner`, interface I: made from
// its table row with the window class, styles and extended styles of its kind.
class ChildBase : public Native {
 public:
  ChildBase(TControl& owner, const wchar_t* className, DWORD style, DWORD exStyle,
            const TControlRow& row);
  ~ChildBase() override;

  TRect ChildBounds() const;
  int ChildClientWidth() const;
  int ChildClientHeight() const;
};

template <class I>
class Child : public ChildBase, public I {
 public:
  using ChildBase::ChildBase;

  TRect Bounds() const override { return ChildBounds(); }
  void SetBounds(const TRect& r) override {
    MoveWindow(handle_, r.Left, r.Top, r.Width, r.Height, TRUE);
  }
  int ClientWidth() const override { return ChildClientWidth(); }
  int ClientHeight() const override { return ChildClientHeight(); }
  bool Visible() const override { return IsWindowVisible(handle_) != FALSE; }
  bool Enabled() const override { return IsWindowEnabled(handle_) != FALSE; }
  void SetEnabled(bool enabled) override { EnableWindow(handle_, enabled ? TRUE : FALSE); }
  void SetVisible(bool visible) override { ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE); }
  void SetFocus() override { ::SetFocus(handle_); }
  bool HasFocus() const override {
    HWND focus = GetFocus();
    return focus != nullptr && (focus == handle_ || IsChild(handle_, focus));
  }
  // The system's controls are named by their text; a window of our own class answers itself.
  void SetAccessibleName(const std::string& name) override { accessibleName_ = name; }
  void Invalidate() override { InvalidateRect(handle_, nullptr, TRUE); }

  const std::string& AccessibleName() const { return accessibleName_; }

 private:
  std::string accessibleName_;
};

// The tool tip of a label that shortens its caption: the whole caption; else empty.
std::string ToolTipText(const TLabel& label);

// The window of `control` (a form's own, or one of its controls').
HWND HandleOf(const TControl& control);
// The form whose window `window` is, or null.
TForm* FormOf(HWND window);
// The control of `form` whose window is `window`, or null.
TControl* ControlOf(const TForm& form, HWND window);

// Paints on a device context in the message font; the bevels in the system's 3-D colours.
class Canvas final : public native::Canvas {
 public:
  explicit Canvas(HDC dc) : dc_(dc) {}
  void Fill(const TRect& area, TColor color) override;
  void CentredText(const std::string& text, const TRect& box, const TRect& clip,
                   TColor color) override;
  TColor Shadow() const override;
  TColor Light() const override;

 private:
  HDC dc_;
};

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

// While it lives, every dialog of the system's (a file or folder dialog) that this thread opens is
// fitted into the available area of its screen as it comes up, shrunk if it must be.
class FitSystemDialogs {
 public:
  FitSystemDialogs();
  ~FitSystemDialogs();
  FitSystemDialogs(const FitSystemDialogs&) = delete;
  FitSystemDialogs& operator=(const FitSystemDialogs&) = delete;

 private:
  HHOOK hook_;
};

}  // namespace tamwick::win32
