// The one private interface between components/*.cpp and a backend, components/qt (Qt Widgets) or
// components/win32 (the Win32 API): the native hooks. The classes of components/*.h keep the
// rules; a native object only carries them out on the screen and reports back what the user did.
// A new control kind is one class in components/*.h, its native interface here when it needs
// more than Control, and one maker in each backend.
//
// Only components/ and the backend-specific tests include it; app/ and dialogs/ never do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "components/placement.h"
#include "components/types.h"

namespace tamwick {
class TApplication;
class TButton;
class TCheckBox;
class TCGauge;
class TControl;
class TForm;
class TLabel;
class TMemo;
class TPanel;
class TTrackBar;
class TEdit;
class TTreeView;
class TListView;
class TImage;
class TSplitter;
class TTimer;
struct TListColumn;
struct TMenuItem;
}  // namespace tamwick

namespace tamwick::native {

// Painting primitives for the controls that draw themselves (TCGauge, TPanel's bevels).
class Canvas {
 public:
  virtual void Fill(const TRect& area, TColor color) = 0;
  // `text` in one line, centred in `box`, drawn only inside `clip` and in the control's font.
  virtual void CentredText(const std::string& text, const TRect& box, const TRect& clip,
                           TColor color) = 0;
  // The desktop's colours for the dark and the light side of a bevel.
  virtual TColor Shadow() const = 0;
  virtual TColor Light() const = 0;

 protected:
  ~Canvas() = default;
};

// A native control: a child window of a form, or (Window) the form's own.
class Control {
 public:
  virtual ~Control() = default;
  // In the parent's client area, in pixels.
  virtual TRect Bounds() const = 0;
  virtual void SetBounds(const TRect& bounds) = 0;
  // The size of the client area.
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual bool Visible() const = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetFocus() = 0;
  virtual bool HasFocus() const = 0;
  // What screen readers call the control when its caption does not say it.
  virtual void SetAccessibleName(const std::string& name) = 0;
  // Paints it again with the next painting.
  virtual void Invalidate() = 0;
};

class Button : public Control {
 public:
  virtual void SetCaption(const std::string& caption) = 0;  // shown literally
  virtual void SetDefault(bool isDefault) = 0;
};

class Memo : public Control {
 public:
  virtual void Clear() = 0;
  // Appends `line` at the end, after a line break unless it is the first, and scrolls there.
  virtual void Append(const std::string& line, bool first) = 0;
  // The whole text at once (lines separated by line feeds), scrolled to the top; and more of it
  // added at the end (after a line break unless the memo is empty), the view left where it is.
  virtual void SetText(const std::string& text) = 0;
  virtual void AppendText(const std::string& text, bool first) = 0;
  virtual int ColumnsShown() const = 0;
  // Selects from column `fromColumn` of line `fromLine` to `toColumn` of `toLine` (UTF-16 code
  // units, lines that exist) and scrolls the selection into view.
  virtual void Select(int fromLine, int fromColumn, int toLine, int toColumn) = 0;
};

// TCheckBox reports each turn the user gives it through TCheckBox::Toggled.
class CheckBox : public Control {
 public:
  virtual void SetChecked(bool checked) = 0;
};

// TTrackBar reports each move the user makes through TTrackBar::Moved.
class TrackBar : public Control {
 public:
  virtual void SetRange(int min, int max) = 0;
  virtual void SetPosition(int position) = 0;
  virtual void SetSteps(int line, int page) = 0;
};

// TEdit reports each change of its text through TEdit::Changed.
class Edit : public Control {
 public:
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;  // reports the change as typing would
};

// TTreeView: nodes known by the program's numbers. Reports TTreeView::Expanding before a node
// opens (its children may be added then) and TTreeView::SelectionChanged.
class Tree : public Control {
 public:
  using Node = std::int64_t;
  virtual void Clear() = 0;
  // `parent` -1: at the top.
  virtual void Add(Node parent, Node id, const std::string& text, bool children) = 0;
  virtual void Expand(Node id) = 0;
  virtual void Select(Node id) = 0;  // scrolled into view
  virtual void SetText(Node id, const std::string& text) = 0;
};

// TListView: a virtual report list. Cell texts come from TListView::CellText, a row's text colour
// from TListView::RowColor as it is painted; reports
// ColumnClicked, SelectionChanged, Activated and, when a drag of the selected rows begins,
// DragStarted for the files it carries.
class List : public Control {
 public:
  // Widths are already in pixels.
  virtual void SetColumns(const std::vector<TListColumn>& columns) = 0;
  virtual void SetItemCount(int count) = 0;  // selection emptied, scrolled to the top
  virtual void AddItems(int count) = 0;      // more rows at the end; selection and view kept
  virtual void Refresh() = 0;
  virtual std::vector<int> Selected() const = 0;
  virtual int SelectedCount() const = 0;
  virtual void SelectAll() = 0;
  virtual void Select(int item) = 0;
  virtual int Focused() const = 0;
  virtual void SetSortIndicator(int column, bool descending) = 0;
  // What a cell (its icon included), a column's heading (its sort arrow included) needs across to
  // show it whole.
  virtual int CellWidth(int item, int column) const = 0;
  virtual int HeadingWidth(int column) const = 0;
  virtual int TextWidth(const std::string& text) const = 0;  // in a cell, as CellWidth has it
  // The width of `column` now, as the user may have dragged it; in pixels.
  virtual int ColumnWidth(int column) const = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
};

class Image : public Control {
 public:
  // width 0: no picture.
  virtual void SetPicture(int width, int height, std::shared_ptr<const std::uint8_t> rgba) = 0;
};

// Reports TTimer::Fired from the event loop.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void Start(int milliseconds) = 0;
  virtual void Stop() = 0;
};

// A label made from a row with epPathEllipsis shortens what it shows (ElidePath) to its width.
class Label : public Control {
 public:
  // Shows `caption`; on a label on the screen, with its window's next painting. With `autoSize`
  // the label is made one line exactly as wide as its text.
  virtual void SetCaption(const std::string& caption, bool autoSize, bool wordWrap) = 0;
};

// A gauge's native side: it paints through TCGauge::Paint.
class Gauge : public Control {
 public:
  // Paints now, before returning (the event loop does not run while an archive is unpacked),
  // and tells screen readers the new value.
  virtual void ValueChanged() = 0;
};

// A form's window.
class Window : public Control {
 public:
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetClientSize(int width, int height) = 0;
  // The least client size of a resizable window.
  virtual void SetLeastClientSize(int width, int height) = 0;
  // The outer frame (title bar and borders included), in screen coordinates.
  virtual TRect OuterFrame() const = 0;
  virtual void SetOuterFrame(const TRect& frame) = 0;
  // The outer size of a client area of `width` x `height`.
  virtual std::pair<int, int> OuterSize(int width, int height) const = 0;
  // The part of the screen that `frame` opens on which windows may use; `near` is the window
  // whose screen counts when `frame` lies on none.
  virtual std::optional<TRect> AvailableArea(const TRect& frame, const Window* near) const = 0;
  // The controls Tab visits, in order.
  virtual void SetTabOrder(std::span<TControl* const> order) = 0;

  // Shows the window modeless and brings it to the front; `focus` takes the focus if nothing in
  // it has it yet.
  virtual void Show(TControl* focus) = 0;
  virtual void Hide() = 0;
  // As the title bar's close button.
  virtual void RequestClose() = 0;
  virtual void Repaint() = 0;
  virtual void WaitUntilOnScreen(int limitMs) = 0;
  // A secondary window belongs to the main window: the desktop keeps it above it.
  virtual void StayAboveMainForm() = 0;
  // The window reports this key to TForm::ShortCutPressed from now on (a text box that has the
  // focus keeps Backspace and Ctrl with A, C, V, X or Z).
  virtual void AddShortCut(const TShortCut& key) = 0;

  // Shows the window modal, focuses the control that had the focus when it last closed (else
  // `focus`) and runs the events until EndModalLoop, or the form's ModalResult is set, or the
  // application is terminating; then hides it and activates the window that was active
  // before. True when a quit request from outside ended the wait.
  virtual bool RunModal(TControl* focus) = 0;
  virtual void EndModalLoop() = 0;

  virtual void AcceptDrops(bool accept) = 0;
  virtual TColor SystemColor(TSystemColor which) const = 0;
};

// The makers: one per kind, each making its native control inside the parent's.
std::unique_ptr<Window> MakeWindow(TForm& form, const TFormLayout& layout);
// Pixels per unit of a form's layout table: from the desktop's font (Qt, also where a button's
// caption needs room) or the screen's resolution (Win32).
double LayoutScale(std::span<const TControlRow> controls);
std::unique_ptr<Button> MakeButton(TButton& button, const TControlRow& row);
std::unique_ptr<Memo> MakeMemo(TMemo& memo, const TControlRow& row);
std::unique_ptr<Label> MakeLabel(TLabel& label, const TControlRow& row);
std::unique_ptr<Control> MakePanel(TPanel& panel, const TControlRow& row);
std::unique_ptr<Gauge> MakeGauge(TCGauge& gauge, const TControlRow& row);
std::unique_ptr<Edit> MakeEdit(TEdit& edit, const TControlRow& row);
std::unique_ptr<Tree> MakeTree(TTreeView& tree, const TControlRow& row);
std::unique_ptr<List> MakeList(TListView& list, const TControlRow& row);
std::unique_ptr<Image> MakeImage(TImage& image, const TControlRow& row);
// A bar that reports TSplitter::DragStarted, DraggedTo and DragEnded.
std::unique_ptr<Control> MakeSplitter(TSplitter& splitter, const TControlRow& row);
std::unique_ptr<CheckBox> MakeCheckBox(TCheckBox& box, const TControlRow& row);
std::unique_ptr<TrackBar> MakeTrackBar(TTrackBar& bar, const TControlRow& row);
std::unique_ptr<Timer> MakeTimer(TTimer& timer);

// The application's native side: the window system's start, its event loop and its boxes.
class Application {
 public:
  virtual ~Application() = default;
  // Starts the window system; the arguments it leaves for the program when `argv` is given.
  virtual void Initialize(int* argc, char** argv, std::vector<std::string>& arguments) = 0;
  virtual void SetIdentity(const std::string& iconResource, const std::string& desktopEntry) = 0;
  virtual void Post(std::function<void()> handler) = 0;
  virtual bool OpenInFileManager(const std::string& folder) = 0;
  virtual bool OpenDocument(const std::string& file, std::string& problem) = 0;
  virtual bool OpenWith(const std::string& file, std::string& problem) = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual std::string ClipboardText() const = 0;
  // A form was made: it takes the program's icon.
  virtual void Adopt(TForm& form) = 0;
  // Runs the event loop until EndLoop.
  virtual void RunLoop() = 0;
  virtual void ProcessMessages() = 0;
  virtual void EndLoop() = 0;
  virtual void MessageBox(const std::string& text, const std::string& caption, int flags) = 0;
};
std::unique_ptr<Application> MakeApplication(TApplication& application);

// The file dialogs, run modally over `owner`'s window (null: over none).
struct OpenRequest {
  std::string filter;
  int filterIndex;
  std::string defaultExt;
  std::string fileName;
  TOpenOptions options;
};
struct OpenAnswer {
  std::vector<std::string> files;
  int filterIndex;  // 0: unknown, the last stays
};
class OpenDialog {
 public:
  virtual ~OpenDialog() = default;
  // Empty when the user cancelled.
  virtual std::optional<OpenAnswer> Run(TForm* owner, const OpenRequest& request) = 0;
};
std::unique_ptr<OpenDialog> MakeOpenDialog();

struct SaveFileRequest {
  std::string title;
  std::string filter;
  std::string defaultExt;
  std::string fileName;
};
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // The full path chosen (an existing file only once the user said to replace it); empty when
  // the user cancelled.
  virtual std::optional<std::string> Run(TForm* owner, const SaveFileRequest& request) = 0;
};
std::unique_ptr<SaveDialog> MakeSaveDialog();

class FolderDialog {
 public:
  virtual ~FolderDialog() = default;
  // The chosen folder without a final separator; empty when the user cancelled.
  virtual std::optional<std::string> Run(TForm* owner, const std::string& title,
                                         const std::string& folder) = 0;
};
std::unique_ptr<FolderDialog> MakeFolderDialog();

// A popup menu, run modally over `owner`'s window (null: over none).
class PopupMenu {
 public:
  virtual ~PopupMenu() = default;
  // Shows `items` at `x`, `y` on the screen until one is chosen (its index) or the menu is
  // dismissed (-1).
  virtual int Run(TForm* owner, const std::vector<TMenuItem>& items, int x, int y) = 0;
};
std::unique_ptr<PopupMenu> MakePopupMenu();

// Where the settings are kept: the folder of the running program, and the user's folder for this
// program's settings (Qt: the XDG config folder; Win32: %APPDATA%).
std::string ProgramFolder();
std::string UserSettingsFolder();
// Tells the desktop that the user opened `file`, for its list of recent documents where it keeps
// one.
void AddRecentDocument(const std::string& file);

}  // namespace tamwick::native
