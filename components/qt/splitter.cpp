// TSplitter on Qt: a bar drawn as the style draws a QSplitter's handle, with the resize cursor.
#include "components/splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "components/qt/widgets.h"

namespace tamwick::qt {
namespace {

class Splitter : public Widget<QWidget, native::Control> {
 public:
  Splitter(TSplitter& splitter, QWidget* parent) : Widget(splitter, parent), splitter_(splitter) {
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // Read at each showing, so a direction set after construction still gets the right cursor.
    setCursor(splitter_.Vertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // The flag tells how the panes lie, not the bar: an upright bar parts panes that sit side by
    // side, hence horizontal.
    if (splitter_.Vertical()) option.state |= QStyle::State_Horizontal;
    style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Global coordinates, because the bar itself may move during the drag and local ones would
    // shift with it.
    pressedAt_ = event->globalPosition().toPoint();
    splitter_.DragStarted();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // The whole distance since the press, not the step since the last move: pressed at x 300,
    // moves to 310 and 325 report 10 and 25. Left or up is negative.
    const QPoint moved = event->globalPosition().toPoint() - pressedAt_;
    splitter_.DraggedTo(splitter_.Vertical() ? moved.x() : moved.y());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Releasing another button does not end the drag.
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    splitter_.DragEnded();
  }

 private:
  TSplitter& splitter_;
  QPoint pressedAt_;
};

}  // namespace
}  // namespace tamwick::qt

namespace tamwick::native {

std::unique_ptr<Control> MakeSplitter(TSplitter& splitter, const TControlRow& row) {
  return qt::Named(std::make_unique<qt::Splitter>(splitter, qt::ParentWidget(splitter)), row);
}

}  // namespace tamwick::native
