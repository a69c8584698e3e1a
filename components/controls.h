// The controls a form's layout table can hold: TButton, TMemo (with its TStrings lines), TLabel
// and TPanel. Texts are UTF-8 std::string. Each reads its settings from its table row (Load); the
// setters are for changes while the program runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

namespace native {
class Canvas;
}  // namespace native

class TButton : public TControl {
 public:
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);  // shown literally, no accelerator keys
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }
  bool Default() const { return default_; }

  // Runs on every press (mouse, Enter or Space while focused, the form's default-button Enter,
  // Click). Exceptions from it go to the application's exception box.
  TNotifyEvent OnClick;

  // Presses the button from code: a non-zero ModalResult becomes the form's answer, then OnClick
  // runs. Nothing happens while the button is disabled.
  void Click();
  // The native button was pressed; the same as Click for an enabled button.
  void Pressed();

  bool TabStop() const override { return true; }

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;
  void Load(const TControlRow& row) override;

 private:
  std::string caption_;
  int modalResult_ = mrNone;
  bool default_ = false;
};

// Enter pressed without modifiers in `form` while `focused` has the focus: presses the focused
// button, else the form's default one, when it is enabled and shown. True when one was pressed.
bool PressEnter(const TForm& form, TControl* focused);

class TMemo;

// The lines of a TMemo, kept beside the text the memo shows.
class TMemoLines : public TStrings {
 public:
  explicit TMemoLines(TMemo& memo) : memo_(memo) {}
  void Clear() override;
  void Add(const std::string& line) override;
  int Count() const override { return static_cast<int>(lines_.size()); }
  std::string operator[](int index) const override { return lines_.at(index); }

 private:
  friend class TMemo;
  TMemo& memo_;
  std::vector<std::string> lines_;
};

class TMemo : public TControl {
 public:
  // The memo's lines, one entry per Add; word wrap changes only how a line is displayed. A line
  // added is appended at the end, which scrolls the memo there.
  TStrings& Lines() { return lines_; }
  const TStrings& Lines() const { return lines_; }
  // Whether the memo takes Enter itself; when not, Enter goes on to the form, whose default
  // button takes it.
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool want) { wantReturns_ = want; }
  // Replaces every line with those of `text` (split at line feeds), scrolled to the top; adds the
  // lines of `text` at the end, leaving the view where it is. For long texts, which Lines().Add
  // would show line by line.
  void SetText(const std::string& text);
  void AppendText(const std::string& text);
  // How many characters of a monospace memo's font a line shows across its width, unscrolled.
  int ColumnsShown() const;
  // Selects from byte `fromColumn` of line `fromLine` to byte `toColumn` of line `toLine` (lines
  // counted from 0, columns in the lines' UTF-8, both kept inside the text) and scrolls the
  // selection into view: a place in the text shown marked.
  void Select(int fromLine, std::size_t fromColumn, int toLine, std::size_t toColumn);

  bool TabStop() const override { return true; }
  bool Gives() const override { return true; }

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;
  void Load(const TControlRow& row) override;

 private:
  TMemoLines lines_{*this};
  bool wantReturns_ = true;
};

// Shows its caption literally ("&" is an ampersand); with AutoSize it is one line exactly as wide
// as its text. What reaches past the window's edge is cut off there, unless the row asks for
// epPathEllipsis: then a caption wider than the label is shortened in its middle (ElidePath),
// again whenever the label's width changes, and the whole caption is its tool tip and what
// screen readers read as its description.
class TLabel : public TControl {
 public:
  std::string Caption() const { return caption_; }
  // On the screen the new caption is laid out and shown with the window's next painting: a
  // status line may change thousands of times between two pictures.
  void SetCaption(const std::string& caption);
  bool AutoSize() const { return autoSize_; }
  bool WordWrap() const { return wordWrap_; }
  TEllipsisPosition EllipsisPosition() const { return ellipsisPosition_; }

  bool KeepsRoom() const override { return false; }
  bool Gives() const override { return !autoSize_; }

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;
  void Load(const TControlRow& row) override;

 private:
  std::string caption_;
  bool autoSize_ = true;
  bool wordWrap_ = false;
  TEllipsisPosition ellipsisPosition_ = epNone;
};

// A frame with an outer and an inner bevel of one pixel each and no caption; children placed with
// alClient fill the area inside the bevels.
class TPanel : public TWinControl {
 public:
  TBevelCut BevelInner() const { return bevelInner_; }
  TBevelCut BevelOuter() const { return bevelOuter_; }
  TRect ClientArea() const override;  // inside the bevels
  // Draws the bevels on the panel's own surface.
  void Paint(native::Canvas& canvas) const;

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;
  void Load(const TControlRow& row) override;

 private:
  TBevelCut bevelInner_ = bvNone;
  TBevelCut bevelOuter_ = bvRaised;
};

}  // namespace tamwick
