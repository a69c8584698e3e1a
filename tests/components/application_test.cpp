/*
 * Tests the application object: its start, its message boxes, what happens to exceptions from
 * click handlers, and how the program ends. Run, ShowModal and MessageBox block, so each test
 * first queues what the user would do, with a timer or WhenModal, and then makes the blocking
 * call. What happened inside is noted in local variables and compared once the call has returned.
 * The last tests close or quit the program at awkward moments, such as during a handler or while a
 * question is open.
 */
#include "components/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/controls.h"
#include "components/form.h"
#include "components/qt/widget.h"
#include "tests/components/drive.h"
#include "tests/components/layouts.h"

namespace tamwick {
namespace {

using qt::WidgetOf;

using drive::WhenModal;

// The main window's Extract and Exit, as its table has them.
const TControlRow kMainControls[] = {
    testing::RowOf(main_form::kControls, "Extract"),
    testing::RowOf(main_form::kControls, "Exit"),
};

struct MainForm : TForm {
  // The members below are set before this constructor's body runs, so Exit already points at its
  // control when the handler is attached.
  MainForm() : TForm(testing::kMainLayout, kMainControls) {
    Exit->OnClick = [this](TObject*) { Close(); };
  }
  TButton* Extract = Control<TButton>("Extract");
  TButton* Exit = Control<TButton>("Exit");
};

const TControlRow kQuestionControls[] = {
    {.Name = "Cancel",
     .Kind = Make<TButton>,
     .Left = 8,
     .Top = 8,
     .Width = 75,
     .Height = 25,
     .Caption = "Cancel",
     .TabOrder = 0,
     .ModalResult = mrCancel},
};

// A form with a single button, whose ModalResult ends ShowModal with mrCancel. Closing the window
// must give the same answer, so a test that wants to tell an unwanted showing apart has to set
// another result.
struct QuestionForm : TForm {
  QuestionForm()
      : TForm({.Caption = "Question", .ClientWidth = 200, .ClientHeight = 50}, kQuestionControls) {}
};

// What a message box showed when it was answered.
struct Shown {
  std::string text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<std::string> buttons;
};

// Answers the next modal window, which must be a message box, with its first button.
void AnswerMessageBox(Shown& shown) {
  // Must be called before the box opens, since the call that opens it does not return until it is
  // answered. The callback writes to shown by reference, so that object has to live until then.
  WhenModal([&shown](QWidget& modal) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    // A failed ASSERT leaves the callback only. The modal window then stays open, as nothing
    // clicks it.
    ASSERT_NE(box, nullptr) << "the modal window is no message box";
    shown.text = box->text().toStdString();
    shown.title = box->windowTitle().toStdString();
    shown.icon = box->icon();
    for (QAbstractButton* button : box->buttons())
      shown.buttons.push_back(button->text().toStdString());
    // The click comes last because it closes the box; everything to be compared has been copied by
    // then.
    QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
  });
}

TEST(Application, InitializeNamesTheProgram) {
  TApplication application;
  application.Initialize();
  EXPECT_EQ(Application, &application);
  EXPECT_EQ(application.Title(), "Tamwick");
  EXPECT_EQ(QApplication::applicationName(), "Tamwick");
  // Qt would by default end the program with its last visible window. Here the main form decides
  // that, so the default has to be off.
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

TEST(Application, MessageBoxShowsTextCaptionAndTheIconOfItsFlags) {
  TApplication application;
  application.Initialize();
  struct Case {
    int flags;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONERROR, QMessageBox::Critical},
      {MB_OK, QMessageBox::NoIcon},
      {MB_ICONWARNING, QMessageBox::Warning},
      {MB_ICONINFORMATION, QMessageBox::Information},
  };
  // The line breaks, the tags and the entity must reach the box character for character. "&amp;"
  // is there to show that nothing is escaped or unescaped on the way.
  const std::string text =
      "This does not appear to be a properly formatted RWD file.\n\nNo files will not be "
      "extracted. <b>&amp;</b>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Shown shown;
    AnswerMessageBox(shown);
    // With a single button, both MB_OK and a bare icon flag must return IDOK. MB_OK without an
    // icon flag shows no icon.
    EXPECT_EQ(application.MessageBox(text, "!!! FATAL ERROR !!!", c.flags), IDOK);
    EXPECT_EQ(shown.text, text);
    EXPECT_EQ(shown.title, "!!! FATAL ERROR !!!");
    EXPECT_EQ(shown.icon, c.icon);
    EXPECT_EQ(shown.buttons.size(), 1u);
  }
}

TEST(Application, ExceptionFromAClickHandlerIsShownAndTheProgramGoesOn) {
  TApplication application;
  application.Initialize();
  MainForm form;
  form.Show();
  // The click below goes to a real window, so the test waits until it is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));

  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string message;
  };
  // The second case throws an int, which has no message to show: the box must still appear, with
  // empty text.
  const Case cases[] = {
      {"standard exception",
       [] { throw std::range_error("Value must be between 1 and 2147483647"); },
       "Value must be between 1 and 2147483647"},
      {"anything else", [] { throw 42; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int after = 0;
    form.Extract->OnClick = [&](TObject*) {
      c.raise();
      // Not reached, because raise throws. The counter shows that the handler was abandoned at the
      // throw and not resumed after the box.
      ++after;
    };
    Shown shown;
    // Arranged before the click, as the box opens while mouseClick is still running; when that
    // returns, shown is filled.
    AnswerMessageBox(shown);
    QTest::mouseClick(WidgetOf(form.Extract), Qt::LeftButton);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(shown.text, c.message);
    EXPECT_EQ(shown.title, "Tamwick");
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
    EXPECT_EQ(shown.buttons.size(), 1u);
    // Leaving a handler by an exception has to end it as a normal return does. If the application
    // still believed itself inside one, closing the main form would go on waiting for it.
    EXPECT_FALSE(application.InEventHandler());
  }

  bool clicked = false;
  // The same button works after both exceptions, and the handler receives the clicked button
  // itself as its sender.
  form.Extract->OnClick = [&](TObject* sender) { clicked = sender == form.Extract; };
  QTest::mouseClick(WidgetOf(form.Extract), Qt::LeftButton);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(WidgetOf(form)->isVisible());
  EXPECT_FALSE(application.Terminated());
}

TEST(Application, FirstFormCreatedIsTheMainFormAndClosingItEndsRun) {
  TApplication application;
  application.Initialize();
  MainForm* main = nullptr;
  QuestionForm* question = nullptr;
  application.CreateForm(main);
  application.CreateForm(question);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(application.MainForm(), main);
  // CreateForm does not show the main form; Run does, which the timer below confirms from inside
  // the loop.
  EXPECT_FALSE(WidgetOf(main)->isVisible());

  bool shownByRun = false;
  // A timer of 0 fires once the event loop is running, so these steps happen inside Run. The click
  // on Exit is what lets Run return.
  QTimer::singleShot(0, qApp, [&] {
    shownByRun = WidgetOf(main)->isVisible();
    question->Show();  // a second window on screen must not keep the program alive
    QTest::mouseClick(WidgetOf(main->Exit), Qt::LeftButton);
  });
  application.Run();
  EXPECT_TRUE(shownByRun);
  EXPECT_TRUE(application.Terminated());
}

TEST(Application, TitleBarCloseOfTheMainFormEndsRun) {
  TApplication application;
  application.Initialize();
  MainForm* main = nullptr;
  application.CreateForm(main);
  // Closes the window itself, as the title bar does, without passing through the Exit button's
  // handler.
  QTimer::singleShot(0, qApp, [&] { WidgetOf(main)->close(); });
  application.Run();
  EXPECT_TRUE(application.Terminated());
  EXPECT_FALSE(WidgetOf(main)->isVisible());
}

// A close of the main form while a handler runs is taken in at once, but the window stays and
// the loop ends only when the handler returns; modal questions from then on answer Cancel.
TEST(Application, CloseDuringAHandlerWaitsForItToReturn) {
  TApplication application;
  application.Initialize();
  MainForm* main = nullptr;
  QuestionForm* question = nullptr;
  application.CreateForm(main);
  application.CreateForm(question);

  std::vector<std::string> steps;
  main->Extract->OnClick = [&](TObject*) {
    // The click is queued and not made at once, so that it arrives through ProcessMessages while
    // this handler is still on the stack.
    QTimer::singleShot(0, qApp, [&] { QTest::mouseClick(WidgetOf(main->Exit), Qt::LeftButton); });
    // Pumps messages until the close is taken in. The limit of 100 passes keeps the test from
    // hanging if that does not happen; the next step then records "running".
    for (int pass = 0; pass < 100 && !application.Terminated(); ++pass)
      application.ProcessMessages();
    steps.push_back(application.Terminated() ? "terminated" : "running");
    steps.push_back(WidgetOf(main)->isVisible() ? "main visible" : "main hidden");
    // Nothing is queued to answer this question. It has to return mrCancel by itself, without
    // opening.
    steps.push_back(question->ShowModal() == mrCancel ? "cancel" : "answered");
    steps.push_back(WidgetOf(question)->isVisible() ? "question shown" : "question hidden");
    // Another round of messages shows that the window is not closed by a later event either, as
    // long as the handler runs.
    application.ProcessMessages();
    steps.push_back(WidgetOf(main)->isVisible() ? "main visible" : "main hidden");
  };
  QTimer::singleShot(0, qApp, [&] { QTest::mouseClick(WidgetOf(main->Extract), Qt::LeftButton); });
  application.Run();
  const std::vector<std::string> expected = {"terminated", "main visible", "cancel",
                                             "question hidden", "main visible"};
  EXPECT_EQ(steps, expected);
}

// A request to end the program (QCoreApplication::quit, as the session's end sends it) while a
// question is open inside a handler. Qt first asks every window to close, the question turns its
// close into Cancel, and Qt drops the request; the program must still take it in: the question
// answers Cancel, later ones answer Cancel without showing, and the loop ends once the handler
// has returned.
TEST(Application, QuitRequestWhileAQuestionIsOpenEndsTheProgramAfterTheHandler) {
  TApplication application;
  application.Initialize();
  MainForm* main = nullptr;
  QuestionForm* question = nullptr;
  application.CreateForm(main);
  application.CreateForm(question);

  std::vector<std::string> steps;
  main->Extract->OnClick = [&](TObject*) {
    // The quit request is sent from inside the question's own loop, once it is on screen.
    WhenModal([](QWidget&) { QCoreApplication::quit(); });
    steps.push_back(question->ShowModal() == mrCancel ? "cancel" : "answered");
    steps.push_back(application.Terminated() ? "terminated" : "running");
    bool shownAgain = false;
    // A probe for the second question. If it does open, the probe answers mrOk, so the step reads
    // "answered" and the test fails with a clear difference and does not hang.
    QTimer::singleShot(0, WidgetOf(question), [&shownAgain, question] {
      shownAgain = WidgetOf(question)->isVisible();
      if (shownAgain) question->SetModalResult(mrOk);
    });
    steps.push_back(question->ShowModal() == mrCancel ? "cancel" : "answered");
    // When ShowModal returns without opening, no loop has run the probe yet. This call lets it
    // fire while shownAgain, which it holds by reference, still exists.
    application.ProcessMessages();
    steps.push_back(shownAgain ? "shown again" : "not shown");
    steps.push_back(WidgetOf(main)->isVisible() ? "main visible" : "main hidden");
  };
  bool stuck = false;
  QTimer::singleShot(0, qApp, [&] { QTest::mouseClick(WidgetOf(main->Extract), Qt::LeftButton); });
  // A way out after 15 seconds: if the loop does not end by itself, closing the main form ends it,
  // and stuck records that help was needed.
  QTimer::singleShot(15000, WidgetOf(main), [&] {
    stuck = true;
    WidgetOf(main)->close();
  });
  application.Run();
  const std::vector<std::string> expected = {"cancel", "terminated", "cancel", "not shown",
                                             "main visible"};
  EXPECT_EQ(steps, expected);
  EXPECT_FALSE(stuck) << "the event loop went on after the handler had returned";
  EXPECT_FALSE(WidgetOf(main)->isVisible());
}

// The same request while a question is open outside any handler ends the program as soon as the
// question has answered.
TEST(Application, QuitRequestWhileAQuestionIsOpenOutsideAHandlerEndsTheProgram) {
  TApplication application;
  application.Initialize();
  MainForm* main = nullptr;
  QuestionForm* question = nullptr;
  application.CreateForm(main);
  application.CreateForm(question);

  // Starts as mrNone, so mrCancel afterwards can only have come from the question.
  int answer = mrNone;
  bool stuck = false;
  // The question is opened from a timer and not from a control's OnClick, so no handler is running
  // that the end of the program would have to wait for.
  QTimer::singleShot(0, qApp, [&] {
    WhenModal([](QWidget&) { QCoreApplication::quit(); });
    answer = question->ShowModal();
  });
  // The same 15-second way out as in the test above; it turns an endless loop into a failed check.
  QTimer::singleShot(15000, WidgetOf(main), [&] {
    stuck = true;
    WidgetOf(main)->close();
  });
  application.Run();
  EXPECT_EQ(answer, mrCancel);
  EXPECT_TRUE(application.Terminated());
  EXPECT_FALSE(stuck) << "the event loop went on after the question had answered";
}

}  // namespace
}  // namespace tamwick
