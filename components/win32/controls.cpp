/*
 * Puts Win32 child windows behind the portable button, memo, label and panel: the factories at the
 * end turn a control and its layout row into a window wrapper that the caller owns. Calls go down
 * from the control as UTF-8 and reach the window as UTF-16; a press comes back up through Notify.
 * The memo keeps its text only in the edit control, whereas the label holds its caption itself,
 * since the window may show a shortened or older one. Label, its subclass procedure and the
 * accessible object work together so that screen readers get the caption held there.
 */
#include "components/win32/native.h"

#include <commctrl.h>
#include <algorithm>

#include <algorithm>

#include "components/application.h"
#include "components/controls.h"
#include "components/win32/accessible.h"

namespace tamwick::win32 {
namespace {

// "&" is an ampersand in every caption here: buttons double it, labels show it with SS_NOPREFIX.
std::wstring Literal(const std::string& caption) {
  // "Save & Exit" becomes "Save && Exit", which the button draws as a single ampersand instead of
  // underlining the next character.
  std::wstring text;
  for (wchar_t c : WideFromUtf8(caption)) {
    text += c;
    if (c == L'&') text += L'&';
  }
  return text;
}

// ---- TButton

class Button : public Child<native::Button> {
 public:
  // The push-button kind is fixed here from the row, and the reference to the TButton is kept, so
  // the control must outlive this wrapper.
  Button(TButton& button, const TControlRow& row)
      : Child(button, L"BUTTON",
              DWORD(WS_TABSTOP | (row.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)), 0, row),
        button_(button) {}

  void SetCaption(const std::string& caption) override {
    SetWindowTextW(handle_, Literal(caption).c_str());
  }
  void SetDefault(bool) override {}  // its style, from the row
  // A press with the mouse or Space arrives as BN_CLICKED and takes the same route as a press from
  // code, through TButton::Click.
  void Notify(int code) override {
    if (code == BN_CLICKED) button_.Click();
  }

 private:
  TButton& button_;
};

// ---- TMemo

DWORD MemoStyle(const TControlRow& row) {
  // ES_NOHIDESEL keeps the selection visible while another control has the focus.
  DWORD style = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
  if (row.ReadOnly) style |= ES_READONLY;
  if (row.ScrollBars == ssVertical || row.ScrollBars == ssBoth) style |= WS_VSCROLL;
  if (row.ScrollBars == ssBoth) style |= WS_HSCROLL;
  // A multi-line edit wraps its lines unless it has ES_AUTOHSCROLL, so word wrap is had by leaving
  // that style out.
  if (!row.WordWrap) style |= ES_AUTOHSCROLL;
  return style;
}

// The edit control breaks lines at CR LF only.
std::wstring WithCrLf(const std::string& text) {
  // Expects lines ended by LF alone, because a CR goes in front of each LF whatever stands before
  // it: "a\nb" becomes "a\r\nb".
  std::wstring wide;
  for (wchar_t c : WideFromUtf8(text)) {
    if (c == L'\n') wide += L'\r';
    wide += c;
  }
  return wide;
}

// A font whose characters are all one width, as tall as the message font.
HFONT MakeMonospaceFont() {
  LOGFONTW font{};
  GetObjectW(MessageFont(), sizeof font, &font);
  // Pitch and family guide the system to a substitute of one character width where the named face
  // is not installed.
  font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  // Zero lets the system pick the width that suits the height, instead of keeping the message
  // font's own width.
  font.lfWidth = 0;
  lstrcpynW(font.lfFaceName, L"Consolas", LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

class Memo : public Child<native::Memo> {
 public:
  Memo(TMemo& memo, const TControlRow& row)
      : Child(memo, L"EDIT", MemoStyle(row), WS_EX_CLIENTEDGE, row) {
    SendMessageW(handle_, EM_SETLIMITTEXT, 0, 0);  // as much text as the system allows
    SetWindowSubclass(handle_, SelectAllOnCtrlA, 0, 0);
    if (row.Monospace) {
      // WM_SETFONT does not hand the font over: the memo still owns it and has to delete it in the
      // destructor.
      font_ = MakeMonospaceFont();
      SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
  }
  ~Memo() override {
    RemoveWindowSubclass(handle_, SelectAllOnCtrlA, 0);
    // The window goes before the font it paints with.
    if (IsWindow(handle_)) DestroyWindow(handle_);
    // Cleared so that nothing later in the destruction uses the window that is already gone.
    handle_ = nullptr;
    if (font_ != nullptr) DeleteObject(font_);
  }

  void Clear() override { SetWindowTextW(handle_, L""); }
  void Append(const std::string& line, bool first) override {
    const int end = GetWindowTextLengthW(handle_);
    // An empty selection at the very end makes EM_REPLACESEL insert there instead of overwriting.
    // The caret stays behind the new line, unlike in AppendText.
    SendMessageW(handle_, EM_SETSEL, end, end);
    const std::wstring text = (first ? L"" : L"\r\n") + WideFromUtf8(line);
    SendMessageW(handle_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void SetText(const std::string& text) override {
    SetWindowTextW(handle_, WithCrLf(text).c_str());
  }
  // Counts whole average characters between the margins, scroll bar excluded: a client width of
  // 660 with margins of 4 and 4 and characters of 8 gives 652 / 8 = 81. In a proportional font
  // this is only an estimate.
  int ColumnsShown() const override {
    RECT client{};
    GetClientRect(handle_, &client);
    const auto margins = SendMessageW(handle_, EM_GETMARGINS, 0, 0);
    HDC dc = GetDC(handle_);
    // A fresh device context has the system font selected, so the memo's own font must go in
    // before measuring, and the old one back before the release.
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(handle_, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(handle_, dc);
    const int width = client.right - LOWORD(margins) - HIWORD(margins);
    // The floor of 1 avoids a division by zero if the metrics could not be read and stayed zero.
    return width / std::max<int>(1, metrics.tmAveCharWidth);
  }
  // The caret is put at the selection's start, so that scrolling to it shows where it begins.
  void Select(int fromLine, int fromColumn, int toLine, int toColumn) override {
    // Turns a line and column into a character position, with the column held to the line's end:
    // column 80 of a line that starts at 100 and has 30 characters gives 130. Lines are counted as
    // displayed, so a wrapped line counts as several. EM_LINELENGTH wants a character position,
    // not a line number, hence the lookup of the start first.
    const auto at = [this](int line, int column) {
      const auto start = SendMessageW(handle_, EM_LINEINDEX, line, 0);
      const auto length = SendMessageW(handle_, EM_LINELENGTH, start, 0);
      return start + std::min<LRESULT>(column, length);
    };
    // EM_SETSEL takes the fixed end first and the caret's end second, which is why the "to"
    // position is passed before the "from" position.
    SendMessageW(handle_, EM_SETSEL, at(toLine, toColumn), at(fromLine, fromColumn));
    SendMessageW(handle_, EM_SCROLLCARET, 0, 0);
  }
  // The caret and selection stay, and the view is scrolled back to the line it showed.
  void AppendText(const std::string& text, bool first) override {
    DWORD start = 0, stop = 0;
    // These positions remain right after the insertion, because text is added only behind them.
    SendMessageW(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&stop));
    const auto top = SendMessageW(handle_, EM_GETFIRSTVISIBLELINE, 0, 0);
    // Painting is off while the selection jumps to the end and back, so the user does not see the
    // view move.
    SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
    const int end = GetWindowTextLengthW(handle_);
    SendMessageW(handle_, EM_SETSEL, end, end);
    const std::wstring added = (first ? L"" : L"\r\n") + WithCrLf(text);
    SendMessageW(handle_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    SendMessageW(handle_, EM_SETSEL, start, stop);
    const auto moved = SendMessageW(handle_, EM_GETFIRSTVISIBLELINE, 0, 0) - top;
    if (moved != 0) SendMessageW(handle_, EM_LINESCROLL, 0, -moved);
    SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
    // Turning redraw on again does not paint what changed meanwhile, so the whole memo is marked
    // for painting.
    InvalidateRect(handle_, nullptr, TRUE);
  }

 private:
  // Owned by the memo; null unless the row asks for a monospace font.
  HFONT font_ = nullptr;
};

// ---- TLabel

// A label that shortens its caption: screen readers read the whole caption as its name and
// description, not the shortened window text.
class WholeCaptionAccessible;

// Only a label with path ellipsis gets the subclass and the tool tip; any other shows its caption
// unshortened and leaves toolTip_ null.
class Label : public Child<native::Label> {
 public:
  Label(TLabel& label, const TControlRow& row)
      : Child(label, L"STATIC", LabelStyle(row), 0, row),
        pathEllipsis_(row.EllipsisPosition == epPathEllipsis) {
    if (pathEllipsis_) {
      SetWindowSubclass(handle_, AnswerAccessibility, 0, 0);
      MakeToolTip();
    }
  }
  ~Label() override {
    if (pathEllipsis_) RemoveWindowSubclass(handle_, AnswerAccessibility, 0);
    if (toolTip_ != nullptr) DestroyWindow(toolTip_);
  }

  // The window has the row's caption from its making.
  void SetCaption(const std::string& caption, bool autoSize, bool) override {
    // The first caption goes to the window at once; later ones wait for a painting if the label is
    // visible and on a form.
    const bool first = !loaded_;
    loaded_ = true;
    caption_ = caption;
    autoSize_ = autoSize;
    if (first) {
      ShowCaption();
    } else if (Visible() && owner_.Form() != nullptr) {
      // The label asks for that painting, which also comes when nothing else changes.
      if (!stale_) {
        // Asked for once per painting: while stale_ holds, further calls only replace caption_. A
        // thousand captions between two paintings thus cost one ShowCaption, which shows the last
        // of them.
        ShowWithNextPainting(owner_, [this] { ShowCaption(); });
        InvalidateRect(handle_, nullptr, FALSE);
      }
      stale_ = true;
    } else {
      ShowCaption();
    }
  }
  void SetBounds(const TRect& r) override {
    // Compared before the base call applies the new bounds. Any change of width counts, narrower
    // too, since the path must be shortened afresh. A stale label is skipped because its pending
    // ShowCaption will do that.
    const bool wider = r.Width != Bounds().Width;
    Child::SetBounds(r);
    if (pathEllipsis_ && wider && !stale_) SetWindowTextW(handle_, Shown().c_str());
  }

  const std::string& Caption() const { return caption_; }

 private:
  static DWORD LabelStyle(const TControlRow& row) {
    DWORD style = SS_NOPREFIX | (row.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
    if (row.EllipsisPosition == epPathEllipsis) style |= SS_NOTIFY;  // the tool tip needs the mouse
    return style;
  }
  static LRESULT CALLBACK AnswerAccessibility(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam, UINT_PTR, DWORD_PTR);

  void ShowCaption() {
    // Reset so that the next SetCaption asks for a painting again.
    stale_ = false;
    FitText();
    SetWindowTextW(handle_, Shown().c_str());
    if (toolTip_ != nullptr) {
      const std::wstring whole = WideFromUtf8(caption_);
      TOOLINFOW tool = Tool();
      // The structure has no const text pointer; the cast is only for its type, and the string
      // lives until SendMessageW returns.
      tool.lpszText = const_cast<wchar_t*>(whole.c_str());
      SendMessageW(toolTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
  // What the label shows: its caption, shortened to its width when it asks for that.
  std::wstring Shown() const {
    if (!pathEllipsis_) return WideFromUtf8(caption_);
    HDC dc = GetDC(handle_);
    HGDIOBJ old = SelectObject(dc, MessageFont());
    // ElidePath gets the measuring as a function, so it can try shorter forms of the path and
    // compare their width in pixels with the label's.
    const std::string shown = ElidePath(caption_, Bounds().Width, [dc](const std::string& part) {
      const std::wstring text = WideFromUtf8(part);
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
      return int(size.cx);
    });
    SelectObject(dc, old);
    ReleaseDC(handle_, dc);
    return WideFromUtf8(shown);
  }
  // With AutoSize the label is one line exactly as wide as its text in the message font.
  void FitText() {
    if (!autoSize_) return;
    const std::wstring text = WideFromUtf8(caption_);
    HDC dc = GetDC(handle_);
    HGDIOBJ old = SelectObject(dc, MessageFont());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(handle_, dc);
    // The height comes from the font and not from the text, so an empty caption gives a width of 0
    // but keeps the height of a line.
    SetWindowPos(handle_, nullptr, 0, 0, size.cx, metrics.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The parent and the label's window together identify the tool, so adding, updating and reading
  // the tip must all start from this same description. TTF_SUBCLASS lets the tool tip watch the
  // label's mouse messages itself.
  TOOLINFOW Tool() const {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(handle_);
    tool.uId = reinterpret_cast<UINT_PTR>(handle_);
    return tool;
  }
  void MakeToolTip() {
    toolTip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        GetAncestor(handle_, GA_ROOT), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (toolTip_ == nullptr) return;
    TOOLINFOW tool = Tool();
    // The tip starts out empty; ShowCaption fills it with the first caption.
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // Setting a maximum width also allows a tip of several lines; a caption wider than 4096 pixels
    // is wrapped.
    SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, 4096);
  }

 public:
  // The whole caption in the tool tip; empty without one.
  std::string ToolTipText() const {
    if (toolTip_ == nullptr) return {};
    std::wstring text(4096, L'\0');
    TOOLINFOW tool = Tool();
    tool.lpszText = text.data();
    SendMessageW(toolTip_, TTM_GETTEXTW, WPARAM(text.size()), reinterpret_cast<LPARAM>(&tool));
    // Cuts the buffer at the terminating zero; otherwise the unused rest of the 4096 characters
    // would be converted too.
    text.resize(lstrlenW(text.c_str()));
    return Utf8FromWide(text);
  }

 private:
  std::string caption_;
  bool loaded_ = false;
  // True from a caption that waits for painting until ShowCaption. Meanwhile the window text lags
  // behind caption_, while Caption() and so the screen reader already have the new one.
  bool stale_ = false;
  bool autoSize_ = true;
  const bool pathEllipsis_;
  HWND toolTip_ = nullptr;
};

// Replaces name and description only for the label itself; for a child element, or when no Label
// is found, the standard object answers.
class WholeCaptionAccessible final : public SystemAccessible {
 public:
  using SystemAccessible::SystemAccessible;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    const Label* label = Found<Label>();
    if (!IsSelf(child) || label == nullptr) return standard_->get_accName(child, name);
    return AccessibleText(WideFromUtf8(label->Caption()), name);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    const Label* label = Found<Label>();
    if (!IsSelf(child) || label == nullptr) return standard_->get_accDescription(child, text);
    return AccessibleText(WideFromUtf8(label->Caption()), text);
  }
};

LRESULT CALLBACK Label::AnswerAccessibility(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR) {
  // OBJID_CLIENT is a negative 32-bit number, so lParam is cut to LONG before comparing. Other
  // object requests, and a zero answer, go on to the default handling.
  if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT)
    if (const LRESULT answer = SystemAccessible::Answer<WholeCaptionAccessible>(window, wParam))
      return answer;
  return DefSubclassProc(window, message, wParam, lParam);
}

// ---- TPanel

class Panel : public Child<native::Control> {
 public:
  // WS_CLIPCHILDREN keeps the panel's own painting off the controls placed on it.
  Panel(TPanel& panel, const TControlRow& row)
      : Child(panel, kPanelClass, WS_CLIPCHILDREN, 0, row) {}
};

}  // namespace

// Works only for labels of this backend: the cast to a reference throws std::bad_cast for any
// other native object.
std::string ToolTipText(const TLabel& label) {
  return dynamic_cast<const Label&>(label.Native()).ToolTipText();
}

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

std::unique_ptr<Control> MakePanel(TPanel& panel, const TControlRow& row) {
  return std::make_unique<win32::Panel>(panel, row);
}

}  // namespace tamwick::native
