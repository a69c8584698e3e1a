/*
 * Puts the portable button, memo, label and panel onto Win32 child windows. A layout row supplies
 * the window styles when a wrapper is constructed, and the factories at the end return the
 * wrappers as native interfaces. Texts arrive as UTF-8 and are widened on the way to the window,
 * while a click comes back through Notify to the portable button. The memo and the label also hold
 * state of their own: a font, and a caption that may wait for the next painting.
 */
#include "components/win32/native.h"

#include "components/application.h"
#include "components/controls.h"

namespace tamwick::win32 {
namespace {

// "&" is an ampersand in every caption here: buttons double it, labels show it with SS_NOPREFIX.
std::wstring Literal(const std::string& caption) {
  std::wstring text;
  // "R&D" becomes "R&&D", which the button draws as "R&D"; a single one would mark the next letter
  // as an access key.
  for (wchar_t c : WideFromUtf8(caption)) {
    text += c;
    if (c == L'&') text += L'&';
  }
  return text;
}

// ---- TButton

class Button : public Child<native::Button> {
 public:
  Button(TButton& button, const TControlRow& row)
      : Child(button, L"BUTTON",
              DWORD(WS_TABSTOP | (row.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)), 0, row),
        button_(button) {}

  void SetCaption(const std::string& caption) override {
    SetWindowTextW(handle_, Literal(caption).c_str());
  }
  void SetDefault(bool) override {}  // its style, from the row
  void Notify(int code) override {
    if (code == BN_CLICKED) button_.Click();
  }

 private:
  TButton& button_;
};

// ---- TMemo

DWORD MemoStyle(const TControlRow& row) {
  DWORD style = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
  if (row.ReadOnly) style |= ES_READONLY;
  if (row.ScrollBars == ssVertical || row.ScrollBars == ssBoth) style |= WS_VSCROLL;
  if (row.ScrollBars == ssBoth) style |= WS_HSCROLL;
  // A multi-line edit wraps at its edge unless it may scroll sideways, so this style is what turns
  // wrapping off.
  if (!row.WordWrap) style |= ES_AUTOHSCROLL;
  return style;
}

// The edit control breaks lines at CR LF only.
std::wstring WithCrLf(const std::string& text) {
  std::wstring wide;
  for (wchar_t c : WideFromUtf8(text)) {
    // Line ends are expected as LF alone, since a CR goes in whatever stands before: "a\nb"
    // becomes "a\r\nb".
    if (c == L'\n') wide += L'\r';
    wide += c;
  }
  return wide;
}

// A font whose characters are all one width, as tall as the message font.
HFONT MakeMonospaceFont() {
  LOGFONTW font{};
  GetObjectW(MessageFont(), sizeof font, &font);
  font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  // Zero lets the system pick the width that suits the height taken over from the message font.
  font.lfWidth = 0;
  lstrcpynW(font.lfFaceName, L"Consolas", LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

class Memo : public Child<native::Memo> {
 public:
  Memo(TMemo& memo, const TControlRow& row)
      : Child(memo, L"EDIT", MemoStyle(row), WS_EX_CLIENTEDGE, row) {
    SendMessageW(handle_, EM_SETLIMITTEXT, 0, 0);  // as much text as the system allows
    if (row.Monospace) {
      font_ = MakeMonospaceFont();
      // The window only borrows the font, so font_ keeps the handle for the destructor to delete.
      SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
  }
  ~Memo() override {
    // The window goes before the font it paints with.
    if (IsWindow(handle_)) DestroyWindow(handle_);
    handle_ = nullptr;
    if (font_ != nullptr) DeleteObject(font_);
  }

  void Clear() override { SetWindowTextW(handle_, L""); }
  void Append(const std::string& line, bool first) override {
    const int end = GetWindowTextLengthW(handle_);
    // An empty selection at the end makes EM_REPLACESEL insert there instead of overwriting; the
    // caret stays behind the new text.
    SendMessageW(handle_, EM_SETSEL, end, end);
    const std::wstring text = (first ? L"" : L"\r\n") + WideFromUtf8(line);
    SendMessageW(handle_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void SetText(const std::string& text) override {
    SetWindowTextW(handle_, WithCrLf(text).c_str());
  }
  // The caret and selection stay, and the view is scrolled back to the line it showed.
  void AppendText(const std::string& text, bool first) override {
    DWORD start = 0, stop = 0;
    SendMessageW(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&stop));
    const auto top = SendMessageW(handle_, EM_GETFIRSTVISIBLELINE, 0, 0);
    // Painting is held back so that the jump to the end and back does not flicker.
    SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
    const int end = GetWindowTextLengthW(handle_);
    SendMessageW(handle_, EM_SETSEL, end, end);
    const std::wstring added = (first ? L"" : L"\r\n") + WithCrLf(text);
    SendMessageW(handle_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    // The old positions still fit, because text was added only behind them.
    SendMessageW(handle_, EM_SETSEL, start, stop);
    const auto moved = SendMessageW(handle_, EM_GETFIRSTVISIBLELINE, 0, 0) - top;
    if (moved != 0) SendMessageW(handle_, EM_LINESCROLL, 0, -moved);
    SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(handle_, nullptr, TRUE);
  }

 private:
  HFONT font_ = nullptr;
};

// ---- TLabel

class Label : public Child<native::Label> {
 public:
  Label(TLabel& label, const TControlRow& row)
      : Child(label, L"STATIC", DWORD(SS_NOPREFIX | (row.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP)),
              0, row) {}

  // The window has the row's caption from its making.
  void SetCaption(const std::string& caption, bool autoSize, bool) override {
    const bool first = !loaded_;
    loaded_ = true;
    caption_ = caption;
    autoSize_ = autoSize;
    if (first) {
      FitText();
    } else if (Visible() && owner_.Form() != nullptr) {
      // Only the first change since the last showing asks for a callback; later ones just replace
      // caption_, which ShowCaption reads when it runs. Setting "1", "2" and "3" before the
      // painting puts only "3" into the window.
      if (!stale_) ShowWithNextPainting(owner_, [this] { ShowCaption(); });
      stale_ = true;
    } else {
      ShowCaption();
    }
  }

 private:
  void ShowCaption() {
    stale_ = false;
    SetWindowTextW(handle_, WideFromUtf8(caption_).c_str());
    FitText();
  }
  // With AutoSize the label is one line exactly as wide as its text in the message font.
  void FitText() {
    if (!autoSize_) return;
    const std::wstring text = WideFromUtf8(caption_);
    HDC dc = GetDC(handle_);
    // A fresh DC carries the system's default font, so measuring without this would give the wrong
    // width.
    HGDIOBJ old = SelectObject(dc, MessageFont());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(handle_, dc);
    SetWindowPos(handle_, nullptr, 0, 0, size.cx, metrics.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  std::string caption_;
  bool loaded_ = false;
  bool stale_ = false;
  bool autoSize_ = true;
};

// ---- TPanel

class Panel : public Child<native::Control> {
 public:
  Panel(TPanel& panel, const TControlRow& row)
      : Child(panel, kPanelClass, WS_CLIPCHILDREN, 0, row) {}
};

}  // namespace
}  // namespace tamwick::win32

namespace tamwick::native {

std::unique_ptr<Button> MakeButton(TButton& button, const TControlRow& row) {
  return std::make_unique<win32::Button>(button, row);
}

std::unique_ptr<Memo> MakeMemo(TMemo& memo, const TControlRow& row) {
  return std::make_unique<win32::Memo>(memo, row);
}

std::unique_ptr<Label> MakeLabel(TLabel& label, const TControlRow& row) {
  return std::make_unique<win32::Label>(label, row);
}

// A panel adds no operations of its own, so it goes out as a plain Control.
std::unique_ptr<Control> MakePanel(TPanel& panel, const TControlRow& row) {
  return std::make_unique<win32::Panel>(panel, row);
}

}  // namespace tamwick::native
