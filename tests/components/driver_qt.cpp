/*
 * Turns the driver's actions and questions into Qt calls. Clicks go through the widget's native
 * window, keys straight to the focused widget, and file drops are sent as hand-made events.
 * Answers are read from models, accessibility interfaces, geometry and grabbed pixels. Windows
 * that block their caller are answered by timers, so a When function must be called before the
 * action that opens its window, and what it takes by reference must live until then. A dragged
 * selection is watched by an event filter that copies its data, which can then be delivered to
 * another widget. RunTests prepares the platform, font and application before the tests run.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QBrush>
#include <QDrag>
#include <QDropEvent>
#include <QFileDialog>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QWindow>
#include <clocale>

#include "components/application.h"
#include "components/qt/widget.h"
#include "tests/components/design_font.h"
#include "tests/components/driver.h"
#include "tests/components/private_settings.h"

namespace tamwick::driver {
namespace {

using qt::WidgetOf;

Qt::Key QtKey(Key key) {
  // A key without a row here becomes Key_unknown, so a new value of Key needs a row too. kEnter is
  // Key_Return, the main key; Qt has a separate Key_Enter for the number pad.
  static constexpr std::pair<Key, Qt::Key> kKeys[] = {
      {Key::kTab, Qt::Key_Tab},
      {Key::kEnter, Qt::Key_Return},
      {Key::kEscape, Qt::Key_Escape},
      {Key::kSpace, Qt::Key_Space},
      {Key::kLeft, Qt::Key_Left},
      {Key::kRight, Qt::Key_Right},
      {Key::kUp, Qt::Key_Up},
      {Key::kDown, Qt::Key_Down},
      {Key::kBackspace, Qt::Key_Backspace},
      {Key::kHome, Qt::Key_Home},
      {Key::kMenu, Qt::Key_Menu},
      {Key::kF10, Qt::Key_F10},
      {Key::kEnd, Qt::Key_End},
      {Key::kF3, Qt::Key_F3},
      {Key::kDelete, Qt::Key_Delete},
      {Key::kF2, Qt::Key_F2},
  };
  for (const auto& [ours, qt] : kKeys)
    if (ours == key) return qt;
  return Qt::Key_unknown;
}

// Calls `found` with the active modal widget once there is one for which `accept` gives an
// object. A timer looks every few milliseconds, inside whatever loop runs then, without holding
// up the work in hand.
template <class T>
void WhenActiveModal(std::function<T*(QWidget*)> accept, std::function<void(T&)> found) {
  // Owned by qApp, the timer outlives this call and keeps looking until a window is accepted.
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, accept = std::move(accept), found = std::move(found)] {
                     QWidget* widget = QApplication::activeModalWidget();
                     // A window can be modal before the window system has activated it; keys sent
                     // by the answer need it active.
                     if (widget == nullptr || !widget->isActiveWindow()) return;
                     T* modal = accept(widget);
                     // A modal window of another kind leaves the timer running, so it does not use
                     // up the answer meant for a later one.
                     if (modal == nullptr) return;
                     // Stopped before `found` runs, because `found` may wait in a loop of its own,
                     // where another tick would answer a second time. It is deleted later and not
                     // at once, since the function running now belongs to its connection.
                     timer->stop();
                     timer->deleteLater();
                     found(*modal);
                   });
  timer->start(5);
}

template <class T>
void WhenActiveModal(std::function<void(T&)> found) {
  // The cast also accepts classes derived from T; for other widgets it gives null, which the timer
  // passes over.
  WhenActiveModal<T>([](QWidget* widget) { return dynamic_cast<T*>(widget); }, std::move(found));
}

}  // namespace

void Click(TControl* component) {
  QWidget* button = WidgetOf(component);
  QWidget* window = button->window();
  // Qt itself picks the widget under the point, so a control covered by another does not get the
  // click. The window must have been shown before: without a native window there is no handle to
  // send to.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    button->mapTo(window, button->rect().center()));
}

void ClickLater(TButton* button) {
  // Only the pointer is kept, so the button must still exist when the queued click runs.
  QTimer::singleShot(0, qApp, [button] { Click(button); });
}

void Press(Key key, bool shift) {
  QWidget* target = QApplication::focusWidget();
  // In a helper, ASSERT_NE records the failure and leaves only the helper; the test that called it
  // goes on.
  ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
  QTest::keyClick(target, QtKey(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
}

void PressAlt(Key key) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
  QTest::keyClick(target, QtKey(key), Qt::AltModifier);
}

void PressCtrl(char letter, bool shift) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
  // Qt numbers its letter keys in alphabetical order: 'F' - 'A' is 5, and Key_A + 5 is Key_F. The
  // letter must be a capital from A to Z.
  QTest::keyClick(target, Qt::Key(Qt::Key_A + (letter - 'A')),
                  shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
}

void Type(const std::string& text) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
  // The target is chosen once: should a key move the focus, the rest of the text still goes to the
  // first widget.
  QTest::keyClicks(target, QString::fromStdString(text));
}

// A click activates the control's window first; the window system tells of the activation later
// (after a popup menu, say, it may still be on its way).
void Focus(TControl* control) {
  QWidget* widget = WidgetOf(control);
  if (QWidget* window = widget->window(); !window->isActiveWindow()) {
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << "the window did not become active";
  }
  // The reason matters to some widgets: a QLineEdit, for one, selects its whole text when Tab
  // brings the focus, but not when the mouse does.
  widget->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
}

std::string Focused(const TForm& form) {
  // Asks the form's window and not the application, so there is an answer even while another
  // window is active. A focused widget without an object name gives "" too.
  const QWidget* focus = WidgetOf(form)->focusWidget();
  return focus != nullptr ? focus->objectName().toStdString() : "";
}

void WhenModal(std::function<void(TForm&)> answer) {
  WhenActiveModal<TForm>([](QWidget* widget) { return qt::ComponentOf<TForm>(widget); },
                         std::move(answer));
}

void WhenMessageBox(std::string& text) {
  WhenActiveModal<QMessageBox>([&text](QMessageBox& box) {
    // `text` is a reference to the caller's string, written only when a box appears, so the string
    // must live until then.
    text = box.text().toStdString();
    box.accept();
  });
}

void WhenFileDialog(const std::string& name, std::function<void()> afterwards) {
  WhenActiveModal<QFileDialog>([name, afterwards](QFileDialog& dialog) {
    // This is the name box's object name in Qt's own file dialog, so the search relies on that
    // dialog being used and not the desktop's native one.
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(box, nullptr);
    box->setText(QString::fromStdString(name));
    QTest::keyClick(box, Qt::Key_Return);
    // Runs while still inside the timer's callback, so an answer for the next window can be queued
    // before the code that waited for this dialog goes on.
    if (afterwards) afterwards();
  });
}

void Drop(TForm& form, const std::vector<std::string>& files) {
  // The events keep only a pointer to the data, so it must outlive both of them; sendEvent returns
  // only after the event is handled.
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
  data.setUrls(urls);
  QWidget* window = WidgetOf(form);
  // The middle may fall between pixels: a width of 301 gives 150.5, which the drop keeps and the
  // enter event rounds to 151.
  const QPointF at(window->width() / 2.0, window->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
}

std::string ShownText(TLabel& label) {
  return qt::PaintedText(label).toStdString();
}

std::string ToolTipOf(TLabel& label) {
  return WidgetOf(label)->toolTip().toStdString();
}

void WhenFolderDialog(const std::string& folder) {
  WhenActiveModal<QFileDialog>([folder](QFileDialog& dialog) {
    // With the name box empty, Return takes the folder the dialog is in. So the dialog first goes
    // to `folder`, and the box is cleared only after that.
    dialog.setDirectory(QString::fromStdString(folder));
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(box, nullptr);
    box->clear();
    QTest::keyClick(box, Qt::Key_Return);
  });
}

namespace {

// Mouse events reach a widget as the window system delivers them: through its window.
QPoint InWindow(QWidget* widget, QPoint at) {
  return widget->mapTo(widget->window(), at);
}

void ClickIn(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, modifiers,
                    InWindow(widget, at));
}

QTreeWidgetItem* ItemOf(QTreeWidget* view, TTreeView::Node id) {
  // Looks through the whole tree, closed branches included, for the id kept in column 0 under
  // UserRole. Callers must be ready for null when no node has it.
  for (QTreeWidgetItemIterator it(view); *it != nullptr; ++it)
    if ((*it)->data(0, Qt::UserRole).value<qint64>() == id) return *it;
  return nullptr;
}

// The row's rectangle in the viewport, scrolled into view first.
// The part of the row the view shows: its columns may reach past the view's right edge.
QRect RowRect(QTableView* view, int item) {
  const QModelIndex index = view->model()->index(item, 0);
  view->scrollTo(index);
  const QRect first = view->visualRect(index);
  const QRect row =
      first.united(view->visualRect(view->model()->index(item, view->model()->columnCount() - 1)));
  // Callers click the middle of this rectangle. With columns 1000 pixels wide in a view of 400,
  // the middle of the whole row, near 500, would miss the view; after the cut it is near 200.
  return row.intersected(view->viewport()->rect());
}

}  // namespace

std::vector<std::string> ShownNodes(TTreeView* tree) {
  auto* view = WidgetOf<QTreeWidget>(tree);
  std::vector<std::string> shown;
  // indexBelow steps to the next row on display, so the children of closed nodes are passed over.
  // An empty tree gives an invalid first index and so an empty list.
  for (QModelIndex at = view->model()->index(0, 0); at.isValid(); at = view->indexBelow(at)) {
    QString path = at.data().toString();
    // Climbs to the root, putting each parent in front: "c" becomes "b/c", then "a/b/c".
    for (QModelIndex up = at.parent(); up.isValid(); up = up.parent())
      path = up.data().toString() + u'/' + path;
    shown.push_back(path.toStdString());
  }
  return shown;
}

namespace {

// A right click as the window system delivers it: the press asks for the menu.
void RightClickIn(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget->window()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                    InWindow(widget, at));
}

}  // namespace

void RightClickNode(TTreeView* tree, TTreeView::Node id) {
  auto* view = WidgetOf<QTreeWidget>(tree);
  QTreeWidgetItem* item = ItemOf(view, id);
  ASSERT_NE(item, nullptr) << "no node " << id;
  // Must come before the rectangle is read: scrolling moves the node, and it also opens closed
  // parents, without which the node would have no place in the view.
  view->scrollToItem(item);
  RightClickIn(view->viewport(), view->visualItemRect(item).center());
}

void RightClickRow(TListView* list, int item) {
  auto* view = WidgetOf<QTableView>(list);
  if (item >= 0) return RightClickIn(view->viewport(), RowRect(view, item).center());
  // A point 8 pixels in from the lower left corner. The rows must end above it, or the click lands
  // on one of them.
  RightClickIn(view->viewport(), QPoint(8, view->viewport()->height() - 8));
}

bool OpensDocuments() {
  return QGuiApplication::platformName() != QStringLiteral("offscreen");
}

void WhenPopupMenu(std::vector<MenuLine>& shown, const std::string& choose,
                   std::function<void()> afterwards) {
  // A popup menu is not a modal widget, so WhenActiveModal would not find it; this timer works the
  // same way but asks for the active popup.
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, &shown, choose, afterwards] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    shown.clear();
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      // An item's text holds the short cut after a tab: "Copy\tCtrl+C" gives "Copy" and "Ctrl+C".
      // Without a tab, value(1) is an empty string.
      const QStringList parts = action->text().split(u'\t');
      QString caption = action->isSeparator() ? QString() : parts.value(0);
      // In a menu's text "&&" stands for one visible ampersand: "Cut && Paste" is shown as "Cut &
      // Paste".
      caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
      shown.push_back({caption.toStdString(), parts.value(1).toStdString(), action->isEnabled(),
                       action->isSeparator()});
      // Of several items with the same caption the first is taken, grey or not.
      if (chosen == nullptr && !choose.empty() && !action->isSeparator() &&
          caption.toStdString() == choose)
        chosen = action;
    }
    // A grey item takes no Enter: the menu is dismissed instead, as a person would.
    if (chosen != nullptr && chosen->isEnabled()) {
      // Return triggers the highlighted item, so the item has to be highlighted first.
      menu->setActiveAction(chosen);
      QTest::keyClick(menu, Qt::Key_Return);
    } else {
      QTest::keyClick(menu, Qt::Key_Escape);
    }
    if (afterwards) afterwards();
  });
  timer->start(5);
}

void ClickNode(TTreeView* tree, TTreeView::Node id) {
  auto* view = WidgetOf<QTreeWidget>(tree);
  QTreeWidgetItem* item = ItemOf(view, id);
  ASSERT_NE(item, nullptr) << "no node " << id;
  view->scrollToItem(item);
  ClickIn(view->viewport(), view->visualItemRect(item).center());
}

// The expander lies in the indentation left of the node's text.
void OpenNode(TTreeView* tree, TTreeView::Node id) {
  auto* view = WidgetOf<QTreeWidget>(tree);
  QTreeWidgetItem* item = ItemOf(view, id);
  ASSERT_NE(item, nullptr) << "no node " << id;
  view->scrollToItem(item);
  const QRect text = view->visualItemRect(item);
  // Half an indentation left of the text is the middle of the expander: with the text at 40 and an
  // indentation of 20, the click goes to 30.
  ClickIn(view->viewport(), QPoint(text.left() - view->indentation() / 2, text.center().y()));
}

std::vector<std::string> ShownHeadings(TListView* list) {
  const QAbstractItemModel* model = WidgetOf<QTableView>(list)->model();
  std::vector<std::string> headings;
  for (int column = 0; column < model->columnCount(); ++column)
    headings.push_back(model->headerData(column, Qt::Horizontal).toString().toStdString());
  return headings;
}

std::vector<std::vector<std::string>> ShownRows(TListView* list, int rows) {
  const QAbstractItemModel* model = WidgetOf<QTableView>(list)->model();
  std::vector<std::vector<std::string>> shown;
  // Asking for 10 rows of a list that has 3 gives 3.
  for (int row = 0; row < std::min(rows, model->rowCount()); ++row) {
    std::vector<std::string>& cells = shown.emplace_back();
    for (int column = 0; column < model->columnCount(); ++column)
      cells.push_back(model->index(row, column).data().toString().toStdString());
  }
  return shown;
}

std::optional<TColor> ShownRowColor(TListView* list, int item) {
  const QAbstractItemModel* model = WidgetOf<QTableView>(list)->model();
  const QVariant brush = model->index(item, 0).data(Qt::ForegroundRole);
  // An invalid value means the model names no colour for the row and the view paints with its
  // usual one. Column 0 stands for the whole row.
  if (!brush.isValid()) return std::nullopt;
  const QColor color = brush.value<QBrush>().color();
  return TColor{std::uint8_t(color.red()), std::uint8_t(color.green()), std::uint8_t(color.blue())};
}

std::string AccessibleRowName(TListView* list, int item) {
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(WidgetOf(list));
  if (read == nullptr || read->tableInterface() == nullptr) return {};
  // The name is read from the row's first cell, found through the table interface. A missing
  // interface or cell gives an empty string.
  QAccessibleInterface* cell = read->tableInterface()->cellAt(item, 0);
  return cell != nullptr ? cell->text(QAccessible::Name).toStdString() : std::string();
}

void ClickRow(TListView* list, int item, bool ctrl) {
  auto* view = WidgetOf<QTableView>(list);
  ClickIn(view->viewport(), RowRect(view, item).center(),
          ctrl ? Qt::ControlModifier : Qt::NoModifier);
}

void DoubleClickRow(TListView* list, int item) {
  auto* view = WidgetOf<QTableView>(list);
  const QPoint at = InWindow(view->viewport(), RowRect(view, item).center());
  QTest::mouseDClick(view->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

void ClickHeading(TListView* list, int column) {
  auto* view = WidgetOf<QTableView>(list);
  // The heading scrolls sideways together with the cells, so a cell of the column is brought into
  // view first. An empty list has no cell to scroll to, and the heading is clicked where it lies.
  if (view->model()->rowCount() > 0) view->scrollTo(view->model()->index(0, column));
  QHeaderView* header = view->horizontalHeader();
  const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
  ClickIn(header->viewport(), QPoint(x, header->viewport()->height() / 2));
}

namespace {

// Notes the files a drag started from `source` carries, read from the drag just before Qt
// deletes it (it does so once the drag is over, whatever the platform).
class DragWatch : public QObject {
 public:
  // `begins` runs as a drag is made, before it starts.
  DragWatch(QObject* source, std::function<void()> begins)
      : source_(source), begins_(std::move(begins)) {
    // Qt's item views create their QDrag as a child of the view, so the view's ChildAdded event
    // tells of it.
    source->installEventFilter(this);
  }
  ~DragWatch() override {
    if (source_) source_->removeEventFilter(this);
  }
  const std::vector<std::string>& Files() const { return files_; }
  // Everything the drag carried, in every format.
  const QMimeData& Carried() const { return carried_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A child is not yet of its own class when it is added: it is looked at again when deleted.
    if (watched == source_ && event->type() == QEvent::ChildAdded) {
      static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
      // Runs for whatever child is added, not only for a drag, so `begins` has to cope with being
      // called when no drag is on.
      if (begins_) begins_();
    }
    if (event->type() == QEvent::DeferredDelete)
      if (const auto* drag = qobject_cast<QDrag*>(watched); drag != nullptr) Note(*drag);
    // Events are only watched, never held back, so the drag is still deleted as usual.
    return false;
  }

 private:
  void Note(const QDrag& drag) {
    if (drag.mimeData() == nullptr) return;
    for (const QUrl& url : drag.mimeData()->urls())
      if (url.isLocalFile()) files_.push_back(url.toLocalFile().toStdString());
    // The drag owns its data and takes it along when deleted, so each format's bytes are copied.
    // That lets the same data be dropped elsewhere afterwards.
    for (const QString& format : drag.mimeData()->formats())
      carried_.setData(format, drag.mimeData()->data(format));
  }

  QPointer<QObject> source_;
  std::function<void()> begins_;
  std::vector<std::string> files_;
  QMimeData carried_;
};

}  // namespace

// A press on the first selected row and a move past the desktop's drag distance, as a person
// starts a drag. Qt's headless platform ends a drag as soon as it begins, without the loop that
// carries it to a drop target; on a real desktop the button is let go inside that loop. Either
// way what the drag carried is read from it as it ends.
namespace {
std::unique_ptr<DragWatch> DragSelectedRows(TListView* list);
}  // namespace

std::vector<std::string> DragOut(TListView* list) {
  // The watch lives to the end of this statement, long enough for its list to be copied into the
  // result.
  return DragSelectedRows(list)->Files();
}

namespace {

// A drag let go at `at` in `viewport`, as the drag's loop delivers it: entered, moved over,
// dropped.
void LetGo(QWidget* viewport, QPoint at, const QMimeData& data) {
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
  // Runs what the drop has queued before the caller looks at the result.
  QTest::qWait(0);
}

QPoint NodePoint(TTreeView* tree, TTreeView::Node id) {
  auto* view = WidgetOf<QTreeWidget>(tree);
  QTreeWidgetItem* item = ItemOf(view, id);
  // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded and a
  // null point returned.
  EXPECT_NE(item, nullptr) << "no node " << id;
  if (item == nullptr) return {};
  view->scrollToItem(item);
  return view->visualItemRect(item).center();
}

std::unique_ptr<QMimeData> FilesData(const std::vector<std::string>& files) {
  QList<QUrl> urls;
  for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return data;
}

}  // namespace

void DropOnRow(TListView* list, int item, const std::vector<std::string>& files) {
  auto* view = WidgetOf<QTableView>(list);
  QWidget* viewport = view->viewport();
  // Below the rows means 2 pixels above the view's lower edge, so the rows must not fill the view.
  const QPoint at = item >= 0 ? RowRect(view, item).center()
                              : QPoint(viewport->width() / 2, viewport->height() - 2);
  LetGo(viewport, at, *FilesData(files));
}

void DropOnNode(TTreeView* tree, TTreeView::Node id, const std::vector<std::string>& files) {
  LetGo(WidgetOf<QTreeWidget>(tree)->viewport(), NodePoint(tree, id), *FilesData(files));
}

void DragRowsOntoNode(TListView* list, TTreeView* tree, TTreeView::Node id) {
  // The mouse button is let go while still over the list; only the data the drag carried is then
  // delivered to the tree. The watch owns that data and must live until LetGo is done.
  const std::unique_ptr<DragWatch> watch = DragSelectedRows(list);
  EXPECT_FALSE(watch->Carried().formats().isEmpty()) << "no drag began";
  LetGo(WidgetOf<QTreeWidget>(tree)->viewport(), NodePoint(tree, id), watch->Carried());
}

namespace {

std::unique_ptr<DragWatch> DragSelectedRows(TListView* list) {
  auto* view = WidgetOf<QTableView>(list);
  QWidget* viewport = view->viewport();
  const std::vector<int> selected = list->Selected();
  const QPoint from =
      selected.empty() ? viewport->rect().center() : RowRect(view, selected.front()).center();
  // With a start distance of 10 the pointer goes 14 pixels to the right: the first move, to 7, is
  // still too short to start a drag, and the second passes the limit.
  const QPoint to = from + QPoint(QApplication::startDragDistance() + 4, 0);
  QWindow* window = view->window()->windowHandle();
  bool moving = false, released = false;
  const auto release = [&] {
    released = true;
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, InWindow(viewport, to));
  };
  // The callback needs the watch as its timer's receiver, before the watch exists. It reads this
  // variable only when a child is added, and by then the pointer is set.
  DragWatch* watched = nullptr;
  auto watch = std::make_unique<DragWatch>(view, [&] {
    // Runs inside the drag's own loop where there is one.
    QTimer::singleShot(0, watched, [&] {
      // The button must be let go exactly once: here if a drag's loop is holding up the moves
      // below, otherwise after them. A timer that fires once the moves are over finds `moving`
      // false and does nothing.
      if (moving && !released) release();
    });
  });
  watched = watch.get();
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, InWindow(viewport, from));
  moving = true;
  QTest::mouseMove(window, InWindow(viewport, (from + to) / 2));
  QTest::mouseMove(window, InWindow(viewport, to));
  moving = false;
  if (!released) release();
  // The watch reads the drag when its deferred deletion is delivered, so without this turn of the
  // loop its files and data could still be missing on return.
  QTest::qWait(0);  // deletes the drag
  return watch;
}

}  // namespace

void DragSplitter(TSplitter* bar, int pixels) {
  QWidget* widget = WidgetOf(bar);
  QWindow* window = widget->window()->windowHandle();
  const QPoint from = InWindow(widget, widget->rect().center());
  // A vertical bar moves sideways: 30 goes right and -30 left. A horizontal one goes down or up.
  const QPoint to = from + (bar->Vertical() ? QPoint(pixels, 0) : QPoint(0, pixels));
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(window, (from + to) / 2);
  QTest::mouseMove(window, to);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
  QTest::qWait(0);
}

bool ShowsIcon(TListView* list, int item) {
  auto* view = WidgetOf<QTableView>(list);
  const QVariant icon = view->model()->data(view->model()->index(item, 0), Qt::DecorationRole);
  return !icon.value<QIcon>().isNull();
}

bool ShowsIcon(TTreeView* tree, TTreeView::Node id) {
  QTreeWidgetItem* item = ItemOf(WidgetOf<QTreeWidget>(tree), id);
  // A node that does not exist gives false, the same as one without an icon.
  return item != nullptr && !item->icon(0).isNull();
}

std::string ToolTipOf(TListView* list, int item, int column) {
  auto* view = WidgetOf<QTableView>(list);
  // Asks the model for the text directly, so no tip has to pop up; a cell without one gives "".
  return view->model()
      ->data(view->model()->index(item, column), Qt::ToolTipRole)
      .toString()
      .toStdString();
}

bool PaintsPicture(TImage* image) {
  QWidget* widget = WidgetOf(image);
  const QImage shown = widget->grab().toImage();
  // A single pixel that differs from the window's background colour is enough. A picture painted
  // wholly in that colour would count as none.
  const QRgb background = widget->palette().color(QPalette::Window).rgb();
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != background) return true;
  return false;
}

std::string ShownText(TMemo* memo) {
  // This is the whole text, including lines scrolled out of view; ShowsLine tells what lies in
  // view.
  return WidgetOf<QPlainTextEdit>(memo)->toPlainText().toStdString();
}

std::string SelectedText(TMemo* memo) {
  QString text = WidgetOf<QPlainTextEdit>(memo)->textCursor().selectedText();
  // selectedText() separates paragraphs with U+2029 and not with a newline.
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text.toStdString();
}

bool ShowsLine(TMemo* memo, int line) {
  auto* view = WidgetOf<QPlainTextEdit>(memo);
  // Lines are counted as paragraphs, so one that wraps over several rows is still one line. A
  // number past the end gives an invalid block.
  const QTextBlock block = view->document()->findBlockByNumber(line);
  if (!block.isValid()) return false;
  const QRect at = view->cursorRect(QTextCursor(block));
  // Only the height counts: the x is fixed just inside the left edge, so scrolling sideways
  // changes nothing. The middle of the line's first row must be in view, so one cut off by more
  // than half does not count.
  return view->viewport()->rect().contains(
      QPoint(view->viewport()->rect().left() + 1, at.center().y()));
}

bool RunUntil(const std::function<bool()>& done, int limitMs) {
  return QTest::qWaitFor(done, limitMs);
}

void ShowAndWait(TForm& form) {
  form.Show();
  EXPECT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
}

namespace {

// Waits until a window manager has told the frame of `window`; at once without one (Qt's
// headless platform frames nothing).
void WaitForFrame(QWidget& window) {
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) return;
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(QTest::qWaitFor([&window] {
    // Margins that are all zero are taken as not yet told.
    return window.windowHandle() != nullptr && !window.windowHandle()->frameMargins().isNull();
  })) << "the window manager told no frame";
  QCoreApplication::processEvents();  // what the frame's arrival set off
}

}  // namespace

void WaitUntilFramed(TForm& form) {
  WaitForFrame(*WidgetOf(form));
}

void WhenDialogOnScreen(Bounds& frame, Bounds& area) {
  WhenActiveModal<QFileDialog>([&frame, &area](QFileDialog& dialog) {
    // This waits inside the timer's callback, which works because WhenActiveModal has already
    // stopped the timer. Measured earlier, the outer frame could still lack the window manager's
    // borders.
    WaitForFrame(dialog);
    const QRect outer = dialog.frameGeometry(), available = dialog.screen()->availableGeometry();
    frame = {outer.x(), outer.y(), outer.width(), outer.height()};
    area = {available.x(), available.y(), available.width(), available.height()};
    dialog.reject();
  });
}

Bounds BoundsOf(TForm& form, const char* name) {
  const QRect r = WidgetOf(form.Control<TControl>(name))->geometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

namespace {

Bounds ToBounds(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

}  // namespace

Bounds FrameOf(TForm& form) {
  // Until the window manager has told its frame this is just the window's own rectangle, so
  // WaitUntilFramed should come first where the borders matter.
  return ToBounds(WidgetOf(form)->frameGeometry());
}

Bounds ScreenBoundsOf(TForm& form, const char* name) {
  const QWidget* control = WidgetOf(form.Control<TControl>(name));
  return ToBounds(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
}

Bounds AvailableAreaOf(TForm& form) {
  return ToBounds(WidgetOf(form)->screen()->availableGeometry());
}

Accessible AccessibleOf(TForm& form, const char* name) {
  static constexpr std::pair<QAccessible::Role, const char*> kRoles[] = {
      {QAccessible::Button, "push button"}, {QAccessible::ProgressBar, "progress bar"},
      {QAccessible::EditableText, "text"},  {QAccessible::StaticText, "label"},
      {QAccessible::Grouping, "panel"},
  };
  QAccessibleInterface* read =
      QAccessible::queryAccessibleInterface(WidgetOf(form.Control<TControl>(name)));
  if (read == nullptr) return {};
  // The number stands unless the table has a name for the role: a button becomes "push button",
  // while a check box, which is not listed, stays "44".
  std::string role = std::to_string(int(read->role()));
  for (const auto& [qtRole, text] : kRoles)
    if (qtRole == read->role()) role = text;
  return {role, read->text(QAccessible::Name).toStdString(),
          read->text(QAccessible::Value).toStdString(),
          read->text(QAccessible::Description).toStdString()};
}

void MoveTo(TForm& form, int left, int top) {
  // For a window, move() places the corner of the outer frame and not that of the client area,
  // which agrees with what FrameOf reports.
  WidgetOf(form)->move(left, top);
}

int RunTests(int argc, char** argv) {
  // QApplication picks its platform as it is built, so this must come first. A value already set
  // is kept, which lets the tests run on a real desktop.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Needs the QApplication for its font, and comes before any form is made so that layouts are
  // measured with it.
  tamwick::testing::UseDesignFont();
  // On Unix, QApplication's constructor takes the locale from the environment, so the setting for
  // dates and times is put back only after it.
  std::setlocale(LC_TIME, "C");
  // Declared after `app`, so it is destroyed before it, while Qt is still up.
  TApplication application;
  application.Initialize();
  ::testing::InitGoogleTest(&argc, argv);
  tamwick::testing::UsePrivateSettings();
  return RUN_ALL_TESTS();
}

}  // namespace tamwick::driver
