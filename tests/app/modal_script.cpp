/*
 * Answers the modal windows that would otherwise block a test. The test queues its answers before
 * the click that opens a window; a timer then looks for the active modal window every 5 ms, which
 * works because the window's own event loop runs timers. File dialogs and overwrite questions each
 * take the front of their queue, while message boxes are recorded and closed with OK. A window
 * nobody expected fails the test and is closed, so that the run goes on. The remaining helpers
 * build small archives, read the log and run the program under a time limit.
 */
#include "tests/app/modal_script.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "components/qt/widget.h"
#include "dialogs/progress.h"

namespace tamwick::testing {

using qt::WidgetOf;

ArchivePlan Simple(const std::string& tag) {
  ArchivePlan layout;
  layout.entries = {{U16("first.txt"), tag + "1"}, {U16("sub/second.txt"), tag + "2"}};
  return layout;
}

// What Simple(tag) must unpack to; the two have to be changed together.
Tree SimpleTree(const std::string& tag) {
  return {{"first.txt", tag + "1"}, {"sub/second.txt", tag + "2"}};
}

Lines LogOf(const TTamwickMainForm& form) {
  Lines lines;
  for (int i = 0; i < form.Memo1->Lines().Count(); ++i) lines.push_back(form.Memo1->Lines()[i]);
  return lines;
}

// The click enters at the window, and Qt finds the widget under that point, so a control that is
// covered does not get it. The window must have been shown, or it has no handle yet.
void Click(const QWidget* control) {
  QTest::mouseClick(control->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    control->mapTo(control->window(), control->rect().center()));
}

// Something that ends the program must be posted before the call, since Run() blocks. After 20
// seconds the guard leaves the loop, so a program that hangs fails the test instead of stalling
// it.
void RunUntilTheProgramEnds(TApplication& application) {
  bool timedOut = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  guard.start(20000);
  application.Run();
  EXPECT_FALSE(timedOut) << "the program did not end";
  EXPECT_TRUE(application.Terminated());
}

namespace {

// Types `text` into the name box, with the focus there as when the user types, so that it
// replaces whatever the list had selected, and presses the dialog's Open (or Choose) button.
void TypeAndOpen(QFileDialog* dialog, const QString& text) {
  EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
  auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
  nameBox->setFocus();
  nameBox->setText(text);
  QPushButton* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
  // click() does nothing on a disabled button, and the dialog would then stay open without a hint
  // why.
  EXPECT_TRUE(open->isEnabled());
  open->click();
}

}  // namespace

FileDialogAnswer ChooseFiles(const std::string& folder, const Lines& names,
                             std::function<void()> afterwards) {
  // Captures by copy, because the answer runs later from the timer, when the caller's arguments
  // are gone.
  return [=](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(folder));
    QStringList quoted;
    // Quoted names separated by spaces, as in "A.rwd" "B.rwd", are how the name box takes several
    // files.
    for (const std::string& name : names) quoted << '"' + QString::fromStdString(name) + '"';
    TypeAndOpen(dialog, quoted.join(' '));
    if (afterwards) afterwards();
  };
}

// With the name box empty, the dialog takes the folder it shows.
FileDialogAnswer ChooseFolder(const std::string& folder) {
  return [=](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(folder));
    TypeAndOpen(dialog, "");
  };
}

FileDialogAnswer Cancel() {
  return [](QFileDialog* dialog) { dialog->reject(); };
}

ModalScript::ModalScript() {
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start(5);
}

void ModalScript::Watch(TOverwriteWarningForm& question) {
  WidgetOf(question)->installEventFilter(this);
}

// Notes the file name at each showing, since the same window serves every question. Returning
// false lets the event go on to the window.
bool ModalScript::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show)
    if (auto* question = qt::ComponentOf<TOverwriteWarningForm>(qobject_cast<QWidget*>(watched)))
      asked.push_back(question->Filename->Caption());
  return false;
}

void ModalScript::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) return;
  // The question is one window shown again and again, and may need more than one answer.
  if (auto* question = qt::ComponentOf<TOverwriteWarningForm>(modal)) return Answer(*question);
  if (modal->property("answered").toBool()) return;
  // Marked before answering: an answer may run the event loop, and the timer would then find the
  // same window again.
  modal->setProperty("answered", true);
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    const Lines log = LogOf(*TamwickMainForm);
    // Recorded before the click, while the log and the progress window are still as the user would
    // see them beside the box.
    boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString(), box->icon(),
                     log.empty() ? "" : log.back(),
                     ProgressForm != nullptr && WidgetOf(ProgressForm)->isVisible()});
    box->button(QMessageBox::Ok)->click();
  } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    if (fileDialogs.empty()) {
      ADD_FAILURE() << "a file dialog came up that the test did not expect";
      dialog->reject();
      return;
    }
    const FileDialogAnswer answer = std::move(fileDialogs.front());
    // Removed before the call for the same reason: a nested Poll must find the next answer at the
    // front.
    fileDialogs.pop_front();
    answer(dialog);
  } else {
    ADD_FAILURE() << "unexpected modal window " << modal->metaObject()->className();
    modal->close();
  }
}

void ModalScript::Answer(TOverwriteWarningForm& question) {
  if (question.ModalResult() != mrNone) return;  // answered, on its way out
  if (!QTest::qWaitForWindowActive(WidgetOf(question)))
    ADD_FAILURE() << "the question is not active";
  if (questions.empty()) {
    ADD_FAILURE() << "a question came up that the test did not expect";
    // Cancel closes the question, so the code waiting for it can return.
    question.SetModalResult(mrCancel);
    return;
  }
  const QuestionAnswer answer = std::move(questions.front());
  questions.pop_front();
  answer(question);
}

}  // namespace tamwick::testing
