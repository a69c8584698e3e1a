// The controls a form's layout table can hold: TButton, TMemo (with its TStrings lines), TLabel
// and TPanel. Texts are UTF-8 std::string. Each reads its settings from its table row (Load);
// the setters are for changes while the program runs.
#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "components/form.h"

namespace tamwick {

class TButton : public QPushButton, public TObject {
  Q_OBJECT

 public:
  explicit TButton(QWidget* parent);
  void Load(const TControlSpec& row);

  std::string Caption() const;
  void SetCaption(const std::string& caption);  // shown literally, no accelerator keys
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool enabled) { setEnabled(enabled); }
  bool Default() const { return default_; }

  // Runs on every press (mouse, Enter or Space while focused, the form's default-button Enter,
  // Click). Exceptions from it go to the application's exception box.
  TNotifyEvent OnClick;

  // Presses the button from code: a non-zero ModalResult becomes the form's answer, then OnClick
  // runs.
  void Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int modalResult_ = mrNone;
  bool default_ = false;
};

// The lines of a TMemo, kept beside the text the memo shows.
class TMemoLines : public TStrings {
 public:
  explicit TMemoLines(QPlainTextEdit* view) : view_(view) {}
  void Clear() override;
  void Add(const std::string& line) override;
  int Count() const override { return static_cast<int>(lines_.size()); }
  std::string operator[](int index) const override { return lines_.at(index); }

 private:
  QPlainTextEdit* view_;
  std::vector<std::string> lines_;
};

class TMemo : public QPlainTextEdit, public TObject {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent);
  void Load(const TControlSpec& row);

  // The memo's lines, one entry per Add; word wrap changes only how a line is displayed.
  TStrings& Lines() { return lines_; }
  const TStrings& Lines() const { return lines_; }

  void SetReadOnly(bool readOnly);
  void SetScrollBars(TScrollStyle style);
  void SetWordWrap(bool wrap);
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool want) { wantReturns_ = want; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TMemoLines lines_{this};
  bool wantReturns_ = true;
};

// Shows its caption literally ("&" is an ampersand); with AutoSize it is one line exactly as wide
// as its text. What reaches past the window's edge is cut off there.
class TLabel : public QWidget, public TObject {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent);
  void Load(const TControlSpec& row);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  const QString& text() const { return text_; }
  // The caption as it was last drawn on the screen.
  const QString& PaintedText() const { return paintedText_; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  bool wordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wrap);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LayOut();
  void WatchWindow();

  QString text_;
  QString paintedText_;
  bool autoSize_ = true;
  bool wordWrap_ = false;
  bool layoutPending_ = false;
  QPointer<QWidget> watched_;  // the window whose painting lays out a pending caption
};

// A frame with an outer and an inner bevel of one pixel each and no caption; children placed with
// alClient fill the area inside the bevels.
class TPanel : public QFrame, public TObject {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent);
  void Load(const TControlSpec& row);

  TBevelCut BevelInner() const { return bevelInner_; }
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelInner(TBevelCut cut);
  void SetBevelOuter(TBevelCut cut);
  QRect ClientRect() const;  // inside the bevels

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TBevelCut bevelInner_ = bvNone;
  TBevelCut bevelOuter_ = bvRaised;
};

}  // namespace tamwick
