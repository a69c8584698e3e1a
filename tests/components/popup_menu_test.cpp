// The popup menu on whichever backend is built: what it shows, what choosing does, and how a list
// and a tree ask for one (right click, the menu key, Shift+F10), driven through
// tests/components/driver.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/form.h"
#include "components/popup_menu.h"
#include "components/views.h"
#include "tests/components/driver.h"

namespace tamwick {
namespace {

using driver::Key;
using driver::MenuLine;

const TFormLayout kLayout{
    .Caption = "Menus", .Left = 0, .Top = 0, .ClientWidth = 480, .ClientHeight = 300};
const TControlRow kControls[] = {
    {.Name = "Folders",
     .Kind = Make<TTreeView>,
     .Left = 8,
     .Top = 8,
     .Width = 150,
     .Height = 280,
     .TabOrder = 0},
    {.Name = "Files",
     .Kind = Make<TListView>,
     .Left = 166,
     .Top = 8,
     .Width = 306,
     .Height = 280,
     .TabOrder = 1},
};

// Where a menu was asked for, and what it was asked for on.
struct Asked {
  long long what = -2;
  int x = 0, y = 0;
};

class PopupMenus : public ::testing::Test {
 protected:
  PopupMenus()
      : tree(*form.Control<TTreeView>("Folders")),
        list(*form.Control<TListView>("Files")),
        menu(&form) {
    list.SetColumns({{.Caption = "Name", .Width = 200}});
    list.OnData = [](int item, int) { return "file" + std::to_string(item); };
    list.SetItemCount(3);
    tree.AddNode(TTreeView::kNone, 1, "top", true);
    tree.AddNode(1, 2, "a & b", false);
    tree.Expand(1);
    list.OnContextPopup = [this](int item, int x, int y) { Show({item, x, y}); };
    tree.OnContextPopup = [this](TTreeView::Node id, int x, int y) { Show({id, x, y}); };
    menu.Items = {
        {.Caption = "Open", .ShortCut = "Enter", .OnClick = [this](TObject*) { ran += "open;"; }},
        TMenuItem::Line(),
        {.Caption = "Copy & paste", .OnClick = [this](TObject*) { ran += "copy;"; }},
        {.Caption = "Grey", .Enabled = false, .OnClick = [this](TObject*) { ran += "grey;"; }},
    };
    driver::ShowAndWait(form);
  }

  void Show(Asked where) {
    asked = where;
    chosen = menu.Popup(where.x, where.y);
  }

  TForm form{kLayout, kControls};
  TTreeView& tree;
  TListView& list;
  TPopupMenu menu;
  Asked asked;
  int chosen = -2;
  std::string ran;
  std::vector<MenuLine> shown;
};

TEST_F(PopupMenus, ShowsItsLinesAndRunsTheItemChosen) {
  driver::WhenPopupMenu(shown, "Copy & paste");
  driver::RightClickRow(&list, 1);
  const std::vector<MenuLine> expected = {
      {"Open", "Enter", true, false},
      {"", "", true, false},
      {"Copy & paste", "", true, false},
      {"Grey", "", false, false},
  };
  ASSERT_EQ(shown.size(), expected.size());
  EXPECT_EQ(shown[0], expected[0]);
  EXPECT_TRUE(shown[1].separator);
  EXPECT_EQ(shown[2], expected[2]);
  EXPECT_EQ(shown[3], expected[3]);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(ran, "copy;");
  // The row clicked is the row the menu is for, and the one selected.
  EXPECT_EQ(asked.what, 1);
  EXPECT_EQ(list.Selected(), std::vector<int>{1});
  const driver::Bounds frame = driver::ScreenBoundsOf(form, "Files");
  EXPECT_GE(asked.x, frame.left);
  EXPECT_LT(asked.x, frame.left + frame.width);
}

TEST_F(PopupMenus, AGreyItemOrEscapeChoosesNothing) {
  for (const char* choice : {"Grey", ""}) {
    SCOPED_TRACE(choice);
    chosen = -2;
    driver::WhenPopupMenu(shown, choice);
    driver::RightClickRow(&list, 0);
    EXPECT_EQ(chosen, -1);
    EXPECT_EQ(ran, "");
  }
}

// A right click on a row outside the selection selects that row alone; on one inside it, the
// selection stays; below the rows the menu is for no row.
TEST_F(PopupMenus, ARightClickOnTheListSaysWhichRow) {
  list.SelectAll();
  driver::WhenPopupMenu(shown, "Open");
  driver::RightClickRow(&list, 2);
  EXPECT_EQ(asked.what, 2);
  EXPECT_EQ(list.SelectedCount(), 3);
  EXPECT_EQ(ran, "open;");

  driver::WhenPopupMenu(shown, "");
  driver::RightClickRow(&list, -1);
  EXPECT_EQ(asked.what, -1);
}

TEST_F(PopupMenus, TheKeyboardAsksForTheMenuOfTheFocusedRowOrNode) {
  list.Select(2);
  for (const bool shift : {false, true}) {
    SCOPED_TRACE(shift ? "Shift+F10" : "menu key");
    asked = {};
    driver::Focus(&list);
    driver::WhenPopupMenu(shown, "Open");
    driver::Press(shift ? Key::kF10 : Key::kMenu, shift);
    EXPECT_EQ(asked.what, 2);
  }
  EXPECT_EQ(ran, "open;open;");

  // F10 alone is not a request for a menu.
  asked = {};
  driver::Focus(&list);
  driver::Press(Key::kF10);
  EXPECT_EQ(asked.what, -2);

  tree.Select(2);
  driver::Focus(&tree);
  driver::WhenPopupMenu(shown, "");
  driver::Press(Key::kMenu);
  EXPECT_EQ(asked.what, 2);
}

TEST_F(PopupMenus, ARightClickOnANodeSelectsIt) {
  tree.Select(1);
  driver::WhenPopupMenu(shown, "Open");
  driver::RightClickNode(&tree, 2);
  EXPECT_EQ(asked.what, 2);
  EXPECT_EQ(tree.Selected(), 2);
  EXPECT_EQ(ran, "open;");
}

// The handler may fill the menu anew (a menu built for each request does).
TEST_F(PopupMenus, AHandlerMayRebuildTheMenu) {
  menu.Items = {{.Caption = "Once", .OnClick = [this](TObject*) {
                   menu.Items.clear();
                   ran += "once;";
                 }}};
  driver::WhenPopupMenu(shown, "Once");
  driver::RightClickRow(&list, 0);
  EXPECT_EQ(ran, "once;");
  EXPECT_EQ(chosen, 0);
}

}  // namespace
}  // namespace tamwick
