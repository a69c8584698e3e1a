// The controls of a browsing window on whichever backend is built: the lazy tree, the virtual
// list, the edit box, the picture, long memo texts, short cuts and OnClose, driven through
// tests/components/driver.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/application.h"
#include "components/check_box.h"
#include "components/controls.h"
#include "components/form.h"
#include "components/trackbar.h"
#include "components/views.h"
#include "tests/components/driver.h"

namespace tamwick {
namespace {

using driver::Key;
using driver::Press;
using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

const TFormLayout kBrowseLayout{
    .Caption = "Browse", .Left = 0, .Top = 0, .ClientWidth = 560, .ClientHeight = 400};
// Tests find the controls by these names. The tab order runs Folders, Files, Filter, and the focus
// test counts on Tab going from Files to Filter.
const TControlRow kBrowseControls[] = {
    {.Name = "Folders",
     .Kind = Make<TTreeView>,
     .Left = 8,
     .Top = 36,
     .Width = 160,
     .Height = 250,
     .TabOrder = 0,
     .AccessibleName = "Folders"},
    {.Name = "Files",
     .Kind = Make<TListView>,
     .Left = 176,
     .Top = 36,
     .Width = 376,
     .Height = 250,
     .TabOrder = 1,
     .AccessibleName = "Files"},
    {.Name = "Filter",
     .Kind = Make<TEdit>,
     .Left = 8,
     .Top = 8,
     .Width = 200,
     .Height = 21,
     .Caption = "Filter",
     .TabOrder = 2},
    {.Name = "Picture",
     .Kind = Make<TImage>,
     .Left = 8,
     .Top = 294,
     .Width = 160,
     .Height = 100,
     .AccessibleName = "Preview"},
    {.Name = "Text",
     .Kind = Make<TMemo>,
     .Left = 176,
     .Top = 294,
     .Width = 376,
     .Height = 100,
     .ReadOnly = true,
     .ScrollBars = ssBoth,
     .Monospace = true,
     .AccessibleName = "Preview text"},
    {.Name = "Loud",
     .Kind = Make<TCheckBox>,
     .Left = 216,
     .Top = 8,
     .Width = 90,
     .Height = 21,
     .Caption = "Loud"},
    {.Name = "Level",
     .Kind = Make<TTrackBar>,
     .Left = 312,
     .Top = 6,
     .Width = 200,
     .Height = 26,
     .AccessibleName = "Level"},
};

// Far more rows than a window can show, so a list that read all of them would go well past the
// limit of 1000 the tests check.
constexpr int kRows = 300000;

// A browsing window on the screen, its list holding kRows rows ("file<n>", n * 10 bytes) and
// noting every row whose text it was asked for.
class Views : public ::testing::Test {
 protected:
  Views()
      : tree(*form.Control<TTreeView>("Folders")),
        list(*form.Control<TListView>("Files")),
        filter(*form.Control<TEdit>("Filter")),
        picture(*form.Control<TImage>("Picture")),
        text(*form.Control<TMemo>("Text")) {
    list.SetColumns({{.Caption = "Name", .Width = 200}, {.Caption = "Size", .AlignRight = true}});
    // Each request for a text is noted here, whether it comes from painting, a key or a screen
    // reader, so tests can tell which rows the list read.
    list.OnData = [this](int item, int column) {
      asked.insert(item);
      return column == 0 ? "file" + std::to_string(item) : std::to_string(item * 10);
    };
    list.SetItemCount(kRows);
    driver::ShowAndWait(form);
  }

  // Must stay ahead of the references below: members are initialised in the order they are
  // declared, and the references are looked up in the form.
  TForm form{kBrowseLayout, kBrowseControls};
  TTreeView& tree;
  TListView& list;
  TEdit& filter;
  TImage& picture;
  TMemo& text;
  std::set<int> asked;
};

TEST_F(Views, TheTreeAddsChildrenWhenANodeIsFirstOpened) {
  std::vector<TTreeView::Node> expanding;
  // Children are added from inside the handler, while the node is being opened. "Maps" claims to
  // have children and "Sounds" does not.
  tree.OnExpanding = [&](TTreeView::Node id) {
    expanding.push_back(id);
    if (id == 1) {
      tree.AddNode(1, 10, "Maps", true);
      tree.AddNode(1, 11, "Sounds", false);
    }
  };
  tree.AddNode(TTreeView::kNone, 1, "Data", true);
  tree.AddNode(TTreeView::kNone, 2, "Music", false);
  EXPECT_EQ(driver::ShownNodes(&tree), (Texts{"Data", "Music"}));
  EXPECT_TRUE(expanding.empty()) << "nothing is asked before a node is opened";

  driver::OpenNode(&tree, 1);
  EXPECT_EQ(expanding, (std::vector<TTreeView::Node>{1}));
  EXPECT_EQ(driver::ShownNodes(&tree), (Texts{"Data", "Data/Maps", "Data/Sounds", "Music"}));

  driver::OpenNode(&tree, 10);  // a folder that turns out empty
  // Node 10 was asked once and added nothing, so the shown nodes stay as they were.
  EXPECT_EQ(expanding, (std::vector<TTreeView::Node>{1, 10}));
  EXPECT_EQ(driver::ShownNodes(&tree), (Texts{"Data", "Data/Maps", "Data/Sounds", "Music"}));
}

TEST_F(Views, TheTreeReportsTheSelectedNodeWhetherClickedOrSelectedByTheProgram) {
  std::vector<TTreeView::Node> changes;
  // Reads the selection back from the tree, which also checks that it has already moved when the
  // handler runs.
  tree.OnChange = [&](TObject*) { changes.push_back(tree.Selected()); };
  tree.OnExpanding = [&](TTreeView::Node id) {
    if (id == 1) tree.AddNode(1, 10, "Maps", false);
  };
  tree.AddNode(TTreeView::kNone, 1, "Data", true);
  tree.AddNode(TTreeView::kNone, 2, "Music", false);

  driver::ClickNode(&tree, 2);
  // Runs OnExpanding, which creates node 10; without this step there would be nothing for Select
  // to find.
  tree.Expand(1);  // adds it
  tree.Select(10);
  EXPECT_EQ(driver::ShownNodes(&tree), (Texts{"Data", "Data/Maps", "Music"}));
  driver::ClickNode(&tree, 10);  // no move: no report
  driver::ClickNode(&tree, 1);
  // Clicking 2, selecting 10 and clicking 1 each report once; the click on 10 adds nothing because
  // it was already selected.
  EXPECT_EQ(changes, (std::vector<TTreeView::Node>{2, 10, 1}));

  tree.Clear();
  EXPECT_EQ(tree.Selected(), TTreeView::kNone);
  EXPECT_TRUE(driver::ShownNodes(&tree).empty());
}

TEST_F(Views, TheListAsksOnlyForTheRowsItShows) {
  EXPECT_EQ(driver::ShownHeadings(&list), (Texts{"Name", "Size"}));
  EXPECT_EQ(driver::ShownRows(&list, 2), (Rows{{"file0", "0"}, {"file1", "10"}}));
  ASSERT_FALSE(asked.empty());
  // The set is ordered, so its last element is the highest row asked for.
  EXPECT_LT(*asked.rbegin(), 1000) << "rows far below the window are not asked for";
  driver::Focus(&list);
  // A list that searches its rows for typed letters would have to read their texts, and no name
  // begins with "zq".
  driver::Type("zq");
  EXPECT_LT(*asked.rbegin(), 1000) << "typing in the list reads no rows it does not show";

  // Forgets the rows read at the top, so that the lowest one noted from here on belongs to the
  // view at the end.
  asked.clear();
  list.Select(kRows - 1);
  form.Repaint();
  EXPECT_TRUE(driver::RunUntil([&] { return asked.contains(kRows - 1); }));
  EXPECT_EQ(list.ItemFocused(), kRows - 1);
  // The lowest row read since the jump has to be above 299000.
  EXPECT_GT(*asked.begin(), kRows - 1000) << "rows above the window are not asked for";
  // Comes after the checks on asked, because naming a row that is off the screen needs its text.
  // Row 3 is far above the window by now.
  EXPECT_EQ(driver::AccessibleRowName(&list, 3), "file3");
  EXPECT_EQ(driver::AccessibleRowName(&list, kRows - 2), "file" + std::to_string(kRows - 2));

  list.SetItemCount(3);
  // Five rows are requested and three come back, as the list has no more.
  EXPECT_EQ(driver::ShownRows(&list, 5), (Rows{{"file0", "0"}, {"file1", "10"}, {"file2", "20"}}));
  EXPECT_EQ(list.SelectedCount(), 0) << "a new list starts with nothing selected";
}

TEST_F(Views, ClicksCtrlClicksAndCtrlASelectRowsAndEnterOrADoubleClickActivates) {
  int selectionChanges = 0;
  std::vector<int> activated;
  list.OnSelectItem = [&](TObject*) { ++selectionChanges; };
  list.OnActivate = [&](int item) { activated.push_back(item); };

  driver::ClickRow(&list, 2);
  EXPECT_EQ(list.Selected(), (std::vector<int>{2}));
  // Only that there was a report, not how many: one click may change the selection in more than
  // one step.
  EXPECT_GT(selectionChanges, 0);
  // The last argument holds Ctrl, which adds row 5 to the selection and moves the focus there.
  driver::ClickRow(&list, 5, true);
  EXPECT_EQ(list.Selected(), (std::vector<int>{2, 5}));
  EXPECT_EQ(list.ItemFocused(), 5);
  EXPECT_TRUE(activated.empty());
  Press(Key::kEnter);
  driver::DoubleClickRow(&list, 7);
  // Enter activates the focused row 5 alone, although row 2 is selected too; the double click then
  // activates 7.
  EXPECT_EQ(activated, (std::vector<int>{5, 7}));

  selectionChanges = 0;
  driver::PressCtrl('A');
  EXPECT_EQ(list.SelectedCount(), kRows);
  EXPECT_GT(selectionChanges, 0);
  EXPECT_LT(*asked.rbegin(), 1000) << "selecting every row asks for none of their texts";
}

// A list that fills while it is looked at keeps the row the user chose.
TEST_F(Views, RowsAddedAtTheEndKeepTheSelection) {
  list.SetItemCount(3);
  driver::ClickRow(&list, 1);
  // The argument is the new total, not the number to add: the list goes from 3 rows to 50, the
  // last being file49.
  list.AddItems(50);
  EXPECT_EQ(list.Selected(), (std::vector<int>{1}));
  EXPECT_EQ(list.ItemFocused(), 1);
  const Rows rows = driver::ShownRows(&list, 100);
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows[49][0], "file49");
}

TEST_F(Views, AHeadingClickIsReportedForTheProgramToSort) {
  std::vector<int> clicked;
  list.OnColumnClick = [&](int column) {
    clicked.push_back(column);
    // Setting the arrow from inside the handler must not count as another click; the list of
    // clicks below would show it.
    list.SetSortIndicator(column, false);
  };
  driver::ClickRow(&list, 3);
  driver::ClickHeading(&list, 1);
  driver::ClickHeading(&list, 0);
  EXPECT_EQ(clicked, (std::vector<int>{1, 0}));
  EXPECT_EQ(list.Selected(), std::vector<int>{3}) << "a heading selects no rows";
}

TEST_F(Views, DraggingTheSelectedRowsOutCarriesTheirFiles) {
  std::vector<std::vector<int>> dragged;
  // Runs when a drag starts and returns the paths to carry. Noting the selection here shows that
  // it is still whole at that moment.
  list.OnDragOut = [&] {
    dragged.push_back(list.Selected());
    std::vector<std::string> files;
    for (int item : list.Selected()) files.push_back("/tmp/out/file" + std::to_string(item));
    return files;
  };
  driver::ClickRow(&list, 1);
  driver::ClickRow(&list, 4, true);
  EXPECT_EQ(driver::DragOut(&list), (Texts{"/tmp/out/file1", "/tmp/out/file4"}));
  EXPECT_EQ(dragged, (std::vector<std::vector<int>>{{1, 4}}));
  EXPECT_EQ(list.Selected(), (std::vector<int>{1, 4})) << "the drag leaves the selection alone";

  // With no rows there is nothing to drag, so the handler is not run and the count stays at one.
  list.SetItemCount(0);
  EXPECT_TRUE(driver::DragOut(&list).empty());
  EXPECT_EQ(dragged.size(), 1u) << "an empty list starts no drag";
}

// What a drop handler was handed.
struct Dropped {
  Texts files;
  // The list the rows were dragged from, or null when the files came from elsewhere.
  TListView* rows;
  // The node on a tree or the row on a list, where -1 means a drop on no row. Wide enough for
  // either.
  std::int64_t place;
  friend bool operator==(const Dropped&, const Dropped&) = default;
};

TEST_F(Views, DropsReachTheRowOrNodeUnderThePointerAndRowsOfOurListAreKnown) {
  tree.AddNode(TTreeView::kNone, 1, "top", true);
  tree.AddNode(1, 2, "maps", false);
  tree.AddNode(1, 3, "sounds", false);
  // Opens the top node so that nodes 2 and 3 are on the screen to be dropped on.
  tree.Expand(1);
  std::vector<Dropped> onTree, onList;
  tree.OnDrop = [&](const TDrop& drop, TTreeView::Node node) {
    onTree.push_back({drop.files, drop.rows, node});
  };
  list.OnDrop = [&](const TDrop& drop, int item) {
    onList.push_back({drop.files, drop.rows, item});
  };
  const Texts files = {"/home/me/a.txt", "/home/me/b.txt"};

  driver::DropOnNode(&tree, 3, files);
  EXPECT_EQ(onTree, (std::vector<Dropped>{{files, nullptr, 3}}));
  // Three rows leave blank space below them for the drop on no row; the fixture's 300000 would
  // fill the window.
  list.SetItemCount(3);
  driver::DropOnRow(&list, 1, files);
  driver::DropOnRow(&list, -1, {"/home/me/c.txt"});
  EXPECT_EQ(onList, (std::vector<Dropped>{{files, nullptr, 1}, {{"/home/me/c.txt"}, nullptr, -1}}));

  list.OnDragOut = [&] {
    Texts out;
    for (int item : list.Selected()) out.push_back("/tmp/out/file" + std::to_string(item));
    return out;
  };
  driver::ClickRow(&list, 0);
  driver::ClickRow(&list, 2, true);
  driver::DragRowsOntoNode(&list, &tree, 2);
  ASSERT_EQ(onTree.size(), 2u);
  // Rows 0 and 2 are selected and row 1 is not, so two paths arrive, together with the list they
  // came from.
  EXPECT_EQ(onTree.back(), (Dropped{{"/tmp/out/file0", "/tmp/out/file2"}, &list, 2}));

  tree.OnDrop = nullptr;
  driver::DropOnNode(&tree, 2, files);
  EXPECT_EQ(onTree.size(), 2u) << "a tree without a drop handler takes no drops";
}

TEST_F(Views, TheEditReportsEveryChange) {
  std::vector<std::string> seen;
  filter.OnChange = [&](TObject*) { seen.push_back(filter.Text()); };
  driver::Focus(&filter);
  driver::Type("ab");
  Press(Key::kBackspace);
  filter.SetText("x");
  // Typing reports "a" and "ab", Backspace "a" again, and SetText "x": here the program's own
  // change is reported too.
  EXPECT_EQ(seen, (Texts{"a", "ab", "a", "x"}));
}

// Ctrl+F from the list, Escape from the edit; Backspace and Ctrl+A stay with the edit while it
// has the focus and reach the form from the list.
TEST_F(Views, ShortCutsReachTheFormExceptTheKeysTheEditEditsWith) {
  std::vector<std::string> ran;
  // In a short cut the first flag stands for Ctrl and the second for Shift.
  form.AddShortCut({'F', true}, [&](TObject*) {
    ran.push_back("Ctrl+F");
    filter.SetFocus();
  });
  form.AddShortCut({vkEscape}, [&](TObject*) {
    ran.push_back("Escape");
    filter.SetText("");
  });
  form.AddShortCut({vkBack}, [&](TObject*) { ran.push_back("Backspace"); });
  form.AddShortCut({'A', true}, [&](TObject*) {
    ran.push_back("Ctrl+A");
    list.SelectAll();
  });
  form.AddShortCut({vkF3}, [&](TObject*) { ran.push_back("F3"); });
  form.AddShortCut({vkF3, false, true}, [&](TObject*) { ran.push_back("Shift+F3"); });
  form.AddShortCut({'F', true, true}, [&](TObject*) { ran.push_back("Ctrl+Shift+F"); });
  form.AddShortCut({vkSpace}, [&](TObject*) { ran.push_back("Space"); });

  driver::Focus(&list);
  driver::PressCtrl('F');
  EXPECT_EQ(driver::Focused(form), "Filter");
  EXPECT_TRUE(filter.Focused());
  driver::Type("abc");
  // Goes to the edit and not to the form's Backspace short cut, so "abc" becomes "ab" and nothing
  // is added to ran.
  Press(Key::kBackspace);
  EXPECT_EQ(filter.Text(), "ab");
  driver::PressCtrl('A');
  // Typed over the selection: had Ctrl+A gone to the form, the text would now be "abz".
  driver::Type("z");
  EXPECT_EQ(filter.Text(), "z") << "Ctrl+A selected the edit's text";
  Press(Key::kEscape);
  EXPECT_EQ(filter.Text(), "");

  driver::Type(" ");
  EXPECT_EQ(filter.Text(), " ") << "the edit types Space";
  // The edit has no use for F3, so it reaches the form even while the edit has the focus.
  Press(Key::kF3);

  driver::Focus(&list);
  Press(Key::kBackspace);
  driver::PressCtrl('A');
  EXPECT_EQ(list.SelectedCount(), kRows);
  Press(Key::kF3, true);
  driver::PressCtrl('F', true);
  driver::Focus(&list);
  Press(Key::kSpace);
  // One entry per short cut, in the order pressed. The Backspace, Ctrl+A and Space pressed in the
  // edit left none, so the ones listed came from the list.
  EXPECT_EQ(ran, (Texts{"Ctrl+F", "Escape", "F3", "Backspace", "Ctrl+A", "Shift+F3", "Ctrl+Shift+F",
                        "Space"}));
  ran.clear();

  text.SetText("read only");  // a text box too, if one that cannot be edited
  driver::Focus(&text);
  driver::PressCtrl('A');
  Press(Key::kBackspace);
  EXPECT_TRUE(ran.empty()) << "the memo keeps them";
  EXPECT_EQ(driver::ShownText(&text), "read only");
}

// A mark of the program's for any row; a row it gives none, or whose handler throws, is painted as
// usual. A node's text is the program's to change.
TEST_F(Views, RowsTakeTheColourTheProgramGivesAndNodesANewText) {
  EXPECT_EQ(driver::ShownRowColor(&list, 1), std::nullopt) << "no handler";
  constexpr TColor kRed{200, 40, 40};
  // Odd rows are red, even rows have no colour, and row 2 throws to show that a failing handler
  // does not stop the painting.
  list.OnRowColor = [](int item) -> std::optional<TColor> {
    if (item == 2) throw std::runtime_error("no colour");
    if (item % 2 == 1) return kRed;
    return std::nullopt;
  };
  // The handler was set after the rows had been painted, so they have to be painted again.
  list.Refresh();
  EXPECT_EQ(driver::ShownRowColor(&list, 0), std::nullopt);
  EXPECT_EQ(driver::ShownRowColor(&list, 1), kRed);
  EXPECT_EQ(driver::ShownRowColor(&list, 2), std::nullopt);
  // Row 299999 is odd, and so red: the colour is found for a row far below the window as well.
  EXPECT_EQ(driver::ShownRowColor(&list, kRows - 1), kRed);
  EXPECT_EQ(driver::ShownRows(&list, 2), (Rows{{"file0", "0"}, {"file1", "10"}}));

  tree.AddNode(TTreeView::kNone, 1, "Data", false);
  tree.SetNodeText(1, "Data (2 changed)");
  // No node has the number 7; the call is ignored and adds nothing to the tree.
  tree.SetNodeText(7, "never added");
  EXPECT_EQ(driver::ShownNodes(&tree), (Texts{"Data (2 changed)"}));
}

// The mark turns over with each click and OnClick follows; set by the program, it does not run.
TEST(CheckBox, TurnsOverWithEachClick) {
  const TFormLayout layout{.Caption = "Check", .ClientWidth = 200, .ClientHeight = 60};
  const TControlRow rows[] = {{.Name = "Only",
                               .Kind = Make<TCheckBox>,
                               .Left = 8,
                               .Top = 8,
                               .Width = 150,
                               .Height = 25,
                               .Caption = "Only differences"}};
  TForm form(layout, rows);
  TCheckBox& box = *form.Control<TCheckBox>("Only");
  std::vector<bool> told;
  box.OnClick = [&](TObject*) { told.push_back(box.Checked()); };
  driver::ShowAndWait(form);
  EXPECT_FALSE(box.Checked());
  driver::Click(&box);
  EXPECT_TRUE(box.Checked());
  driver::Click(&box);
  EXPECT_FALSE(box.Checked());
  box.SetChecked(true);  // the program's turn is not told
  EXPECT_TRUE(box.Checked());
  // Only the two clicks are told, each with the state after the turn.
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  EXPECT_EQ(driver::AccessibleOf(form, "Only").name, "Only differences");
  form.Hide();
}

// What the user does is reported; what the program sets is not.
TEST_F(Views, TheCheckBoxAndTheTrackBarReportWhatTheUserDoes) {
  auto& loud = *form.Control<TCheckBox>("Loud");
  auto& level = *form.Control<TTrackBar>("Level");
  std::vector<std::string> told;
  loud.OnClick = [&](TObject*) { told.push_back(loud.Checked() ? "ticked" : "cleared"); };
  level.OnChange = [&](TObject*) { told.push_back("level " + std::to_string(level.Position())); };
  // Must not run below: the key belongs to the check box while that has the focus, and "Space"
  // would appear in told.
  form.AddShortCut({vkSpace}, [&](TObject*) { told.push_back("Space"); });
  level.SetRange(0, 50);
  level.SetSteps(10, 25);
  level.SetPosition(20);
  loud.SetChecked(true);
  EXPECT_TRUE(told.empty());

  driver::Focus(&loud);
  Press(Key::kSpace);  // the check box keeps it from the short cut
  EXPECT_FALSE(loud.Checked());
  driver::Focus(&level);
  Press(Key::kRight);
  Press(Key::kEnd);
  Press(Key::kHome);
  // The box was ticked by the program, so the key clears it. Right moves the level by the small
  // step, 20 + 10 = 30, then End and Home go to the ends of the range.
  EXPECT_EQ(told, (Texts{"cleared", "level 30", "level 50", "level 0"}));
  EXPECT_EQ(level.Position(), 0);
  level.SetPosition(99);
  EXPECT_EQ(level.Position(), 50) << "kept inside the range";
}

// A place in the text selected and scrolled to, its columns in the lines' UTF-8.
TEST_F(Views, TheMemoSelectsAPlaceAndScrollsToIt) {
  // Written in pieces because a hex escape takes every hex digit after it, and the letters b and c
  // would be swallowed. The bytes are a at 0, a two-byte letter at 1, b at 3, a four-byte sign at
  // 4 and c at 8.
  const std::string last =
      "a\xC3\xB1"
      "b\xF0\x9F\x99\x82"
      "c";
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "line " + std::to_string(i) + "\n";
  text.SetText(longText + last + "\nend");
  EXPECT_TRUE(driver::ShowsLine(&text, 0));
  // Columns count bytes and the end is not included: 1 to 8 covers seven bytes, from the two-byte
  // letter through the four-byte sign, without the c.
  text.Select(300, 1, 300, 8);
  EXPECT_EQ(driver::SelectedText(&text), last.substr(1, 7));
  EXPECT_TRUE(driver::ShowsLine(&text, 300));
  EXPECT_FALSE(driver::ShowsLine(&text, 0));
  text.Select(299, 5, 301, std::string::npos);
  EXPECT_EQ(driver::SelectedText(&text), "299\n" + last + "\nend");
  text.Select(0, 0, 0, 4);
  EXPECT_EQ(driver::SelectedText(&text), "line");
  EXPECT_TRUE(driver::ShowsLine(&text, 0));
}

TEST_F(Views, FocusAndVisibilityFollowTheProgram) {
  list.SetFocus();
  EXPECT_TRUE(list.Focused());
  EXPECT_FALSE(tree.Focused());
  EXPECT_EQ(driver::Focused(form), "Files");
  Press(Key::kTab);
  EXPECT_EQ(driver::Focused(form), "Filter");
  picture.SetVisible(false);
  EXPECT_FALSE(picture.Visible());
  picture.SetVisible(true);
  EXPECT_TRUE(picture.Visible());
}

// The table's accessible name, else the hint of the edit.
TEST_F(Views, ScreenReadersCallEachControlByItsName) {
  for (const char* name : {"Filter", "Folders", "Files"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(driver::AccessibleOf(form, name).name, name);
  }
}

TEST_F(Views, TheMemoTakesALongTextAtOnceAndMoreAtItsEnd) {
  text.SetText("one\ntwo");
  EXPECT_EQ(driver::ShownText(&text), "one\ntwo");
  // Begins a line of its own although the text before it did not end with a break.
  text.AppendText("three\nfour");
  EXPECT_EQ(driver::ShownText(&text), "one\ntwo\nthree\nfour");
  ASSERT_EQ(text.Lines().Count(), 4);
  EXPECT_EQ(text.Lines()[3], "four");

  // Two ways of emptying the memo, each of which must make the next AppendText start on the first
  // line.
  for (const auto& empty : std::vector<std::function<void()>>{[&] { text.Lines().Clear(); },
                                                              [&] { text.SetText(""); }}) {
    empty();
    text.AppendText("alone");
    EXPECT_EQ(driver::ShownText(&text), "alone") << "no line break before the first line";
    EXPECT_EQ(text.Lines().Count(), 1);
  }

  std::string longText;
  for (int i = 0; i < 20000; ++i) longText += "line " + std::to_string(i) + "\n";
  text.SetText(longText);
  // The break after the last line has to survive as well, since the whole text is compared.
  EXPECT_EQ(driver::ShownText(&text), longText);
}

TEST_F(Views, ThePicturePaintsUntilCleared) {
  EXPECT_FALSE(driver::PaintsPicture(&picture));
  const int width = 40, height = 20;
  // Four bytes a pixel, released with delete[] through the given deleter because the memory comes
  // from new[].
  std::shared_ptr<std::uint8_t> rgba(new std::uint8_t[width * height * 4],
                                     std::default_delete<std::uint8_t[]>());
  for (int i = 0; i < width * height; ++i) {
    const std::uint8_t red[] = {200, 30, 30, 255};
    std::copy(std::begin(red), std::end(red), rgba.get() + i * 4);
  }
  picture.SetPicture(width, height, rgba);
  EXPECT_EQ(picture.PictureWidth(), width);
  EXPECT_TRUE(driver::PaintsPicture(&picture));
  picture.Clear();
  EXPECT_FALSE(driver::PaintsPicture(&picture));
}

TEST(Timer, FiresOnceAfterItsWait) {
  TTimer timer;
  int fired = 0;
  timer.OnTimer = [&](TObject*) { ++fired; };
  timer.Start(1);
  // The second Start replaces the first wait instead of adding another, so the count below is one.
  timer.Start(1);  // starts the wait again
  EXPECT_TRUE(timer.Waiting());
  EXPECT_TRUE(driver::RunUntil([&] { return fired > 0; }));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.Waiting());
}

TEST(Timer, AStoppedTimerDoesNotFire) {
  TTimer stopped, later;
  bool stoppedFired = false, laterFired = false;
  stopped.OnTimer = [&](TObject*) { stoppedFired = true; };
  later.OnTimer = [&](TObject*) { laterFired = true; };
  stopped.Start(1);
  stopped.Stop();
  EXPECT_FALSE(stopped.Waiting());
  // Waits much longer than the stopped timer would have, so that one had its chance to fire before
  // the check.
  later.Start(50);
  EXPECT_TRUE(driver::RunUntil([&] { return laterFired; }));
  EXPECT_FALSE(stoppedFired);
}

TEST(OnClose, RunsFromTheEventLoopAfterTheFormHidAndMayDestroyIt) {
  // Held by a plain pointer because its own OnClose handler deletes it; an owner here would delete
  // it a second time.
  auto* form = new TForm(kBrowseLayout, kBrowseControls);
  bool closed = false;
  form->OnClose = [&](TObject* sender) {
    EXPECT_EQ(sender, form);
    EXPECT_FALSE(form->Visible());
    delete form;
    closed = true;
  };
  driver::ShowAndWait(*form);
  form->Close();
  EXPECT_FALSE(closed) << "posted, not run inside the close";
  // The handler runs only when the event loop turns, and the form is gone once closed is true, so
  // nothing may touch it after this.
  EXPECT_TRUE(driver::RunUntil([&] { return closed; }));
}

}  // namespace
}  // namespace tamwick
