// The browser's menu, its Properties and opening a stored file in its program, on whichever
// backend is built, driven through tests/components/driver.h. A fake program for text files
// stands in for the desktop's all through the test program (tests/app/fake_open_handler.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/browser_form.h"
#include "app/launch.h"
#include "app/tamwick_main.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "tests/app/fake_open_handler.h"
#include "tests/app/program_windows.h"
#include "tests/components/driver.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

namespace fs = std::filesystem;
using driver::MenuLine;
using testing::ArchivePlan;
using testing::U16;
using Lines = std::vector<std::string>;

testing::FakeOpenHandler* handler = nullptr;

class FakeHandlerEverywhere : public ::testing::Environment {
 public:
  void SetUp() override { handler = new testing::FakeOpenHandler; }
  void TearDown() override {
    delete handler;
    handler = nullptr;
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FakeHandlerEverywhere);

ArchivePlan Plan(const std::vector<std::pair<std::string, std::string>>& entries) {
  ArchivePlan plan;
  for (const auto& [name, bytes] : entries) plan.entries.push_back({U16(name), bytes});
  return plan;
}

// "Caption\tKey", "-" for a line, "~" before a grey item.
Lines Shown(const std::vector<MenuLine>& lines) {
  Lines shown;
  for (const MenuLine& line : lines) {
    if (line.separator) {
      shown.push_back("-");
      continue;
    }
    shown.push_back((line.enabled ? "" : "~") + line.caption +
                    (line.shortCut.empty() ? "" : "\t" + line.shortCut));
  }
  return shown;
}

class BrowserMenu : public ::testing::Test {
 protected:
  BrowserMenu() {
    testing::ShowProgramWindows(main, progress, question);
    handler->Forget();
  }
  ~BrowserMenu() override {
    testing::HideProgramWindows(main);
  }

  TBrowserForm& Open(const std::string& name, const ArchivePlan& plan) {
    const std::string archive = dir / name;
    testing::WriteFile(archive, testing::BuildArchive(plan));
    TBrowserForm* browser = main.OpenBrowser(archive);
    if (browser == nullptr) throw std::runtime_error("no browser on " + name);
    driver::ShowAndWait(*browser);
    return *browser;
  }
  static int RowNamed(TBrowserForm& browser, const std::string& name) {
    for (int item = 0; item < browser.Entries->ItemCount(); ++item)
      if (browser.Entries->CellText(item, kNameColumn) == name) return item;
    ADD_FAILURE() << "no row " << name;
    return -1;
  }
  static ::testing::AssertionResult StatusTells(TBrowserForm& browser, const std::string& text) {
    if (driver::RunUntil(
            [&] { return driver::ShownText(*browser.Status).find(text) != std::string::npos; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the status line shows \"" << driver::ShownText(*browser.Status) << "\"";
  }

  testing::TempDir dir;
  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm question;
  std::vector<MenuLine> shown;
};

// Where the menu is asked for, what it offers there, and what one of its items does.
TEST_F(BrowserMenu, OffersWhatFitsWhereItIsAskedAndDoesIt) {
  TBrowserForm& browser =
      Open("Menu.rwd", Plan({{"a.txt", "A"}, {"sub/b.txt", "B"}, {"c.txt", "C"}}));
  const Lines onFile = {"Open\tEnter", "Open with\u2026", "Extract\u2026",
                        "-",           "Copy name",       "Copy path in archive",
                        "-",           "Properties"};
  enum How { kRow, kRows, kNode, kEmpty, kKeys };
  const struct {
    const char* what;
    How how;
    Lines rows;
    Lines menu;
    const char* choose;
    const char* clipboard;  // what the clipboard holds then, or null
  } cases[] = {
      {"a file", kRow, {"a.txt"}, onFile, "Copy name", "a.txt"},
      {"a file from the keyboard", kKeys, {"c.txt"}, onFile, "Copy path in archive", "c.txt"},
      {"a folder",
       kRow,
       {"sub"},
       {"Open\tEnter", "Extract\u2026", "-", "Copy name", "Copy path in archive", "-",
        "Properties"},
       "Copy path in archive",
       "sub"},
      {"two files",
       kRows,
       {"a.txt", "c.txt"},
       {"~Open\tEnter", "~Open with\u2026", "Extract\u2026", "-", "Copy name",
        "Copy path in archive", "-", "~Properties"},
       "Copy name",
       "a.txt\nc.txt"},
      {"a node",
       kNode,
       {"sub"},
       {"Open", "Extract\u2026", "-", "Copy name", "Copy path in archive", "-", "Properties"},
       "Copy name",
       "sub"},
      {"the empty list", kEmpty, {}, {"Extract all\u2026", "Test"}, "Test", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    browser.OpenFolder(browser::kTopFolder);
    Application->SetClipboardText("before");
    driver::WhenPopupMenu(shown, c.choose);
    switch (c.how) {
      case kRow:
        driver::RightClickRow(browser.Entries, RowNamed(browser, c.rows[0]));
        break;
      case kRows:
        driver::ClickRow(browser.Entries, RowNamed(browser, c.rows[0]));
        driver::ClickRow(browser.Entries, RowNamed(browser, c.rows[1]), true);
        driver::RightClickRow(browser.Entries, RowNamed(browser, c.rows[1]));
        break;
      case kNode: {
        const int row = RowNamed(browser, c.rows[0]);
        driver::RightClickNode(browser.Folders, browser.Rows()[row].id());
        break;
      }
      case kEmpty:
        driver::RightClickRow(browser.Entries, -1);
        break;
      case kKeys:
        driver::ClickRow(browser.Entries, RowNamed(browser, c.rows[0]));
        driver::Focus(browser.Entries);
        driver::Press(driver::Key::kF10, true);
        break;
    }
    EXPECT_EQ(Shown(shown), c.menu);
    if (c.clipboard != nullptr) {
      EXPECT_EQ(Application->ClipboardText(), c.clipboard);
      EXPECT_TRUE(StatusTells(browser, "Copied the"));
    }
  }
  EXPECT_TRUE(StatusTells(browser, "Test: "));

  // Open on a folder's row shows it.
  driver::WhenPopupMenu(shown, "Open");
  driver::RightClickRow(browser.Entries, RowNamed(browser, "sub"));
  EXPECT_EQ(browser.Entries->ItemCount(), 1);
  EXPECT_EQ(browser.Entries->CellText(0, kNameColumn), "b.txt");
}

// The name, the size in exact bytes too, the offset, the state and the reason of an entry that
// would not be unpacked whole.
TEST_F(BrowserMenu, PropertiesTellWhatIsKnownOfTheEntry) {
  ArchivePlan plan =
      Plan({{"big.txt", std::string(2000, 'x')}, {"../evil.txt", "e"}, {"cut.bin", "cut"}});
  plan.entries.back().dataSize = 100000;
  TBrowserForm& browser = Open("Props.rwd", plan);
  const std::string held = std::to_string(fs::file_size(dir.path() / "Props.rwd") - 2013);
  const struct {
    const char* row;
    Lines shown;  // name, size, offset, state, reason
  } cases[] = {
      {"big.txt", {"big.txt", "2.0 KiB (2000 bytes)", "12", "whole", "\u2014"}},
      {"../evil.txt",
       {"../evil.txt", "1 byte", "2012", "refused: it is not unpacked",
        "the name leads out of the target folder"}},
      {"cut.bin",
       {"cut.bin", "97.7 KiB (100000 bytes)", "2013", "incomplete: the archive ends inside it",
        "the archive holds " + held + " of its 100000 bytes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    Lines seen;
    driver::WhenPopupMenu(shown, "Properties", [&seen] {
      driver::WhenModal([&seen](TForm& modal) {
        for (const char* name :
             {"NameValue", "SizeValue", "OffsetValue", "StateValue", "ReasonValue"})
          seen.push_back(driver::ShownText(*modal.Control<TLabel>(name)));
        modal.Close();
      });
    });
    driver::RightClickRow(browser.Entries, RowNamed(browser, c.row));
    EXPECT_EQ(seen, c.shown);
  }
}

// Double click and Enter unpack the file into the private drag folder and hand the copy to the
// desktop's program for text files, which reads the entry's bytes from it.
TEST_F(BrowserMenu, OpensAFileInItsProgram) {
  if (!driver::OpensDocuments()) GTEST_SKIP() << "this window system opens no documents";
  TBrowserForm& browser = Open(
      "Open.rwd", Plan({{"notes/read me.txt", "first line\nsecond line\n"}, {"b.txt", "bee"}}));
  std::vector<std::string> told;
  browser.Opened().OnOpened([&told](const OpenedCopy& copy) { told.push_back(copy.copy); });
  driver::DoubleClickRow(browser.Entries, RowNamed(browser, "notes"));
  driver::DoubleClickRow(browser.Entries, RowNamed(browser, "read me.txt"));
  ASSERT_TRUE(driver::RunUntil(
      [] { return handler->Recorded() && handler->RecordedBytes() == "first line\nsecond line\n"; },
      20000))
      << "the program got \"" << handler->RecordedBytes() << "\"; the status line shows \""
      << driver::ShownText(*browser.Status) << "\"";
  EXPECT_TRUE(StatusTells(browser, "Opened notes/read me.txt in its program."));
  ASSERT_EQ(browser.Opened().Copies().size(), 1u);
  const OpenedCopy copy = browser.Opened().Copies().front();
  EXPECT_EQ(copy.storedName, "notes/read me.txt");
  EXPECT_EQ(told, std::vector<std::string>{copy.copy});
  EXPECT_EQ(copy.copy.rfind(browser.DragFolderPath(), 0), 0u) << copy.copy;
  EXPECT_EQ(handler->RecordedPath(), copy.copy);
  EXPECT_NE(fs::status(fs::u8path(copy.copy)).permissions() & fs::perms::owner_write,
            fs::perms::none);

  // Enter, and the menu's Open: each a copy of its own.
  handler->Forget();
  driver::WhenPopupMenu(shown, "Open");
  driver::Press(driver::Key::kBackspace);
  driver::RightClickRow(browser.Entries, RowNamed(browser, "b.txt"));
  ASSERT_TRUE(driver::RunUntil(
      [] { return handler->Recorded() && handler->RecordedBytes() == "bee"; }, 20000));
  ASSERT_EQ(browser.Opened().Copies().size(), 2u);
  EXPECT_NE(browser.Opened().Copies()[1].copy, copy.copy);

  // The copies go with the browser.
  browser.Close();
  EXPECT_TRUE(driver::RunUntil([&] { return main.Browsers().empty(); }));
  EXPECT_FALSE(fs::exists(fs::u8path(copy.copy)));
}

// What cannot be opened is told in the status line: a refused entry is not even unpacked.
TEST_F(BrowserMenu, TellsWhatCannotBeOpened) {
  TBrowserForm& browser = Open("Refused.rwd", Plan({{"../evil.txt", "evil"}}));
  driver::DoubleClickRow(browser.Entries, 0);
  EXPECT_TRUE(
      StatusTells(browser, "Cannot open ../evil.txt: the name leads out of the target folder"));
  EXPECT_TRUE(browser.Opened().Copies().empty());
  EXPECT_FALSE(handler->Recorded());
}

#ifndef _WIN32
// Without a desktop portal there is no chooser of programs to offer: the status line says so.
// (Run with the session bus pointed nowhere, where no portal can answer.)
TEST_F(BrowserMenu, OpenWithSaysWhenTheDesktopHasNoChooser) {
  if (std::getenv("TAMWICK_TEST_NO_PORTAL") == nullptr) GTEST_SKIP() << "a portal may answer";
  TBrowserForm& browser = Open("With.rwd", Plan({{"a.txt", "A"}}));
  driver::WhenPopupMenu(shown, "Open with\u2026");
  driver::RightClickRow(browser.Entries, 0);
  EXPECT_TRUE(StatusTells(browser, "Cannot open a.txt: this desktop offers no choice of programs"));
  EXPECT_FALSE(handler->Recorded());
}
#endif

// Started on archives from the desktop: only the browsers show, one an archive, cascaded.
using BrowserStart = BrowserMenu;

TEST_F(BrowserStart, OnlyTheBrowsersShowCascadedAndTheLastClosedEndsTheProgram) {
  main.Hide();
  bool closed = false;
  main.OnClose = [&closed](TObject*) { closed = true; };
  const std::string first = dir / "First.rwd", second = dir / "Second.rwd";
  testing::WriteFile(first, testing::BuildArchive(Plan({{"a.txt", "A"}})));
  testing::WriteFile(second, testing::BuildArchive(Plan({{"b.txt", "B"}})));
  Start(main, LaunchOf({kBrowseOption, first, second}));
  const std::vector<TBrowserForm*> browsers = main.Browsers();
  ASSERT_EQ(browsers.size(), 2u);
  for (TBrowserForm* browser : browsers) driver::WaitUntilFramed(*browser);
  EXPECT_FALSE(main.Visible());
  const driver::Bounds one = driver::FrameOf(*browsers[0]), two = driver::FrameOf(*browsers[1]);
  // One step down, and right too where the screen leaves room for it.
  const int step = two.top - one.top;
  EXPECT_GT(step, 0);
  if (two.left != one.left) {
    EXPECT_EQ(two.left - one.left, step);
  }
  const driver::Bounds area = driver::AvailableAreaOf(*browsers[1]);
  EXPECT_GE(two.left, area.left);
  EXPECT_GE(two.top, area.top);
  EXPECT_LE(two.left + two.width, area.left + area.width);
  EXPECT_LE(two.top + two.height, area.top + area.height);

  browsers[0]->Close();
  ASSERT_TRUE(driver::RunUntil([&] { return main.Browsers().size() == 1; }));
  driver::RunUntil([] { return false; }, 50);
  EXPECT_FALSE(closed);
  browsers[1]->Close();
  EXPECT_TRUE(driver::RunUntil([&] { return closed; }));
}

// A browser's job writes to the main window's log: the window shows with it.
TEST_F(BrowserStart, TheMainWindowAppearsWhenABrowsersJobWritesToItsLog) {
  main.Hide();
  const std::string archive = dir / "Data.rwd";
  testing::WriteFile(archive, testing::BuildArchive(Plan({{"a.txt", "A"}})));
  Start(main, LaunchOf({kBrowseOption, archive}));
  ASSERT_EQ(main.Browsers().size(), 1u);
  TBrowserForm& browser = *main.Browsers().front();
  driver::ShowAndWait(browser);
  EXPECT_FALSE(main.Visible());
  const std::string target = dir / "Out";
  fs::create_directory(fs::u8path(target));
  driver::WhenFolderDialog(target);
  driver::Click(browser.ExtractAll);
  ASSERT_TRUE(driver::RunUntil([&] {
    return main.Memo1->Lines().Count() > 0 &&
           main.Memo1->Lines()[main.Memo1->Lines().Count() - 1] == "Done extracting files";
  }));
  EXPECT_TRUE(main.Visible());
}

}  // namespace
}  // namespace tamwick
