/*
 * Runs the save dialog modally and answers it from inside its own event loop. Each test first arms
 * a callback with WhenModal and only then calls Execute, which returns once that callback has
 * typed a name or rejected the dialog. The fixture gives each test a fresh folder holding one
 * empty file, taken.rwd, so exactly one name is known to exist.
 */
#include "components/save_dialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <string>

#include <gtest/gtest.h>

#include "components/application.h"
#include "components/qt/widget.h"
#include "tests/components/drive.h"

namespace tamwick {
namespace {

using drive::WhenModal;

class SaveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application.Initialize();
    ASSERT_TRUE(folder.isValid());
    QFile taken(folder.filePath("taken.rwd"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    dialog.SetFilter("TimeGate WAD files (*.rwd)|*.rwd|All files (*.*)|*.*");
    dialog.SetDefaultExt("rwd");
    dialog.SetFileName(PathOf("Data-changed.rwd"));
  }

  std::string PathOf(const char* name) const { return folder.filePath(name).toStdString(); }

  // Declared first so that it is destroyed last, after the form and the dialog the form owns.
  TApplication application;
  QTemporaryDir folder;
  TForm owner{{}, {}};
  TSaveDialog& dialog = *new TSaveDialog(&owner);  // owned by `owner`
};

QLineEdit& NameBox(QFileDialog& dialog) {
  // Relies on the object name inside Qt's own file dialog; a native platform dialog has no such
  // child widget.
  return *dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void TypeAndEnter(QFileDialog& dialog, const QString& text) {
  QLineEdit& box = NameBox(dialog);
  box.setFocus();
  box.clear();
  QTest::keyClicks(&box, text);
  QTest::keyClick(&box, Qt::Key_Return);
}

// The name offered opens its folder; a typed name without an extension gets the default one.
TEST_F(SaveDialogTest, OffersTheNameInItsFolderAndAddsTheDefaultExtension) {
  WhenModal([&](QWidget&) {
    QFileDialog& live = *qt::LiveDialog(dialog);
    EXPECT_EQ(NameBox(live).text(), "Data-changed.rwd");
    EXPECT_EQ(QDir(live.directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    TypeAndEnter(live, "New");
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), PathOf("New.rwd"));
  EXPECT_EQ(qt::LiveDialog(dialog), nullptr);

  WhenModal([&](QWidget&) { qt::LiveDialog(dialog)->reject(); });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), PathOf("New.rwd"));
}

// An existing file is chosen only once the user said to replace it; No leaves the dialog open.
TEST_F(SaveDialogTest, AnExistingFileIsChosenOnlyOnceConfirmed) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    bool asked = false, stayedOpen = false;
    WhenModal([&](QWidget&) {
      QFileDialog& live = *qt::LiveDialog(dialog);
      // Armed before the name is typed, because Return opens the question from within TypeAndEnter
      // and nothing after that call could answer it.
      WhenModal([&](QWidget& question) {
        auto* box = qobject_cast<QMessageBox*>(&question);
        ASSERT_NE(box, nullptr);
        asked = true;
        box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        if (!replace) {
          // Put off to the next turn of the event loop, so that the question has closed before the
          // dialog is looked at and rejected.
          QTimer::singleShot(0, qApp, [&] {
            stayedOpen = live.isVisible();
            live.reject();
          });
        }
      });
      TypeAndEnter(live, "taken.rwd");
    });
    EXPECT_EQ(dialog.Execute(), replace);
    EXPECT_TRUE(asked);
    if (replace) {
      EXPECT_EQ(dialog.FileName(), PathOf("taken.rwd"));
    } else {
      EXPECT_TRUE(stayedOpen);
    }
  }
}

}  // namespace
}  // namespace tamwick
