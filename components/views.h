// The controls of a window that browses data: a one-line text box (TEdit), a tree of nodes the
// program fills as they are opened (TTreeView), a list of any length whose cells are asked for
// as they are shown (TListView), a picture scaled to fit (TImage), and a timer (TTimer). Texts are
// UTF-8 std::string; each control is made from its layout-table row like the others.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

namespace native {
class Timer;
}  // namespace native

// What the desktop calls a file's type, by its name ("PNG image", "Text document"); the
// extension (in capitals) where it knows none, empty for a name without one.
std::string FileTypeName(const std::string& fileName);

class TListView;

// What a drag let go over a tree or a list carries: the local files it holds, and, when the drag
// began on a list of this program, that list (its selected rows are what is dragged); null for
// files from another program.
struct TDrop {
  std::vector<std::string> files;
  TListView* rows = nullptr;
};

// One line of text the user types. The row's Caption is the grey hint shown while it is empty
// ("Filter"); the row's AccessibleName (else that hint) is what screen readers call it.
class TEdit : public TControl {
 public:
  std::string Text() const;
  // Shows `text`; OnChange runs as for typing.
  void SetText(const std::string& text);
  // Runs after every change of the text, typed or set.
  TNotifyEvent OnChange;
  // Enter was pressed in the box; while it is not set, Enter goes on to the form.
  TNotifyEvent OnReturn;

  bool TabStop() const override { return true; }
  bool Gives() const override { return true; }

  // For the backends: the text changed on the screen; Enter was pressed in it.
  void Changed();
  void Returned();

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;
};

// A tree of folders: each node shows the desktop's folder icon and is known by a number the
// program gives it. A node added with `children`
// shows an expander before it has any: the program adds them in OnExpanding, which runs the first
// time the node is opened, so that a tree of many thousands of nodes is built as it is looked at.
class TTreeView : public TControl {
 public:
  using Node = std::int64_t;
  static constexpr Node kNone = -1;

  void Clear();
  // Adds node `id` below `parent` (kNone: at the top), after the parent's other children.
  // `parent` must have been added; an id is added once.
  void AddNode(Node parent, Node id, const std::string& text, bool children);
  bool HasNode(Node id) const { return parents_.contains(id); }
  Node ParentOf(Node id) const;
  // Opens the node (its parents too), running OnExpanding first if it never ran for it.
  void Expand(Node id);
  // Selects the node, opening its parents and scrolling it into view; OnChange runs when the
  // selection moved.
  void Select(Node id);
  Node Selected() const { return selected_; }
  // Shows `text` for node `id` from now on (nothing when it was not added).
  void SetNodeText(Node id, const std::string& text);

  // The selected node changed (by the user or by Select).
  TNotifyEvent OnChange;
  // Node `id` is about to be opened for the first time: add its children now.
  std::function<void(Node id)> OnExpanding;
  // The user asks for a menu on node `id` (kNone: below the nodes), by a right click or from the
  // keyboard (the menu key, Shift+F10: on the selected node), at `x`, `y` on the screen. A right
  // click on a node selects it first.
  std::function<void(Node id, int x, int y)> OnContextPopup;
  // A drag was let go over node `node` (kNone: over no node). The tree takes drags of files
  // while it is set.
  std::function<void(const TDrop& drop, Node node)> OnDrop;

  bool TabStop() const override { return true; }
  bool Gives() const override { return true; }

  // For the backends: the user opens `id`; the user selected `id` (kNone: nothing); a drag
  // carrying `files` and the tag `rowsTag` (empty: none) is let go over `node`.
  void Expanding(Node id);
  void SelectionChanged(Node id);
  void ContextPopup(Node id, int x, int y);
  bool TakesDrops() const { return static_cast<bool>(OnDrop); }
  void Dropped(const std::vector<std::string>& files, const std::string& rowsTag, Node node);

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;

 private:
  std::unordered_map<Node, Node> parents_;
  std::set<Node> expandedOnce_;
  Node selected_ = kNone;
};

// The icon a list row shows before its first cell: a folder's, a file's by the type its name's
// extension gives it (as the desktop shows it), or none.
struct TFileIcon {
  enum Kind { kNone, kFolder, kFile } Kind = kNone;
  std::string Name;  // kFile: the file's name
};

struct TListColumn {
  std::string Caption;
  int Width = 100;  // design units, scaled as the form's layout table is
  bool AlignRight = false;
  // A text as wide as the widest the column may come to show ("1023.9 KiB"), which FitColumns
  // makes room for whatever the rows it looks at hold; null: none.
  const char* Widest = nullptr;
};

// A list of ItemCount rows under column headings, as a report: rows are numbered from 0 and the
// text of each cell comes from OnData when the row is shown, so a list of millions of rows costs
// nothing until it is painted. Screen readers call each row by the text of its first column.
// Several rows may be selected (click, Shift, Ctrl, Ctrl+A).
class TListView : public TControl {
 public:
  void SetColumns(const std::vector<TListColumn>& columns);
  const std::vector<TListColumn>& Columns() const { return columns_; }
  // The columns' widths now, as the user may have dragged them, in design units.
  std::vector<int> ColumnWidths() const;
  // A new list of `count` rows: the selection is emptied, the view scrolled to the top and
  // every row's text asked again.
  void SetItemCount(int count);
  int ItemCount() const { return count_; }
  // More rows at the end, `count` in all: the selection and the view stay as they are (a list
  // that fills while it is looked at).
  void AddItems(int count);
  // Paints every row shown again, its text asked again: the data behind it changed order.
  void Refresh();
  // Makes each column as wide as the widest of its heading and its cells in the first `rows`
  // rows, no wider than the list; the person
  // may then drag them wider or narrower.
  void FitColumns(int rows);
  // A column's width in pixels.
  int ColumnWidth(int column) const;

  // The rows selected, in ascending order.
  std::vector<int> Selected() const;
  int SelectedCount() const;
  // Selects every row; selects only `item`, focuses it and scrolls it into view.
  void SelectAll();
  void Select(int item);
  // The row with the focus rectangle, or -1.
  int ItemFocused() const;
  // Shows an arrow in column `column`'s heading (-1: in none).
  void SetSortIndicator(int column, bool descending);

  // The text of a cell, asked as rows are painted or read out.
  std::function<std::string(int item, int column)> OnData;
  // A row's icon, asked as it is painted.
  std::function<TFileIcon(int item)> OnIcon;
  // The colour of a row's text as it is painted: a mark of what the row is (none: the usual).
  std::function<std::optional<TColor>(int item)> OnRowColor;
  // The user clicked a column's heading.
  std::function<void(int column)> OnColumnClick;
  // The selection changed.
  TNotifyEvent OnSelectItem;
  // Enter on a row or a double click on one.
  std::function<void(int item)> OnActivate;
  // The user drags the selected rows out of the window: the handler returns the local files
  // they stand for, which the drag hands to where they are dropped (empty: the drag carries the
  // rows alone, which only this program's trees and lists take).
  std::function<std::vector<std::string>()> OnDragOut;
  // The user asks for a menu on row `item` (-1: on the empty part of the list), by a right click
  // or from the keyboard (the menu key, Shift+F10: on the focused row), at `x`, `y` on the
  // screen. A right click on a row outside the selection selects only that row first.
  std::function<void(int item, int x, int y)> OnContextPopup;
  // A drag was let go over row `item` (-1: over no row). The list takes drags of files while
  // it is set.
  std::function<void(const TDrop& drop, int item)> OnDrop;

  // A cell's tool tip, where it says more than the cell (a size's exact count of bytes); where
  // it is not set or says nothing, the cell's whole text, for a cell too narrow to show it.
  std::function<std::string(int item, int column)> OnHint;

  std::string CellText(int item, int column) const;
  std::string HintText(int item, int column) const;
  TFileIcon IconOf(int item) const;
  std::optional<TColor> RowColor(int item) const;

  bool TabStop() const override { return true; }
  bool Gives() const override { return true; }

  // For the backends.
  void ColumnClicked(int column);
  void SelectionChanged();
  void Activated(int item);
  std::vector<std::string> DragStarted();
  void ContextPopup(int item, int x, int y);
  bool TakesDrops() const { return static_cast<bool>(OnDrop); }
  void Dropped(const std::vector<std::string>& files, const std::string& rowsTag, int item);
  // What a drag of this list's rows carries beside the files, so that a drop in this program
  // knows the rows for the list's own; the live list a tag stands for, or null (a list gone,
  // or one of another process).
  const std::string& RowsTag() const { return tag_; }
  static TListView* OfRowsTag(const std::string& tag);

  TListView();
  ~TListView() override;

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;

 private:
  std::vector<TListColumn> columns_;
  int count_ = 0;
  std::string tag_;
};

// A picture of red, green, blue and alpha bytes, shown whole: scaled down to fit the control
// (never up), its proportions kept, centred on the window's background colour.
class TImage : public TControl {
 public:
  void SetPicture(int width, int height, std::shared_ptr<const std::uint8_t> rgba);
  void Clear();
  int PictureWidth() const { return width_; }
  int PictureHeight() const { return height_; }

  bool Gives() const override { return true; }

 protected:
  std::unique_ptr<native::Control> MakeNative(const TControlRow& row) override;

 private:
  int width_ = 0, height_ = 0;
};

// Runs OnTimer once, `milliseconds` after Start; a Start while it waits starts the wait again
// (what a text box wants: act once the typing pauses). Not a control: it lives with its owner.
class TTimer : public TObject {
 public:
  TTimer();
  ~TTimer() override;
  void Start(int milliseconds);
  void Stop();
  bool Waiting() const { return waiting_; }
  TNotifyEvent OnTimer;

  // For the backends: the wait is over.
  void Fired();

 private:
  std::unique_ptr<native::Timer> native_;
  bool waiting_ = false;
};

}  // namespace tamwick
