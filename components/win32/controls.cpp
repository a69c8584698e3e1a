#include "components/win32/native.h"

#include "components/application.h"
#include "components/controls.h"

namespace tamwick {

using namespace win32;

namespace {

std::string TextOf(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), int(text.size())));
  return Utf8FromWide(text);
}

// "&" is an ampersand in every caption here: buttons double it, labels show it with SS_NOPREFIX.
std::wstring Literal(const std::string& caption) {
  std::wstring text;
  for (wchar_t c : WideFromUtf8(caption)) {
    text += c;
    if (c == L'&') text += L'&';
  }
  return text;
}

}  // namespace

// ---- TButton

TControl::WindowKind TButton::Kind(const TControlSpec& row) const {
  return {L"BUTTON", DWORD(WS_TABSTOP | (row.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)), 0};
}

void TButton::Load(const TControlSpec& row) {
  SetCaption(row.Caption);
  modalResult_ = row.ModalResult;
  default_ = row.Default;
}

std::string TButton::Caption() const {
  std::string text = TextOf(Handle()), caption;
  for (std::size_t i = 0; i < text.size(); ++i) {
    caption += text[i];
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') ++i;
  }
  return caption;
}

void TButton::SetCaption(const std::string& caption) {
  SetWindowTextW(Handle(), Literal(caption).c_str());
}

void TButton::Notify(int code) {
  if (code == BN_CLICKED) Click();
}

void TButton::Click() {
  if (!Enabled()) return;
  if (modalResult_ != mrNone)
    if (TForm* form = Form()) form->SetModalResult(modalResult_);
  if (OnClick) {
    const TNotifyEvent handler = OnClick;
    HandleEvent([this, &handler] { handler(this); });
  }
}

// ---- TMemo

TControl::WindowKind TMemo::Kind(const TControlSpec& row) const {
  DWORD style = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
  if (row.ReadOnly) style |= ES_READONLY;
  if (row.ScrollBars == ssVertical) style |= WS_VSCROLL;
  if (!row.WordWrap) style |= ES_AUTOHSCROLL;
  return {L"EDIT", style, WS_EX_CLIENTEDGE};
}

void TMemo::Load(const TControlSpec& row) {
  wantReturns_ = row.WantReturns;
  SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);  // as much text as the system allows
  lines_.Clear();
}

std::string TMemo::Text() const {
  return TextOf(Handle());
}

void TMemoLines::Clear() {
  lines_.clear();
  SetWindowTextW(memo_.Handle(), L"");
}

// Appended at the end, which scrolls the memo there.
void TMemoLines::Add(const std::string& line) {
  HWND edit = memo_.Handle();
  const int end = GetWindowTextLengthW(edit);
  SendMessageW(edit, EM_SETSEL, end, end);
  const std::wstring text = (lines_.empty() ? L"" : L"\r\n") + WideFromUtf8(line);
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  lines_.push_back(line);
}

// ---- TLabel

TControl::WindowKind TLabel::Kind(const TControlSpec& row) const {
  return {L"STATIC", DWORD(SS_NOPREFIX | (row.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP)), 0};
}

void TLabel::Load(const TControlSpec& row) {
  wordWrap_ = row.WordWrap;
  autoSize_ = row.AutoSize;
  caption_ = row.Caption;
  FitText();
}

void TLabel::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  if (Visible() && Form() != nullptr) {
    if (!stale_) Form()->NoteStaleLabel(this);
    stale_ = true;
  } else {
    ShowCaption();
  }
}

void TLabel::ShowCaption() {
  stale_ = false;
  SetWindowTextW(Handle(), WideFromUtf8(caption_).c_str());
  FitText();
}

// With AutoSize the label is one line exactly as wide as its text in the message font.
void TLabel::FitText() {
  if (!autoSize_) return;
  const std::wstring text = WideFromUtf8(caption_);
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, MessageFont());
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  SetWindowPos(Handle(), nullptr, 0, 0, size.cx, metrics.tmHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- TPanel

TControl::WindowKind TPanel::Kind(const TControlSpec&) const {
  return {kPanelClass, WS_CLIPCHILDREN, 0};
}

void TPanel::Load(const TControlSpec& row) {
  bevelInner_ = row.BevelInner;
  bevelOuter_ = row.BevelOuter;
  InvalidateRect(Handle(), nullptr, TRUE);
}

void TPanel::ClientArea(int& left, int& top, int& width, int& height) const {
  RECT r{};
  GetClientRect(Handle(), &r);
  const int border = (bevelOuter_ != bvNone ? 1 : 0) + (bevelInner_ != bvNone ? 1 : 0);
  left = top = border;
  width = r.right - 2 * border;
  height = r.bottom - 2 * border;
}

namespace {

// Draws a one-pixel bevel along the edge of `area` and returns the area inside it.
RECT DrawBevel(HDC dc, RECT area, TBevelCut cut) {
  if (cut == bvNone) return area;
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF topLeft = cut == bvLowered ? shadow : light;
  const COLORREF bottomRight = cut == bvLowered ? light : shadow;
  auto line = [dc](int x, int y, int w, int h, COLORREF color) {
    SetBkColor(dc, color);
    const RECT r{x, y, x + w, y + h};
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  };
  const int w = area.right - area.left, h = area.bottom - area.top;
  line(area.left, area.top, w, 1, topLeft);
  line(area.left, area.top, 1, h, topLeft);
  line(area.left, area.bottom - 1, w, 1, bottomRight);
  line(area.right - 1, area.top, 1, h, bottomRight);
  return RECT{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
}

}  // namespace

void TPanel::Paint(void* dc) const {
  RECT r{};
  GetClientRect(Handle(), &r);
  const RECT inside = DrawBevel(static_cast<HDC>(dc), r, bevelOuter_);
  DrawBevel(static_cast<HDC>(dc), inside, bevelInner_);
}

}  // namespace tamwick
