// The main window driven as a user drives it: clicks and keys on the real window, the file dialog
// and the message boxes answered as they come up, the unpacked tree and the log checked after.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/gui_extract_host.h"
#include "app/tamwick_main.h"
#include "components/application.h"
#include "tests/app/modal_script.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {
namespace {

// Found by the object name that Qt's own widget dialog gives the box. A native dialog has no such
// child, and the result would be null.
QLineEdit* NameBox(QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>("fileNameEdit");
}

std::string FilterShown(QFileDialog* dialog) {
  return dialog->findChild<QComboBox*>("fileTypeCombo")->currentText().toStdString();
}

// The window's own host with hooks into a running batch.
class HookedHost : public GuiExtractHost {
 public:
  using GuiExtractHost::GuiExtractHost;
  std::function<void(const std::string& status)> onEntryStarted;
  std::function<void()> onEntryDone;

  // The hook runs before the window's own handling, so an exception it throws leaves the base call
  // undone and goes straight to the batch.
  void EntryStarted(const EntryInHand& entry) override {
    if (onEntryStarted) onEntryStarted(std::string(entry.status));
    GuiExtractHost::EntryStarted(entry);
  }
  // Here too the hook comes first: an event it queues is already waiting when the base call lets
  // messages run.
  bool EntryDone() override {
    if (onEntryDone) onEntryDone();
    return GuiExtractHost::EntryDone();
  }
};

class MainWindowTest : public ::testing::Test {
 protected:
  // CreateForm fills the global TamwickMainForm, which is then kept in the fixture. The wait for
  // activation matters because the focus and key tests need an active window; if it fails, the
  // test body is not run.
  void SetUp() override {
    application.Initialize();
    application.CreateForm(TamwickMainForm);
    form = TamwickMainForm;
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
  }
  // GoogleTest calls this before it destroys the fixture, so the global is cleared while the
  // application member still exists.
  void TearDown() override { TamwickMainForm = nullptr; }

  Lines Log() const { return LogOf(*form); }
  void ClickExtract() { QTest::mouseClick(WidgetOf(form->Extract), Qt::LeftButton); }

  // Writes archives built by Simple(tag) into the test folder, one per name ("A" -> "A.rwd").
  void WriteSimple(const Lines& tags) {
    // The tag names the file and also goes into the contents: SimpleTree(tag) is the tree expected
    // from it, and for "A" the file first.txt holds "A1".
    for (const std::string& tag : tags) WriteFile(dir / (tag + ".rwd"), BuildArchive(Simple(tag)));
  }
  // The line that opens an archive's part of the log. For "A" it is "Extracting <dir>/A.rwd to
  // <dir>/A/", with the closing slash.
  std::string ArchiveLine(const std::string& tag) const {
    return "Extracting " + (dir / (tag + ".rwd")) + " to " + (dir / tag) + "/";
  }

  // Each file takes more than a frame, as on a slow disk, so messages run after every one.
  HookedHost& HookHost() {
    auto host = std::make_unique<HookedHost>(*form->Memo1);
    // The reference is taken before the host is moved into the form; it stays good as long as the
    // form keeps this host.
    HookedHost& hooks = *host;
    // The clock does not follow real time: each reading is 20 ms after the one before, so the
    // tests do not depend on the machine's speed.
    hooks.SetClock([t = std::chrono::steady_clock::now()]() mutable {
      return t += std::chrono::milliseconds(20);
    });
    form->SetExtractHost(std::move(host));
    return hooks;
  }

  // Lets a test check that no message box or dialog was left open beside the main window.
  std::vector<QWidget*> VisibleWindows() const {
    std::vector<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) shown.push_back(w);
    return shown;
  }

  TApplication application;
  TTamwickMainForm* form = nullptr;
  TempDir dir;
  ModalScript script;
};

// One string for each line of the memo. Literals with no comma between them join into one long
// line, so a comma added there would change the expected line count.
const Lines kHelpText = {
    "To extract file content from an RWD file, perform the following steps:",
    "",
    "1) Click the Extract button.",
    "",
    "2) Navigate to the directory containing the RWD file(s) you're interested in.",
    "",
    "3) Select one or more RWD files.",
    "",
    "4) Click the Open button.",
    "",
    "The program will extract the content from each of the selected RWD files into a "
    "subdirectory with the same name as the RWD file. For example, if you extract from "
    "C:\\Games\\Kohan2\\Data.rwd, the program will extract the content to C:\\Games\\Kohan2\\Data "
    "using the directory structure specified in the RWD file.",
    "",
    "If the file being extracted already exists in the target directory, the program will ask if "
    "you want to overwrite it. IF YOU WANT TO KEEP ANY FILES IN THE TARGET DIRECTORY, BE SURE YOU "
    "MOVE THEM TO ANOTHER LOCATION. The easiest way to do this is to rename or copy the base "
    "target directory (Data, in the prior example).",
    "",
    "=== IMPORTANT ===",
    "",
    "",
    "",
    "",
    "",
    "Please send bug reports and/or suggestions to the Tamwick maintainers "
    "(tamwick@example.org).",
};

TEST_F(MainWindowTest, OpensWithTheHelpTextAndTheFocusInTheMemo) {
  EXPECT_EQ(form->Caption(), "Tamwick v2.0");
  EXPECT_EQ(Log(), kHelpText);
  QStringList shown;
  for (const std::string& line : kHelpText) shown << QString::fromStdString(line);
  // Log() reads the form's side; this compares what the Qt widget itself holds, line for line.
  EXPECT_EQ(WidgetOf<QPlainTextEdit>(form->Memo1)->toPlainText(), shown.join('\n'));

  // Tab order Memo1, Extract, Exit, then the buttons added beside Extract (Open folder is off
  // until a batch has written something) and Browse..., round again.
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf(form->Memo1));
  EXPECT_FALSE(form->OpenFolder->Enabled());
  for (QWidget* next : {WidgetOf(form->Extract), WidgetOf(form->Exit), WidgetOf(form->ExtractTo),
                        WidgetOf(form->Browse), WidgetOf(form->Memo1)}) {
    // The key goes to whichever widget has the focus, so each step starts where the last one led.
    // Five presses come round to the memo again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
  }
  // The memo is only for reading.
  QTest::keyClicks(WidgetOf(form->Memo1), "typed");
  EXPECT_EQ(Log(), kHelpText);
}

TEST_F(MainWindowTest, CancelInTheDialogKeepsWhatTheMemoShows) {
  script.fileDialogs = {Cancel()};
  ClickExtract();
  EXPECT_EQ(Log(), kHelpText);

  WriteSimple({"A"});
  // The first answer runs a batch, the second cancels. The batch's log replaces the help text, so
  // the memo has to be cleared after files are chosen and not when the dialog opens.
  script.fileDialogs = {ChooseFiles(dir.str(), {"A.rwd"}), Cancel()};
  ClickExtract();
  const Lines log = {ArchiveLine("A"), "Done extracting files"};
  EXPECT_EQ(Log(), log);
  ClickExtract();
  EXPECT_EQ(Log(), log);
  // Both answers used up shows that the last click did open a dialog, and was not simply ignored.
  EXPECT_TRUE(script.fileDialogs.empty());
}

TEST_F(MainWindowTest, ABatchUnpacksEachArchiveAndReportsEveryProblemInOrder) {
  ArchivePlan good;
  // Two entries unpack and two fail, each for its own reason. "../evil.txt" would land beside the
  // archives, which is checked below by looking for evil.txt in the test folder.
  good.entries = {{U16("a.txt"), "alpha"},
                  {U16("../evil.txt"), "outside"},
                  {U16("blocked/x.txt"), "no folder"},
                  {U16("maps\\b.txt"), "beta"}};
  WriteFile(dir / "1-Good.rwd", BuildArchive(good));
  fs::create_directories(dir / "1-Good");
  // A plain file of this name keeps the folder for "blocked/x.txt" from being created. That entry
  // fails alone, and maps\b.txt after it is still unpacked.
  WriteFile(dir / "1-Good/blocked", "a file where a folder should go");

  ArchivePlan badMagic = Simple("m");
  badMagic.magic = "TGCX";
  WriteFile(dir / "2-Magic.rwd", BuildArchive(badMagic));

  ArchivePlan early = Simple("e");
  // The damage is in the first entry, so nothing can be unpacked and the archive counts as
  // unusable: a box is shown and no target folder is made.
  early.entries[0].nameLength = -1;
  WriteFile(dir / "3-Early.rwd", BuildArchive(early));

  WriteSimple({"4-Gone"});  // removed once chosen: it cannot be opened

  ArchivePlan late;
  late.entries = {{U16("a"), "1"}, {U16("b"), "2"}, {U16("c"), "3"}};
  // The same kind of damage in the third entry, when two files are already written. They are kept,
  // and the log reports it without a box.
  late.entries[2].nameLength = -4;
  WriteFile(dir / "5-Late.rwd", BuildArchive(late));

  WriteSimple({"6-Fine"});

  // The last argument removes the archive after the dialog has taken the selection, since the file
  // must exist to be chosen.
  script.fileDialogs = {ChooseFiles(
      dir.str(),
      {"1-Good.rwd", "2-Magic.rwd", "3-Early.rwd", "4-Gone.rwd", "5-Late.rwd", "6-Fine.rwd"},
      [&] { fs::remove(dir / "4-Gone.rwd"); })};
  ClickExtract();

  // Each archive that did not go all well ends with what became of it.
  const Lines log = Log();
  // Four lines for 1-Good, two each for 2-Magic, 3-Early and 4-Gone, three for 5-Late, one for
  // 6-Fine and the closing line: 4 + 6 + 3 + 1 + 1 = 15.
  ASSERT_EQ(log.size(), 15u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0], ArchiveLine("1-Good"));
  // rfind with position 0 can match just at the start, so this tests the prefix and leaves the
  // wording of the reason open.
  EXPECT_EQ(log[1].rfind("Refused: " + (dir / "1-Good/../evil.txt") + ": ", 0), 0u) << log[1];
  EXPECT_EQ(log[2].rfind("Not written: " + (dir / "1-Good/blocked/") + ": ", 0), 0u) << log[2];
  EXPECT_EQ(log[3], "2 files could not be written.");
  EXPECT_EQ(log[4], ArchiveLine("2-Magic"));
  EXPECT_EQ(log[5], "Not extracted: not a TGCK archive.");
  EXPECT_EQ(log[6], ArchiveLine("3-Early"));
  EXPECT_EQ(log[7], "Not extracted: entry 1 has a negative name length (-1).");
  EXPECT_EQ(log[8], ArchiveLine("4-Gone"));
  EXPECT_EQ(log[9], "Not extracted: No such file or directory.");
  EXPECT_EQ(log[10], ArchiveLine("5-Late"));
  EXPECT_EQ(log[11].rfind("Malformed archive: " + (dir / "5-Late.rwd") + ": ", 0), 0u) << log[11];
  EXPECT_EQ(log[12], "2 of 3 files written before the directory broke off.");
  EXPECT_EQ(log[13], ArchiveLine("6-Fine"));
  EXPECT_EQ(log[14], "Done extracting files");

  // One box per unusable archive, while its log line was the last.
  ASSERT_EQ(script.boxes.size(), 3u);
  const std::string boxedArchives[] = {"2-Magic", "3-Early", "4-Gone"};
  for (std::size_t i = 0; i < 3; ++i) {
    const SeenBox& box = script.boxes[i];
    EXPECT_EQ(box.title, "!!! FATAL ERROR !!!");
    EXPECT_EQ(box.text,
              "This does not appear to be a properly formatted RWD file.\n\n"
              "No files will be extracted.");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    // The "Not extracted" line is therefore added after the box is closed.
    EXPECT_EQ(box.lastLogLine, ArchiveLine(boxedArchives[i]));
  }

  // The backslash in the entry's name separates folders: maps\b.txt comes out as maps/b.txt.
  EXPECT_EQ(TreeOf(dir / "1-Good"), (Tree{{"a.txt", "alpha"},
                                          {"blocked", "a file where a folder should go"},
                                          {"maps/b.txt", "beta"}}));
  EXPECT_FALSE(fs::exists(dir / "evil.txt"));
  for (const char* none : {"2-Magic", "3-Early", "4-Gone"}) EXPECT_FALSE(fs::exists(dir / none));
  EXPECT_EQ(TreeOf(dir / "5-Late"), (Tree{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(TreeOf(dir / "6-Fine"), SimpleTree("6-Fine"));
  EXPECT_EQ(VisibleWindows(), std::vector<QWidget*>{WidgetOf(form)});
}

TEST_F(MainWindowTest, EnterClicksExitUnlessExtractHasTheFocusAndEscapeDoesNothing) {
  for (QWidget* control : {WidgetOf(form->Memo1), WidgetOf(form->Extract), WidgetOf(form->Exit)}) {
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Escape);
  }
  EXPECT_TRUE(WidgetOf(form)->isVisible());
  EXPECT_FALSE(application.Terminated());

  script.fileDialogs = {Cancel()};
  WidgetOf(form->Extract)->setFocus();
  QTest::keyClick(WidgetOf(form->Extract), Qt::Key_Return);
  EXPECT_TRUE(script.fileDialogs.empty()) << "Enter on Extract opens the dialog";
  EXPECT_FALSE(application.Terminated());

  // Right after start-up the focus is in the memo, and Enter there ends the program.
  WidgetOf(form->Memo1)->setFocus();
  // Queued beforehand, because the call below does not return until the program ends; the key is
  // pressed once its event loop runs.
  QTimer::singleShot(0, WidgetOf(form), [&] {
    EXPECT_EQ(WidgetOf(form)->focusWidget(), WidgetOf(form->Memo1));
    QTest::keyClick(WidgetOf(form)->focusWidget(), Qt::Key_Return);
  });
  RunUntilTheProgramEnds(application);
}

TEST_F(MainWindowTest, ResizingKeepsTheMemoAndExitAnchored) {
  struct Size {
    int width, height;
  };
  // The first size is the designed one; the last about as narrow as the row of buttons lets it be.
  for (const auto [width, height] : {Size{546, 448}, Size{900, 700}, Size{500, 200}}) {
    form->SetClientSize(width, height);
    // The memo keeps 16 pixels free on the left and right and 17 below: 48 + (height - 65) =
    // height - 17. At 546 by 448 it measures 514 by 383.
    EXPECT_EQ(WidgetOf(form->Memo1)->geometry(), QRect(16, 48, width - 32, height - 65)) << width;
    EXPECT_EQ(WidgetOf(form->Extract)->geometry(), QRect(16, 8, 75, 25)) << width;
    // Exit follows the right edge with a margin of 16, since 91 = 75 + 16; at width 546 its left
    // side is at 455. Extract stays where it is.
    EXPECT_EQ(WidgetOf(form->Exit)->geometry(), QRect(width - 91, 8, 75, 25)) << width;
  }
}

TEST_F(MainWindowTest, TheFileDialogReopensWhereTheLastSelectionLeftOff) {
  fs::create_directories(dir / "games");
  WriteFile(dir / "games/A.rwd", BuildArchive(Simple("A")));
  WriteFile(dir / "games/B.rwd", BuildArchive(Simple("B")));

  script.fileDialogs.push_back([&](QFileDialog* dialog) {
    EXPECT_EQ(NameBox(dialog)->text(), "*.rwd");
    EXPECT_EQ(FilterShown(dialog), "TimeGate WAD files (*.rwd)");
    // Switches to the second filter, so that the next dialog can show that the filter is
    // remembered along with the folder.
    dialog->selectNameFilter(dialog->nameFilters().at(1));
    ChooseFiles(dir / "games", {"A.rwd", "B.rwd"})(dialog);
  });
  script.fileDialogs.push_back([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir / "games");
    // Of the two files chosen, the first one's name is offered again.
    EXPECT_EQ(NameBox(dialog)->text(), "A.rwd");
    EXPECT_EQ(FilterShown(dialog), "All files (*.*)");
    dialog->reject();
  });
  ClickExtract();
  EXPECT_EQ(TreeOf(dir / "games/B"), SimpleTree("B"));
  ClickExtract();
  EXPECT_TRUE(script.fileDialogs.empty());
}

// A hostile archive cannot grow the log without bound, nor forge lines in it.
TEST_F(MainWindowTest, TheLogHoldsAHundredFailuresAnArchiveAndShowsNamesSafely) {
  ArchivePlan many;
  // Written out raw, the line break in this name would put a false "Done extracting files" line
  // into the log.
  many.entries.emplace_back(U16("../x\nDone extracting files"), "forged");
  for (int i = 0; i < 150; ++i) many.entries.emplace_back(U16("../up" + std::to_string(i)), "x");
  WriteFile(dir / "A.rwd", BuildArchive(many));
  WriteFile(dir / "B\nC.rwd", BuildArchive(Simple("B")));
  std::vector<std::string> statuses;
  HookHost().onEntryStarted = [&](const std::string& status) { statuses.push_back(status); };

  script.fileDialogs = {ChooseFiles(dir.str(), {"A.rwd", "B\nC.rwd"})};
  ClickExtract();
  const Lines log = Log();
  // The archive's opening line, 100 failures, the line for the rest, the total, the second
  // archive's line and the closing line make 105. The first archive has 1 + 150 = 151 failures, so
  // 51 go unlisted.
  ASSERT_EQ(log.size(), 1u + 100 + 1 + 1 + 1 + 1) << ::testing::PrintToString(log);
  EXPECT_EQ(log[1], "Refused: " + (dir / "A/../x\\x0ADone extracting files") +
                        ": the name leads out of the target folder");
  // The forged name is at index 1 and up0 at index 2, so index 100, the last failure listed, holds
  // up98.
  EXPECT_EQ(log[100],
            "Refused: " + (dir / "A/../up98") + ": the name leads out of the target folder");
  EXPECT_EQ(log[101], "... and 51 more failures of this archive, not listed.");
  EXPECT_EQ(log[102], "151 files could not be written.");
  EXPECT_EQ(log[103], "Extracting " + (dir / "B\\x0AC.rwd") + " to " + (dir / "B\\x0AC/"));
  EXPECT_EQ(log[104], "Done extracting files");
  for (const std::string& line : log) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  for (const std::string& status : statuses) {
    EXPECT_EQ(status.find('\n'), std::string::npos) << status;
  }
  // The escaping is for display; on disk the folder keeps the real line break in its name.
  EXPECT_EQ(TreeOf(dir / "B\nC"), SimpleTree("B"));
}

TEST(OverwriteAnswers, EachOfTheDialogsAnswersMapsToItsOwnAndAnythingElseToCancel) {
  // Results that are not answers of this dialog, such as mrNone, mrOk, mrAll or -1, must map to
  // cancel, so that none of them is taken as leave to overwrite.
  const std::pair<int, OverwriteAnswer> table[] = {
      {mrYes, OverwriteAnswer::kYes},       {mrYesToAll, OverwriteAnswer::kYesToAll},
      {mrNo, OverwriteAnswer::kNo},         {mrNoToAll, OverwriteAnswer::kNoToAll},
      {mrCancel, OverwriteAnswer::kCancel}, {mrNone, OverwriteAnswer::kCancel},
      {mrOk, OverwriteAnswer::kCancel},     {mrAll, OverwriteAnswer::kCancel},
      {-1, OverwriteAnswer::kCancel},
  };
  for (const auto& [result, answer] : table) EXPECT_EQ(OverwriteAnswerOf(result), answer) << result;
}

TEST_F(MainWindowTest, ExtractClickedDuringABatchIsIgnored) {
  WriteSimple({"A", "B"});
  int clicks = 0;
  QObject::connect(WidgetOf<QPushButton>(form->Extract), &QPushButton::clicked, [&] { ++clicks; });
  bool posted = false;
  HookedHost& hooks = HookHost();
  // Just the first finished entry queues a click. The zero timer delivers it when the batch next
  // runs messages, as a user's click would arrive, and not from inside the hook.
  hooks.onEntryDone = [&] {
    if (posted) return;
    posted = true;
    QTimer::singleShot(0, WidgetOf(form),
                       [&] { QTest::mouseClick(WidgetOf(form->Extract), Qt::LeftButton); });
  };

  // A second dialog would find no answer and fail the test.
  script.fileDialogs = {ChooseFiles(dir.str(), {"A.rwd", "B.rwd"})};
  ClickExtract();
  // The click that started the batch and the one during it. Counting them shows that the second
  // reached the button and was ignored, not lost.
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(Log(), (Lines{ArchiveLine("A"), ArchiveLine("B"), "Done extracting files"}));
  EXPECT_EQ(TreeOf(dir / "A"), SimpleTree("A"));
  EXPECT_EQ(TreeOf(dir / "B"), SimpleTree("B"));
}

// With archives opened from a file manager or dropped on it, a batch can be long: closing the
// window ends it after the file in hand, and then the program.
TEST_F(MainWindowTest, ClosingDuringABatchEndsItAfterTheFileInHandAndThenTheProgram) {
  WriteSimple({"A", "B"});
  bool exitClicked = false;
  bool visibleAfterExit = false;
  HookedHost& hooks = HookHost();
  // The Exit click is queued as the first entry finishes; exitClicked keeps later entries from
  // queuing another.
  hooks.onEntryDone = [&] {
    if (exitClicked) return;
    exitClicked = true;
    QTimer::singleShot(0, WidgetOf(form),
                       [&] { QTest::mouseClick(WidgetOf(form->Exit), Qt::LeftButton); });
  };
  // Any entry started once the click is queued sets this to true, and it stays so, because
  // exitClicked is not reset.
  hooks.onEntryStarted = [&](const std::string&) { visibleAfterExit = exitClicked; };

  script.fileDialogs = {ChooseFiles(dir.str(), {"A.rwd", "B.rwd"})};
  // The batch is started from inside the program's event loop, so that closing the window has a
  // running loop to end.
  QTimer::singleShot(0, WidgetOf(form), [&] { ClickExtract(); });
  RunUntilTheProgramEnds(application);
  EXPECT_FALSE(visibleAfterExit) << "an entry was started after the window was closed";
  EXPECT_EQ(Log(),
            (Lines{ArchiveLine("A"), "Stopped after 1 of 2 files.", "Done extracting files"}));
  // Of the archive's two files only the first was written, and the second archive was not begun.
  EXPECT_EQ(TreeOf(dir / "A"), (Tree{{"first.txt", "A1"}}));
  EXPECT_FALSE(fs::exists(dir / "B"));
}

TEST_F(MainWindowTest, AnExceptionEndsTheBatchAndTheProgramGoesOn) {
  WriteSimple({"A", "B", "C"});
  HookedHost& hooks = HookHost();
  hooks.onEntryStarted = [&](const std::string& status) {
    // Matches the first entry bound for B's folder, so B's opening line is already logged while
    // none of its files is written.
    if (status.find(dir / "B/") != std::string::npos) throw std::runtime_error("out of luck");
  };

  script.fileDialogs = {ChooseFiles(dir.str(), {"A.rwd", "B.rwd", "C.rwd"})};
  ClickExtract();
  // The batch breaks off without its closing line, and C is not reached.
  EXPECT_EQ(Log(), (Lines{ArchiveLine("A"), ArchiveLine("B")}));
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_EQ(script.boxes[0].title, "Tamwick");
  EXPECT_EQ(script.boxes[0].text, "out of luck");
  EXPECT_EQ(script.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(TreeOf(dir / "A"), SimpleTree("A"));
  EXPECT_FALSE(fs::exists(dir / "C"));
  EXPECT_EQ(VisibleWindows(), std::vector<QWidget*>{WidgetOf(form)});
  EXPECT_EQ(form->WrittenFolder(), dir / "A/") << "Open folder shows what was written before";
  EXPECT_TRUE(form->OpenFolder->Enabled());

  // The same host stays in the form, so the hook is taken out before the second batch, which shows
  // that Extract works again after the exception and starts a new log.
  hooks.onEntryStarted = nullptr;
  script.fileDialogs = {ChooseFiles(dir.str(), {"C.rwd"})};
  ClickExtract();
  EXPECT_EQ(Log(), (Lines{ArchiveLine("C"), "Done extracting files"}));
  EXPECT_EQ(TreeOf(dir / "C"), SimpleTree("C"));
}

}  // namespace
}  // namespace tamwick::testing
