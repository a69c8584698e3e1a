/*
 * Puts the edit, tree, list, image and timer components on Win32 controls and thread timers, and
 * asks the shell for icons and file type names. Calls from the program go down as control
 * messages; notifications come up through Notify and Notified, which turn items, rows and codes
 * into calls on the component. The list stores no rows and asks the component for text, icon and
 * colour as it draws. Flags set during bulk changes hold back notifications the program should not
 * hear, and accessible objects name the controls for screen readers.
 */
#include "components/win32/native.h"

#include "components/win32/dark_mode.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "components/views.h"
#include "components/win32/accessible.h"
#include "components/win32/drag_source.h"
#include "components/win32/drop_target.h"

namespace tamwick::win32 {
namespace {

// A system control as screen readers see it, named from its table row: the system would name it
// by the label before it, or not at all.
template <class T>
class NamedAccessible : public SystemAccessible {
 public:
  using SystemAccessible::SystemAccessible;

  // Only the control itself gets its own name, and only when it has one; children, a missing
  // control and an empty name are left to the system's object.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    const T* control = Found<T>();
    if (!IsSelf(child) || control == nullptr || control->AccessibleName().empty())
      return standard_->get_accName(child, name);
    return AccessibleText(WideFromUtf8(control->AccessibleName()), name);
  }
};

// Answers WM_GETOBJECT for the client area of a system control with an A.
template <class A>
LRESULT CALLBACK AnswerAccessibility(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR) {
  // OBJID_CLIENT is a negative 32-bit number, so lParam is cut to a LONG before comparing: the
  // upper half of a 64-bit lParam need not match. An answer of 0 falls through to the control's
  // own handling.
  if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT)
    if (const LRESULT answer = SystemAccessible::Answer<A>(window, wParam)) return answer;
  return DefSubclassProc(window, message, wParam, lParam);
}

// Holds the subclass that answers screen readers while the control lives.
template <class A>
class Answering {
 public:
  explicit Answering(HWND window) : window_(window) {
    SetWindowSubclass(window_, AnswerAccessibility<A>, 0, 0);
  }
  ~Answering() { RemoveWindowSubclass(window_, AnswerAccessibility<A>, 0); }
  // A copy's destructor would take the subclass off a window that the first object still serves.
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

 private:
  HWND window_;
};

// ---- TEdit

// The row's caption is the grey hint shown while the box is empty, not its text.
class Edit : public Child<native::Edit> {
 public:
  Edit(TEdit& edit, const TControlRow& row)
      : Child(edit, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, row),
        edit_(edit),
        answering_(handle_) {
    // Leaves the box empty whatever text the window was created with; the hint shows only in an
    // empty box.
    SetWindowTextW(handle_, L"");
    SetAccessibleName(row.Caption);  // unless the row names it otherwise
    const std::wstring hint = WideFromUtf8(row.Caption);
    SendMessageW(handle_, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(hint.c_str()));
    // Id 0 is also used by the accessibility subclass. They do not clash, because a subclass is
    // identified by its procedure and id together.
    SetWindowSubclass(handle_, SelectAllOnCtrlA, 0, 0);
  }
  ~Edit() override { RemoveWindowSubclass(handle_, SelectAllOnCtrlA, 0); }

  std::string Text() const override {
    // One more character for the closing zero that GetWindowTextW writes. It returns the count
    // without that zero, and the string is cut to it.
    std::wstring text(GetWindowTextLengthW(handle_) + 1, L'\0');
    text.resize(GetWindowTextW(handle_, text.data(), int(text.size())));
    return Utf8FromWide(text);
  }
  void SetText(const std::string& text) override {
    // A single-line edit sends EN_CHANGE for this as well as for typing, so a handler behind
    // Changed that sets the text again can run in circles.
    SetWindowTextW(handle_, WideFromUtf8(text).c_str());
  }
  void Notify(int code) override {
    if (code == EN_CHANGE) edit_.Changed();
  }

 private:
  TEdit& edit_;
  Answering<NamedAccessible<Edit>> answering_;
};

// ---- Icons

// The system's image list of small icons and the place in it of an icon of the shell's for a name,
// looked up by the name alone (no file needs to exist), once an extension.
HIMAGELIST SmallIcons() {
  // The call returns the image list shared by the whole system, which must never be destroyed
  // here.
  static const HIMAGELIST icons = [] {
    SHFILEINFOW info{};
    return reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"name", FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                       SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
  }();
  return icons;
}

int IconIndex(const TFileIcon& icon) {
  if (icon.Kind == TFileIcon::kNone) return -1;
  // The key for folders. It cannot meet a file's key, which is empty without an extension and
  // otherwise starts with a dot: Report.TXT becomes .txt.
  std::wstring key = L"/";
  if (icon.Kind == TFileIcon::kFile) {
    const std::size_t dot = icon.Name.rfind('.');
    key = dot == std::string::npos ? L"" : WideFromUtf8(icon.Name.substr(dot));
    CharLowerW(key.data());
  }
  static std::map<std::wstring, int> known;
  if (const auto found = known.find(key); found != known.end()) return found->second;
  SHFILEINFOW info{};
  const bool folder = icon.Kind == TFileIcon::kFolder;
  // The slash marks folders in the map only and is left out of the name given to the shell.
  const bool made =
      SHGetFileInfoW((L"name" + (folder ? L"" : key)).c_str(),
                     folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                     SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES) != 0;
  // A failed lookup is remembered too, as -1, so the shell is not asked again for that key.
  return known.emplace(key, made ? info.iIcon : -1).first->second;
}

// ---- TTreeView

// Each item carries the program's number for its node in its lParam.
class Tree : public Child<native::Tree> {
 public:
  Tree(TTreeView& tree, const TControlRow& row)
      : Child(tree, WC_TREEVIEWW,
              WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
              WS_EX_CLIENTEDGE, row),
        tree_(tree),
        answering_(handle_),
        dropping_(
            handle_, [this] { return tree_.TakesDrops(); },
            [this](const std::vector<std::string>& files, const std::string& tag, POINT at) {
              tree_.Dropped(files, tag, NodeAt(at));
            }) {
    if (HIMAGELIST icons = SmallIcons()) TreeView_SetImageList(handle_, icons, TVSIL_NORMAL);
  }

  void Clear() override {
    // Deleting items makes the tree report selection changes for nodes that are going away. While
    // this is set, Notified ignores everything.
    clearing_ = true;
    TreeView_DeleteAllItems(handle_);
    clearing_ = false;
    items_.clear();
  }

  // A negative parent puts the node at the top level. Nodes go last among their siblings, so the
  // order of the calls is the order shown. An id may be used once until Clear: a second Add would
  // point items_ at the new item and leave the earlier one out of reach.
  void Add(Node parent, Node id, const std::string& text, bool children) override {
    std::wstring wide = WideFromUtf8(text);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent < 0 ? TVI_ROOT : ItemOf(parent);
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    // IconIndex gives -1 when the shell has no icon, but the tree reads -1 as a request to be
    // asked for the image later, so the first image stands in.
    insert.item.iImage = insert.item.iSelectedImage =
        std::max(0, IconIndex({.Kind = TFileIcon::kFolder, .Name = {}}));
    insert.item.pszText = wide.data();
    insert.item.lParam = LPARAM(id);
    insert.item.cChildren = children ? 1 : 0;
    HTREEITEM item = TreeView_InsertItem(handle_, &insert);
    if (item != nullptr) items_[id] = item;
    // Gives the parent its expander back in case Expand or Opening took it away while it had no
    // children.
    if (insert.hParent != TVI_ROOT) SetHasChildren(insert.hParent, true);
  }

  // The program has added the children by now; a node that has none loses its expander.
  void Expand(Node id) override {
    HTREEITEM item = ItemOf(id);
    if (item == nullptr) return;
    if (TreeView_GetChild(handle_, item) == nullptr) return SetHasChildren(item, false);
    TreeView_Expand(handle_, item, TVE_EXPAND);
  }

  void Select(Node id) override {
    HTREEITEM item = ItemOf(id);
    if (item == nullptr) return;
    TreeView_SelectItem(handle_, item);
    TreeView_EnsureVisible(handle_, item);
  }

  // A right click names the node under the pointer; the keyboard, the selected node.
  bool MenuAsked(const POINT* at) override {
    HTREEITEM item = nullptr;
    POINT where{};
    if (at != nullptr) {
      where = *at;
      // The pointer comes in screen coordinates and the hit test wants client ones. Only the copy
      // in hit is converted, since the menu position stays on the screen.
      TVHITTESTINFO hit{};
      hit.pt = where;
      ScreenToClient(handle_, &hit.pt);
      item = TreeView_HitTest(handle_, &hit);
      // The hit test also returns an item for points on its button, its indent or the space beside
      // its label; the flags narrow that to the icon and the label.
      if (!(hit.flags & TVHT_ONITEM)) item = nullptr;
    } else {
      item = TreeView_GetSelection(handle_);
      RECT box{};
      // TRUE asks for the label's rectangle alone, so the menu opens at its lower left corner.
      // With no selection the point stays 0, 0, the tree's own top left corner.
      if (item != nullptr && TreeView_GetItemRect(handle_, item, &box, TRUE)) {
        where = {box.left, box.bottom};
      }
      ClientToScreen(handle_, &where);
    }
    tree_.ContextPopup(item != nullptr ? NodeOf(item) : TTreeView::kNone, where.x, where.y);
    return true;
  }

  void SetText(Node id, const std::string& text) override {
    HTREEITEM item = ItemOf(id);
    if (item == nullptr) return;
    std::wstring wide = WideFromUtf8(text);
    TVITEMW change{};
    change.mask = TVIF_TEXT;
    change.hItem = item;
    change.pszText = wide.data();
    TreeView_SetItem(handle_, &change);
  }

  // In the dark app mode the selected node of a tree without the focus stands on a dark grey, not
  // on the light face the system gives it.
  LRESULT DarkSelection(NMTVCUSTOMDRAW& draw) const {
    if (!Dark()) return CDRF_DODEFAULT;
    // Asks for a further call for each item; without this answer the item stage below would never
    // come.
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT || !(draw.nmcd.uItemState & CDIS_SELECTED) ||
        GetFocus() == handle_)
      return CDRF_DODEFAULT;
    // The colours put in the structure are used for this item only.
    draw.clrText = Colour(COLOR_WINDOWTEXT);
    draw.clrTextBk = Colour(COLOR_BTNHIGHLIGHT);
    return CDRF_NEWFONT;
  }

  LRESULT Notified(NMHDR* header) override {
    if (clearing_) return 0;
    switch (header->code) {
      case TVN_ITEMEXPANDINGW: {
        const auto* change = reinterpret_cast<NMTREEVIEWW*>(header);
        // Sent before the node opens, so children added during Opening appear in the same
        // expansion. Collapsing needs nothing, and FALSE lets the tree go on.
        if (change->action & TVE_EXPAND) Opening(change->itemNew);
        return FALSE;
      }
      case NM_CUSTOMDRAW:
        return DarkSelection(*reinterpret_cast<NMTVCUSTOMDRAW*>(header));
      case NM_RCLICK: {
        // Answered: the menu comes with WM_CONTEXTMENU, for the node under the pointer.
        const DWORD at = GetMessagePos();
        // The macros keep the sign. On a monitor left of the main one x may be -20, which LOWORD
        // would turn into 65516.
        const POINT where{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
        MenuAsked(&where);
        // TRUE tells the tree that the click has been dealt with and keeps it from its default
        // handling.
        return TRUE;
      }
      case TVN_SELCHANGEDW: {
        const auto* change = reinterpret_cast<NMTREEVIEWW*>(header);
        // No new item means that the selection is gone, and lParam then names no node.
        tree_.SelectionChanged(change->itemNew.hItem != nullptr ? Node(change->itemNew.lParam)
                                                                : TTreeView::kNone);
        return 0;
      }
    }
    return 0;
  }

 private:
  Node NodeOf(HTREEITEM item) const {
    TVITEMW read{};
    read.mask = TVIF_PARAM | TVIF_HANDLE;
    read.hItem = item;
    TreeView_GetItem(handle_, &read);
    return Node(read.lParam);
  }
  HTREEITEM ItemOf(Node id) const {
    const auto found = items_.find(id);
    return found == items_.end() ? nullptr : found->second;
  }

  void SetHasChildren(HTREEITEM item, bool children) {
    TVITEMW change{};
    change.mask = TVIF_CHILDREN | TVIF_HANDLE;
    change.hItem = item;
    change.cChildren = children ? 1 : 0;
    TreeView_SetItem(handle_, &change);
  }

  // The point is used as client coordinates, without the conversion MenuAsked makes. Beside the
  // items the answer is kNone.
  TTreeView::Node NodeAt(POINT at) const {
    TVHITTESTINFO hit{};
    hit.pt = at;
    HTREEITEM item = TreeView_HitTest(handle_, &hit);
    if (item == nullptr || !(hit.flags & TVHT_ONITEM)) return TTreeView::kNone;
    TVITEMW found{};
    found.mask = TVIF_PARAM | TVIF_HANDLE;
    found.hItem = item;
    return TreeView_GetItem(handle_, &found) ? Node(found.lParam) : TTreeView::kNone;
  }

  // The program adds the children now; a node that turned out to have none loses its button.
  void Opening(const TVITEMW& item) {
    tree_.Expanding(Node(item.lParam));
    if (TreeView_GetChild(handle_, item.hItem) == nullptr) SetHasChildren(item.hItem, false);
  }

  TTreeView& tree_;
  // Leads from the program's number to the tree's item; the way back is the item's lParam. Add and
  // Clear keep both in step.
  std::unordered_map<Node, HTREEITEM> items_;
  bool clearing_ = false;
  Answering<NamedAccessible<Tree>> answering_;
  // Declared last and so destroyed first: its callbacks use tree_ and the tree's handle.
  DropTaking dropping_;
};

// ---- TListView

class ListAccessible;

// A virtual list (LVS_OWNERDATA): the control knows how many rows there are and which are selected
// or focused, and nothing of their contents. After the component's data changes, Refresh or a new
// item count is needed to show it.
class List : public Child<native::List> {
 public:
  List(TListView& list, const TControlRow& row)
      : Child(list, WC_LISTVIEWW,
              WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
              WS_EX_CLIENTEDGE, row),
        list_(list),
        answering_(handle_),
        dropping_(
            handle_, [this] { return list_.TakesDrops(); },
            [this](const std::vector<std::string>& files, const std::string& tag, POINT at) {
              list_.Dropped(files, tag, RowAt(at));
            }) {
    ListView_SetExtendedListViewStyle(
        handle_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP | LVS_EX_LABELTIP);
    // The system's list, which the list view must not destroy with itself.
    if (HIMAGELIST icons = SmallIcons()) ListView_SetImageList(handle_, icons, LVSIL_SMALL);
  }

  const TListView& Component() const { return list_; }

  void SetColumns(const std::vector<TListColumn>& columns) override {
    // Column 0 is deleted until none is left and the call fails; the others move down each time.
    while (ListView_DeleteColumn(handle_, 0)) {
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
      std::wstring caption = WideFromUtf8(columns[i].Caption);
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
      column.fmt = columns[i].AlignRight ? LVCFMT_RIGHT : LVCFMT_LEFT;
      column.cx = columns[i].Width;
      column.pszText = caption.data();
      column.iSubItem = int(i);
      ListView_InsertColumn(handle_, int(i), &column);
    }
  }

  // A new list: nothing is reported while the old selection goes.
  void SetItemCount(int count) override {
    quiet_ = true;
    // A virtual list keeps its selection by row number, so rows 3 and 7 of the old contents would
    // otherwise stay selected in the new ones.
    SetEveryRow(0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(handle_, count, 0);
    if (count > 0) ListView_EnsureVisible(handle_, 0, FALSE);
    quiet_ = false;
    InvalidateRect(handle_, nullptr, TRUE);
  }

  // The count is the new total, not the number added: going from 100 rows to 150 takes 150. The
  // flags keep the scroll position and spare the rows already shown a repaint.
  void AddItems(int count) override {
    ListView_SetItemCountEx(handle_, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  }
  void Refresh() override { InvalidateRect(handle_, nullptr, TRUE); }
  // The list's own margins around a cell's text, as its autosizing adds them; the first column's
  // icon before it.
  int CellWidth(int item, int column) const override {
    const std::wstring text = WideFromUtf8(list_.CellText(item, column));
    const bool icon = column == 0 && list_.IconOf(item).Kind != TFileIcon::kNone;
    // A text 50 pixels wide beside a 16-pixel icon needs 50 + 12 + 16 + 4 = 82; without the icon
    // 62.
    return ListView_GetStringWidth(handle_, text.c_str()) + 12 +
           (icon ? GetSystemMetrics(SM_CXSMICON) + 4 : 0);
  }
  int TextWidth(const std::string& text) const override {
    const std::wstring wide = WideFromUtf8(text);
    return ListView_GetStringWidth(handle_, wide.c_str()) + 12;
  }
  int HeadingWidth(int column) const override {
    const auto& columns = list_.Columns();
    // A column that does not exist has no heading and counts as 0 wide.
    if (column < 0 || column >= int(columns.size())) return 0;
    const std::wstring text = WideFromUtf8(columns[column].Caption);
    return ListView_GetStringWidth(handle_, text.c_str()) + 12 + 16;  // and the sort arrow
  }
  int ColumnWidth(int column) const override { return ListView_GetColumnWidth(handle_, column); }
  void SetColumnWidth(int column, int width) override {
    ListView_SetColumnWidth(handle_, column, width);
  }

  std::vector<int> Selected() const override {
    std::vector<int> rows;
    // The search starts after the row it is given, so -1 begins at the first row, and the rows
    // come out in ascending order.
    for (int item = -1; (item = ListView_GetNextItem(handle_, item, LVNI_SELECTED)) >= 0;)
      rows.push_back(item);
    return rows;
  }
  int SelectedCount() const override { return int(ListView_GetSelectedCount(handle_)); }
  void SelectAll() override { SetEveryRow(LVIS_SELECTED, LVIS_SELECTED); }
  // The item must be a real row, because the list view takes -1 as every row. The calls are not
  // held back by quiet_, so the program hears of the old selection going as well as of the new
  // one.
  void Select(int item) override {
    SetEveryRow(0, LVIS_SELECTED);
    ListView_SetItemState(handle_, item, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    // The mark is the row from which a Shift selection extends; it does not follow the state set
    // above by itself.
    ListView_SetSelectionMark(handle_, item);
    ListView_EnsureVisible(handle_, item, FALSE);
  }
  int Focused() const override { return ListView_GetNextItem(handle_, -1, LVNI_FOCUSED); }

  void SetSortIndicator(int column, bool descending) override {
    HWND header = ListView_GetHeader(handle_);
    const int count = Header_GetItemCount(header);
    for (int i = 0; i < count; ++i) {
      HDITEMW item{};
      item.mask = HDI_FORMAT;
      Header_GetItem(header, i, &item);
      // Only the arrow bits change and the alignment in the same field survives. Every column
      // loses its arrow first, so a column of -1 leaves the list without one.
      item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
      if (i == column) item.fmt |= descending ? HDF_SORTDOWN : HDF_SORTUP;
      Header_SetItem(header, i, &item);
    }
  }

  // A right click names the row under the pointer; the keyboard, the focused row.
  bool MenuAsked(const POINT* at) override {
    int item = -1;
    POINT where{};
    if (at != nullptr) {
      where = *at;
      LVHITTESTINFO hit{};
      hit.pt = where;
      ScreenToClient(handle_, &hit.pt);
      item = ListView_HitTest(handle_, &hit);
      if (!(hit.flags & LVHT_ONITEM)) item = -1;
    } else {
      // Without a focused row the item is -1, and the menu opens at the list's top left corner.
      item = Focused();
      RECT box{};
      if (item >= 0 && ListView_GetItemRect(handle_, item, &box, LVIR_LABEL)) {
        where = {box.left, box.bottom};
      }
      ClientToScreen(handle_, &where);
    }
    list_.ContextPopup(item, where.x, where.y);
    return true;
  }

  LRESULT Notified(NMHDR* header) override {
    switch (header->code) {
      case LVN_GETDISPINFOW:
        CellText(reinterpret_cast<NMLVDISPINFOW*>(header)->item);
        return 0;
      case LVN_GETINFOTIPW:
        InfoTip(*reinterpret_cast<NMLVGETINFOTIPW*>(header));
        return 0;
      case LVN_ODFINDITEMW:
        return -1;  // no search by typing in a list of any length
      case LVN_COLUMNCLICK:
        list_.ColumnClicked(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
        return 0;
      case LVN_ITEMCHANGED: {
        const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        // The exclusive or keeps just the bits that changed, so moving the focus alone is not
        // reported: from selected and focused to selected, the selected bit cancels out.
        if ((change->uChanged & LVIF_STATE) &&
            ((change->uOldState ^ change->uNewState) & LVIS_SELECTED))
          SelectionChanged();
        return 0;
      }
      // A virtual list reports a range of rows that changed together with this one notification
      // instead of one for each row.
      case LVN_ODSTATECHANGED: {
        const auto* change = reinterpret_cast<NMLVODSTATECHANGE*>(header);
        if ((change->uOldState ^ change->uNewState) & LVIS_SELECTED) SelectionChanged();
        return 0;
      }
      case NM_DBLCLK:
        // A double click beside the rows arrives as -1 and is passed on as it is; Enter without a
        // focused row does the same.
        list_.Activated(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
        return 0;
      case LVN_KEYDOWN:
        KeyDown(reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey);
        return 0;
      case LVN_BEGINDRAG:
        DragOut();
        return 0;
      case NM_CUSTOMDRAW:
        return CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    }
    return 0;
  }

 private:
  // Wine's list goes through every row and repaints each while it is drawn: a million rows take
  // minutes unless the drawing waits until all are done.
  void SetEveryRow(UINT state, UINT mask) {
    SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
    // Row -1 stands for all rows; only the state bits named in the mask change.
    ListView_SetItemState(handle_, -1, state, mask);
    SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
    // Turning the drawing on again paints nothing by itself, so the whole list is marked for
    // repainting.
    InvalidateRect(handle_, nullptr, TRUE);
  }

  // The text is kept until the list asks again: the list reads it after the notification.
  void CellText(LVITEMW& item) {
    // The mask says what the list wants this time, and the icon belongs to the first column alone.
    if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0)
      item.iImage = IconIndex(list_.IconOf(item.iItem));
    if (!(item.mask & LVIF_TEXT)) return;
    cell_ = WideFromUtf8(list_.CellText(item.iItem, item.iSubItem));
    item.pszText = cell_.data();
  }

  void SelectionChanged() {
    // Covers both notifications that end here. SetItemCount sets quiet_, so the program must
    // itself take the selection as empty after a new count.
    if (!quiet_) list_.SelectionChanged();
  }

  // The list asks for its rows' tips; the column is the one under the pointer.
  void InfoTip(NMLVGETINFOTIPW& tip) {
    int column = tip.iSubItem;
    if (column == 0) {
      LVHITTESTINFO hit{};
      GetCursorPos(&hit.pt);
      ScreenToClient(handle_, &hit.pt);
      // The pointer may have moved on since the list asked. A column is taken from it only while
      // it is over the row of the tip; otherwise the first column's hint is shown.
      if (ListView_SubItemHitTest(handle_, &hit) >= 0 && hit.iItem == tip.iItem)
        column = hit.iSubItem;
    }
    const std::wstring text = WideFromUtf8(list_.HintText(tip.iItem, column));
    // The tip's buffer belongs to the list and has a fixed size; lstrcpynW cuts a longer text and
    // still closes it with a zero.
    if (tip.pszText != nullptr && tip.cchTextMax > 0)
      lstrcpynW(tip.pszText, text.c_str(), tip.cchTextMax);
  }

  // Each row is asked for its colour before it is painted.
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw) {
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
    const std::optional<TColor> color = list_.RowColor(int(draw.nmcd.dwItemSpec));
    // A row without a colour of its own keeps the system's text colour.
    if (!color) return CDRF_DODEFAULT;
    draw.clrText = RGB(color->Red, color->Green, color->Blue);
    return CDRF_NEWFONT;
  }

  void KeyDown(WORD key) {
    // Letters have their capital's code as virtual key, and GetKeyState is negative while the key
    // is down.
    if (key == VK_RETURN) {
      list_.Activated(Focused());
    } else if (key == 'A' && GetKeyState(VK_CONTROL) < 0) {
      SelectAll();
    }
  }

  // C++ does not fix which argument is evaluated first, so DragStarted and RowsTag must not depend
  // on one another's effects.
  void DragOut() { DragFiles(list_.DragStarted(), list_.RowsTag()); }

  // Takes client coordinates, as a drop gives them to Dropped. The space below or beside the rows
  // counts as no row.
  int RowAt(POINT at) const {
    LVHITTESTINFO hit{};
    hit.pt = at;
    const int item = ListView_HitTest(handle_, &hit);
    return item >= 0 && (hit.flags & LVHT_ONITEM) ? item : -1;
  }

  TListView& list_;
  std::wstring cell_;
  bool quiet_ = false;
  // ListAccessible is only declared up to here, because its own methods need the complete List.
  Answering<ListAccessible> answering_;
  DropTaking dropping_;
};

// The rows as screen readers see them: the system's object for a list view names each row by its
// first column; where it cannot (Wine's knows no rows), the row answers here, named by the same
// cell, as a list item that may be selected.
class ListAccessible final : public NamedAccessible<List> {
 public:
  using NamedAccessible::NamedAccessible;

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (IsSelf(child)) return NamedAccessible::get_accName(child, name);
    const HRESULT system = standard_->get_accName(child, name);
    const int row = Row(child);
    if (SUCCEEDED(system) || row < 0) return system;
    // Row has already found the list for any row of 0 or more, so Found is not tested again.
    return AccessibleText(WideFromUtf8(Found<List>()->Component().CellText(row, 0)), name);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    const HRESULT system = standard_->get_accRole(child, role);
    if (SUCCEEDED(system) || Row(child) < 0) return system;
    return AccessibleRole(ROLE_SYSTEM_LISTITEM, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    const HRESULT system = standard_->get_accState(child, state);
    const int row = Row(child);
    if (SUCCEEDED(system) || row < 0) return system;
    // The list view itself is asked, so selection and focus are those of this moment and not a
    // copy.
    const UINT shown = ListView_GetItemState(window_, row, LVIS_SELECTED | LVIS_FOCUSED);
    state->vt = VT_I4;
    state->lVal = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_MULTISELECTABLE;
    if (shown & LVIS_SELECTED) state->lVal |= STATE_SYSTEM_SELECTED;
    if (shown & LVIS_FOCUSED) state->lVal |= STATE_SYSTEM_FOCUSED;
    return S_OK;
  }

 private:
  // The row a child stands for, or -1 (the list itself, or no such row).
  int Row(const VARIANT& child) const {
    const List* list = Found<List>();
    if (list == nullptr || child.vt != VT_I4 || child.lVal <= 0) return -1;
    // Children count from 1, as 0 stands for the list itself: child 1 is row 0. A number past the
    // last row gives -1, and the system's answer stands.
    const int row = int(child.lVal) - 1;
    return row < list->Component().ItemCount() ? row : -1;
  }
};

// ---- TImage

// The picture in the order of a top-down 32-bit DIB (blue, green, red, unused), its transparent
// parts laid on the window's face.
std::vector<std::uint8_t> ToBgr(int width, int height, const std::uint8_t* rgba) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // In the output's order, blue first, so that c indexes both; in[2 - c] turns the red, green,
  // blue of the input round.
  const int background[3] = {GetBValue(face), GetGValue(face), GetRValue(face)};
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  std::vector<std::uint8_t> bgr(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* in = rgba + i * 4;
    const int alpha = in[3];
    // Adding 127 before dividing by 255 rounds to the nearest value. Black at alpha 128 over a
    // face of 240 gives (0 + 240 * 127 + 127) / 255 = 120. The fourth byte stays 0.
    for (int c = 0; c < 3; ++c)
      bgr[i * 4 + c] =
          std::uint8_t((in[2 - c] * alpha + background[c] * (255 - alpha) + 127) / 255);
  }
  return bgr;
}

class Image : public Child<native::Image> {
 public:
  Image(TImage& image, const TControlRow& row) : Child(image, kImageClass, 0, 0, row) {}

  int PictureWidth() const { return width_; }
  int PictureHeight() const { return height_; }

  // The pixels are converted at once and the pointer is not kept. They must hold width * height *
  // 4 bytes. A null pointer removes the picture, and Paint then shows the bare face.
  void SetPicture(int width, int height, std::shared_ptr<const std::uint8_t> rgba) override {
    width_ = rgba ? width : 0;
    height_ = rgba ? height : 0;
    bgr_ = width_ > 0 ? ToBgr(width_, height_, rgba.get()) : std::vector<std::uint8_t>{};
    InvalidateRect(handle_, nullptr, FALSE);
  }

  // Scaled down to fit (never up), its proportions kept, centred.
  void Paint(HDC dc) const {
    RECT whole{};
    GetClientRect(handle_, &whole);
    FillRect(dc, &whole, GetSysColorBrush(COLOR_BTNFACE));
    if (width_ <= 0 || whole.right <= 0 || whole.bottom <= 0) return;
    // A picture of 1600 by 900 in a window of 400 by 300 takes the smaller of 0.25 and 0.33 and is
    // shown as 400 by 225, with 37 pixels above it.
    const double scale =
        std::min({1.0, double(whole.right) / width_, double(whole.bottom) / height_});
    // A very flat picture would round down to nothing: 5000 by 2 at a scale of 0.08 has a height
    // of 0.16, shown as 1.
    const int shownWidth = std::max(1, int(width_ * scale)),
              shownHeight = std::max(1, int(height_ * scale));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    // A negative height says that the first row in memory is the top one, as ToBgr leaves them.
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    // Windows asks for the brush origin to be set again after choosing HALFTONE, or the pattern
    // may be misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, (whole.right - shownWidth) / 2, (whole.bottom - shownHeight) / 2, shownWidth,
                  shownHeight, 0, 0, width_, height_, bgr_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> bgr_;
};

// ---- TTimer

// A thread timer whose procedure finds its TTimer again by the timer's number.
class Timer : public native::Timer {
 public:
  explicit Timer(TTimer& timer) : timer_(timer) {}
  ~Timer() override { Stop(); }
  // Running holds the address of this object, so a copy would share the number and stop the
  // other's timer.
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void Start(int milliseconds) override {
    Stop();
    // Without a window the system picks the number, known only from the result. An interval of 0
    // or less becomes 1, since a negative one would turn into a huge UINT.
    id_ = SetTimer(nullptr, 0, UINT(std::max(milliseconds, 1)), Elapsed);
    if (id_ != 0) Running()[id_] = this;
  }
  // Must run on the thread that called Start, since a timer without a window belongs to its
  // thread. Calling it again does nothing.
  void Stop() override {
    if (id_ == 0) return;
    KillTimer(nullptr, id_);
    Running().erase(id_);
    id_ = 0;
  }

 private:
  static std::unordered_map<UINT_PTR, Timer*>& Running() {
    static std::unordered_map<UINT_PTR, Timer*> timers;
    return timers;
  }
  static void CALLBACK Elapsed(HWND, UINT, UINT_PTR id, DWORD) {
    // A tick already in the queue can still arrive after KillTimer; its number is no longer in the
    // map and it is ignored. Nothing is read after Fired returns, so the handler may stop or
    // restart the timer.
    const auto found = Running().find(id);
    if (found != Running().end()) found->second->timer_.Fired();
  }

  TTimer& timer_;
  UINT_PTR id_ = 0;
};

// The picture as screen readers see it: a graphic, named from its table row and described by
// its size.
class ImageAccessible final : public NamedAccessible<Image> {
 public:
  using NamedAccessible::NamedAccessible;

  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!IsSelf(child)) return standard_->get_accRole(child, role);
    return AccessibleRole(ROLE_SYSTEM_GRAPHIC, role);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    const Image* image = Found<Image>();
    // An empty image has no size to tell and keeps the system's description. A picture of 640 by
    // 480 reads as 640 × 480 pixels.
    if (!IsSelf(child) || image == nullptr || image->PictureWidth() == 0)
      return standard_->get_accDescription(child, text);
    return AccessibleText(std::to_wstring(image->PictureWidth()) + L" \u00D7 " +
                              std::to_wstring(image->PictureHeight()) + L" pixels",
                          text);
  }
};

}  // namespace

// Serves windows whose user data leads to an Image. While there is none, as during creation,
// painting goes to the default procedure, which also clears the update region so that WM_PAINT
// does not repeat.
LRESULT CALLBACK ImageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* image =
      dynamic_cast<Image*>(reinterpret_cast<Native*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // every pixel is painted by WM_PAINT
    case WM_PAINT:
      if (image != nullptr) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        image->Paint(dc);
        EndPaint(window, &paint);
        return 0;
      }
      break;
    // Draws into the caller's device context, so BeginPaint, which belongs to WM_PAINT, is not
    // used.
    case WM_PRINTCLIENT:
      if (image != nullptr) image->Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    // The image answers here in its own window procedure and needs no Answering subclass as the
    // system controls do.
    case WM_GETOBJECT:
      if (image != nullptr && static_cast<LONG>(lParam) == OBJID_CLIENT)
        if (const LRESULT answer = SystemAccessible::Answer<ImageAccessible>(window, wParam))
          return answer;
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tamwick::win32

namespace tamwick {

// SHGFI_USEFILEATTRIBUTES: by the name alone, no file needs to exist. Asked once an extension.
std::string FileTypeName(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  // No extension, or only a closing dot, has no type name. This also makes sure that at least one
  // character follows the dot for the fallback below.
  if (dot == std::string::npos || dot + 1 == fileName.size()) return {};
  std::wstring extension = WideFromUtf8(fileName.substr(dot));
  CharLowerW(extension.data());
  static std::map<std::wstring, std::string> known;
  if (const auto found = known.find(extension); found != known.end()) return found->second;
  SHFILEINFOW info{};
  const bool named = SHGetFileInfoW((L"name" + extension).c_str(), FILE_ATTRIBUTE_NORMAL, &info,
                                    sizeof info, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES) != 0 &&
                     info.szTypeName[0] != L'\0';
  std::wstring upper = extension.substr(1);
  CharUpperW(upper.data());
  // The shell's name if it has one, otherwise the extension in capitals: notes.abc gives ABC.
  // Either one is remembered under the lower-case extension, so .TXT and .txt share an entry.
  std::string name = named ? Utf8FromWide(info.szTypeName) : Utf8FromWide(upper);
  return known.emplace(extension, std::move(name)).first->second;
}

}  // namespace tamwick

namespace tamwick::native {

std::unique_ptr<Edit> MakeEdit(TEdit& edit, const TControlRow& row) {
  return std::make_unique<win32::Edit>(edit, row);
}

std::unique_ptr<Tree> MakeTree(TTreeView& tree, const TControlRow& row) {
  return std::make_unique<win32::Tree>(tree, row);
}

std::unique_ptr<List> MakeList(TListView& list, const TControlRow& row) {
  return std::make_unique<win32::List>(list, row);
}

std::unique_ptr<Image> MakeImage(TImage& image, const TControlRow& row) {
  return std::make_unique<win32::Image>(image, row);
}

std::unique_ptr<Timer> MakeTimer(TTimer& timer) {
  return std::make_unique<win32::Timer>(timer);
}

}  // namespace tamwick::native
