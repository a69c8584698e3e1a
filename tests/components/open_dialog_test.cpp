/*
 * Drives a real QFileDialog through TOpenDialog and checks what the dialog shows, what it reports
 * and what it keeps for the next use. Each test hands WhenModal a callback before it calls
 * Execute, because Execute returns only after the dialog has closed. The callback reaches the open
 * dialog through qt::LiveDialog, works its child widgets, and accepts or rejects it; the test then
 * inspects the results. The files live in a temporary folder made afresh for each test.
 */
#include "components/open_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/application.h"
#include "components/qt/widget.h"
#include "tests/components/drive.h"

namespace tamwick {
namespace {

using qt::WidgetOf;

using drive::WhenModal;

// Pairs of caption and pattern split by bars, here two filters. FilterIndex counts them from 1, so
// 2 is "All files", whereas the combo box counts from 0.
const char kFilter[] = "TimeGate WAD files (*.rwd)|*.rwd|All files (*.*)|*.*";

// A folder of archives and other files, and a dialog set up the way the main window sets it up.
class OpenDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application.Initialize();
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"a.rwd", "b.rwd", "Data.rwd", "README", "notes.txt"}) {
      QFile file(folder.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    dialog.SetFilter(kFilter);
    dialog.SetDefaultExt("rwd");
    dialog.SetFileName("*.rwd");
    dialog.SetOptions(ofReadOnly | ofHideReadOnly | ofAllowMultiSelect | ofPathMustExist |
                      ofFileMustExist | ofEnableSizing);
  }

  std::string PathOf(const char* name) const { return folder.filePath(name).toStdString(); }

  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (int i = 0; i < dialog.Files().Count(); ++i) files.push_back(dialog.Files()[i]);
    return files;
  }

  // Members are destroyed in reverse order: `owner` goes first and takes the dialog with it, then
  // the folder is removed, and the application goes last.
  TApplication application;
  QTemporaryDir folder;
  TForm owner{{}, {}};
  TOpenDialog& dialog = *new TOpenDialog(&owner);  // owned by `owner`
};

// Finds the box by its object name inside Qt's own widget dialog, so it needs that dialog and not
// a native one, which has no such child.
QLineEdit& NameBox(QFileDialog& dialog) {
  return *dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QComboBox& FilterBox(QFileDialog& dialog) {
  return *dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// Types into the file-name box and presses Enter, as the user would.
void TypeAndEnter(QFileDialog& dialog, const QString& text) {
  QLineEdit& box = NameBox(dialog);
  box.setFocus();
  box.clear();
  QTest::keyClicks(&box, text);
  QTest::keyClick(&box, Qt::Key_Return);
}

// The names the dialog lists, once it lists `expected` or has had time to read the folder.
std::set<std::string> Listed(QFileDialog& dialog, const std::set<std::string>& expected) {
  auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  std::set<std::string> names;
  const auto read = [&] {
    names.clear();
    // Fetched again on each read, as the root changes when the dialog opens another folder.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
      names.insert(view->model()->index(row, 0, root).data().toString().toStdString());
    return names == expected;
  };
  // The folder is read in the background, so the list is polled while events run. After a timeout
  // one last read collects the names then listed, and the caller's comparison shows the
  // difference.
  if (!QTest::qWaitFor(read)) read();
  return names;
}

// Clicks a listed name, with Ctrl to add it to the selection.
void ClickInList(QFileDialog& dialog, const char* name, Qt::KeyboardModifiers modifiers) {
  auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row) {
    const QModelIndex index = view->model()->index(row, 0, root);
    if (index.data().toString() == QLatin1String(name)) {
      // A row outside the viewport has no spot to click until it is scrolled into view.
      view->scrollTo(index);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                        view->visualRect(index).center());
      return;
    }
  }
  ADD_FAILURE() << name << " is not listed";
}

TEST_F(OpenDialogTest, FirstUseShowsTheFilterCaptionsAndTheInitialName) {
  WhenModal([&](QWidget&) {
    QFileDialog* live = qt::LiveDialog(dialog);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(NameBox(*live).text(), "*.rwd");
    QComboBox& filters = FilterBox(*live);
    ASSERT_EQ(filters.count(), 2);
    EXPECT_EQ(filters.itemText(0), "TimeGate WAD files (*.rwd)");
    EXPECT_EQ(filters.itemText(1), "All files (*.*)");
    EXPECT_EQ(filters.currentIndex(), 0);
    live->reject();
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(qt::LiveDialog(dialog), nullptr);
}

TEST_F(OpenDialogTest, SelectionInTheDialogsOrderAndTheNextUseStartsWhereItEnded) {
  std::vector<std::string> reported;  // the dialog's own list, in its order
  WhenModal([&](QWidget&) {
    QFileDialog& live = *qt::LiveDialog(dialog);
    QObject::connect(&live, &QFileDialog::filesSelected, [&](const QStringList& files) {
      for (const QString& file : files) reported.push_back(file.toStdString());
    });
    TypeAndEnter(live, folder.path());  // a folder name opens the folder
    FilterBox(live).setFocus();
    QTest::keyClick(&FilterBox(live), Qt::Key_Down);  // "All files (*.*)"
    // Called for the wait alone: the clicks below need the files of the new folder and filter to
    // be listed.
    Listed(live, {"a.rwd", "b.rwd", "Data.rwd", "README", "notes.txt"});
    ClickInList(live, "b.rwd", Qt::NoModifier);
    ClickInList(live, "README", Qt::ControlModifier);
    ClickInList(live, "a.rwd", Qt::ControlModifier);
    QTest::mouseClick(live.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open),
                      Qt::LeftButton);
  });
  ASSERT_TRUE(dialog.Execute());
  // Neither alphabetical order nor its reverse, so a sorted list would not pass.
  const std::vector<std::string> clicked = {PathOf("b.rwd"), PathOf("README"), PathOf("a.rwd")};
  EXPECT_EQ(reported, clicked);
  EXPECT_EQ(Files(), reported);
  EXPECT_EQ(dialog.FileName(), PathOf("b.rwd"));
  EXPECT_EQ(dialog.FilterIndex(), 2);

  WhenModal([&](QWidget&) {
    QFileDialog& live = *qt::LiveDialog(dialog);
    EXPECT_EQ(QDir(live.directory()), QDir(folder.path()));
    EXPECT_EQ(NameBox(live).text(), "b.rwd");
    EXPECT_EQ(FilterBox(live).currentText(), "All files (*.*)");
    live.reject();
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.Files().Count(), 0) << "Files is emptied even when the user cancels";
  EXPECT_EQ(dialog.FileName(), PathOf("b.rwd"));
  EXPECT_EQ(dialog.FilterIndex(), 2);
}

TEST_F(OpenDialogTest, EachFilterListsWhatItsCaptionPromises) {
  struct Case {
    int filterIndex;
    std::set<std::string> listed;
  };
  const Case cases[] = {
      {1, {"a.rwd", "b.rwd", "Data.rwd"}},
      {2, {"a.rwd", "b.rwd", "Data.rwd", "README", "notes.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filterIndex);
    // The full path makes the dialog open in the test's folder, so no folder has to be typed
    // first.
    dialog.SetFileName(PathOf("a.rwd"));
    dialog.SetFilterIndex(c.filterIndex);
    std::set<std::string> listed;
    WhenModal([&](QWidget&) {
      listed = Listed(*qt::LiveDialog(dialog), c.listed);
      qt::LiveDialog(dialog)->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(listed, c.listed);
  }
}

TEST_F(OpenDialogTest, TypedNameWithoutExtensionGetsTheDefaultOne) {
  dialog.SetFileName(PathOf("a.rwd"));
  // "Data" itself does not exist; only with the default extension added does it name a file in the
  // folder.
  WhenModal([&](QWidget&) { TypeAndEnter(*qt::LiveDialog(dialog), "Data"); });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(Files(), std::vector<std::string>{PathOf("Data.rwd")});
}

TEST_F(OpenDialogTest, NameOfNoExistingFileIsRefusedAndTheDialogStaysOpen) {
  dialog.SetFileName(PathOf("a.rwd"));
  bool stayedOpen = false;
  WhenModal([&](QWidget&) {
    QFileDialog& live = *qt::LiveDialog(dialog);
    // Set up before the name is entered, since Enter brings up the warning and the typing call
    // does not return until that is closed.
    WhenModal([&](QWidget& warning) {
      EXPECT_NE(qobject_cast<QMessageBox*>(&warning), nullptr);
      warning.close();
      // Put off to the event loop so that the warning has finished closing before the file dialog
      // is examined. Rejecting the dialog is then what lets Execute return.
      QTimer::singleShot(0, qApp, [&] {
        stayedOpen = live.isVisible();
        live.reject();
      });
    });
    TypeAndEnter(live, "missing.rwd");
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(stayedOpen);
  // The refused name leaves no trace: the results are those of a plain cancel.
  EXPECT_EQ(dialog.Files().Count(), 0);
  EXPECT_EQ(dialog.FileName(), PathOf("a.rwd"));
}

}  // namespace
}  // namespace tamwick
