// Drives the windows as a person would, on either backend of components/: clicks and keys reach
// the control the way the window system delivers them, modal forms and message boxes are
// answered from a callback that runs inside their own wait, and the loop runs until a condition
// holds. The window tests written on it run on Linux (Qt) and under Wine (Win32) alike.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/controls.h"
#include "components/form.h"
#include "components/splitter.h"
#include "components/views.h"

namespace tamwick::driver {

// A mouse click in the middle of `button`, then the messages it causes.
void Click(TControl* control);
// A mouse click in the middle of `button` that waits in the queue, as a click the window system
// has taken but the program not yet read, until messages next run.
void ClickLater(TButton* button);

enum class Key {
  kTab,
  kEnter,
  kEscape,
  kSpace,
  kLeft,
  kRight,
  kUp,
  kDown,
  kBackspace,
  kHome,
  kMenu,  // the menu key ("Apps")
  kF10,
  kEnd,
  kF3,
  kDelete,
  kF2
};
// A key pressed and released while the focus is where it is, with Shift held when asked.
void Press(Key key, bool shift = false);
// A key pressed and released with Alt held (Alt+Left).
void PressAlt(Key key);
// A letter pressed with Ctrl held ('A', 'F'), and Shift too when asked.
void PressCtrl(char letter, bool shift = false);
// Types `text` into the control that has the focus, key by key.
void Type(const std::string& text);
// Gives `control` the focus as a click on it would, and runs what that causes.
void Focus(TControl* control);

// The layout name of the control of `form` that has the keyboard focus, or "" when none does.
std::string Focused(const TForm& form);

// Runs `answer` inside the wait of the next modal form, once it is on the screen.
void WhenModal(std::function<void(TForm& modal)> answer);
// Answers the next message box with OK, after noting its text in `text`.
void WhenMessageBox(std::string& text);
// Types `name` into the next file dialog's name box and confirms it, as Enter would; then runs
// `afterwards` (which may await the next window).
void WhenFileDialog(const std::string& name, std::function<void()> afterwards = {});
// Takes `folder` in the next folder dialog.
void WhenFolderDialog(const std::string& folder);
// Once the next file or folder dialog is on the screen and framed, notes its outer frame and the
// available area of its screen, then cancels it.
struct Bounds;
void WhenDialogOnScreen(Bounds& frame, Bounds& area);

// A line of a popup menu as the window system shows it.
struct MenuLine {
  std::string caption;   // without the short cut; "" for a separator
  std::string shortCut;  // the key shown at its right
  bool enabled;
  bool separator;
  friend bool operator==(const MenuLine&, const MenuLine&) = default;
};
// Once the next popup menu is on the screen, notes its lines in `shown` and chooses the item
// captioned `choose` as a person would, with the keyboard; an empty `choose` (or one the menu
// does not hold) dismisses the menu with Escape. Then runs `afterwards` (which may await the next
// window).
void WhenPopupMenu(std::vector<MenuLine>& shown, const std::string& choose,
                   std::function<void()> afterwards = {});
// Whether the window system here can hand a file to the desktop's program for it (Qt's headless
// platform cannot).
bool OpensDocuments();

// Drops `files` on `form`, as a file manager does, and runs what that causes.
void Drop(TForm& form, const std::vector<std::string>& files);

// What a tree shows: every node that is on screen (its parents open), depth first, as its path
// of texts joined by '/'.
std::vector<std::string> ShownNodes(TTreeView* tree);
// A click on node `id`'s text, which selects it; a click on its expander, which opens it.
void ClickNode(TTreeView* tree, TTreeView::Node id);
// A right click on node `id`'s text, which asks for its menu.
void RightClickNode(TTreeView* tree, TTreeView::Node id);
void OpenNode(TTreeView* tree, TTreeView::Node id);

// What a list shows: its column headings, and the cells of its first `rows` rows (all when
// fewer), as the window system has them to paint and to read out.
std::vector<std::string> ShownHeadings(TListView* list);
std::vector<std::vector<std::string>> ShownRows(TListView* list, int rows);
// Whether a row, a node, shows an icon before its text.
bool ShowsIcon(TListView* list, int item);
bool ShowsIcon(TTreeView* tree, TTreeView::Node id);
// The tool tip the list shows over a cell.
std::string ToolTipOf(TListView* list, int item, int column);
// The colour the list paints row `item`'s text in, when it is not the usual one.
std::optional<TColor> ShownRowColor(TListView* list, int item);
// What screen readers are told the row is called.
std::string AccessibleRowName(TListView* list, int item);
// A click on row `item` (with Ctrl held: added to the selection); a double click on it; a click on
// a column's heading.
void ClickRow(TListView* list, int item, bool ctrl = false);
void DoubleClickRow(TListView* list, int item);
// A right click on row `item` (-1: on the empty part below the rows), which asks for its menu.
void RightClickRow(TListView* list, int item);
void ClickHeading(TListView* list, int column);
// Drags the selected rows out of the window as a person would, onto a drop target that takes
// files; returns the local files the drag carried (empty when no drag began).
std::vector<std::string> DragOut(TListView* list);
// Drags `files` from a file manager and lets them go over row `item` of `list` (-1: below its
// rows), or over node `id` of `tree`, then runs what that causes.
void DropOnRow(TListView* list, int item, const std::vector<std::string>& files);
void DropOnNode(TTreeView* tree, TTreeView::Node id, const std::vector<std::string>& files);
// Drags the selected rows of `list` as a person would and lets them go over node `id` of
// `tree`, then runs what that causes.
void DragRowsOntoNode(TListView* list, TTreeView* tree, TTreeView::Node id);

// Drags `bar` from its middle `pixels` along its axis (right or down when positive) with the left
// button held, as a person would, and lets go.
void DragSplitter(TSplitter* bar, int pixels);

// Whether `image` paints a picture now (not only the background).
bool PaintsPicture(TImage* image);
// The text a memo shows on the screen now; what of it is selected (lines joined by '\n');
// whether line `line` (from 0) lies in its view now.
std::string ShownText(TMemo* memo);
std::string SelectedText(TMemo* memo);
bool ShowsLine(TMemo* memo, int line);

// Runs pending messages until `done` holds, at most `limitMs`; whether it held.
bool RunUntil(const std::function<bool()>& done, int limitMs = 5000);

// Shows `form` modeless and waits until it is on the screen and active.
void ShowAndWait(TForm& form);
// Waits until the window system has framed the shown `form` (under a window manager, once it
// tells its frame) and the form has answered that.
void WaitUntilFramed(TForm& form);

// The caption that `label` shows on the screen now, and its tool tip.
std::string ShownText(TLabel& label);
std::string ToolTipOf(TLabel& label);

// Where a control lies in its parent's client area.
struct Bounds {
  int left, top, width, height;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};
Bounds BoundsOf(TForm& form, const char* name);
// In screen coordinates: the outer frame of `form`, a control of it, and the part of the screen
// the form is on that windows may use (without the desktop's panels).
Bounds FrameOf(TForm& form);
Bounds ScreenBoundsOf(TForm& form, const char* name);
Bounds AvailableAreaOf(TForm& form);
// What screen readers are told about a control of `form`: its role ("push button",
// "progress bar", "text", "label", "panel"; else the system's own number), name and value.
struct Accessible {
  std::string role, name, value, description;
};
Accessible AccessibleOf(TForm& form, const char* name);

// Moves the outer frame of `form` to `left`, `top` on the screen, as a person dragging it does.
void MoveTo(TForm& form, int left, int top);

// Starts the program's window system for a test run, runs every test and returns the result.
int RunTests(int argc, char** argv);

}  // namespace tamwick::driver
