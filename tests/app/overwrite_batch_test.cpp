// The overwrite question inside whole batches: the main window's Extract, the file dialog, the
// questions answered with the mouse and the keyboard as they come up, the trees checked after.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/tamwick_main.h"
#include "components/application.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

using Lines = std::vector<std::string>;
using Tree = std::vector<std::pair<std::string, std::string>>;

// Input as the window system delivers it to the dialog.
using Answer = std::function<void(TOverwriteWarningForm&)>;

Answer ClickOn(TButton* TOverwriteWarningForm::*button) {
  return [button](TOverwriteWarningForm& form) {
    const TButton* target = form.*button;
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      target->mapTo(&form, target->rect().center()));
  };
}

Answer Press(Qt::Key key) {
  return [key](TOverwriteWarningForm& form) { QTest::keyClick(form.windowHandle(), key); };
}

// Answers the modal windows of a batch as they come up: the file dialog with `archives`, each
// overwrite question with the next of `answers` (an answer that leaves the question open is
// followed by the next one). Notes the path that each question showed.
class BatchScript : public QObject {
 public:
  explicit BatchScript(const std::string& folder) : folder_(folder) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }

  Lines archives;  // names in the folder, chosen in the file dialog
  std::deque<Answer> answers;
  Lines asked;  // the path shown by each question, in order

  void Watch(TOverwriteWarningForm& form) { form.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* form = qobject_cast<TOverwriteWarningForm*>(watched))
        asked.push_back(form->Filename->text().toStdString());
    return false;
  }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    if (auto* form = qobject_cast<TOverwriteWarningForm*>(modal)) {
      if (form->ModalResult() != mrNone) return;  // answered, on its way out
      if (!QTest::qWaitForWindowActive(form)) ADD_FAILURE() << "the question is not active";
      if (answers.empty()) {
        ADD_FAILURE() << "a question came up that the test did not expect";
        form->SetModalResult(mrCancel);
        return;
      }
      const Answer answer = std::move(answers.front());
      answers.pop_front();
      answer(*form);
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      if (dialog->property("answered").toBool()) return;
      dialog->setProperty("answered", true);
      EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
      dialog->setDirectory(QString::fromStdString(folder_));
      QStringList quoted;
      for (const std::string& name : archives) quoted << '"' + QString::fromStdString(name) + '"';
      auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
      nameBox->setFocus();
      nameBox->setText(quoted.join(' '));
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    } else {
      ADD_FAILURE() << "unexpected modal window " << modal->metaObject()->className();
      modal->close();
    }
  }

  std::string folder_;
  QTimer timer_;
};

// Every archive of these tests holds the same five entries; its target folder already holds
// three of them. "later/" is the last entry's own folder.
ArchiveSpec FiveEntries(const std::string& tag) {
  ArchiveSpec layout;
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(TamwickMainForm));
  }
  void TearDown() override {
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
    script.archives.clear();
    for (const std::string& name : names) script.archives.push_back(name + ".rwd");
    QTest::mouseClick(TamwickMainForm->Extract, Qt::LeftButton);
  }

  Lines Paths(const std::string& name, const Lines& files) const {
    Lines paths;
    for (const std::string& file : files) paths.push_back(dir / (name + "/" + file));
    return paths;
  }

  Lines Log() const {
    Lines lines;
    const TStrings& memo = TamwickMainForm->Memo1->Lines();
    for (int i = 0; i < memo.Count(); ++i) lines.push_back(memo[i]);
    return lines;
  }

  TApplication application;
  TempDir dir;
  BatchScript script{dir.str()};
};

TEST_F(OverwriteBatchTest, EachAnswerActsOnTheRestOfItsArchiveOnly) {
  using F = TOverwriteWarningForm;
  // The second archive's name holds an ampersand, which its questions show as it is.
  const std::string a = "A", b = "R&D";
  const struct {
    const char* what;
    std::vector<Answer> answers;
    Lines askedInA, askedInB;
    Tree treeA, treeB;
  } cases[] = {
      {"Yes", std::vector<Answer>(6, ClickOn(&F::Yes)), kExisting, kExisting, Replaced(a),
       Replaced(b)},
      {"Yes to All",
       {ClickOn(&F::YesToAll), ClickOn(&F::YesToAll)},
       {"one.txt"},
       {"one.txt"},
       Replaced(a),
       Replaced(b)},
      {"No", std::vector<Answer>(6, ClickOn(&F::No)), kExisting, kExisting, Kept(a), Kept(b)},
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
    script.answers.assign(c.answers.begin(), c.answers.end());
    RunBatch({a, b});

    Lines asked = Paths(a, c.askedInA);
    for (const std::string& path : Paths(b, c.askedInB)) asked.push_back(path);
    EXPECT_EQ(script.asked, asked);
    EXPECT_TRUE(script.answers.empty());
    EXPECT_EQ(TreeOf(dir / a), c.treeA);
    EXPECT_EQ(TreeOf(dir / b), c.treeB);
    EXPECT_EQ(Log().back(), "Done extracting files");
    EXPECT_FALSE(OverwriteWarningForm->isVisible());
  }
}

TEST_F(OverwriteBatchTest, TheButtonLastUsedKeepsTheFocusAcrossArchivesAndBatches) {
  Prepare({"A", "B"});
  // A mouse click on No, then only Enter (and an Escape that changes nothing).
  script.answers = {ClickOn(&TOverwriteWarningForm::No), Press(Qt::Key_Return),
                    Press(Qt::Key_Escape), Press(Qt::Key_Return)};
  for (int i = 0; i < 3; ++i) script.answers.push_back(Press(Qt::Key_Return));
  RunBatch({"A", "B"});
  EXPECT_EQ(script.asked.size(), 6u);
  EXPECT_TRUE(script.answers.empty());

  Prepare({"A"});
  script.answers.assign(3, Press(Qt::Key_Enter));
  RunBatch({"A"});
  EXPECT_EQ(script.asked.size(), 9u);
  EXPECT_TRUE(script.answers.empty());

  EXPECT_EQ(TreeOf(dir / "A"), Kept("A"));
  EXPECT_EQ(TreeOf(dir / "B"), Kept("B"));
}

TEST_F(OverwriteBatchTest, AfterTheMainWindowIsClosedEveryQuestionAnswersCancelUnasked) {
  Prepare({"A", "B", "C"});
  // Yes to the first question; the main window's close button is clicked in the message
  // processing after that file is written.
  script.answers = {[](TOverwriteWarningForm& form) {
    QTimer::singleShot(0, TamwickMainForm, [] { TamwickMainForm->windowHandle()->close(); });
    ClickOn (&TOverwriteWarningForm::Yes)(form);
  }};
  script.archives = {"A.rwd", "B.rwd", "C.rwd"};

  bool timedOut = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  guard.start(20000);
  QTimer::singleShot(0, TamwickMainForm,
                     [] { QTest::mouseClick(TamwickMainForm->Extract, Qt::LeftButton); });
  application.Run();

  EXPECT_FALSE(timedOut) << "the program did not end";
  EXPECT_TRUE(application.Terminated());
  EXPECT_EQ(script.asked, Paths("A", {"one.txt"}));
  EXPECT_EQ(TreeOf(dir / "A"), (Tree{{"new/fresh.txt", "A-fresh"},
                                     {"one.txt", "A-one"},
                                     {"sub/two.txt", "old"},
                                     {"three.txt", "old"}}));
  EXPECT_EQ(TreeOf(dir / "B"), kUntouched);
  EXPECT_EQ(TreeOf(dir / "C"), kUntouched);
  EXPECT_EQ(Log().back(), "Done extracting files");
}

}  // namespace
}  // namespace tamwick::testing
