// The controls a form's layout table can hold, on Win32 child windows: TButton (a push button),
// TMemo (a read-only multi-line edit with its TStrings lines), TLabel (a static text) and TPanel
// (bevels drawn by us). Texts are UTF-8 std::string; the windows get UTF-16.
#pragma once

#include <string>
#include <vector>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

class TButton : public TControl {
 public:
  std::string Caption() const;
  void SetCaption(const std::string& caption);  // shown literally, no accelerator keys
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }
  bool Default() const { return default_; }

  // Runs on every press (mouse, Space while focused, Enter, Click). Exceptions from it go to the
  // application's exception box.
  TNotifyEvent OnClick;

  // Presses the button from code: a non-zero ModalResult becomes the form's answer, then OnClick
  // runs. Nothing happens while the button is disabled.
  void Click();

  void Notify(int code) override;
  bool TabStop() const override { return true; }

 protected:
  WindowKind Kind(const TControlSpec& row) const override;
  void Load(const TControlSpec& row) override;

 private:
  int modalResult_ = mrNone;
  bool default_ = false;
};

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
  TMemo& memo_;
  std::vector<std::string> lines_;
};

class TMemo : public TControl {
 public:
  // The memo's lines, one entry per Add; word wrap changes only how a line is displayed.
  TStrings& Lines() { return lines_; }
  const TStrings& Lines() const { return lines_; }
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool want) { wantReturns_ = want; }
  // The text as the window shows it, lines joined by CR LF.
  std::string Text() const;

  bool TabStop() const override { return true; }
  bool WantsReturn() const override { return wantReturns_; }

 protected:
  WindowKind Kind(const TControlSpec& row) const override;
  void Load(const TControlSpec& row) override;

 private:
  TMemoLines lines_{*this};
  bool wantReturns_ = true;
};

// Shows its caption literally ("&" is an ampersand); with AutoSize it is one line exactly as wide
// as its text. What reaches past the window's edge is cut off there.
class TLabel : public TControl {
 public:
  std::string Caption() const { return caption_; }
  // On the screen the new caption is shown with the form's next painting (Repaint, or messages
  // running): a status line may change thousands of times between two pictures.
  void SetCaption(const std::string& caption);
  bool AutoSize() const { return autoSize_; }
  bool wordWrap() const { return wordWrap_; }
  // Puts the caption last set into the window.
  void ShowCaption();

 protected:
  WindowKind Kind(const TControlSpec& row) const override;
  void Load(const TControlSpec& row) override;

 private:
  void FitText();

  std::string caption_;
  bool stale_ = false;
  bool autoSize_ = true;
  bool wordWrap_ = false;
};

// A frame with an outer and an inner bevel of one pixel each and no caption; children placed with
// alClient fill the area inside the bevels.
class TPanel : public TWinControl {
 public:
  TBevelCut BevelInner() const { return bevelInner_; }
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void ClientArea(int& left, int& top, int& width, int& height) const override;
  void Paint(void* dc) const;

 protected:
  WindowKind Kind(const TControlSpec& row) const override;
  void Load(const TControlSpec& row) override;

 private:
  TBevelCut bevelInner_ = bvNone;
  TBevelCut bevelOuter_ = bvRaised;
};

}  // namespace tamwick
