// The controls of a browsing window on whichever backend is built: the edit box, the tree filled
// as it is opened, the virtual list, the picture, the timer, a form's short cuts and the memo's
// long texts, driven through tests/components/driver.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/application.h"
#include "components/controls.h"
#include "components/form.h"
#include "components/views.h"
#include "tests/components/driver.h"

namespace tamwick {
namespace {

using driver::Key;
using driver::Press;

const TFormLayout kBrowserLayout{
    .Caption = "Browser", .Left = 120, .Top = 80, .ClientWidth = 640, .ClientHeight = 420};
const TControlRow kBrowserControls[] = {
    {.Name = "Filter",
     .Kind = Make<TEdit>,
     .Left = 8,
     .Top = 8,
     .Width = 200,
     .Height = 22,
     .Caption = "Filter",
     .TabOrder = 2},
    {.Name = "Folders",
     .Kind = Make<TTreeView>,
     .Left = 8,
     .Top = 40,
     .Width = 180,
     .Height = 250,
     .TabOrder = 0,
     .AccessibleName = "Folders"},
    {.Name = "Entries",
     .Kind = Make<TListView>,
     .Left = 196,
     .Top = 40,
     .Width = 436,
     .Height = 250,
     .TabOrder = 1,
     .AccessibleName = "Entries"},
    {.Name = "Preview",
     .Kind = Make<TImage>,
     .Left = 8,
     .Top = 300,
     .Width = 120,
     .Height = 110},
    {.Name = "Text",
     .Kind = Make<TMemo>,
     .Left = 140,
     .Top = 300,
     .Width = 492,
     .Height = 110,
     .ReadOnly = true,
     .ScrollBars = ssBoth,
     .Monospace = true},
};

class Browser : public ::testing::Test {
 protected:
  void SetUp() override { driver::ShowAndWait(form); }
  void TearDown() override { form.Hide(); }

  TForm form{kBrowserLayout, kBrowserControls};
  TEdit& filter = *form.Control<TEdit>("Filter");
  TTreeView& tree = *form.Control<TTreeView>("Folders");
  TListView& list = *form.Control<TListView>("Entries");
};

// ---- The tree

class Tree : public Browser {
 protected:
  // Two folders at the top, each with two below it, added as they are first opened.
  void SetUp() override {
    Browser::SetUp();
    tree.OnExpanding = [this](TTreeView::Node id) {
      opened.push_back(id);
      for (int i = 1; i <= 2; ++i)
        tree.AddNode(id, id * 10 + i, "sub" + std::to_string(i), id < 10);
    };
    tree.OnChange = [this](TObject*) { changes.push_back(tree.Selected()); };
    tree.AddNode(TTreeView::kNone, 1, "alpha", true);
    tree.AddNode(TTreeView::kNone, 2, "beta", true);
  }

  std::vector<TTreeView::Node> opened, changes;
};

TEST_F(Tree, ChildrenAreAskedForTheFirstTimeANodeIsOpened) {
  EXPECT_EQ(driver::ShownNodes(&tree), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_TRUE(opened.empty()) << "nothing is asked for before it is opened";
  driver::OpenNode(&tree, 2);
  EXPECT_EQ(driver::ShownNodes(&tree),
            (std::vector<std::string>{"alpha", "beta", "beta/sub1", "beta/sub2"}));
  driver::OpenNode(&tree, 21);
  driver::OpenNode(&tree, 21);  // closes it again
  driver::OpenNode(&tree, 21);
  EXPECT_EQ(opened, (std::vector<TTreeView::Node>{2, 21})) << "each node asked once";
  EXPECT_EQ(driver::ShownNodes(&tree),
            (std::vector<std::string>{"alpha", "beta", "beta/sub1", "beta/sub1/sub1",
                                      "beta/sub1/sub2", "beta/sub2"}));
}

TEST_F(Tree, AClickOrSelectMovesTheSelectionAndSelectOpensTheParents) {
  driver::ClickNode(&tree, 2);
  EXPECT_EQ(tree.Selected(), 2);
  tree.Expand(1);
  tree.Select(12);
  EXPECT_EQ(tree.Selected(), 12);
  EXPECT_EQ(changes, (std::vector<TTreeView::Node>{2, 12})) << "one report per move";
  driver::ClickNode(&tree, 1);
  EXPECT_EQ(tree.Selected(), 1);
  tree.Clear();
  EXPECT_TRUE(driver::ShownNodes(&tree).empty());
  EXPECT_EQ(tree.Selected(), TTreeView::kNone);
}

// ---- The list

class List : public Browser {
 protected:
  void SetUp() override {
    Browser::SetUp();
    list.SetColumns({{"Name", 150}, {"Size", 80, true}, {"Type", 80}});
    list.OnData = [this](int item, int column) {
      ++asked;
      return column == 0 ? "file" + std::to_string(item) : std::to_string(item * column);
    };
    list.OnSelectItem = [this](TObject*) { ++selectionChanges; };
    list.OnActivate = [this](int item) { activated.push_back(item); };
    list.OnColumnClick = [this](int column) { clicked.push_back(column); };
  }

  int asked = 0, selectionChanges = 0;
  std::vector<int> activated, clicked;
};

TEST_F(List, ShowsItsHeadingsAndAsksOnlyForTheRowsItShows) {
  list.SetItemCount(2'000'000);
  driver::RunUntil([] { return false; }, 50);  // painted
  EXPECT_EQ(driver::ShownHeadings(&list), (std::vector<std::string>{"Name", "Size", "Type"}));
  EXPECT_LT(asked, 3 * 1000) << "cells of rows that are not shown were asked for";
  EXPECT_EQ(driver::ShownRows(&list, 2),
            (std::vector<std::vector<std::string>>{{"file0", "0", "0"}, {"file1", "1", "2"}}));
  EXPECT_EQ(driver::AccessibleRowName(&list, 1'234'567), "file1234567");
}

TEST_F(List, ClicksKeysAndHeadingsReachTheProgram) {
  list.SetItemCount(50);
  driver::ClickRow(&list, 3);
  driver::ClickRow(&list, 5, true);
  EXPECT_EQ(list.Selected(), (std::vector<int>{3, 5}));
  EXPECT_GT(selectionChanges, 0);
  EXPECT_EQ(list.ItemFocused(), 5);
  Press(Key::kEnter);
  driver::DoubleClickRow(&list, 7);
  EXPECT_EQ(activated, (std::vector<int>{5, 7}));
  driver::ClickHeading(&list, 1);
  EXPECT_EQ(clicked, (std::vector<int>{1}));
  list.SetSortIndicator(1, true);
  driver::PressCtrl('A');
  EXPECT_EQ(list.SelectedCount(), 50);
  list.SetItemCount(20);
  EXPECT_EQ(list.SelectedCount(), 0) << "a new list starts with nothing selected";
  list.Select(19);
  EXPECT_EQ(list.Selected(), (std::vector<int>{19}));
  EXPECT_EQ(list.ItemFocused(), 19);
}

TEST_F(List, DraggingRowsOutHandsOverTheFilesTheProgramNames) {
  list.SetItemCount(10);
  list.Select(2);
  std::vector<std::string> files = {"C:\\temp\\one file.txt", "C:\\temp\\\xC3\xA9t\xC3\xA9.bin"};
#ifndef _WIN32
  files = {"/tmp/one file.txt", "/tmp/\xC3\xA9t\xC3\xA9.bin"};
#endif
  int drags = 0;
  list.OnDragOut = [&] {
    ++drags;
    return files;
  };
  EXPECT_EQ(driver::DragOut(&list), files);
  EXPECT_EQ(drags, 1);
  list.OnDragOut = [] { return std::vector<std::string>{}; };
  EXPECT_TRUE(driver::DragOut(&list).empty()) << "no files, no drag";
}

// ---- The edit box and the form's short cuts

TEST_F(Browser, TheEditBoxReportsEveryChangeTypedOrSet) {
  std::vector<std::string> seen;
  filter.OnChange = [&](TObject*) { seen.push_back(filter.Text()); };
  driver::Focus(&filter);
  driver::Type("ab");
  Press(Key::kBackspace);
  EXPECT_EQ(filter.Text(), "a");
  filter.SetText("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "a", "\xC3\xA9t\xC3\xA9"}));
}

// Backspace and Ctrl with A edit in the text box and are short cuts elsewhere; Ctrl+F and Escape
// are short cuts everywhere.
TEST_F(Browser, AShortCutRunsWhereverTheFocusIsUnlessTheTextBoxEditsWithIt) {
  std::vector<std::string> ran;
  const std::pair<TShortCut, const char*> keys[] = {
      {{vkBack}, "back"}, {{'A', true}, "all"}, {{'F', true}, "find"}, {{vkEscape}, "escape"}};
  for (const auto& [key, name] : keys)
    form.AddShortCut(key, [&ran, name = name](TObject*) { ran.push_back(name); });
  struct Case {
    TControl* focus;
    const char* typed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {&list, "", {"back", "all", "find", "escape"}},
      {&filter, "xy", {"find", "escape"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus->Name());
    ran.clear();
    driver::Focus(c.focus);
    EXPECT_TRUE(c.focus->Focused());
    driver::Type(c.typed);
    Press(Key::kBackspace);
    driver::PressCtrl('A');
    driver::PressCtrl('F');
    Press(Key::kEscape);
    EXPECT_EQ(ran, c.expected);
  }
  EXPECT_EQ(filter.Text(), "x") << "Backspace edited the text box";
}

// The table's accessible name, else the hint of the text box.
TEST_F(Browser, ScreenReadersCallEachControlByItsName) {
  for (const char* name : {"Filter", "Folders", "Entries"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(driver::AccessibleOf(form, name).name, name);
  }
}

TEST_F(Browser, AHiddenControlIsNotShownAndTakesTheFocusBackWhenShown) {
  tree.SetVisible(false);
  EXPECT_FALSE(tree.Visible());
  tree.SetVisible(true);
  EXPECT_TRUE(tree.Visible());
  tree.SetFocus();
  EXPECT_TRUE(tree.Focused());
  EXPECT_EQ(driver::Focused(form), "Folders");
  EXPECT_FALSE(list.Focused());
}

// ---- The picture, the memo's long texts, the timer

TEST_F(Browser, ThePicturePaintsOnlyWhileItHasOne) {
  TImage& image = *form.Control<TImage>("Preview");
  EXPECT_FALSE(driver::PaintsPicture(&image));
  // Larger than the control, in two colours that are not the window's face.
  const int width = 400, height = 100;
  std::shared_ptr<std::uint8_t> rgba(new std::uint8_t[width * height * 4],
                                     std::default_delete<std::uint8_t[]>());
  for (int i = 0; i < width * height; ++i) {
    const bool red = (i % width) < width / 2;
    const std::uint8_t pixel[4] = {std::uint8_t(red ? 220 : 10), 20, std::uint8_t(red ? 30 : 200),
                                   255};
    std::copy(pixel, pixel + 4, rgba.get() + i * 4);
  }
  image.SetPicture(width, height, rgba);
  EXPECT_TRUE(driver::PaintsPicture(&image));
  EXPECT_EQ(image.PictureWidth(), width);
  image.Clear();
  EXPECT_FALSE(driver::PaintsPicture(&image));
}

TEST_F(Browser, TheMemoTakesALongTextAtOnceAndMoreAtItsEnd) {
  TMemo& memo = *form.Control<TMemo>("Text");
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  text += "last";
  memo.SetText(text);
  EXPECT_EQ(driver::ShownText(&memo), text);
  EXPECT_EQ(memo.Lines().Count(), 5001);
  memo.AppendText("more\nand more");
  EXPECT_EQ(driver::ShownText(&memo), text + "\nmore\nand more");
  EXPECT_EQ(memo.Lines()[5002], "and more");
  memo.SetText("");
  memo.AppendText("first");
  EXPECT_EQ(driver::ShownText(&memo), "first") << "no line break before the first line";
}

TEST(Timer, FiresOnceAfterTheLastStart) {
  TTimer timer, later;
  int fired = 0;
  bool laterFired = false;
  timer.OnTimer = [&](TObject*) { ++fired; };
  later.OnTimer = [&](TObject*) { laterFired = true; };
  timer.Start(20);
  timer.Start(20);
  EXPECT_TRUE(timer.Waiting());
  EXPECT_TRUE(driver::RunUntil([&] { return fired > 0; }));
  EXPECT_FALSE(timer.Waiting());
  later.Start(60);
  EXPECT_TRUE(driver::RunUntil([&] { return laterFired; }));
  EXPECT_EQ(fired, 1) << "a restart replaces the wait";
  timer.Start(10);
  timer.Stop();
  later.Start(60);
  laterFired = false;
  EXPECT_TRUE(driver::RunUntil([&] { return laterFired; }));
  EXPECT_EQ(fired, 1) << "a stopped timer does not fire";
}

// A secondary window that was closed hears of it from the event loop and may go away then.
TEST(SecondaryForm, OnCloseRunsAfterTheCloseAndMayDestroyTheForm) {
  auto* form = new TForm(kBrowserLayout, kBrowserControls);
  bool closed = false;
  form->OnClose = [&closed](TObject* sender) {
    closed = true;
    delete static_cast<TForm*>(sender);
  };
  driver::ShowAndWait(*form);
  form->Close();
  EXPECT_TRUE(driver::RunUntil([&] { return closed; }));
}

}  // namespace
}  // namespace tamwick
