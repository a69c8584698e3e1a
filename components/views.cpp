/*
 * Connects text boxes, trees, lists, pictures and timers to their native counterparts. Calls from
 * the program go down to the native control; its reports come up through methods such as
 * SelectionChanged and Dropped, which run the program's handlers. The tree keeps a map of parents
 * and the list an item count, against which ids and row numbers are checked. Handlers run through
 * HandleEvent are copied first, so that one that replaces itself does not destroy the function
 * under way. Rows dragged between lists are traced by tag through a registry that the lists enter
 * and leave as they are made and destroyed.
 */
#include "components/views.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "components/application.h"
#include "components/native_hooks.h"

namespace tamwick {

namespace {

native::Edit& EditOf(const TEdit& edit) {
  return static_cast<native::Edit&>(edit.Native());
}
native::Tree& TreeOf(const TTreeView& tree) {
  return static_cast<native::Tree&>(tree.Native());
}
native::List& ListOf(const TListView& list) {
  return static_cast<native::List&>(list.Native());
}

// The lists alive, by their tags. A tag holds a number drawn once a process, so that a drag
// from another Tamwick's list never passes for one of ours.
std::unordered_map<std::string, TListView*>& ListsByTag() {
  static std::unordered_map<std::string, TListView*> lists;
  return lists;
}

// The random part is drawn once, on the first call; the rising serial then tells the lists of this
// process apart.
std::string NewRowsTag() {
  static const std::string process = [] {
    std::random_device device;
    return std::to_string((std::uint64_t(device()) << 32) | device());
  }();
  static std::uint64_t serial = 0;
  return "tamwick-rows:" + process + ":" + std::to_string(++serial);
}

// What a drag tagged `tag` is let go with, once handed to `handler`.
template <class Place>
void Deliver(const std::function<void(const TDrop&, Place)>& onDrop,
             const std::vector<std::string>& files, const std::string& tag, Place place) {
  if (!onDrop) return;
  // The tag of a destroyed list, or of another process, finds nothing: `rows` is then null, and
  // the drop is ignored unless it also carries files.
  TDrop drop{.files = files, .rows = TListView::OfRowsTag(tag)};
  if (drop.files.empty() && drop.rows == nullptr) return;
  const auto handler = onDrop;
  HandleEvent([&handler, &drop, place] { handler(drop, place); });
}

}  // namespace

// ---- TEdit

std::unique_ptr<native::Control> TEdit::MakeNative(const TControlRow& row) {
  return native::MakeEdit(*this, row);
}

std::string TEdit::Text() const {
  return EditOf(*this).Text();
}

void TEdit::SetText(const std::string& text) {
  EditOf(*this).SetText(text);
}

void TEdit::Changed() {
  if (!OnChange) return;
  const TNotifyEvent handler = OnChange;
  HandleEvent([this, &handler] { handler(this); });
}

void TEdit::Returned() {
  if (!OnReturn) return;
  const TNotifyEvent handler = OnReturn;
  HandleEvent([this, &handler] { handler(this); });
}

// ---- TTreeView

std::unique_ptr<native::Control> TTreeView::MakeNative(const TControlRow& row) {
  return native::MakeTree(*this, row);
}

void TTreeView::Clear() {
  parents_.clear();
  expandedOnce_.clear();
  // Reset before the native tree is emptied, so a report of no selection during that call finds
  // nothing changed and OnChange does not run.
  selected_ = kNone;
  TreeOf(*this).Clear();
}

void TTreeView::AddNode(Node parent, Node id, const std::string& text, bool children) {
  if (parent != kNone && !HasNode(parent)) throw std::logic_error("tree node added below none");
  // A parent has to be added before its children. For a duplicate, emplace leaves the old entry
  // alone, so the refused call changes neither the map nor the native tree.
  if (!parents_.emplace(id, parent).second) throw std::logic_error("tree node added twice");
  TreeOf(*this).Add(parent, id, text, children);
}

void TTreeView::SetNodeText(Node id, const std::string& text) {
  if (HasNode(id)) TreeOf(*this).SetText(id, text);
}

// kNone stands both for a node at the top and for an id that is not in the tree.
TTreeView::Node TTreeView::ParentOf(Node id) const {
  const auto found = parents_.find(id);
  return found == parents_.end() ? kNone : found->second;
}

void TTreeView::Expanding(Node id) {
  // Each id passes once until Clear. It is marked before the handler runs, so expanding the same
  // node from inside the handler does not run it again. It is marked even with no handler set, so
  // one assigned later is not run for it.
  if (!expandedOnce_.insert(id).second || !OnExpanding) return;
  const auto handler = OnExpanding;
  HandleEvent([id, &handler] { handler(id); });
}

void TTreeView::Expand(Node id) {
  if (!HasNode(id)) return;
  if (const Node parent = ParentOf(id); parent != kNone) Expand(parent);
  // Comes before the native expansion, so that children added by the handler are there when the
  // node opens.
  Expanding(id);
  TreeOf(*this).Expand(id);
}

void TTreeView::Select(Node id) {
  if (!HasNode(id)) return;
  // Opens the ancestors from the top down, but not the node itself.
  if (const Node parent = ParentOf(id); parent != kNone) Expand(parent);
  TreeOf(*this).Select(id);
  // A backend may report the move itself; the second report finds nothing changed.
  SelectionChanged(id);
}

void TTreeView::Dropped(const std::vector<std::string>& files, const std::string& rowsTag,
                        Node node) {
  // A node that is no longer in the tree becomes kNone; the drop is still delivered.
  Deliver(OnDrop, files, rowsTag, HasNode(node) ? node : kNone);
}

void TTreeView::SelectionChanged(Node id) {
  if (id == selected_) return;
  // Stored before the handler runs, so that the handler finds the new selection.
  selected_ = id;
  if (!OnChange) return;
  const TNotifyEvent handler = OnChange;
  HandleEvent([this, &handler] { handler(this); });
}

void TTreeView::ContextPopup(Node id, int x, int y) {
  if (id != kNone && !HasNode(id)) return;
  // The node under the pointer is selected first, so OnChange runs before the popup handler. A
  // click on no node leaves the selection as it is.
  if (id != kNone && id != selected_) Select(id);
  if (!OnContextPopup) return;
  const auto handler = OnContextPopup;
  HandleEvent([id, x, y, &handler] { handler(id, x, y); });
}

// ---- TListView

TListView::TListView() : tag_(NewRowsTag()) {
  ListsByTag().emplace(tag_, this);
}

TListView::~TListView() {
  // Without this, a drag let go after the list is gone would find a dangling pointer under its
  // tag.
  ListsByTag().erase(tag_);
}

TListView* TListView::OfRowsTag(const std::string& tag) {
  if (tag.empty()) return nullptr;
  const auto found = ListsByTag().find(tag);
  return found == ListsByTag().end() ? nullptr : found->second;
}

void TListView::Dropped(const std::vector<std::string>& files, const std::string& rowsTag,
                        int item) {
  Deliver(OnDrop, files, rowsTag, item >= 0 && item < count_ ? item : -1);
}

std::unique_ptr<native::Control> TListView::MakeNative(const TControlRow& row) {
  return native::MakeList(*this, row);
}

void TListView::SetColumns(const std::vector<TListColumn>& columns) {
  // The widths are kept in design units; only the copy given to the native list is scaled to the
  // form.
  columns_ = columns;
  std::vector<TListColumn> shown = columns;
  if (const TForm* form = Form())
    for (TListColumn& column : shown) column.Width = form->Scaled(column.Width);
  ListOf(*this).SetColumns(shown);
}

std::vector<int> TListView::ColumnWidths() const {
  const TForm* form = Form();
  const double scale = form != nullptr ? form->LayoutScale() : 1.0;
  std::vector<int> widths;
  for (int i = 0; i < int(columns_.size()); ++i) {
    // Back to design units, rounded to the nearest: at a scale of 1.5, 150 pixels give 100 and 151
    // give 101.
    widths.push_back(int(ListOf(*this).ColumnWidth(i) / scale + 0.5));
  }
  return widths;
}

void TListView::SetItemCount(int count) {
  count_ = count;
  ListOf(*this).SetItemCount(count);
}

void TListView::AddItems(int count) {
  // `count` is the new total, not the number added: with 10 items, 15 adds five, and 10 or less
  // does nothing.
  if (count <= count_) return;
  count_ = count;
  ListOf(*this).AddItems(count);
}

void TListView::Refresh() {
  ListOf(*this).Refresh();
}

std::vector<int> TListView::Selected() const {
  return ListOf(*this).Selected();
}

int TListView::SelectedCount() const {
  return ListOf(*this).SelectedCount();
}

void TListView::SelectAll() {
  ListOf(*this).SelectAll();
}

void TListView::Select(int item) {
  if (item < 0 || item >= count_) return;
  ListOf(*this).Select(item);
}

int TListView::ItemFocused() const {
  return ListOf(*this).Focused();
}

void TListView::SetSortIndicator(int column, bool descending) {
  ListOf(*this).SetSortIndicator(column, descending);
}

// Measures the heading, the column's sample text if it has one, and the first `rows` items at
// most, so a wider cell further down is not seen. The result is capped at the list's own width: a
// heading of 60 and a cell of 90 give 90, or 80 in a list 80 wide.
void TListView::FitColumns(int rows) {
  auto& list = static_cast<native::List&>(Native());
  const int shown = std::min(rows, count_);
  for (int column = 0; column < int(columns_.size()); ++column) {
    int width = list.HeadingWidth(column);
    if (columns_[column].Widest != nullptr)
      width = std::max(width, list.TextWidth(columns_[column].Widest));
    for (int item = 0; item < shown; ++item) width = std::max(width, list.CellWidth(item, column));
    list.SetColumnWidth(column, std::min(width, std::max(Width(), 1)));
  }
}

int TListView::ColumnWidth(int column) const {
  return static_cast<const native::List&>(Native()).ColumnWidth(column);
}

TFileIcon TListView::IconOf(int item) const {
  if (!OnIcon || item < 0 || item >= count_) return {};
  try {
    return OnIcon(item);
  } catch (...) {
    return {};
  }
}

std::string TListView::HintText(int item, int column) const {
  if (item < 0 || item >= count_) return {};
  std::string hint;
  try {
    if (OnHint) hint = OnHint(item, column);
  } catch (...) {
  }
  // A handler that throws leaves the hint empty, so the cell's own text serves then as well.
  return hint.empty() ? CellText(item, column) : hint;
}

std::string TListView::CellText(int item, int column) const {
  if (!OnData || item < 0 || item >= count_) return {};
  // Painting must go on whatever the data source throws: the cell stays empty.
  try {
    return OnData(item, column);
  } catch (...) {
    return {};
  }
}

std::optional<TColor> TListView::RowColor(int item) const {
  if (!OnRowColor || item < 0 || item >= count_) return std::nullopt;
  try {
    return OnRowColor(item);
  } catch (...) {
    return std::nullopt;
  }
}

void TListView::ColumnClicked(int column) {
  if (!OnColumnClick) return;
  const auto handler = OnColumnClick;
  HandleEvent([column, &handler] { handler(column); });
}

void TListView::SelectionChanged() {
  if (!OnSelectItem) return;
  const TNotifyEvent handler = OnSelectItem;
  HandleEvent([this, &handler] { handler(this); });
}

void TListView::Activated(int item) {
  if (!OnActivate || item < 0 || item >= count_) return;
  const auto handler = OnActivate;
  HandleEvent([item, &handler] { handler(item); });
}

std::vector<std::string> TListView::DragStarted() {
  std::vector<std::string> files;
  if (!OnDragOut) return files;
  const auto handler = OnDragOut;
  HandleEvent([&files, &handler] { files = handler(); });
  return files;
}

void TListView::ContextPopup(int item, int x, int y) {
  // A row past the end counts as no row, and the popup handler gets -1.
  if (item >= count_) item = -1;
  if (item >= 0) {
    const std::vector<int> selected = Selected();
    // The search needs Selected() in ascending order. A click inside the selection keeps all of
    // it; one outside selects just the clicked row before the handler runs.
    if (!std::binary_search(selected.begin(), selected.end(), item)) Select(item);
  }
  if (!OnContextPopup) return;
  const auto handler = OnContextPopup;
  HandleEvent([item, x, y, &handler] { handler(item, x, y); });
}

// ---- TImage

std::unique_ptr<native::Control> TImage::MakeNative(const TControlRow& row) {
  return native::MakeImage(*this, row);
}

void TImage::SetPicture(int width, int height, std::shared_ptr<const std::uint8_t> rgba) {
  // A size of zero or less, or a null pointer, clears the picture instead.
  if (width <= 0 || height <= 0 || !rgba) return Clear();
  width_ = width;
  height_ = height;
  static_cast<native::Image&>(Native()).SetPicture(width, height, std::move(rgba));
}

void TImage::Clear() {
  width_ = height_ = 0;
  static_cast<native::Image&>(Native()).SetPicture(0, 0, nullptr);
}

// ---- TTimer

TTimer::TTimer() : native_(native::MakeTimer(*this)) {}
TTimer::~TTimer() = default;

void TTimer::Start(int milliseconds) {
  waiting_ = true;
  native_->Start(milliseconds);
}

void TTimer::Stop() {
  waiting_ = false;
  native_->Stop();
}

void TTimer::Fired() {
  // A tick that arrives after Stop ends here.
  if (!waiting_) return;
  waiting_ = false;
  // One shot: the timer is stopped before the handler runs, so a Start made inside the handler
  // stays in force.
  native_->Stop();
  if (!OnTimer) return;
  const TNotifyEvent handler = OnTimer;
  HandleEvent([this, &handler] { handler(this); });
}

}  // namespace tamwick
