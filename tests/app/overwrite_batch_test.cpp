// The overwrite question inside whole batches: the main window's Extract, the file dialog, the
// questions answered with the mouse and the keyboard as they come up, the trees checked after.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/tamwick_main.h"
#include "components/application.h"
#include "components/qt/widget.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "tests/app/modal_script.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {

using qt::WidgetOf;
namespace {

// Input as the window system delivers it to the question.
QuestionAnswer ClickOn(TButton* TOverwriteWarningForm::*button) {
  return [button](TOverwriteWarningForm& form) { Click(WidgetOf(form.*button)); };
}

QuestionAnswer Press(Qt::Key key) {
  return
      [key](TOverwriteWarningForm& form) { QTest::keyClick(WidgetOf(form)->windowHandle(), key); };
}

// Every archive of these tests holds the same five entries; its target folder already holds
// three of them. "later/" is the last entry's own folder.
ArchivePlan FiveEntries(const std::string& tag) {
  ArchivePlan layout;
  layout.entries = {{U16("one.txt"), tag + "-one"},
                    {U16("new/fresh.txt"), tag + "-fresh"},
                    {U16("sub/two.txt"), tag + "-two"},
                    {U16("three.txt"), tag + "-three"},
                    {U16("later/four.txt"), tag + "-four"}};
  return layout;
}
const Lines kExisting = {"one.txt", "sub/two.txt", "three.txt"};

Tree Replaced(const std::string& tag) {
  return {{"later/four.txt", tag + "-four"},
          {"new/fresh.txt", tag + "-fresh"},
          {"one.txt", tag + "-one"},
          {"sub/two.txt", tag + "-two"},
          {"three.txt", tag + "-three"}};
}
Tree Kept(const std::string& tag) {
  return {{"later/four.txt", tag + "-four"},
          {"new/fresh.txt", tag + "-fresh"},
          {"one.txt", "old"},
          {"sub/two.txt", "old"},
          {"three.txt", "old"}};
}
const Tree kUntouched = {{"one.txt", "old"}, {"sub/two.txt", "old"}, {"three.txt", "old"}};

class OverwriteBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application.Initialize();
    application.CreateForm(TamwickMainForm);
    application.CreateForm(ProgressForm);
    application.CreateForm(OverwriteWarningForm);
    script.Watch(*OverwriteWarningForm);
    TamwickMainForm->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(TamwickMainForm)));
  }
  void TearDown() override {
    EXPECT_TRUE(script.boxes.empty()) << "a message box came up that the test did not expect";
    TamwickMainForm = nullptr;
    ProgressForm = nullptr;
    OverwriteWarningForm = nullptr;
  }

  // Writes the archive "<name>.rwd" and old copies of three of its files into "<name>/".
  void Prepare(const Lines& names) {
    for (const std::string& name : names) {
      WriteFile(dir / (name + ".rwd"), BuildArchive(FiveEntries(name)));
      fs::remove_all(dir / name);
      fs::create_directories(dir / (name + "/sub"));
      for (const std::string& file : kExisting) WriteFile(dir / (name + "/" + file), "old");
    }
  }

  // Chooses the archives in the file dialog and runs the batch to its end.
  void RunBatch(const Lines& names) {
    Lines archives;
    for (const std::string& name : names) archives.push_back(name + ".rwd");
    script.fileDialogs.push_back(ChooseFiles(dir.str(), archives));
    QTest::mouseClick(WidgetOf(TamwickMainForm->Extract), Qt::LeftButton);
  }

  Lines Paths(const std::string& name, const Lines& files) const {
    Lines paths;
    for (const std::string& file : files) paths.push_back(dir / (name + "/" + file));
    return paths;
  }

  Lines Log() const { return LogOf(*TamwickMainForm); }

  TApplication application;
  TempDir dir;
  ModalScript script;
};

TEST_F(OverwriteBatchTest, EachAnswerActsOnTheRestOfItsArchiveOnly) {
  using F = TOverwriteWarningForm;
  // The second archive's name holds an ampersand, which its questions show as it is.
  const std::string a = "A", b = "R&D";
  const struct {
    const char* what;
    std::vector<QuestionAnswer> answers;
    Lines askedInA, askedInB;
    Tree treeA, treeB;
  } cases[] = {
      {"Yes", std::vector<QuestionAnswer>(6, ClickOn(&F::Yes)), kExisting, kExisting, Replaced(a),
       Replaced(b)},
      {"Yes to All",
       {ClickOn(&F::YesToAll), ClickOn(&F::YesToAll)},
       {"one.txt"},
       {"one.txt"},
       Replaced(a),
       Replaced(b)},
      {"No", std::vector<QuestionAnswer>(6, ClickOn(&F::No)), kExisting, kExisting, Kept(a),
       Kept(b)},
      {"No to All",
       {ClickOn(&F::NoToAll), ClickOn(&F::NoToAll)},
       {"one.txt"},
       {"one.txt"},
       Kept(a),
       Kept(b)},
      // Cancel at the second existing file: the entries after it are not visited, so "later/" is
      // never made; the next archive asks again and is extracted.
      {"Cancel",
       {ClickOn(&F::Yes), ClickOn(&F::Cancel), ClickOn(&F::Yes), ClickOn(&F::Yes),
        ClickOn(&F::Yes)},
       {"one.txt", "sub/two.txt"},
       kExisting,
       {{"new/fresh.txt", "A-fresh"},
        {"one.txt", "A-one"},
        {"sub/two.txt", "old"},
        {"three.txt", "old"}},
       Replaced(b)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare({a, b});
    script.asked.clear();
    script.questions.assign(c.answers.begin(), c.answers.end());
    RunBatch({a, b});

    Lines asked = Paths(a, c.askedInA);
    for (const std::string& path : Paths(b, c.askedInB)) asked.push_back(path);
    EXPECT_EQ(script.asked, asked);
    EXPECT_TRUE(script.questions.empty());
    EXPECT_EQ(TreeOf(dir / a), c.treeA);
    EXPECT_EQ(TreeOf(dir / b), c.treeB);
    EXPECT_EQ(Log().back(), "Done extracting files");
    EXPECT_FALSE(WidgetOf(OverwriteWarningForm)->isVisible());
  }
}

// The later entry of a name the archive repeats finds the file of the first: it is asked about
// as any existing file, and the log tells it as what it is.
TEST_F(OverwriteBatchTest, ARepeatedNameIsToldInTheLogAsOne) {
  ArchivePlan layout;
  layout.entries = {{U16("dup.txt"), "first"}, {U16("dup.txt"), "second"}};
  WriteFile(dir / "D.rwd", BuildArchive(layout));
  script.questions = {ClickOn(&TOverwriteWarningForm::No)};
  RunBatch({"D"});
  EXPECT_TRUE(script.questions.empty());
  EXPECT_EQ(TreeOf(dir / "D"), (Tree{{"dup.txt", "first"}}));
  const Lines log = Log();
  ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[1], "Duplicate name: entry 2 \"dup.txt\" repeats entry 1; the first was kept.");
  EXPECT_EQ(log[2], "1 entry repeats an earlier entry's name.");
}

TEST_F(OverwriteBatchTest, TheButtonLastUsedKeepsTheFocusAcrossArchivesAndBatches) {
  Prepare({"A", "B"});
  // A mouse click on No, then only Enter (and an Escape that changes nothing).
  script.questions = {ClickOn(&TOverwriteWarningForm::No), Press(Qt::Key_Return),
                      Press(Qt::Key_Escape), Press(Qt::Key_Return)};
  for (int i = 0; i < 3; ++i) script.questions.push_back(Press(Qt::Key_Return));
  RunBatch({"A", "B"});
  EXPECT_EQ(script.asked.size(), 6u);
  EXPECT_TRUE(script.questions.empty());

  Prepare({"A"});
  script.questions.assign(3, Press(Qt::Key_Enter));
  RunBatch({"A"});
  EXPECT_EQ(script.asked.size(), 9u);
  EXPECT_TRUE(script.questions.empty());

  EXPECT_EQ(TreeOf(dir / "A"), Kept("A"));
  EXPECT_EQ(TreeOf(dir / "B"), Kept("B"));
}

// Closing the main window ends the batch after the file in hand: no later file of the archive,
// no later archive, no question.
TEST_F(OverwriteBatchTest, AfterTheMainWindowIsClosedTheBatchEndsWithTheFileInHand) {
  Prepare({"A", "B", "C"});
  // Yes to the first question; the main window's close button is clicked in the message
  // processing after that file is written.
  script.questions = {[](TOverwriteWarningForm& form) {
    QTimer::singleShot(0, WidgetOf(TamwickMainForm),
                       [] { WidgetOf(TamwickMainForm)->windowHandle()->close(); });
    ClickOn (&TOverwriteWarningForm::Yes)(form);
  }};
  script.fileDialogs = {ChooseFiles(dir.str(), {"A.rwd", "B.rwd", "C.rwd"})};

  QTimer::singleShot(0, WidgetOf(TamwickMainForm),
                     [] { QTest::mouseClick(WidgetOf(TamwickMainForm->Extract), Qt::LeftButton); });
  RunUntilTheProgramEnds(application);

  EXPECT_EQ(script.asked, Paths("A", {"one.txt"}));
  EXPECT_EQ(TreeOf(dir / "A"),
            (Tree{{"one.txt", "A-one"}, {"sub/two.txt", "old"}, {"three.txt", "old"}}));
  EXPECT_EQ(TreeOf(dir / "B"), kUntouched);
  EXPECT_EQ(TreeOf(dir / "C"), kUntouched);
  EXPECT_EQ(Log().back(), "Done extracting files");
}

}  // namespace
}  // namespace tamwick::testing
