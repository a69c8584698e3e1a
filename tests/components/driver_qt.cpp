#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFont>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <clocale>

#include "components/application.h"
#include "components/qt/widget.h"
#include "tests/components/driver.h"

namespace tamwick::driver {
namespace {

using qt::WidgetOf;

Qt::Key QtKey(Key key) {
  static constexpr std::pair<Key, Qt::Key> kKeys[] = {
      {Key::kTab, Qt::Key_Tab},     {Key::kEnter, Qt::Key_Return}, {Key::kEscape, Qt::Key_Escape},
      {Key::kSpace, Qt::Key_Space}, {Key::kLeft, Qt::Key_Left},    {Key::kRight, Qt::Key_Right},
      {Key::kUp, Qt::Key_Up},       {Key::kDown, Qt::Key_Down},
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
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, accept = std::move(accept), found = std::move(found)] {
                     QWidget* widget = QApplication::activeModalWidget();
                     if (widget == nullptr || !widget->isActiveWindow()) return;
                     T* modal = accept(widget);
                     if (modal == nullptr) return;
                     timer->stop();
                     timer->deleteLater();
                     found(*modal);
                   });
  timer->start(5);
}

template <class T>
void WhenActiveModal(std::function<void(T&)> found) {
  WhenActiveModal<T>([](QWidget* widget) { return dynamic_cast<T*>(widget); }, std::move(found));
}

}  // namespace

void Click(TButton* component) {
  QWidget* button = WidgetOf(component);
  QWidget* window = button->window();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    button->mapTo(window, button->rect().center()));
}

void ClickLater(TButton* button) {
  QTimer::singleShot(0, qApp, [button] { Click(button); });
}

void Press(Key key, bool shift) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
  QTest::keyClick(target, QtKey(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
}

std::string Focused(const TForm& form) {
  const QWidget* focus = WidgetOf(form)->focusWidget();
  return focus != nullptr ? focus->objectName().toStdString() : "";
}

void WhenModal(std::function<void(TForm&)> answer) {
  WhenActiveModal<TForm>([](QWidget* widget) { return qt::ComponentOf<TForm>(widget); },
                         std::move(answer));
}

void WhenMessageBox(std::string& text) {
  WhenActiveModal<QMessageBox>([&text](QMessageBox& box) {
    text = box.text().toStdString();
    box.accept();
  });
}

void WhenFileDialog(const std::string& name, std::function<void()> afterwards) {
  WhenActiveModal<QFileDialog>([name, afterwards](QFileDialog& dialog) {
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(box, nullptr);
    box->setText(QString::fromStdString(name));
    QTest::keyClick(box, Qt::Key_Return);
    if (afterwards) afterwards();
  });
}

void Drop(TForm& form, const std::vector<std::string>& files) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
  data.setUrls(urls);
  QWidget* window = WidgetOf(form);
  const QPointF at(window->width() / 2.0, window->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
}

std::string ShownText(TLabel& label) {
  return qt::PaintedText(label).toStdString();
}

void WhenFolderDialog(const std::string& folder) {
  WhenActiveModal<QFileDialog>([folder](QFileDialog& dialog) {
    dialog.setDirectory(QString::fromStdString(folder));
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(box, nullptr);
    box->clear();
    QTest::keyClick(box, Qt::Key_Return);
  });
}

bool RunUntil(const std::function<bool()>& done, int limitMs) {
  return QTest::qWaitFor(done, limitMs);
}

void ShowAndWait(TForm& form) {
  form.Show();
  EXPECT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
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
  std::string role = std::to_string(int(read->role()));
  for (const auto& [qtRole, text] : kRoles)
    if (qtRole == read->role()) role = text;
  return {role, read->text(QAccessible::Name).toStdString(),
          read->text(QAccessible::Value).toStdString()};
}

void MoveTo(TForm& form, int left, int top) {
  WidgetOf(form)->move(left, top);
}

int RunTests(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The windows' layouts hold exactly at the design's font: 8 points, lines 13 pixels high.
  QFont designFont = QApplication::font();
  designFont.setPointSize(8);
  QApplication::setFont(designFont);
  std::setlocale(LC_TIME, "C");
  TApplication application;
  application.Initialize();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace tamwick::driver
