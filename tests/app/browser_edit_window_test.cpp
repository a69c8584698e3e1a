// Changing an archive in its browser, on whichever backend is built: each change staged by its
// button or key and shown as the archive would be saved, undo and redo, Save and Save as checked
// through the engine (test, extract), a save that is stopped or fails, and the question asked on
// leaving changes not saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/browser_edit.h"
#include "app/browser_form.h"
#include "app/gui_extract_host.h"
#include "app/tamwick_main.h"
#include "archive/check/archive_check.h"
#include "archive/extract/batch.h"
#include "components/application.h"
#include "components/views.h"
#include "dialogs/name_question.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "dialogs/unsaved_changes.h"
#include "sysutils/paths.h"
#include "tests/app/program_windows.h"
#include "tests/components/driver.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

// What the desktop calls a .txt file, and what follows it in the Type column.
std::string Txt(const char* after) {
  return FileTypeName("name.txt") + after;
}

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

// Unpacks as the main window does, its log aside.
class Unpacking : public BatchHost {
 public:
  explicit Unpacking(TMemo& log) : host_(log) {}
  ExtractHost& Extraction() override { return host_; }
  void Log(const std::string&) override {}

 private:
  GuiExtractHost host_;
};

class BrowserEditing : public ::testing::Test {
 protected:
  BrowserEditing() {
    testing::ShowProgramWindows(main, progress, question);
  }
  ~BrowserEditing() override {
    testing::HideProgramWindows(main);
  }

  // A browser on Data.rwd holding a.txt, sub/b.txt and c.txt, on the screen and active.
  TBrowserForm& OpenThreeFiles() {
    testing::ArchivePlan plan;
    for (const auto& [name, bytes] :
         {std::pair<const char*, const char*>{"a.txt", "A"}, {"sub/b.txt", "B"}, {"c.txt", "C"}}) {
      plan.entries.push_back({testing::U16(name), bytes});
    }
    archive = dir / "Data.rwd";
    testing::WriteFile(archive, testing::BuildArchive(plan));
    TBrowserForm* browser = main.OpenBrowser(archive);
    if (browser == nullptr) throw std::runtime_error("no browser");
    driver::ShowAndWait(*browser);
    return *browser;
  }
  std::string Source(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(dir / name).parent_path());
    testing::WriteFile(dir / name, bytes);
    return dir / name;
  }

  static Lines Column(TBrowserForm& browser, int column) {
    Lines cells;
    for (const auto& row : driver::ShownRows(browser.Entries, 1000))
      cells.push_back(row.at(column));
    return cells;
  }
  static Lines Names(TBrowserForm& browser) { return Column(browser, kNameColumn); }
  static int RowNamed(TBrowserForm& browser, const std::string& name) {
    const Lines names = Names(browser);
    const auto found = std::find(names.begin(), names.end(), name);
    EXPECT_NE(found, names.end()) << name;
    return static_cast<int>(found - names.begin());
  }
  static std::string TypeOf(TBrowserForm& browser, const std::string& name) {
    return Column(browser, kTypeColumn).at(static_cast<std::size_t>(RowNamed(browser, name)));
  }
  static void Select(TBrowserForm& browser, const std::string& name) {
    driver::ClickRow(browser.Entries, RowNamed(browser, name));
  }
  static ::testing::AssertionResult StatusTells(TBrowserForm& browser, const std::string& text) {
    if (driver::RunUntil(
            [&] { return driver::ShownText(*browser.Status).find(text) != std::string::npos; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the status line shows \"" << driver::ShownText(*browser.Status) << "\"";
  }
  // Whether the count of changes not saved comes to show `text` (painted with the window).
  static ::testing::AssertionResult UnsavedTells(TBrowserForm& browser, const std::string& text) {
    TLabel& note = *browser.Editing().UnsavedNote;
    if (driver::RunUntil([&] { return driver::ShownText(note) == text; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "it shows \"" << driver::ShownText(note) << "\"";
  }
  // Answers the next name box with `name`.
  static void WhenNameAsked(const std::string& name) {
    driver::WhenModal([name](TForm& modal) {
      auto& box = dynamic_cast<TNameQuestionForm&>(modal);
      box.NameBox->SetText(name);
      driver::Click(box.OK);
    });
  }

  // What the engine makes of a written archive: its test verdict, and the tree it unpacks to.
  Tree Unpacked(const std::string& path) {
    EXPECT_TRUE(CheckArchive(path, true).Whole()) << path;
    const std::string target = dir / ("unpacked-" + std::to_string(++unpacked));
    BatchRequest request;
    request.archives = {path};
    request.rule = TargetRule::kIntoFolder;
    request.folder = target + kHostRules.separator;
    Unpacking host(*main.Memo1);
    EXPECT_TRUE(RunBatch(request, host).ok);
    const auto files = testing::TreeOf(target);
    return Tree(files.begin(), files.end());
  }

  testing::TempDir dir;
  std::string archive;
  int unpacked = 0;
  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm question;
};

// Every kind of change through its button or key, each shown at once with its mark and colour,
// a refused one told with its reason; Save (Ctrl+S) then writes what was shown.
TEST_F(BrowserEditing, EachChangeIsShownAsStagedAndSavedInPlace) {
  TBrowserForm& browser = OpenThreeFiles();
  BrowserEdit& edit = browser.Editing();
  EXPECT_TRUE(UnsavedTells(browser, ""));
  EXPECT_FALSE(edit.SaveButton->Enabled());

  driver::WhenFileDialog(Source("in/new.txt", "fresh"));
  driver::Click(edit.AddFilesButton);
  EXPECT_EQ(Names(browser), (Lines{"sub", "a.txt", "c.txt", "new.txt"}));
  EXPECT_EQ(TypeOf(browser, "new.txt"), Txt(", added"));
  EXPECT_TRUE(browser.Entries->RowColor(RowNamed(browser, "new.txt")).has_value());
  EXPECT_FALSE(browser.Entries->RowColor(RowNamed(browser, "a.txt")).has_value());
  EXPECT_TRUE(StatusTells(browser, "Added entries hold zero in the fields"));
  EXPECT_TRUE(UnsavedTells(browser, "1 change not saved"));
  // The preview of a staged file shows its new bytes.
  Select(browser, "new.txt");
  EXPECT_EQ(driver::ShownText(browser.Preview), "fresh");

  Select(browser, "c.txt");
  driver::WhenFileDialog(Source("in/c2.txt", "see"));
  driver::Click(edit.ReplaceButton);
  EXPECT_EQ(TypeOf(browser, "c.txt"), Txt(", replaced"));
  Select(browser, "c.txt");
  EXPECT_EQ(driver::ShownText(browser.Preview), "see");

  // Keys reach the list once the browser is the active window again after the file dialogs.
  driver::ShowAndWait(browser);
  Select(browser, "a.txt");
  driver::Focus(browser.Entries);
  driver::Press(driver::Key::kDelete);
  EXPECT_EQ(Names(browser), (Lines{"sub", "c.txt", "new.txt"}));

  Select(browser, "sub");
  driver::Focus(browser.Entries);
  WhenNameAsked("maps");
  driver::Press(driver::Key::kF2);
  EXPECT_EQ(Names(browser), (Lines{"maps", "c.txt", "new.txt"}));
  EXPECT_EQ(driver::ShownNodes(browser.Folders), (Lines{"Data.rwd", "Data.rwd/maps"}));

  WhenNameAsked("empty");
  driver::Click(edit.NewFolderButton);
  EXPECT_EQ(TypeOf(browser, "empty"), "folder, new");

  Source("extra/x.txt", "x");
  driver::WhenFolderDialog(dir / "extra");
  driver::Click(edit.AddFolderButton);
  EXPECT_EQ(Names(browser), (Lines{"maps", "empty", "extra", "c.txt", "new.txt"}));
  EXPECT_EQ(Column(browser, kTypeColumn), (Lines{"folder, renamed", "folder, new", "folder, new",
                                                 Txt(", replaced"), Txt(", added")}));
  EXPECT_TRUE(UnsavedTells(browser, "6 changes not saved"));

  // A name that differs from another only in letter case is refused, and nothing changes.
  driver::ShowAndWait(browser);
  Select(browser, "c.txt");
  WhenNameAsked("NEW.TXT");
  driver::Click(edit.RenameButton);
  EXPECT_TRUE(StatusTells(browser, "new.txt"));
  EXPECT_EQ(Names(browser), (Lines{"maps", "empty", "extra", "c.txt", "new.txt"}));
  EXPECT_TRUE(UnsavedTells(browser, "6 changes not saved"));
  // What reads the archive as saved waits for the save.
  driver::Click(browser.Test);
  EXPECT_TRUE(StatusTells(browser, "Save or undo the changes first"));

  driver::ShowAndWait(browser);
  driver::Focus(browser.Entries);
  driver::PressCtrl('S');
  EXPECT_TRUE(StatusTells(browser, "Saved " + archive + ": 5 entries."));
  EXPECT_TRUE(UnsavedTells(browser, ""));
  EXPECT_EQ(TypeOf(browser, "c.txt"), Txt(""));
  EXPECT_EQ(
      Unpacked(archive),
      (Tree{{"c.txt", "see"}, {"extra/x.txt", "x"}, {"maps/b.txt", "B"}, {"new.txt", "fresh"}}));
}

// Undo and Redo walk the changes back and forth; Save as writes a new archive, leaves the old one
// as it was, and the browser goes on with the new one.
TEST_F(BrowserEditing, UndoRedoAndSaveAsANewArchive) {
  TBrowserForm& browser = OpenThreeFiles();
  const std::string before = testing::ReadFile(archive);
  Select(browser, "a.txt");
  driver::Click(browser.Editing().DeleteButton);
  Select(browser, "c.txt");
  WhenNameAsked("d.txt");
  driver::Click(browser.Editing().RenameButton);
  EXPECT_EQ(Names(browser), (Lines{"sub", "d.txt"}));
  EXPECT_EQ(TypeOf(browser, "d.txt"), Txt(", renamed"));

  driver::Focus(browser.Entries);
  driver::PressCtrl('Z');
  EXPECT_EQ(Names(browser), (Lines{"sub", "c.txt"}));
  driver::PressCtrl('Z');
  EXPECT_EQ(Names(browser), (Lines{"sub", "a.txt", "c.txt"}));
  EXPECT_TRUE(UnsavedTells(browser, ""));
  EXPECT_FALSE(browser.HasUnsavedChanges());
  driver::PressCtrl('Y');
  EXPECT_EQ(Names(browser), (Lines{"sub", "c.txt"}));
  EXPECT_TRUE(browser.HasUnsavedChanges());

  const std::string made = dir / "Changed.rwd";
  driver::WhenFileDialog(made);
  driver::Click(browser.Editing().SaveAsButton);
  EXPECT_TRUE(StatusTells(browser, "Saved " + made));
  EXPECT_EQ(testing::ReadFile(archive), before);
  EXPECT_EQ(Unpacked(made), (Tree{{"c.txt", "C"}, {"sub/b.txt", "B"}}));
  EXPECT_EQ(browser.ArchivePath(), made);
  EXPECT_FALSE(browser.HasUnsavedChanges());
}

// Stop before the new archive takes the old one's name, or a source file that changed after it
// was staged: nothing is written, the reason is told, and the changes stay staged.
TEST_F(BrowserEditing, AStoppedOrFailedSaveLeavesTheArchiveAsItWas) {
  TBrowserForm& browser = OpenThreeFiles();
  const std::string before = testing::ReadFile(archive);
  const std::string source = Source("in/new.txt", "fresh");
  EXPECT_EQ(browser.Editing().AddFiles({source}, "sub"), "");
  EXPECT_EQ(Names(browser), (Lines{"sub", "a.txt", "c.txt"}));

  driver::ClickLater(browser.Editing().SaveButton);
  driver::ClickLater(progress.StopButton);
  EXPECT_TRUE(StatusTells(browser, "Not saved: Stopped"));
  EXPECT_EQ(testing::ReadFile(archive), before);
  EXPECT_TRUE(browser.HasUnsavedChanges());

  testing::WriteFile(source, "changed since");
  EXPECT_FALSE(browser.Editing().Save());
  EXPECT_TRUE(StatusTells(browser, "new.txt"));
  EXPECT_TRUE(StatusTells(browser, archive + " is as it was."));
  EXPECT_EQ(testing::ReadFile(archive), before);
  EXPECT_TRUE(browser.HasUnsavedChanges());
}

// Closing the browser, or opening another archive in it, with changes not saved asks first:
// Save writes them and goes on, Discard goes on without them, Cancel stays.
TEST_F(BrowserEditing, LeavingUnsavedChangesAsksSaveDiscardOrCancel) {
  struct Case {
    const char* answer;
    bool closes;
    Tree saved;
  };
  const Tree original{{"a.txt", "A"}, {"c.txt", "C"}, {"sub/b.txt", "B"}};
  const Tree deleted{{"c.txt", "C"}, {"sub/b.txt", "B"}};
  for (const Case& c : {Case{"Save", true, deleted}, Case{"Discard", true, original},
                        Case{"Cancel", false, original}}) {
    SCOPED_TRACE(c.answer);
    TBrowserForm& browser = OpenThreeFiles();
    EXPECT_EQ(browser.Editing().Delete({"a.txt"}), "");
    std::string asked;
    driver::WhenModal([&](TForm& modal) {
      auto& form = dynamic_cast<TUnsavedChangesForm&>(modal);
      asked = driver::ShownText(*form.Question);
      const std::string answer = c.answer;
      driver::Click(answer == "Save"      ? form.Save
                    : answer == "Discard" ? form.Discard
                                          : form.Cancel);
    });
    browser.Close();
    EXPECT_TRUE(driver::RunUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked, "1 change to Data.rwd is not saved. Save before going on?");
    EXPECT_TRUE(driver::RunUntil([&] { return main.Browsers().empty() == c.closes; }));
    EXPECT_EQ(Unpacked(archive), c.saved);
    if (!c.closes) {
      // Opening another archive asks the same; Cancel keeps this one shown.
      driver::WhenModal(
          [](TForm& modal) { driver::Click(dynamic_cast<TUnsavedChangesForm&>(modal).Cancel); });
      std::string problem;
      EXPECT_FALSE(browser.Open(archive, problem));
      EXPECT_EQ(Names(browser), (Lines{"sub", "c.txt"}));
      // So does closing the main window, for each browser with changes not saved.
      driver::WhenModal(
          [](TForm& modal) { driver::Click(dynamic_cast<TUnsavedChangesForm&>(modal).Cancel); });
      main.Close();
      driver::RunUntil([] { return false; }, 50);
      EXPECT_FALSE(Application->Terminated());
      EXPECT_TRUE(main.Visible());
      browser.Editing().Undo();
      browser.Close();
      EXPECT_TRUE(driver::RunUntil([&] { return main.Browsers().empty(); }));
    }
  }
}

}  // namespace
}  // namespace tamwick
