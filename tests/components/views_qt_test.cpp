// What Qt shows of the browsing controls beyond what tests/components/views_test.cpp reads on
// both backends: the tree's expanders, the list's headings and alignment, the picture's place and
// size, the memo's font and scroll bars, and what screen readers are told of the picture.
#include <QAccessible>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include <gtest/gtest.h>

#include "components/controls.h"
#include "components/form.h"
#include "components/qt/widget.h"
#include "components/views.h"
#include "tests/components/layouts.h"

namespace tamwick {
namespace {

using qt::WidgetOf;

// An expander is shown before the program has added any children, and goes once opening the
// node added none.
TEST(TreeView, ANodeWithChildrenShowsAnExpanderUntilItTurnsOutEmpty) {
  TForm form(testing::kViewsLayout, testing::kViewsControls);
  TTreeView& tree = *form.Control<TTreeView>("Folders");
  // Only node 1 is given a child when it opens; node 2 gets none, which is the case where the
  // expander has to go.
  tree.OnExpanding = [&](TTreeView::Node id) {
    if (id == 1) tree.AddNode(1, 2, "Maps", true);
  };
  tree.AddNode(TTreeView::kNone, 1, "Data", true);
  auto* view = WidgetOf<QTreeWidget>(tree);
  const QModelIndex data = view->model()->index(0, 0);
  EXPECT_TRUE(view->model()->hasChildren(data));
  tree.Expand(1);
  // Looked up only now, since the row for "Maps" does not exist until Expand has run the handler.
  const QModelIndex maps = view->model()->index(0, 0, data);
  EXPECT_TRUE(view->model()->hasChildren(maps));
  tree.Expand(2);
  EXPECT_FALSE(view->model()->hasChildren(maps));
}

TEST(ListView, HeadingsAreAlignedAsTheirColumnsAndTheSortArrowIsTheProgramsToSet) {
  TForm form(testing::kViewsLayout, testing::kViewsControls);
  TListView& list = *form.Control<TListView>("Files");
  list.SetColumns({{.Caption = "Name", .Width = 120}, {.Caption = "Size", .AlignRight = true}});
  list.OnData = [](int item, int) { return std::to_string(item); };
  list.SetItemCount(10);
  auto* view = WidgetOf<QTableView>(list);
  QHeaderView* header = view->horizontalHeader();
  // Column widths are given in the layout's units, so the header is compared with the scaled
  // value.
  EXPECT_EQ(header->sectionSize(0), form.Scaled(120));
  for (int column : {0, 1}) {
    SCOPED_TRACE(column);
    // Tested with & below, because the alignment value may carry a vertical flag beside the
    // horizontal one.
    const Qt::Alignment side = column == 1 ? Qt::AlignRight : Qt::AlignLeft;
    EXPECT_TRUE(view->model()->index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                side);
    EXPECT_TRUE(view->model()
                    ->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole)
                    .value<Qt::Alignment>() &
                side);
  }

  std::vector<int> clicked;
  list.OnColumnClick = [&](int column) { clicked.push_back(column); };
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(form)));
  // Clicks the middle of a heading: at a scale of 1, column 0 starts at 0 and is 120 wide, so x is
  // 60.
  const auto clickHeading = [header](int column) {
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(x, header->height() / 2));
  };
  clickHeading(1);
  EXPECT_EQ(clicked, std::vector<int>{1});
  EXPECT_EQ(header->sortIndicatorSection(), -1) << "a click alone shows no arrow";

  // From here the program answers a click by setting the arrow itself; true asks for descending
  // order.
  list.OnColumnClick = [&](int column) { list.SetSortIndicator(column, true); };
  clickHeading(1);
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  list.SetSortIndicator(0, false);
  EXPECT_EQ(header->sortIndicatorSection(), 0);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

// The part of `widget` that differs from its background, in the layout's pixels.
QRect PaintedPart(QWidget* widget) {
  // The grabbed image is in device pixels, which may be finer than the layout's.
  const QImage shown = widget->grab().toImage();
  const QRgb background = widget->palette().color(QPalette::Window).rgb();
  QRect painted;
  // Each differing pixel widens the rectangle to take it in. When none differs it stays null, and
  // callers see it as empty.
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != background) painted |= QRect(x, y, 1, 1);
  // Back to layout pixels: at a ratio of 2, a part 20 device pixels wide counts as 10.
  // toAlignedRect rounds outwards, so a partly covered pixel is included.
  const qreal ratio = shown.devicePixelRatio();
  return QRectF(painted.topLeft() / ratio, painted.size() / ratio).toAlignedRect();
}

// An opaque blue picture of four bytes a pixel, so 10 by 6 takes 240 bytes. The array deleter is
// needed because the memory comes from new[].
std::shared_ptr<const std::uint8_t> Opaque(int width, int height) {
  std::shared_ptr<std::uint8_t> rgba(new std::uint8_t[width * height * 4],
                                     std::default_delete<std::uint8_t[]>());
  for (int i = 0; i < width * height; ++i) {
    const std::uint8_t blue[] = {20, 40, 220, 255};
    std::copy(std::begin(blue), std::end(blue), rgba.get() + i * 4);
  }
  return rgba;
}

TEST(Image, APictureIsScaledDownToFitNeverUpKeepsItsShapeAndIsCentred) {
  TForm form(testing::kViewsLayout, testing::kViewsControls);
  TImage& image = *form.Control<TImage>("Picture");
  QWidget* widget = WidgetOf(image);
  const QSize box = widget->size();

  // Four times as wide as the box and a quarter as high as it is wide. For a box 160 wide that is
  // 640 by 160, shown as 160 by 40; the height and centre may be a pixel off through rounding.
  image.SetPicture(box.width() * 4, box.width(), Opaque(box.width() * 4, box.width()));
  const QRect wide = PaintedPart(widget);
  EXPECT_EQ(wide.width(), box.width());
  EXPECT_NEAR(wide.height(), box.width() / 4, 1);
  EXPECT_NEAR(wide.center().y(), box.height() / 2, 1);

  image.SetPicture(10, 6, Opaque(10, 6));
  // A small picture keeps its own size and the spare room is halved: in a box of 160 by 100 it
  // would start at (75, 47).
  EXPECT_EQ(PaintedPart(widget), QRect((box.width() - 10) / 2, (box.height() - 6) / 2, 10, 6));

  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->role(), QAccessible::Graphic);
  EXPECT_EQ(read->text(QAccessible::Name).toStdString(), "Preview");
  EXPECT_EQ(read->text(QAccessible::Description).toStdString(), "10 × 6 pixels");
  image.Clear();
  // With no picture each pixel is background, so PaintedPart returns its null rectangle.
  EXPECT_TRUE(PaintedPart(widget).isEmpty());
}

TEST(Memo, AMonospaceRowGetsAFixedWidthFontAndBothScrollBars) {
  TForm form(testing::kViewsLayout, testing::kViewsControls);
  auto* memo = WidgetOf<QPlainTextEdit>(form, "Text");
  // What is asked of the font matching: the desktop's fixed-width family, and a fixed-pitch
  // monospace font where that family is missing. (What the machine's fonts answer is theirs.)
  EXPECT_EQ(memo->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  EXPECT_TRUE(memo->font().fixedPitch());
  EXPECT_EQ(memo->font().styleHint(), QFont::Monospace);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // Without wrapping a long line runs on past the edge, which is what gives the horizontal bar
  // something to scroll.
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
}

}  // namespace
}  // namespace tamwick
