#include "components/controls.h"

#include <algorithm>

#include "components/application.h"
#include "components/native_hooks.h"

namespace tamwick {

// ---- TButton

std::unique_ptr<native::Control> TButton::MakeNative(const TControlRow& row) {
  return native::MakeButton(*this, row);
}

void TButton::Load(const TControlRow& row) {
  SetCaption(row.Caption);
  modalResult_ = row.ModalResult;
  default_ = row.Default;
  static_cast<native::Button&>(Native()).SetDefault(row.Default);
}

void TButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  static_cast<native::Button&>(Native()).SetCaption(caption);
}

void TButton::Click() {
  if (Enabled()) Pressed();
}

void TButton::Pressed() {
  // The form has its answer before OnClick runs, so the handler can read it there and still
  // replace it.
  if (modalResult_ != mrNone)
    if (TForm* form = Form()) form->SetModalResult(modalResult_);
  if (OnClick) {
    // Calling a copy keeps the running function alive even if the handler reassigns OnClick or
    // destroys this button.
    const TNotifyEvent handler = OnClick;
    HandleEvent([this, &handler] { handler(this); });
  }
}

bool PressEnter(const TForm& form, TControl* focused) {
  auto* button = dynamic_cast<TButton*>(focused);
  if (button == nullptr) button = dynamic_cast<TButton*>(form.DefaultControl());
  // A focused button that is disabled ends the search here; Enter does not pass on to the default
  // button.
  if (button == nullptr || !button->Enabled() || !button->Visible()) return false;
  button->Click();
  return true;
}

// ---- TMemo

std::unique_ptr<native::Control> TMemo::MakeNative(const TControlRow& row) {
  return native::MakeMemo(*this, row);
}

void TMemo::Load(const TControlRow& row) {
  wantReturns_ = row.WantReturns;
  lines_.Clear();
}

void TMemoLines::Clear() {
  lines_.clear();
  static_cast<native::Memo&>(memo_.Native()).Clear();
}

void TMemoLines::Add(const std::string& line) {
  // Append must come before push_back, as lines_.empty() tells it whether this is the first line.
  static_cast<native::Memo&>(memo_.Native()).Append(line, lines_.empty());
  lines_.push_back(line);
}

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // The rest after the last line feed is always a line: "a\n" gives "a" and "", and an empty text
  // gives one empty line.
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

int TMemo::ColumnsShown() const {
  return static_cast<const native::Memo&>(Native()).ColumnsShown();
}

void TMemo::SetText(const std::string& text) {
  // No text is no line, as after Clear: what is added next starts the first line.
  lines_.lines_ = text.empty() ? std::vector<std::string>{} : SplitLines(text);
  static_cast<native::Memo&>(Native()).SetText(text);
}

void TMemo::AppendText(const std::string& text) {
  // Must be read before the loop, which adds at least one line even for an empty text.
  const bool first = lines_.lines_.empty();
  for (std::string& line : SplitLines(text)) lines_.lines_.push_back(std::move(line));
  static_cast<native::Memo&>(Native()).AppendText(text, first);
}

namespace {

// The UTF-16 code units of the first `bytes` bytes of a UTF-8 line, as the native text counts.
int Utf16Units(const std::string& line, std::size_t bytes) {
  int units = 0;
  bytes = std::min(bytes, line.size());
  for (std::size_t i = 0; i < bytes; ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

void TMemo::Select(int fromLine, std::size_t fromColumn, int toLine, std::size_t toColumn) {
  const std::vector<std::string>& lines = lines_.lines_;
  if (lines.empty()) return;
  const int last = static_cast<int>(lines.size()) - 1;
  fromLine = std::clamp(fromLine, 0, last);
  toLine = std::clamp(toLine, fromLine, last);
  static_cast<native::Memo&>(Native()).Select(fromLine, Utf16Units(lines[fromLine], fromColumn),
                                              toLine, Utf16Units(lines[toLine], toColumn));
}

// ---- TLabel

std::unique_ptr<native::Control> TLabel::MakeNative(const TControlRow& row) {
  return native::MakeLabel(*this, row);
}

void TLabel::Load(const TControlRow& row) {
  wordWrap_ = row.WordWrap;
  autoSize_ = row.AutoSize;
  ellipsisPosition_ = row.EllipsisPosition;
  caption_ = row.Caption;
  static_cast<native::Label&>(Native()).SetCaption(caption_, autoSize_, wordWrap_);
}

void TLabel::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  static_cast<native::Label&>(Native()).SetCaption(caption_, autoSize_, wordWrap_);
}

// ---- TPanel

namespace {

// Draws a one-pixel bevel along the edge of `area` and returns the area inside it.
TRect DrawBevel(native::Canvas& canvas, const TRect& area, TBevelCut cut) {
  if (cut == bvNone) return area;
  const TColor shadow = canvas.Shadow(), light = canvas.Light();
  const TColor topLeft = cut == bvLowered ? shadow : light;
  const TColor bottomRight = cut == bvLowered ? light : shadow;
  canvas.Fill({area.Left, area.Top, area.Width, 1}, topLeft);
  canvas.Fill({area.Left, area.Top, 1, area.Height}, topLeft);
  // Drawn last, so this colour takes the top-right and bottom-left corner pixels.
  canvas.Fill({area.Left, area.Bottom() - 1, area.Width, 1}, bottomRight);
  canvas.Fill({area.Right() - 1, area.Top, 1, area.Height}, bottomRight);
  return {area.Left + 1, area.Top + 1, area.Width - 2, area.Height - 2};
}

}  // namespace

std::unique_ptr<native::Control> TPanel::MakeNative(const TControlRow& row) {
  return native::MakePanel(*this, row);
}

void TPanel::Load(const TControlRow& row) {
  bevelInner_ = row.BevelInner;
  bevelOuter_ = row.BevelOuter;
  Native().Invalidate();
}

TRect TPanel::ClientArea() const {
  // Must match what DrawBevel takes off: with both bevels, a 200 x 100 client area leaves {2, 2,
  // 196, 96}.
  const int border = (bevelOuter_ != bvNone ? 1 : 0) + (bevelInner_ != bvNone ? 1 : 0);
  return {border, border, ClientWidth() - 2 * border, ClientHeight() - 2 * border};
}

void TPanel::Paint(native::Canvas& canvas) const {
  const TRect inside = DrawBevel(canvas, {0, 0, ClientWidth(), ClientHeight()}, bevelOuter_);
  DrawBevel(canvas, inside, bevelInner_);
}

}  // namespace tamwick
