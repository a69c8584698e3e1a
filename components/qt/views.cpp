#include <QAbstractTableModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "components/qt/widget.h"
#include "components/qt/widgets.h"
#include "components/views.h"

namespace tamwick::qt {
namespace {

// The keys that ask for a menu where the focus is: the menu key, and Shift+F10.
bool AsksForMenu(const QKeyEvent* event) {
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  return (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
         (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

// ---- Drops on a tree or a list

// A drag of a list's rows carries the list's tag in this format beside the files.
const QString kRowsFormat = QStringLiteral("application/x-tamwick-rows");

std::vector<std::string> LocalFilesOf(const QMimeData* data) {
  std::vector<std::string> files;
  if (data == nullptr) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

std::string RowsTagOf(const QMimeData* data) {
  return data != nullptr ? data->data(kRowsFormat).toStdString() : std::string();
}

// Whether the view takes the drag over it: a copy of what it carries, when it carries files or
// rows and the control has a drop handler.
bool TakeDrag(QDropEvent* event, bool takes) {
  const QMimeData* data = event->mimeData();
  if (takes && data != nullptr && (!LocalFilesOf(data).empty() || data->hasFormat(kRowsFormat))) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
  }
  event->ignore();
  return false;
}

// ---- TEdit

class Edit : public Widget<QLineEdit, native::Edit> {
 public:
  Edit(TEdit& edit, QWidget* parent, const TControlRow& row) : Widget(edit, parent), edit_(edit) {
    setPlaceholderText(qt::Text(row.Caption));
    setAccessibleName(qt::Text(row.Caption));
    connect(this, &QLineEdit::textChanged, this, [&edit] { edit.Changed(); });
    connect(this, &QLineEdit::returnPressed, this, [&edit] { edit.Returned(); });
  }

  std::string Text() const override { return text().toStdString(); }
  void SetText(const std::string& text) override { setText(QString::fromStdString(text)); }

 protected:
  // A box that takes Enter keeps it from the form's default button.
  void keyPressEvent(QKeyEvent* event) override {
    QLineEdit::keyPressEvent(event);
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && edit_.OnReturn) event->accept();
  }

 private:
  TEdit& edit_;
};

// ---- Icons

// The desktop's icon theme by the type a name's extension gives, the style's own file and folder
// icons where the theme has none; one look-up an extension.
QIcon IconOf(const TFileIcon& icon) {
  static const QFileIconProvider provider;
  if (icon.Kind == TFileIcon::kNone) return {};
  if (icon.Kind == TFileIcon::kFolder) return provider.icon(QFileIconProvider::Folder);
  const std::size_t dot = icon.Name.rfind('.');
  const QString extension = dot == std::string::npos
                                ? QString()
                                : QString::fromStdString(icon.Name.substr(dot + 1)).toLower();
  static std::map<QString, QIcon> known;
  if (const auto found = known.find(extension); found != known.end()) return found->second;
  QIcon shown = provider.icon(QFileIconProvider::File);
  if (!extension.isEmpty()) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("name.") + extension,
                                                           QMimeDatabase::MatchExtension);
    if (!type.isDefault())
      shown = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), shown));
  }
  return known.emplace(extension, shown).first->second;
}

// ---- TTreeView

class Tree : public Widget<QTreeWidget, native::Tree> {
 public:
  Tree(TTreeView& tree, QWidget* parent) : Widget(tree, parent), tree_(tree) {
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Reported before the view lays the node out anew and paints it: the children the program
    // adds now are shown at once.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
      const Node id = IdOf(item);
      tree_.Expanding(id);
      // Looked up again: the handler may have emptied the tree.
      if (QTreeWidgetItem* opened = ItemOf(id); opened != nullptr && opened->childCount() == 0)
        opened->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
      if (!clearing_) tree_.SelectionChanged(current != nullptr ? IdOf(current) : TTreeView::kNone);
    });
  }

  void Clear() override {
    clearing_ = true;
    items_.clear();
    clear();
    clearing_ = false;
  }
  void Add(Node parent, Node id, const std::string& text, bool children) override {
    const auto above = items_.find(parent);
    auto* item =
        above != items_.end() ? new QTreeWidgetItem(above->second) : new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(text));
    item->setData(0, Qt::UserRole, QVariant::fromValue<qint64>(id));
    item->setIcon(0, IconOf({.Kind = TFileIcon::kFolder, .Name = {}}));
    if (children) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    items_.emplace(id, item);
  }
  void Expand(Node id) override {
    if (QTreeWidgetItem* item = ItemOf(id)) item->setExpanded(true);
  }
  void Select(Node id) override {
    QTreeWidgetItem* item = ItemOf(id);
    if (item == nullptr) return;
    setCurrentItem(item);
    scrollToItem(item);
  }
  void SetText(Node id, const std::string& text) override {
    if (QTreeWidgetItem* item = ItemOf(id)) item->setText(0, QString::fromStdString(text));
  }

 protected:
  // A menu from the keyboard is asked for on the key press (contextMenuEvent would come for the
  // menu key only, and only from some platforms).
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (event->reason() != QContextMenuEvent::Mouse) return;
    const QTreeWidgetItem* item = itemAt(event->pos());
    tree_.ContextPopup(item != nullptr ? IdOf(item) : TTreeView::kNone, event->globalPos().x(),
                       event->globalPos().y());
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (!AsksForMenu(event)) return QTreeWidget::keyPressEvent(event);
    const QTreeWidgetItem* item = currentItem();
    const QRect box = item != nullptr ? visualItemRect(item) : QRect();
    const QPoint at = viewport()->mapToGlobal(box.bottomLeft());
    tree_.ContextPopup(item != nullptr ? IdOf(item) : TTreeView::kNone, at.x(), at.y());
  }
  void dragEnterEvent(QDragEnterEvent* event) override { TakeDrag(event, tree_.TakesDrops()); }
  void dragMoveEvent(QDragMoveEvent* event) override { TakeDrag(event, tree_.TakesDrops()); }
  void dropEvent(QDropEvent* event) override {
    if (!TakeDrag(event, tree_.TakesDrops())) return;
    const QTreeWidgetItem* item = itemAt(event->position().toPoint());
    tree_.Dropped(LocalFilesOf(event->mimeData()), RowsTagOf(event->mimeData()),
                  item != nullptr ? IdOf(item) : TTreeView::kNone);
  }

 private:
  static Node IdOf(const QTreeWidgetItem* item) {
    return item->data(0, Qt::UserRole).value<qint64>();
  }
  QTreeWidgetItem* ItemOf(Node id) const {
    const auto found = items_.find(id);
    return found != items_.end() ? found->second : nullptr;
  }

  TTreeView& tree_;
  std::unordered_map<Node, QTreeWidgetItem*> items_;
  bool clearing_ = false;
};

// ---- TListView

// The rows of a TListView as Qt's views read them: a cell's text is asked for when the view
// paints it or a screen reader reads it, never ahead.
class ListModel : public QAbstractTableModel {
 public:
  explicit ListModel(TListView& list) : list_(list) {}

  void SetColumns(const std::vector<TListColumn>& columns) {
    beginResetModel();
    columns_ = columns;
    endResetModel();
  }
  void SetCount(int count) {
    beginResetModel();
    count_ = count;
    endResetModel();
  }
  void AddRows(int count) {
    beginInsertRows(QModelIndex(), count_, count - 1);
    count_ = count;
    endInsertRows();
  }
  void Refresh() {
    if (count_ > 0 && !columns_.empty())
      emit dataChanged(index(0, 0), index(count_ - 1, int(columns_.size()) - 1));
  }
  const std::vector<TListColumn>& Columns() const { return columns_; }

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(columns_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    switch (role) {
      case Qt::DisplayRole:
      case Qt::AccessibleTextRole:
        return QString::fromStdString(list_.CellText(index.row(), index.column()));
      case Qt::DecorationRole:
        if (index.column() != 0) return {};
        return IconOf(list_.IconOf(index.row()));
      case Qt::ToolTipRole:
        return QString::fromStdString(list_.HintText(index.row(), index.column()));
      case Qt::TextAlignmentRole:
        return AlignmentOf(index.column());
      case Qt::ForegroundRole:
        if (const std::optional<TColor> color = list_.RowColor(index.row()))
          return QBrush(QColor(color->Red, color->Green, color->Blue));
        return {};
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(columns_[section].Caption);
    if (role == Qt::TextAlignmentRole) return AlignmentOf(section);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
  }

 private:
  // Shared by cells and header so that a caption lines up with its column; a column out of range
  // counts as left-aligned.
  QVariant AlignmentOf(int column) const {
    const bool right = column >= 0 && column < int(columns_.size()) && columns_[column].AlignRight;
    return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
  }

  TListView& list_;
  std::vector<TListColumn> columns_;
  int count_ = 0;
};

// A table in report style: whole rows selected, no grid, no row numbers. Every row is one line
// of the same height, so that its place is a multiplication and no row is measured; the view
// keeps nothing per row but its header's section size.
class List : public Widget<QTableView, native::List> {
 public:
  List(TListView& list, QWidget* parent) : Widget(list, parent), list_(list), model_(list) {
    setModel(&model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(false);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The header turns its arrow by itself on a click; the program says where it points.
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
      ShowSortIndicator();
      list_.ColumnClicked(column);
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { list_.SelectionChanged(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
      if (index.isValid()) list_.Activated(index.row());
    });
  }

  void SetColumns(const std::vector<TListColumn>& columns) override {
    model_.SetColumns(columns);
    for (int i = 0; i < int(columns.size()); ++i) setColumnWidth(i, columns[i].Width);
    ShowSortIndicator();
  }
  void SetItemCount(int count) override {
    model_.SetCount(count);
    scrollToTop();
  }
  void AddItems(int count) override { model_.AddRows(count); }
  void Refresh() override { model_.Refresh(); }
  // As the view's delegate lays the cell out, as the view sizes a column to its contents.
  int CellWidth(int item, int column) const override {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int grid = showGrid() ? 1 : 0;
    return itemDelegate()->sizeHint(option, model_.index(item, column)).width() + grid;
  }
  int TextWidth(const std::string& text) const override {
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return fontMetrics().horizontalAdvance(QString::fromStdString(text)) + 2 * margin + 1;
  }
  int HeadingWidth(int column) const override {
    return horizontalHeader()->sectionSizeHint(column);
  }
  int ColumnWidth(int column) const override { return columnWidth(column); }
  void SetColumnWidth(int column, int width) override { setColumnWidth(column, width); }

  // From the selection's ranges, never row by row: Ctrl+A on a million rows is one range.
  std::vector<int> Selected() const override {
    // Ascending and without duplicates, since the spans are sorted and merged.
    std::vector<int> rows;
    for (const auto& [top, bottom] : SelectedSpans())
      for (int row = top; row <= bottom; ++row) rows.push_back(row);
    return rows;
  }
  int SelectedCount() const override {
    // Costs one step per span, not per row: spans 2..4 and 7..7 give 3 + 1 = 4.
    int count = 0;
    for (const auto& [top, bottom] : SelectedSpans()) count += bottom - top + 1;
    return count;
  }
  void SelectAll() override { selectAll(); }
  void Select(int item) override {
    const QModelIndex index = model_.index(item, 0);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
  }
  // The current row, which need not be selected; -1 when there is none.
  int Focused() const override {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
  }
  void SetSortIndicator(int column, bool descending) override {
    sortColumn_ = column;
    sortOrder_ = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    ShowSortIndicator();
  }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (event->reason() != QContextMenuEvent::Mouse) return;
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    list_.ContextPopup(index.isValid() ? index.row() : -1, event->globalPos().x(),
                       event->globalPos().y());
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (AsksForMenu(event)) {
      const QModelIndex current = currentIndex();
      const QRect box = current.isValid() ? visualRect(current) : QRect();
      const QPoint at = viewport()->mapToGlobal(box.bottomLeft());
      list_.ContextPopup(current.isValid() ? current.row() : -1, at.x(), at.y());
      return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier && currentIndex().isValid()) {
      list_.Activated(currentIndex().row());
      return;
    }
    if (enter) {
      event->ignore();  // on to the form
      return;
    }
    QTableView::keyPressEvent(event);
  }
  // Typing a name's first letters would read every row's text until one matched: a list of
  // millions of rows does without.
  void keyboardSearch(const QString&) override {}
  // Qt's table tells screen readers of a new selection by listing every cell of it; a million
  // selected rows are told by their first cell as well.
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override {
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive()) return;
    TellScreenReaders(selected, QAccessible::SelectionAdd);
    TellScreenReaders(deselected, QAccessible::SelectionRemove);
  }
  // Home and End go to the first and the last row, as in every list.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
  }

  // A drag begins when a press that leaves its row selected moves further than the desktop's
  // distance. Qt's own drag start would list every selected cell first; this asks only whether
  // anything is selected.
  void mousePressEvent(QMouseEvent* event) override {
    dragFrom_.reset();
    dragged_ = false;
    QTableView::mousePressEvent(event);
    const QModelIndex pressed = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && pressed.isValid() &&
        selectionModel()->isRowSelected(pressed.row()) &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
      dragFrom_ = event->position().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragFrom_) return QTableView::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton)) {
      dragFrom_.reset();
      return QTableView::mouseMoveEvent(event);
    }
    if ((event->position().toPoint() - *dragFrom_).manhattanLength() <
        QApplication::startDragDistance())
      return;
    dragFrom_.reset();
    dragged_ = true;
    DragSelected();
    setState(NoState);  // as after Qt's own drags
    stopAutoScroll();
  }
  void dragEnterEvent(QDragEnterEvent* event) override { TakeDrag(event, list_.TakesDrops()); }
  void dragMoveEvent(QDragMoveEvent* event) override { TakeDrag(event, list_.TakesDrops()); }
  void dropEvent(QDropEvent* event) override {
    if (!TakeDrag(event, list_.TakesDrops())) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    list_.Dropped(LocalFilesOf(event->mimeData()), RowsTagOf(event->mimeData()),
                  index.isValid() ? index.row() : -1);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    dragFrom_.reset();
    // The drag ended with this button: the selection it carried stays as it was.
    if (std::exchange(dragged_, false)) return;
    QTableView::mouseReleaseEvent(event);
  }

 private:
  // Qt's ranges may overlap, touch or come in any order. Sorted by first row, each span joins the
  // last one if it starts no later than one row after its end: 5..7, 0..2, 3..3, 6..9 become 0..3
  // and 5..9. The max keeps a long span from being cut by a shorter one inside it.
  std::vector<std::pair<int, int>> SelectedSpans() const {
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& range : selectionModel()->selection())
      spans.emplace_back(range.top(), range.bottom());
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& span : spans) {
      if (!merged.empty() && span.first <= merged.back().second + 1)
        merged.back().second = std::max(merged.back().second, span.second);
      else
        merged.push_back(span);
    }
    return merged;
  }

  // The headings are the table's first row of cells, as Qt's table numbers them.
  void TellScreenReaders(const QItemSelection& change, QAccessible::Event kind) {
    if (change.isEmpty()) return;
    const QItemSelectionRange& first = change.first();
    QAccessibleEvent event(this, kind);
    event.setChild((first.top() + 1) * model_.columnCount({}) + first.left());
    QAccessible::updateAccessibility(&event);
  }

  void ShowSortIndicator() {
    QHeaderView* header = horizontalHeader();
    // Moving the arrow from here must not emit the header's sortIndicatorChanged.
    const QSignalBlocker quiet(header);
    header->setSortIndicator(sortColumn_, sortOrder_);
  }

  void DragSelected() {
    if (SelectedCount() == 0) return;
    const std::vector<std::string> files = list_.DragStarted();
    QList<QUrl> urls;
    for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
    auto* data = new QMimeData;
    if (!urls.isEmpty()) data->setUrls(urls);
    data->setData(kRowsFormat, QByteArray::fromStdString(list_.RowsTag()));
    auto* drag = new QDrag(this);  // Qt deletes it once the drag is over
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
  }

  TListView& list_;
  ListModel model_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  // Where a press that may become a drag began; empty at other times.
  std::optional<QPoint> dragFrom_;
  bool dragged_ = false;
};

// ---- TImage

// The picture keeps the program's bytes, shared, and is scaled again only when its size on the
// screen changes.
class Image : public Widget<QWidget, native::Image> {
 public:
  Image(TImage& image, QWidget* parent) : Widget(image, parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
  }

  void SetPicture(int width, int height, std::shared_ptr<const std::uint8_t> rgba) override {
    bytes_ = std::move(rgba);
    // QImage does not copy these bytes: they must hold height lines of width * 4 bytes without
    // padding, 1280 per line for a width of 320. Null bytes empty the picture.
    picture_ =
        bytes_ ? QImage(bytes_.get(), width, height, width * 4, QImage::Format_RGBA8888) : QImage();
    // paintEvent compares sizes only, so a stale copy would be drawn for a new picture of the same
    // size.
    scaled_ = QImage();
    setAccessibleDescription(
        picture_.isNull()
            ? QString()
            : QStringLiteral("%1 × %2 pixels").arg(picture_.width()).arg(picture_.height()));
    update();
  }

 protected:
  // Sizes are the layout's; a picture shrunk for a screen of finer pixels keeps as many of them.
  void paintEvent(QPaintEvent*) override {
    if (picture_.isNull()) return;
    QSize size = picture_.size();
    if (size.width() > width() || size.height() > height())
      size = size.scaled(this->size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const QSize pixels = (QSizeF(size) * devicePixelRatioF()).toSize();
    const bool shrunk = pixels.width() < picture_.width() || pixels.height() < picture_.height();
    if (!shrunk)
      scaled_ = QImage();
    else if (scaled_.size() != pixels)
      scaled_ = picture_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect box(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(box), shrunk ? scaled_ : picture_);
  }

 private:
  // Declared before picture_, so it is destroyed after the image that reads from it.
  std::shared_ptr<const std::uint8_t> bytes_;
  QImage picture_;  // over bytes_
  QImage scaled_;
};

class ImageAccessible : public QAccessibleWidget {
 public:
  explicit ImageAccessible(QWidget* image) : QAccessibleWidget(image, QAccessible::Graphic) {}
};

// Recognises the widget by its C++ type, since Image declares no Q_OBJECT and so has no class name
// of its own. Null leaves other objects to Qt's other factories.
QAccessibleInterface* MakeImageAccessible(const QString&, QObject* object) {
  if (auto* image = dynamic_cast<Image*>(object)) return new ImageAccessible(image);
  return nullptr;
}

// ---- TTimer

class Timer : public native::Timer {
 public:
  explicit Timer(TTimer& timer) {
    // One Start gives at most one Fired; a repeating timer has to be started again each time.
    // Start while running begins the wait anew.
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [&timer] { timer.Fired(); });
  }
  void Start(int milliseconds) override { timer_.start(milliseconds); }
  void Stop() override { timer_.stop(); }

 private:
  QTimer timer_;
};

}  // namespace
}  // namespace tamwick::qt

namespace tamwick {

// By the name alone: no file needs to exist. Asked once an extension, as a list paints it often.
std::string FileTypeName(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot + 1 == fileName.size()) return {};
  const QString extension = QString::fromStdString(fileName.substr(dot + 1)).toLower();
  static std::map<QString, std::string> known;
  if (const auto found = known.find(extension); found != known.end()) return found->second;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("name.") + extension,
                                                         QMimeDatabase::MatchExtension);
  std::string name = type.isDefault() || type.comment().isEmpty()
                         ? extension.toUpper().toStdString()
                         : type.comment().toStdString();
  return known.emplace(extension, std::move(name)).first->second;
}

}  // namespace tamwick

namespace tamwick::native {

std::unique_ptr<Edit> MakeEdit(TEdit& edit, const TControlRow& row) {
  return qt::Named(std::make_unique<qt::Edit>(edit, qt::ParentWidget(edit), row), row);
}

std::unique_ptr<Tree> MakeTree(TTreeView& tree, const TControlRow& row) {
  return qt::Named(std::make_unique<qt::Tree>(tree, qt::ParentWidget(tree)), row);
}

std::unique_ptr<List> MakeList(TListView& list, const TControlRow& row) {
  return qt::Named(std::make_unique<qt::List>(list, qt::ParentWidget(list)), row);
}

std::unique_ptr<Image> MakeImage(TImage& image, const TControlRow& row) {
  // The static's initialiser installs the factory once, with the first image made, however many
  // follow.
  static const bool accessible = (QAccessible::installFactory(qt::MakeImageAccessible), true);
  (void)accessible;
  return qt::Named(std::make_unique<qt::Image>(image, qt::ParentWidget(image)), row);
}

std::unique_ptr<Timer> MakeTimer(TTimer& timer) {
  return std::make_unique<qt::Timer>(timer);
}

}  // namespace tamwick::native
