// The program's windows on a small screen at a large scale (tests/app/CMakeLists.txt runs these at
// 1280 x 1024 twice the size and at 1024 x 768 one and a half times, under a window manager on
// Linux and under Wine's own frames): each window, with its frame, lies inside the part of the
// screen that windows may use, and so does every button of it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

#include "app/tamwick_main.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "tests/components/driver.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace driver {
void PrintTo(const Bounds& b, std::ostream* out) {
  *out << b.left << "," << b.top << " " << b.width << "x" << b.height;
}
}  // namespace driver
namespace {

bool Inside(const driver::Bounds& area, const driver::Bounds& b) {
  return b.left >= area.left && b.top >= area.top && b.left + b.width <= area.left + area.width &&
         b.top + b.height <= area.top + area.height;
}

class OnScreen : public ::testing::Test {
 protected:
  OnScreen() {
    TamwickMainForm = &main;
    ProgressForm = &progress;
    OverwriteWarningForm = &question;
    testing::ArchivePlan plan;
    plan.entries = {{testing::U16("maps/first.map"), "old"}};
    testing::WriteFile(archive, testing::BuildArchive(plan));
  }
  ~OnScreen() override {
    main.Hide();
    TamwickMainForm = nullptr;
    ProgressForm = nullptr;
    OverwriteWarningForm = nullptr;
  }

  // Once the window system has framed it, the form and its buttons lie inside the area.
  static void ExpectOnScreen(TForm& form, std::initializer_list<const char*> buttons) {
    driver::WaitUntilFramed(form);
    const driver::Bounds area = driver::AvailableAreaOf(form);
    driver::RunUntil([&] { return Inside(area, driver::FrameOf(form)); }, 2000);
    const driver::Bounds frame = driver::FrameOf(form);
    EXPECT_TRUE(Inside(area, frame)) << form.Caption() << " at " << ::testing::PrintToString(frame)
                                     << " on " << ::testing::PrintToString(area);
    for (const char* name : buttons) {
      const driver::Bounds button = driver::ScreenBoundsOf(form, name);
      EXPECT_TRUE(Inside(area, button)) << name << " at " << ::testing::PrintToString(button);
    }
  }

  testing::TempDir dir;
  const std::string archive = dir / "Data.rwd";
  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm question;
};

TEST_F(OnScreen, TheMainWindowTheProgressWindowAndTheQuestionFitWithTheirFrames) {
  driver::ShowAndWait(main);
  ExpectOnScreen(main, {"Extract", "ExtractTo", "OpenFolder", "Browse", "Exit"});
  progress.Show();
  ExpectOnScreen(progress, {"StopButton"});
  const std::string existing = dir / "existing.map";
  testing::WriteFile(existing, "old");
  driver::WhenModal([](TForm& modal) {
    ExpectOnScreen(modal, {"Yes", "YesToAll", "No", "NoToAll", "Cancel"});
    driver::Click(modal.Control<TButton>("Cancel"));
  });
  EXPECT_EQ(question.AskOverwrite(existing), mrCancel);
  progress.Hide();
}

// The browser's table is wider than such a screen: its panes give up room, its buttons keep it.
TEST_F(OnScreen, TheBrowserFitsWithItsFrameItsButtonsAndItsPanes) {
  driver::ShowAndWait(main);
  TBrowserForm* browser = main.OpenBrowser(archive);
  ASSERT_NE(browser, nullptr);
  ExpectOnScreen(*browser, {"Filter",          "ExtractSelected",
                            "ExtractAll",      "Test",
                            "Repack",          "Back",
                            "Forward",         "Up",
                            "Location",        "Folders",
                            "Entries",         "Preview",
                            "CompareWith",     "CompareFolder",
                            "OnlyDifferences", "ExtractDifferences",
                            "AddFiles",        "AddFolder",
                            "NewFolder",       "DeleteSelected",
                            "RenameSelected",  "ReplaceSelected",
                            "UndoChange",      "RedoChange",
                            "SaveChanges",     "SaveChangesAs"});
  const driver::Bounds entries = driver::BoundsOf(*browser, "Entries"),
                       preview = driver::BoundsOf(*browser, "Preview"),
                       folders = driver::BoundsOf(*browser, "Folders");
  EXPECT_LE(folders.left + folders.width, entries.left) << "side by side, not on each other";
  EXPECT_LE(entries.left + entries.width, preview.left);
  EXPECT_GT(entries.width, 0);
  // The list gives up room first, down to its least (240 units), while the preview is narrower
  // than its table's 608.
  EXPECT_TRUE(preview.width >= browser->Scaled(608) || entries.width <= browser->Scaled(240))
      << "list " << entries.width << ", preview " << preview.width;
  browser->Close();
}

// The file dialogs are the window system's; they too come up whole on the screen.
TEST_F(OnScreen, TheFileAndFolderDialogsFitWithTheirFrames) {
  driver::ShowAndWait(main);
  driver::Bounds frame{}, area{};
  driver::WhenDialogOnScreen(frame, area);
  driver::Click(main.Extract);
  EXPECT_TRUE(Inside(area, frame))
      << "Open at " << ::testing::PrintToString(frame) << " on " << ::testing::PrintToString(area);
  frame = area = {};
  driver::WhenDialogOnScreen(frame, area);
  main.ExtractFilesTo({archive});
  EXPECT_TRUE(Inside(area, frame)) << "the folder dialog at " << ::testing::PrintToString(frame)
                                   << " on " << ::testing::PrintToString(area);
}

}  // namespace
}  // namespace tamwick
