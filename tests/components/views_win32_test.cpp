// What the Win32 backend shows of the browsing controls beyond what tests/components/
// views_test.cpp reads on both backends: the tree's expanders, the list's heading formats and
// sort arrows, the picture's place and size, the memo's font and scroll bars.
#include "components/win32/native.h"

#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "components/controls.h"
#include "components/form.h"
#include "components/views.h"
#include "tests/components/driver.h"
#include "tests/components/driver_win32.h"
#include "tests/components/layouts.h"

namespace tamwick {
namespace {

using win32::HandleOf;

// Reads the item's cChildren, the value by which a tree view draws the button, which the program
// can set without any child item existing. The structure starts zeroed, so an item that can't be
// read counts as having no expander.
bool ShowsExpander(HWND tree, HTREEITEM item) {
  TVITEMW read{};
  read.mask = TVIF_CHILDREN | TVIF_HANDLE;
  read.hItem = item;
  TreeView_GetItem(tree, &read);
  return read.cChildren != 0;
}

// An expander is shown before the program has added any children, and goes once opening the
// node added none.
TEST(TreeView, ANodeWithChildrenShowsAnExpanderUntilItTurnsOutEmpty) {
  TForm form(testing::kViewsLayout, testing::kViewsControls);
  TTreeView& tree = *form.Control<TTreeView>("Folders");
  // Node 1 gets one child and node 2 none, so opening node 2 is the case that turns out empty.
  tree.OnExpanding = [&](TTreeView::Node id) {
    if (id == 1) tree.AddNode(1, 2, "Maps", true);
  };
  tree.AddNode(TTreeView::kNone, 1, "Data", true);
  HWND window = HandleOf(tree);
  HTREEITEM data = TreeView_GetRoot(window);
  EXPECT_TRUE(ShowsExpander(window, data));
  tree.Expand(1);
  HTREEITEM maps = TreeView_GetChild(window, data);
  // The next checks read this item, so without it the test ends here.
  ASSERT_NE(maps, nullptr);
  EXPECT_TRUE(ShowsExpander(window, maps));
  tree.Expand(2);
  EXPECT_FALSE(ShowsExpander(window, maps));
}

// Returns all the format bits, alignment and sort arrows together, so callers mask out the ones
// they mean. HDF_LEFT is zero: a left-aligned heading is one with no justify bit set.
int HeadingFormat(HWND header, int column) {
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  Header_GetItem(header, column, &item);
  return item.fmt;
}

TEST(ListView, HeadingsAreAlignedAsTheirColumnsAndTheSortArrowIsTheProgramsToSet) {
  TForm form(testing::kViewsLayout, testing::kViewsControls);
  TListView& list = *form.Control<TListView>("Files");
  list.SetColumns({{.Caption = "Name"}, {.Caption = "Size", .AlignRight = true}});
  // The headings belong to a separate header control inside the list view, with a window handle of
  // its own.
  HWND header = ListView_GetHeader(HandleOf(list));
  EXPECT_EQ(HeadingFormat(header, 1) & HDF_JUSTIFYMASK, HDF_RIGHT);
  EXPECT_EQ(HeadingFormat(header, 0) & HDF_JUSTIFYMASK, HDF_LEFT);
  struct Case {
    int column;
    bool descending;
    int first, second;  // the arrow each heading shows
  };
  // The order matters, since each case starts from what the one before left. The second has to
  // take the arrow off heading 1 as well as set it on heading 0, and the third, with column -1,
  // has to remove the last arrow.
  const Case cases[] = {
      {1, true, 0, HDF_SORTDOWN},
      {0, false, HDF_SORTUP, 0},
      {-1, false, 0, 0},
  };
  for (const Case& c : cases) {
    list.SetSortIndicator(c.column, c.descending);
    EXPECT_EQ(HeadingFormat(header, 0) & (HDF_SORTUP | HDF_SORTDOWN), c.first) << c.column;
    EXPECT_EQ(HeadingFormat(header, 1) & (HDF_SORTUP | HDF_SORTDOWN), c.second) << c.column;
  }
}

TEST(Image, APictureIsScaledDownToFitNeverUpKeepsItsShapeAndIsCentred) {
  TForm form(testing::kViewsLayout, testing::kViewsControls);
  TImage& image = *form.Control<TImage>("Picture");
  HWND window = HandleOf(image);
  RECT client{};
  GetClientRect(window, &client);
  // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
  const int width = client.right, height = client.bottom;
  struct Case {
    int pictureWidth, pictureHeight, shownWidth, shownHeight;
  };
  // In a box of 160 by 100, the first picture is 640 by 100 and shows as 160 by 25 at (0, 37). The
  // second is 40 by 20 and keeps its size, at (60, 40).
  const Case cases[] = {
      {4 * width, height, width, height / 4},          // shrunk to the width, its shape kept
      {width / 4, height / 5, width / 4, height / 5},  // small: as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight));
    // Both sides are widened before the multiplication, so the product is not computed in int.
    const std::size_t pixels = std::size_t(c.pictureWidth) * std::size_t(c.pictureHeight);
    std::shared_ptr<std::uint8_t> rgba(new std::uint8_t[pixels * 4],
                                       std::default_delete<std::uint8_t[]>());
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t blue[] = {20, 40, 220, 255};
      std::copy(std::begin(blue), std::end(blue), rgba.get() + i * 4);
    }
    image.SetPicture(c.pictureWidth, c.pictureHeight, rgba);
    const RECT painted = driver::PaintedPart(window);
    // One pixel either way allows for rounding in the scaling and the centring.
    EXPECT_NEAR(painted.right - painted.left, c.shownWidth, 1);
    EXPECT_NEAR(painted.bottom - painted.top, c.shownHeight, 1);
    EXPECT_NEAR(painted.left, (width - c.shownWidth) / 2, 1);
    EXPECT_NEAR(painted.top, (height - c.shownHeight) / 2, 1);
  }
}

// What screen readers are told of the picture beyond its name and role: its size.
std::string AccessibleDescription(HWND window) {
  IAccessible* read = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible,
                                        reinterpret_cast<void**>(&read))))
    return {};
  VARIANT self{};
  // An integer variant holding CHILDID_SELF asks about the object itself and not one of its
  // children.
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  std::string description;
  // A COM call may succeed without giving any text, as S_FALSE does, so the pointer is checked as
  // well as the result.
  if (SUCCEEDED(read->get_accDescription(self, &text)) && text != nullptr)
    description = Utf8FromWide(text);
  // The caller owns the returned string. SysFreeString accepts null, so the case without text
  // needs no branch.
  SysFreeString(text);
  read->Release();
  return description;
}

TEST(Image, ScreenReadersAreToldItIsAPictureOfSoManyPixels) {
  TForm form(testing::kViewsLayout, testing::kViewsControls);
  TImage& image = *form.Control<TImage>("Picture");
  // The empty parentheses set every byte to zero. The colours don't matter here, as only the size
  // is read back.
  image.SetPicture(10, 6,
                   std::shared_ptr<std::uint8_t>(new std::uint8_t[10 * 6 * 4](),
                                                 std::default_delete<std::uint8_t[]>()));
  const driver::Accessible read = driver::AccessibleOf(form, "Picture");
  EXPECT_EQ(read.role, std::to_string(ROLE_SYSTEM_GRAPHIC));
  EXPECT_EQ(read.name, "Preview");
  // The two escaped bytes are the multiplication sign in UTF-8, which keeps the expected text
  // independent of the source file's encoding.
  EXPECT_EQ(AccessibleDescription(HandleOf(image)), "10 \xC3\x97 6 pixels");
}

TEST(Memo, AMonospaceRowGetsAFixedWidthFontAndBothScrollBars) {
  TForm form(testing::kViewsLayout, testing::kViewsControls);
  HWND memo = HandleOf(*form.Control<TMemo>("Text"));
  const LONG style = GetWindowLongW(memo, GWL_STYLE);
  EXPECT_TRUE(style & WS_HSCROLL);
  EXPECT_TRUE(style & WS_VSCROLL);
  HDC dc = GetDC(memo);
  // A device context from GetDC starts with the system's default font, so the memo's own font has
  // to be selected before anything is measured.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)));
  SIZE narrow{}, wide{};
  // The narrowest and widest letters give the same extent only in a font of fixed width.
  GetTextExtentPoint32W(dc, L"iiii", 4, &narrow);
  GetTextExtentPoint32W(dc, L"WWWW", 4, &wide);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The old font goes back before the context is released, so the memo's font does not stay
  // selected in it.
  SelectObject(dc, old);
  ReleaseDC(memo, dc);
  EXPECT_EQ(narrow.cx, wide.cx);
  EXPECT_EQ(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "the bit set means variable";
}

}  // namespace
}  // namespace tamwick
