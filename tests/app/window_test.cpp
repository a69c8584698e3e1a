// The main window and a batch on whichever backend is built, driven through tests/components/
// driver.h: Extract with the system's file dialog, the unpacked tree, the log, the overwrite
// question and the bad-archive box.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/gui_extract_host.h"
#include "app/tamwick_main.h"
#include "archive/extractor.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "tests/components/driver.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

using Lines = std::vector<std::string>;
using Tree = std::vector<std::pair<std::string, std::string>>;

testing::ArchiveSpec TwoFiles(const std::string& tag) {
  testing::ArchiveSpec layout;
  layout.entries = {{testing::U16("first.txt"), tag + "1"},
                    {testing::U16("sub/second.txt"), tag + "2"}};
  return layout;
}

class MainWindow : public ::testing::Test {
 protected:
  MainWindow() {
    TamwickMainForm = &main;
    ProgressForm = &progress;
    OverwriteWarningForm = &question;
    driver::ShowAndWait(main);
  }
  ~MainWindow() override {
    main.Hide();
    TamwickMainForm = nullptr;
    ProgressForm = nullptr;
    OverwriteWarningForm = nullptr;
  }

  std::string Write(const std::string& tag, const std::string& bytes) {
    const std::string archive = dir / (tag + ".rwd");
    testing::WriteFile(archive, bytes);
    return archive;
  }
  Lines Log() const {
    Lines lines;
    for (int i = 0; i < main.Memo1->Lines().Count(); ++i) lines.push_back(main.Memo1->Lines()[i]);
    return lines;
  }
  // Extract, with `archive` typed into the file dialog.
  void Extract(const std::string& archive) {
    driver::WhenFileDialog(archive);
    driver::Click(main.Extract);
    ASSERT_TRUE(driver::RunUntil(
        [this] { return !Log().empty() && Log().back() == "Done extracting files"; }));
  }

  testing::TempDir dir;
  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm question;
};

TEST_F(MainWindow, OpensWithItsLayoutTheHelpTextAndTheFocusInTheMemo) {
  EXPECT_EQ(main.Caption(), "Tamwick v2.0");
  EXPECT_EQ(std::tuple(main.ClientWidth(), main.ClientHeight()), std::tuple(546, 448));
  EXPECT_EQ(driver::BoundsOf(main, "Memo1"), (driver::Bounds{16, 48, 514, 383}));
  EXPECT_EQ(driver::BoundsOf(main, "Extract"), (driver::Bounds{16, 8, 75, 25}));
  EXPECT_EQ(driver::BoundsOf(main, "Exit"), (driver::Bounds{455, 8, 75, 25}));
  const Lines help = Log();
  ASSERT_EQ(help.size(), 21u);
  EXPECT_EQ(help.front(), "To extract file content from an RWD file, perform the following steps:");
  EXPECT_EQ(help[14], "=== IMPORTANT ===");
  EXPECT_EQ(driver::Focused(main), "Memo1");
}

TEST_F(MainWindow, ExtractUnpacksTheChosenArchiveBesideIt) {
  const std::string archive = Write("Data", testing::BuildArchive(TwoFiles("A")));
  Extract(archive);
  const std::string target = TargetForArchive(archive).folder;
  EXPECT_EQ(Log(), (Lines{ArchiveStatusText(archive, target), "Done extracting files"}));
  EXPECT_EQ(testing::TreeOf(dir.path() / "Data"),
            (Tree{{"first.txt", "A1"}, {"sub/second.txt", "A2"}}));
  EXPECT_FALSE(progress.Visible()) << "closed with the archive";
  EXPECT_TRUE(main.OpenFolder->Enabled());
  EXPECT_EQ(main.WrittenFolder(), target);
}

TEST_F(MainWindow, ExtractToPutsTheArchiveIntoThePickedFolder) {
  const std::string archive = Write("Data", testing::BuildArchive(TwoFiles("T")));
  const std::filesystem::path picked = dir.path() / "picked";
  std::filesystem::create_directory(picked);
  // The folder is asked for once the files are chosen.
  driver::WhenFileDialog(archive, [picked] { driver::WhenFolderDialog(picked.string()); });
  driver::Click(main.ExtractTo);
  ASSERT_TRUE(driver::RunUntil(
      [this] { return !Log().empty() && Log().back() == "Done extracting files"; }));
  EXPECT_EQ(testing::TreeOf(picked / "Data"),
            (Tree{{"first.txt", "T1"}, {"sub/second.txt", "T2"}}));
}

// A second batch over the same archive asks about its first file; No to All keeps both.
TEST_F(MainWindow, TheOverwriteQuestionComesUpOverTheProgressWindow) {
  const std::string archive = Write("Data", testing::BuildArchive(TwoFiles("A")));
  Extract(archive);
  Write("Data", testing::BuildArchive(TwoFiles("B")));
  std::string asked;
  bool progressShown = false;
  driver::WhenModal([&](TForm& modal) {
    asked = question.Filename->Caption();
    progressShown = progress.Visible();
    driver::Click(modal.Control<TButton>("NoToAll"));
  });
  main.ExtractFiles({archive});
  EXPECT_EQ(asked, (dir.path() / "Data" / "first.txt").make_preferred().string());
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(testing::TreeOf(dir.path() / "Data"),
            (Tree{{"first.txt", "A1"}, {"sub/second.txt", "A2"}}));
  EXPECT_EQ(Log().back(), "Done extracting files");
}

TEST_F(MainWindow, DroppedArchivesAreUnpackedInTheOrderDropped) {
  const std::string first = Write("One", testing::BuildArchive(TwoFiles("1")));
  const std::string second = Write("Two", testing::BuildArchive(TwoFiles("2")));
  driver::Drop(main, {first, second});
  ASSERT_TRUE(driver::RunUntil([this] { return Log().back() == "Done extracting files"; }));
  EXPECT_EQ(Log(), (Lines{ArchiveStatusText(first, TargetForArchive(first).folder),
                          ArchiveStatusText(second, TargetForArchive(second).folder),
                          "Done extracting files"}));
  EXPECT_EQ(testing::TreeOf(dir.path() / "Two"),
            (Tree{{"first.txt", "21"}, {"sub/second.txt", "22"}}));
}

// The window's own host, with Stop clicked once the first file of the batch is written.
class StopAfterTheFirstFile : public GuiExtractHost {
 public:
  StopAfterTheFirstFile(TMemo& log, TProgressForm& progress)
      : GuiExtractHost(log), progress_(progress) {}
  bool EntryDone() override {
    if (!clicked_) {
      clicked_ = true;
      driver::Click(progress_.StopButton);
    }
    return GuiExtractHost::EntryDone();
  }

 private:
  TProgressForm& progress_;
  bool clicked_ = false;
};

TEST_F(MainWindow, StopEndsTheArchiveInHandAndTheBatchGoesOn) {
  testing::ArchiveSpec many;
  for (int i = 0; i < 5; ++i) many.entries.push_back({testing::U16("f" + std::to_string(i)), "x"});
  const std::string stopped = Write("Stopped", testing::BuildArchive(many));
  const std::string next = Write("Next", testing::BuildArchive(TwoFiles("N")));
  main.SetExtractHost(std::make_unique<StopAfterTheFirstFile>(*main.Memo1, progress));
  main.ExtractFiles({stopped, next});
  EXPECT_EQ(testing::TreeOf(dir.path() / "Stopped"), (Tree{{"f0", "x"}}));
  EXPECT_EQ(testing::TreeOf(dir.path() / "Next"),
            (Tree{{"first.txt", "N1"}, {"sub/second.txt", "N2"}}));
  EXPECT_FALSE(progress.StopRequested) << "cleared when the next archive began";
  EXPECT_FALSE(progress.Visible());
  EXPECT_EQ(Log().back(), "Done extracting files");
}

TEST_F(MainWindow, ABadArchiveGetsItsBoxAndTheBatchGoesOn) {
  testing::ArchiveSpec bad = TwoFiles("X");
  bad.magic = "ZIP!";
  const std::string broken = Write("Broken", testing::BuildArchive(bad));
  const std::string good = Write("Good", testing::BuildArchive(TwoFiles("G")));
  std::string shown;
  driver::WhenMessageBox(shown);
  main.ExtractFiles({broken, good});
  EXPECT_EQ(shown, kBadArchiveText);
  EXPECT_EQ(testing::TreeOf(dir.path() / "Good"),
            (Tree{{"first.txt", "G1"}, {"sub/second.txt", "G2"}}));
  EXPECT_EQ(Log().back(), "Done extracting files");
}

}  // namespace
}  // namespace tamwick
